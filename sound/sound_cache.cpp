// What the engine sounds load once and share: the raw samples the cells of
// their tables play.
#include "sound/sound_cache.h"

#include <cstring>

#include "core/file.h"
#include "core/growable_array.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/stream.h"

namespace {

// One entry per name read; the interned name is kept with its data.
struct cached_sample {
  const char* name;  // interned
  float* data;
  int count;
};

growable_array sample_cache;

// Linear search by string compare; nothing is cached before the first load that succeeds.
cached_sample* find_cached_sample(const char* name) {
  if (!sample_cache.data) return nullptr;
  for (size_t i = 0; i < sample_cache.count; i++) {
    cached_sample* c = static_cast<cached_sample*>(growable_array_at(&sample_cache, i));
    if (std::strcmp(c->name, name) == 0) return c;
  }
  return nullptr;
}

}  // namespace

// A cache hit returns the shared data without reopening the file. On any failure count stays 0 and
// nothing is cached, so the next call tries the file again.
const float* sound_sample_load(const char* name, int* count) {
  *count = 0;
  if (cached_sample* c = find_cached_sample(name)) {
    *count = c->count;
    return c->data;
  }
  stream s;
  if (!stream_open_name(&s, name, "rb")) return nullptr;
  // Read in chunks: the size of a compressed stream is only known at its end.
  float* data = nullptr;
  size_t count_read = 0, capacity = 0;
  uint8_t chunk[8192];
  // Bytes pair as low then high; an odd last byte is dropped.
  int held = -1;  // the low byte of a sample split across chunks
  int ok = 1;
  for (;;) {
    const uint32_t got = stream_read(&s, chunk, sizeof chunk);
    if (got == 0) break;
    for (uint32_t i = 0; i < got && ok; i++) {
      if (held < 0) {
        held = chunk[i];
        continue;
      }
      // More than sound_sample_max samples refuses the whole file.
      if (count_read >= (size_t)sound_sample_max) {
        ok = 0;
        break;
      }
      if (count_read == capacity) {
        // Capacity doubles, starting from 4096 samples.
        const size_t grown = capacity ? capacity * 2 : 4096;
        float* more = static_cast<float*>(check_realloc(data, grown * sizeof(float)));
        if (!more) {
          ok = 0;
          break;
        }
        data = more;
        capacity = grown;
      }
      // Example: low byte 0 and high byte 128 give -32768, which scales to -1.0; values lie from
      // -1 up to just under 1.
      const int16_t v = (int16_t)(uint16_t)(held | (chunk[i] << 8));
      data[count_read++] = v / 32768.0f;
      held = -1;
    }
    if (!ok) break;
  }
  stream_close_file(&s);
  // An empty or one-byte file reads no samples and is refused.
  if (!ok || count_read == 0) {
    check_free(data);
    return nullptr;
  }
  if (!sample_cache.data && !growable_array_init(&sample_cache, sizeof(cached_sample), 16)) {
    check_free(data);
    return nullptr;
  }
  cached_sample entry = {intern_string(name), data, (int)count_read};
  if (!growable_array_append(&sample_cache, &entry)) {
    check_free(data);
    return nullptr;
  }
  *count = entry.count;
  return data;
}

void sound_samples_free() {
  if (!sample_cache.data) return;
  for (size_t i = 0; i < sample_cache.count; i++)
    check_free(static_cast<cached_sample*>(growable_array_at(&sample_cache, i))->data);
  growable_array_free(&sample_cache);
  // Zeroed so the next load starts a new cache.
  sample_cache = {};
}
