// Sound buffers mixed into one SDL output device from its callback. Every
// change a caller makes to a buffer happens under the device lock, so the
// callback sees each buffer either before or after it.
#include "platform/os/os_dsound.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Fixed output rate; buffers of any rate are stepped to it in mix_buffer.
const int k_output_rate = 44100;
// One device callback period in frames, and also the accumulator's capacity in frames.
const int k_device_samples = 1024;
// A playing buffer that is released fades out over 10 ms rather than
// stopping mid-wave, which clicks (at shut-down, when the race's sounds go).
const int k_fade_frames = k_output_rate / 100;

}  // namespace

// Buffer memory, shared by a buffer and its duplicates. Outside the
// anonymous namespace: os_dsound_buffer, which has external linkage, holds
// a pointer to it.
struct os_dsound_memory {
  // The number of buffers pointing at this memory; the memory is freed when it reaches 0.
  int refs;
  int length;
  // Set when the device is lost; os_dsound_restore refills the bytes with 128 and clears it.
  int lost;
  uint8_t* bytes;
};

struct os_dsound_buffer {
  os_dsound* ds;
  os_dsound_buffer* next;
  os_dsound_memory* memory;
  // OS_DS_CTRL* bits that allow the volume, pan and frequency calls.
  unsigned flags;
  int rate;       // the rate the buffer was made with
  int frequency;  // the rate it plays at
  int volume;     // hundredths of a dB
  // Hundredths of a dB: positive values attenuate the left side, negative values the right.
  int pan;
  // Amplitude times 256, which scales a sample centred on 0 toward the 16-bit range.
  float gain_left, gain_right;
  int playing, looping;
  int stream;      // looping, and the position waits at stream_end
  int stream_end;  // the end of the last unlocked write (any buffer's)
  int releasing;   // released by its owner: fading out, freed once silent
  int fade_left;   // frames of the fade still to play
  uint64_t position;  // 32.32 fixed point, in bytes
  uint8_t* staging;   // what os_dsound_lock handed out, null when unlocked
  int lock_offset, lock_bytes;
};

struct os_dsound {
  SDL_AudioDeviceID id;
  // Set by os_dsound_device_lost; id is then 0 until os_dsound_restore reopens the device.
  int lost;
  void* window;
  os_dsound_buffer* buffers;
  float* accumulator;  // interleaved L, R for one device callback
  int accumulator_frames;
};

static void lock_device(os_dsound* ds) {
  // With no open device there is no callback to lock against.
  if (ds->id) SDL_LockAudioDevice(ds->id);
}
static void unlock_device(os_dsound* ds) {
  if (ds->id) SDL_UnlockAudioDevice(ds->id);
}

