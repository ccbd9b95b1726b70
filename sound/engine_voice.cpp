// The 160 engine voices: each rider's definition found by its skin, and
// the streamed sound the sound scene synthesises into.
#include "sound/engine_voice.h"

#include <cstdio>
#include <cstring>

#include "bike/rider.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/stream.h"
#include "platform/audio.h"
#include "sound/sound_output.h"
#include "sound/sound_table.h"

// One voice for each rider slot, at the same index as rider_slots.
engine_voice engine_voices[RIDER_SLOT_COUNT];


// The definition file for a skin: the skin name with ".braap" in place of
// its extension, then of each "-" part from the right; then the class file.
static stream* open_definition_file(const rider* r, const char* skin) {
  // No skin name at all: straight to the rider's class file.
  if (!skin) return default_engine_sound_file(r);
  char name[1024];
  std::snprintf(name, sizeof name, "%s", skin);
  const char* slash = std::strrchr(name, '/');
  // The search for the extension starts at the last '/', so a '.' in a directory name is never
  // cut. For "bikes/m-red-blue.png" the loop tries bikes/m-red-blue.braap, bikes/m-red.braap and
  // bikes/m.braap, then falls back to the class file.
  char* start = slash ? const_cast<char*>(slash) : name;
  char* cut = std::strrchr(start, '.');
  while (cut) {
    const size_t at = (size_t)(cut - name);
    // Stops when ".braap" and its terminating zero would not fit the 1024-byte name.
    if (at + sizeof ".braap" > sizeof name) break;
    std::memcpy(cut, ".braap", sizeof ".braap");
    if (stream* s = stream_open(name, "rb")) return s;
    *cut = 0;
    cut = std::strrchr(start, '-');
  }
  return default_engine_sound_file(r);
}

void load_engine_sound(engine_voice* v, const rider* r, const char* skin_name) {
  v->sound = nullptr;
  // A stream is made only when audio is open: filled with 128, the unsigned 8-bit midpoint,
  // looped, and started at volume 0.
  if (sound_output.audio) {
    static uint8_t silence[engine_voice_ring];
    std::memset(silence, 128, sizeof silence);
    v->sound = sound_create(sound_output.audio, engine_voice_ring, silence, 0);
    if (v->sound) {
      sound_set_loop(v->sound, audio_loop_stream);
      sound_set_volume(v->sound, 0);
      sound_play(v->sound);
    }
  }
  // One block: the ring, then its marks.
  static_assert(engine_voice_ring * sizeof(float) % alignof(engine_voice_mark) == 0, "marks follow the ring aligned");
  // The ring and the marks are allocated on the first load only and reused on later loads; each
  // load zeroes them.
  if (!v->history) {
    v->history = static_cast<float*>(
        xmalloc(engine_voice_ring * sizeof *v->history + engine_voice_marks * sizeof(engine_voice_mark)));
    v->marks = reinterpret_cast<engine_voice_mark*>(v->history + engine_voice_ring);
  }
  std::memset(v->history, 0, engine_voice_ring * sizeof *v->history);
  std::memset(v->marks, 0, engine_voice_marks * sizeof *v->marks);
  v->firing_frequency = 10;
  v->presence_gain = 1;
  v->previous_rpm = 1000;
  v->load = 0;
  v->write_position = 11025;
  v->fade_in = 1;
  v->last_play = -1;
  for (int& f : v->frame_play) f = 0;
  v->stretch = 0;
  v->stretch_played = 0;
  v->since_rewrite = 0;
  v->firing_phase = 0;
  v->cycle_counter = 0;
  // Built-in choice: class "50" gives 2, a class ending in 'f' or no rider gives 0, and any other
  // class, the empty one included, gives 1.
  const char* cls = r ? rider_bike_class(r) : nullptr;
  int which = 0;
  if (cls && std::strcmp(cls, "50") == 0)
    which = 2;
  else if (cls && !(cls[0] && cls[std::strlen(cls) - 1] == 'f'))
    which = 1;
  v->definition = *engine_sound_builtin(which);
  const char* skin = skin_name ? skin_name : r ? rider_bike_skin_name(r) : nullptr;
  stream* s = open_definition_file(r, skin);
  if (s) {
    // Feedback 0 over bands 0..15 before parsing, so a file without "pipe" gets no resonance; when
    // no file is found, the built-in keeps its bands.
    set_pipe_bands(&v->definition, 1, 1, 0, 0, 15);
    engine_sound_parse(&v->definition, s, s->name[0] ? s->name : "engine sound");
    stream_close(s);
  }
  // At least one bias and one scale number, 0 and 1, so entry 0 of each list always exists.
  if (v->definition.bias_count < 1) {
    v->definition.bias[0] = 0;
    v->definition.bias_count = 1;
  }
  if (v->definition.scale_count < 1) {
    v->definition.scale[0] = 1;
    v->definition.scale_count = 1;
  }
  // Every player starts on the first cell's samples with position, gain and step 0; this needs
  // definition.table to hold at least one cell.
  const sound_table_cell* first = &v->definition.table->cells[0];
  for (engine_sample_player& p : v->players) p = {first->samples, (uint32_t)first->sample_count, 0, 0, 0};
}

void engine_voice_load_slot(int slot, const char* bike_skin) {
  if (slot < 0 || slot >= RIDER_SLOT_COUNT) return;
  load_engine_sound(&engine_voices[slot], rider_slots[slot], bike_skin);
}

void engine_voice_free_slot(int slot) {
  if (slot < 0 || slot >= RIDER_SLOT_COUNT) return;
  if (engine_voices[slot].sound) sound_free(engine_voices[slot].sound);
  engine_voices[slot].sound = nullptr;
}

void engine_voice_set_presence(int slot, float gain) {
  if (slot < 0 || slot >= RIDER_SLOT_COUNT) return;
  engine_voices[slot].presence_gain = gain;
}

// Only the handles are cleared; nothing is freed.
void engine_voices_clear() {
  for (engine_voice& v : engine_voices) v.sound = nullptr;
}

void engine_voices_free() {
  // The marks live in history's block, so freeing history frees both.
  for (engine_voice& v : engine_voices) {
    check_free(v.history);
    v.history = nullptr;
    v.marks = nullptr;
  }
}