static float db_to_amplitude(int hundredths_db) {
  // -10000 (-100 dB) and below count as silence. Otherwise the result is 10^(dB / 20), e.g. -600
  // gives about 0.5.
  if (hundredths_db <= -10000) return 0.0f;
  return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

static void update_gains(os_dsound_buffer* b) {
  const float v = db_to_amplitude(b->volume) * 256.0f;
  // A positive pan attenuates only the left side by that many hundredths of a dB, and a negative
  // pan only the right; e.g. pan 600 makes the left about half the right.
  b->gain_left = v * (b->pan > 0 ? db_to_amplitude(-b->pan) : 1.0f);
  b->gain_right = v * (b->pan < 0 ? db_to_amplitude(b->pan) : 1.0f);
}

// Adds frames output frames of one buffer into acc. position advances by frequency / 44100 bytes
// per frame in 32.32 fixed point; e.g. a 22050 Hz buffer steps 2^31 and reads each byte twice.
// Returns early when the buffer stops, its fade ends or a stream reaches its end.
static void mix_buffer(os_dsound_buffer* b, float* acc, int frames) {
  const os_dsound_memory* m = b->memory;
  const uint64_t end = static_cast<uint64_t>(m->length) << 32;
  const uint64_t step = (static_cast<uint64_t>(b->frequency) << 32) / k_output_rate;
  // A stream's position may move this far before it reaches the end of the
  // last write, where it waits: a writer that fell behind is heard as
  // silence, never as what the ring held a lap before.
  uint64_t room = UINT64_MAX;
  if (b->stream) {
    const int64_t at = static_cast<int64_t>(b->position >> 32);
    // Counts the bytes from the integer position forward round the ring to stream_end, in
    // 0..length-1; the double modulo keeps the count non-negative. For example, length 100,
    // position 90 and end 10 give 20. The fraction already past that byte is then subtracted.
    room = static_cast<uint64_t>(((b->stream_end - at) % m->length + m->length) % m->length) << 32;
    room -= b->position & 0xFFFFFFFFu;
  }
  for (int i = 0; i < frames; ++i) {
    // A stream at its end adds nothing more, leaving silence.
    if (room == 0) return;
    float v = static_cast<float>(m->bytes[b->position >> 32]) - 128.0f;
    if (b->releasing) {
      // Once the fade is over the buffer stops, and reap_released frees it.
      if (b->fade_left <= 0) {
        b->playing = 0;
        return;
      }
      // A linear fade: the multiplier falls from 1 to 1/441 over k_fade_frames (441) frames.
      v *= static_cast<float>(b->fade_left--) / k_fade_frames;
    }
    acc[2 * i] += v * b->gain_left;
    acc[2 * i + 1] += v * b->gain_right;
    // Only a stream can take this branch, since room is otherwise UINT64_MAX. A step that would
    // reach or pass the end lands exactly on stream_end, so the next frame finds room 0.
    if (step >= room) {
      b->position = static_cast<uint64_t>(b->stream_end) << 32;
      room = 0;
      continue;
    }
    room -= step;
    b->position += step;
    // A non-looping buffer stops and rewinds to 0 at its end. A looping one wraps and keeps its
    // fraction.
    if (b->position >= end) {
      if (b->looping) {
        b->position %= end;
      } else {
        b->playing = 0;
        b->position = 0;
        return;
      }
    }
  }
}

static void SDLCALL mix_callback(void* user, Uint8* stream, int length) {
  os_dsound* ds = static_cast<os_dsound*>(user);
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  // Each frame is two 16-bit samples, 4 bytes. The output is mixed in slices of at most
  // accumulator_frames.
  int frames = length / 4;
  while (frames > 0) {
    const int n = frames < ds->accumulator_frames ? frames : ds->accumulator_frames;
    float* acc = ds->accumulator;
    std::memset(acc, 0, sizeof(float) * 2 * static_cast<size_t>(n));
    for (os_dsound_buffer* b = ds->buffers; b; b = b->next)
      if (b->playing && !b->memory->lost) mix_buffer(b, acc, n);
    for (int i = 0; i < 2 * n; ++i) {
      const float v = acc[i];
      // The sum is clamped to the 16-bit range and rounded to the nearest integer.
      out[i] = static_cast<int16_t>(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : std::lrint(v));
    }
    out += 2 * n;
    frames -= n;
  }
}

// Drops one reference to the shared memory, freeing it with the last one, and frees any staging
// copy still held. The buffer must already be unlinked from ds->buffers.
static void free_buffer(os_dsound_buffer* b) {
  if (--b->memory->refs == 0) {
    std::free(b->memory->bytes);
    delete b->memory;
  }
  std::free(b->staging);
  delete b;
}

// Frees the released buffers whose fade has played (all of them once the
// device is closed).
static void reap_released(os_dsound* ds) {
  lock_device(ds);
  // Buffers are unlinked under the lock and freed after it, so the callback never walks a freed
  // buffer and free runs unlocked.
  os_dsound_buffer* done = nullptr;
  for (os_dsound_buffer** p = &ds->buffers; *p;) {
    os_dsound_buffer* b = *p;
    // With the device closed (id 0) no callback can finish the fade, so released buffers are taken
    // regardless.
    if (b->releasing && (!b->playing || !ds->id)) {
      *p = b->next;
      b->next = done;
      done = b;
    } else {
      p = &b->next;
    }
  }
  unlock_device(ds);
  while (done) {
    os_dsound_buffer* next = done->next;
    free_buffer(done);
    done = next;
  }
}

static int fades_pending(os_dsound* ds) {
  lock_device(ds);
  int pending = 0;
  // Counts the released buffers that are still fading.
  for (os_dsound_buffer* b = ds->buffers; b; b = b->next) pending += b->releasing && b->playing;
  unlock_device(ds);
  return pending;
}

static SDL_AudioDeviceID open_device(os_dsound* ds) {
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = k_output_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = k_device_samples;
  want.callback = mix_callback;
  want.userdata = ds;
  // With no obtained spec and no allowed changes, SDL converts to this format if the hardware
  // differs, so mix_callback can assume 44100 Hz stereo signed 16-bit. The device is unpaused at
  // once so the callback starts.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (id) SDL_PauseAudioDevice(id, 0);
  return id;
}

// A device that was unplugged reports itself stopped.
static int check_device(os_dsound* ds) {
  if (!ds->lost && SDL_GetAudioDeviceStatus(ds->id) == SDL_AUDIO_STOPPED) os_dsound_device_lost(ds);
  // Returns 1 while the device is usable and 0 once it is lost.
  return ds->lost ? 0 : 1;
}

os_dsound* os_dsound_create() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
  os_dsound* ds = new (std::nothrow) os_dsound();
  // Sized for one device period: k_device_samples frames of left and right floats.
  float* acc = static_cast<float*>(std::malloc(sizeof(float) * 2 * k_device_samples));
  // Each failure undoes whatever was done before it and returns null.
  if (!ds || !acc) {
    delete ds;
    std::free(acc);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  ds->accumulator = acc;
  ds->accumulator_frames = k_device_samples;
  ds->id = open_device(ds);
  if (!ds->id) {
    std::free(acc);
    delete ds;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return ds;
}

int os_dsound_set_cooperative_level(os_dsound* ds, void* window) {
  // Only stores the window, and always succeeds.
  ds->window = window;
  return OS_DS_OK;
}

void os_dsound_release(os_dsound* ds) {
  if (!ds) return;
  // The sounds released last are still fading: let them play out (a
  // device callback or two), bounded should the device stall.
  for (int waited = 0; ds->id && waited < 250 && fades_pending(ds); waited += 2) SDL_Delay(2);
  if (ds->id) SDL_CloseAudioDevice(ds->id);
  ds->id = 0;
  // The device is closed by now, so every released buffer is freed here.
  reap_released(ds);
  std::free(ds->accumulator);
  delete ds;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int os_dsound_output_rate(os_dsound*) { return k_output_rate; }

static int new_buffer(os_dsound* ds, os_dsound_memory* memory, os_dsound_buffer** out) {
  // Frees finished fades first, so releases do not pile up while new buffers are made.
  reap_released(ds);
  os_dsound_buffer* b = new (std::nothrow) os_dsound_buffer();
  if (!b) return OS_DS_OUTOFMEMORY;
  b->ds = ds;
  b->memory = memory;
  // The reference is taken only once the buffer exists; on failure memory keeps refs 0.
  memory->refs++;
  lock_device(ds);
  b->next = ds->buffers;
  ds->buffers = b;
  unlock_device(ds);
  *out = b;
  return OS_DS_OK;
}

int os_dsound_create_buffer(os_dsound* ds, int rate, int bytes, unsigned flags, os_dsound_buffer** out) {
  *out = nullptr;
  // Refuses an empty size or a rate outside OS_DS_FREQUENCY_MIN..MAX.
  if (bytes <= 0 || rate < OS_DS_FREQUENCY_MIN || rate > OS_DS_FREQUENCY_MAX) return OS_DS_INVALIDPARAM;
  os_dsound_memory* m = new (std::nothrow) os_dsound_memory();
  uint8_t* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (!m || !data) {
    delete m;
    std::free(data);
    return OS_DS_OUTOFMEMORY;
  }
  // 128 is the unsigned 8-bit midpoint, so a new buffer plays silence.
  std::memset(data, 128, static_cast<size_t>(bytes));
  m->length = bytes;
  m->bytes = data;
  const int rc = new_buffer(ds, m, out);
  if (rc != OS_DS_OK) {
    // new_buffer took no reference on failure, so the memory is freed here directly.
    std::free(data);
    delete m;
    return rc;
  }
  os_dsound_buffer* b = *out;
  b->flags = flags;
  b->rate = b->frequency = rate;
  // volume and pan start at 0 from value-initialisation: full volume, centred.
  update_gains(b);
  return OS_DS_OK;
}

int os_dsound_duplicate(os_dsound* ds, os_dsound_buffer* original, os_dsound_buffer** out) {
  *out = nullptr;
  const int rc = new_buffer(ds, original->memory, out);
  if (rc != OS_DS_OK) return rc;
  os_dsound_buffer* b = *out;
  // Copies the format under the lock. playing, position and the stream state keep their zero
  // start.
  lock_device(ds);
  b->flags = original->flags;
  b->rate = original->rate;
  b->frequency = original->frequency;
  b->volume = original->volume;
  b->pan = original->pan;
  update_gains(b);
  unlock_device(ds);
  return OS_DS_OK;
}

void os_dsound_buffer_release(os_dsound_buffer* b) {
  if (!b) return;
  os_dsound* ds = b->ds;
  lock_device(ds);
  // Only a buffer heard on a working, playing device fades. Any other buffer is unlinked and freed
  // at once.
  const int fade = ds->id && !ds->lost && b->playing && !b->memory->lost &&
                   SDL_GetAudioDeviceStatus(ds->id) == SDL_AUDIO_PLAYING;
  if (fade) {
    b->releasing = 1;
    b->fade_left = k_fade_frames;
  } else {
    for (os_dsound_buffer** p = &ds->buffers; *p; p = &(*p)->next) {
      if (*p == b) {
        *p = b->next;
        break;
      }
    }
  }
  unlock_device(ds);
  if (!fade) free_buffer(b);
  // Also frees earlier releases whose fade has ended.
  reap_released(ds);
}

// Hands out a private copy of bytes bytes from offset, split in two where it wraps past the end.
// Writes reach the buffer only at os_dsound_unlock, and a second lock before the unlock is
// refused. For example, length 100, offset 90 and 20 bytes give pieces of 10 and 10.
int os_dsound_lock(os_dsound_buffer* b, int offset, int bytes, uint8_t** piece1, int* bytes1, uint8_t** piece2,
                   int* bytes2) {
  *piece1 = *piece2 = nullptr;
  *bytes1 = *bytes2 = 0;
  // May find the device unplugged and mark every buffer lost.
  check_device(b->ds);
  if (b->memory->lost) return OS_DS_BUFFERLOST;
  const int length = b->memory->length;
  if (offset < 0 || offset >= length || bytes <= 0 || bytes > length || b->staging) return OS_DS_INVALIDPARAM;
  uint8_t* staging = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
  if (!staging) return OS_DS_OUTOFMEMORY;
  const int first = bytes < length - offset ? bytes : length - offset;
  lock_device(b->ds);
  std::memcpy(staging, b->memory->bytes + offset, static_cast<size_t>(first));
  std::memcpy(staging + first, b->memory->bytes, static_cast<size_t>(bytes - first));
  unlock_device(b->ds);
  b->staging = staging;
  b->lock_offset = offset;
  b->lock_bytes = bytes;
  *piece1 = staging;
  *bytes1 = first;
  if (bytes > first) {
    *piece2 = staging + first;
    *bytes2 = bytes - first;
  }
  return OS_DS_OK;
}

// Checks that the pointers are the ones os_dsound_lock returned and that the sizes fit its pieces.
// It copies back only the bytes reported written and moves stream_end to just past them, modulo
// length; e.g. offset 90 with 10 + 5 bytes gives 5.
int os_dsound_unlock(os_dsound_buffer* b, uint8_t* piece1, int bytes1, uint8_t* piece2, int bytes2) {
  const int length = b->memory->length;
  const int first = b->lock_bytes < length - b->lock_offset ? b->lock_bytes : length - b->lock_offset;
  if (!b->staging || piece1 != b->staging || bytes1 < 0 || bytes1 > first || bytes2 < 0 ||
      bytes2 > b->lock_bytes - first || (bytes2 > 0 && piece2 != b->staging + first))
    return OS_DS_INVALIDPARAM;
  lock_device(b->ds);
  if (!b->memory->lost) {
    std::memcpy(b->memory->bytes + b->lock_offset, b->staging, static_cast<size_t>(bytes1));
    std::memcpy(b->memory->bytes, b->staging + first, static_cast<size_t>(bytes2));
    // A zero-byte unlock leaves stream_end where it was.
    if (bytes1 + bytes2 > 0) b->stream_end = (b->lock_offset + bytes1 + bytes2) % length;
  }
  unlock_device(b->ds);
  std::free(b->staging);
  b->staging = nullptr;
  return OS_DS_OK;
}

int os_dsound_restore(os_dsound_buffer* b) {
  os_dsound* ds = b->ds;
  if (ds->lost) {
    // The reopened device uses the same ds, so its callback mixes the existing buffer list.
    ds->id = open_device(ds);
    if (!ds->id) return OS_DS_BUFFERLOST;
    ds->lost = 0;
  }
  lock_device(ds);
  // Only this buffer's memory is refilled with silence; other lost memories stay lost until
  // restored themselves.
  if (b->memory->lost) {
    std::memset(b->memory->bytes, 128, static_cast<size_t>(b->memory->length));
    b->memory->lost = 0;
  }
  unlock_device(ds);
  return OS_DS_OK;
}

int os_dsound_play(os_dsound_buffer* b, int looping) {
  check_device(b->ds);
  if (b->memory->lost) return OS_DS_BUFFERLOST;
  lock_device(b->ds);
  b->playing = 1;
  b->looping = looping ? 1 : 0;
  // Any nonzero looping value loops. Bits 0 and 1 both set also make a stream, whose position
  // waits at stream_end. The position is not reset.
  b->stream = (looping & 3) == 3;
  unlock_device(b->ds);
  return OS_DS_OK;
}

int os_dsound_stop(os_dsound_buffer* b) {
  lock_device(b->ds);
  // Keeps the position, so a later play resumes from it.
  b->playing = 0;
  unlock_device(b->ds);
  return OS_DS_OK;
}

int os_dsound_set_position(os_dsound_buffer* b, int offset) {
  if (offset < 0 || offset >= b->memory->length) return OS_DS_INVALIDPARAM;
  lock_device(b->ds);
  b->position = static_cast<uint64_t>(offset) << 32;
  unlock_device(b->ds);
  return OS_DS_OK;
}

int os_dsound_get_position(os_dsound_buffer* b, int* play_cursor, int* write_cursor) {
  lock_device(b->ds);
  const int at = static_cast<int>(b->position >> 32);
  unlock_device(b->ds);
  if (play_cursor) *play_cursor = at;
  // Both cursors report the play position.
  if (write_cursor) *write_cursor = at;
  return OS_DS_OK;
}

int os_dsound_set_volume(os_dsound_buffer* b, int hundredths_db) {
  if (!(b->flags & OS_DS_CTRLVOLUME)) return OS_DS_CONTROLUNAVAIL;
  // Accepts -10000..0 hundredths of a dB.
  if (hundredths_db < -10000 || hundredths_db > 0) return OS_DS_INVALIDPARAM;
  lock_device(b->ds);
  b->volume = hundredths_db;
  update_gains(b);
  unlock_device(b->ds);
  return OS_DS_OK;
}

int os_dsound_set_pan(os_dsound_buffer* b, int hundredths_db) {
  if (!(b->flags & OS_DS_CTRLPAN)) return OS_DS_CONTROLUNAVAIL;
  // Accepts -10000..10000; update_gains shows which side each sign attenuates.
  if (hundredths_db < -10000 || hundredths_db > 10000) return OS_DS_INVALIDPARAM;
  lock_device(b->ds);
  b->pan = hundredths_db;
  update_gains(b);
  unlock_device(b->ds);
  return OS_DS_OK;
}

int os_dsound_get_volume(os_dsound_buffer* b, int* hundredths_db) {
  if (!(b->flags & OS_DS_CTRLVOLUME)) return OS_DS_CONTROLUNAVAIL;
  *hundredths_db = b->volume;
  return OS_DS_OK;
}

int os_dsound_get_pan(os_dsound_buffer* b, int* hundredths_db) {
  if (!(b->flags & OS_DS_CTRLPAN)) return OS_DS_CONTROLUNAVAIL;
  *hundredths_db = b->pan;
  return OS_DS_OK;
}

int os_dsound_set_frequency(os_dsound_buffer* b, int hz) {
  if (!(b->flags & OS_DS_CTRLFREQUENCY)) return OS_DS_CONTROLUNAVAIL;
  // 0 brings back the rate the buffer was made with.
  if (hz == 0) hz = b->rate;
  if (hz < OS_DS_FREQUENCY_MIN || hz > OS_DS_FREQUENCY_MAX) return OS_DS_INVALIDPARAM;
  lock_device(b->ds);
  b->frequency = hz;
  unlock_device(b->ds);
  return OS_DS_OK;
}

int os_dsound_get_frequency(os_dsound_buffer* b, int* hz) {
  *hz = b->frequency;
  return OS_DS_OK;
}

int os_dsound_is_playing(os_dsound_buffer* b) {
  lock_device(b->ds);
  const int playing = b->playing;
  unlock_device(b->ds);
  return playing;
}

void os_dsound_device_lost(os_dsound* ds) {
  if (ds->lost) return;
  // Closes the device, then marks every buffer stopped and its memory lost. Lock and play report
  // BUFFERLOST until os_dsound_restore is called.
  if (ds->id) SDL_CloseAudioDevice(ds->id);
  ds->id = 0;
  ds->lost = 1;
  for (os_dsound_buffer* b = ds->buffers; b; b = b->next) {
    b->playing = 0;
    b->memory->lost = 1;
  }
}
