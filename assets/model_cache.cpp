// The model cache and its generations, with the LOD variants read beside a
// cached model.
#include "assets/model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "assets/verbose.h"
#include "core/file_index.h"
#include "core/message_ring.h"

// Each model_get hit stamps a model with this value, so the models fetched since the last raise
// are the ones model_delete_stale(0) keeps.
int model_generation = 0;
growable_array model_cache = {nullptr, 0, 0, 0};

// For example, "@cars/jeep.jm" gives the stem "cars/jeep": the last "." after the "@" ends it, so
// a dot inside a directory name does not cut it short.
int model_lod_stem(const char* name, char* stem, int size) {
  if (name[0] != '@') return 0;
  const char* dot = std::strrchr(name + 1, '.');
  if (!dot) return 0;
  const size_t n = static_cast<size_t>(dot - (name + 1));
  // The "+ 1" leaves room for the terminator; a stem that does not fit yields 0 rather than being
  // truncated.
  if (n + 1 > static_cast<size_t>(size)) return 0;
  std::memcpy(stem, name + 1, n);
  stem[n] = '\0';
  return 1;
}

// A decimal number with optional fraction and exponent at text; its end in
// *end. 0 when none starts there.
static int parse_decimal(const char* text, double* value, const char** end) {
  const char* p = text;
  if (*p == '+' || *p == '-') ++p;
  // Digits on both sides of the point are counted together, so "5", ".5" and "5." parse and a lone
  // "." does not.
  int digits = 0;
  while (*p >= '0' && *p <= '9') ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
  }
  if (!digits) return 0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    // An "e" with no digit after it is left unread, so "3e" gives 3 and ends at the "e".
    if (*q >= '0' && *q <= '9') {
      while (*q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  // strtod would also take "inf", hex and leading blanks; the span is known
  // to be plain decimal, so only its value is taken from it.
  char buffer[64];
  const size_t n = static_cast<size_t>(p - text);
  // Spans of 64 characters or more are refused rather than cut.
  if (n >= sizeof buffer) return 0;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  *value = std::strtod(buffer, nullptr);
  *end = p;
  return 1;
}

static int ends_with(const char* text, size_t n, const char* suffix) {
  const size_t m = std::strlen(suffix);
  return n >= m && std::memcmp(text + n - m, suffix, m) == 0;
}

int model_lod_variant(const char* stem, const char* listed, float* distance, char* variant, int size) {
  const size_t stem_length = std::strlen(stem);
  if (std::strncmp(listed, stem, stem_length) != 0 || std::strncmp(listed + stem_length, "_lod", 4) != 0) return 0;
  double n;
  const char* end;
  // For example, with stem "cars/jeep" and listed "cars/jeep_lod5.jm.gz", the number is 5, the
  // name is "cars/jeep_lod5.jm" and the distance is 2^5 = 32.
  if (!parse_decimal(listed + stem_length + 4, &n, &end)) return 0;
  size_t length = std::strlen(listed);
  // ".gz.scram" is tested before ".scram" so that the ".gz" inside it is stripped as well.
  if (ends_with(listed, length, ".gz.scram"))
    length -= 9;
  else if (ends_with(listed, length, ".scram"))
    length -= 6;
  else if (ends_with(listed, length, ".gz"))
    length -= 3;
  if (length + 1 > static_cast<size_t>(size)) return 0;
  std::memcpy(variant, listed, length);
  variant[length] = '\0';
  *distance = static_cast<float>(std::pow(2.0, n));
  return 1;
}

int model_add_lod_variants(model* base, const char* stem, const char* const* listed, const char* prefix) {
  int added = 0;
  for (int i = 0; listed && listed[i]; ++i) {
    char variant[1024];
    float distance;
    if (!model_lod_variant(stem, listed[i], &distance, variant, sizeof variant)) continue;
    // A variant stored both plain and compressed is listed twice: read it once.
    int seen = 0;
    // Earlier entries are compared by their stripped names, so the first of "x_lod5.jm" and
    // "x_lod5.jm.gz" wins.
    for (int j = 0; j < i && !seen; ++j) {
      char other[1024];
      float d;
      seen = model_lod_variant(stem, listed[j], &d, other, sizeof other) && std::strcmp(other, variant) == 0;
    }
    if (seen) continue;
    char name[1100];
    std::snprintf(name, sizeof name, "%s%s", prefix, variant);
    model* v = model_read(name);
    // A variant that cannot be read is skipped; the chain keeps the others.
    if (!v) continue;
    v->lod_distance = distance;
    model** at = &base->lod_next;
    while (*at && (*at)->lod_distance < distance) at = &(*at)->lod_next;
    v->lod_next = *at;
    *at = v;
    ++added;
  }
  return added;
}

model* model_get(const char* name) {
  if (!model_cache.data && !growable_array_init(&model_cache, sizeof(model*), 16)) return nullptr;
  model** entries = static_cast<model**>(model_cache.data);
  // An exact name match is preferred; the case-insensitive pass below only runs when none exists.
  for (size_t i = 0; i < model_cache.count; ++i)
    if (std::strcmp(entries[i]->name, name) == 0) {
      entries[i]->generation = model_generation;
      return entries[i];
    }
  for (size_t i = 0; i < model_cache.count; ++i)
    if (strcasecmp(entries[i]->name, name) == 0) {
      console_printf("Warning: case mismatch on '%.900s'", name);
      entries[i]->generation = model_generation;
      return entries[i];
    }
  model* m = model_read(name);
  if (!m) return nullptr;
  // The LOD fields are reset before the variants are linked behind the model.
  m->lod_distance = 0.0f;
  m->lod_next = nullptr;
  m->generation = model_generation;
  if (!growable_array_append(&model_cache, &m)) {
    console_printf("Can't keep model '%.900s'", name);
    // A model that cannot be kept is freed, so the caller never holds an uncached model from here.
    model_free(m);
    return nullptr;
  }
  char stem[1024];
  // Only "@" names get variants. They hang off the cached model's lod_next chain and are not cache
  // entries of their own.
  if (model_lod_stem(name, stem, sizeof stem)) model_add_lod_variants(m, stem, file_index_build(), "@");
  return m;
}

void model_delete_stale(int all) {
  model** entries = static_cast<model**>(model_cache.data);
  // The walk runs from the end, so the memmove of each removal only shifts entries that have
  // already been checked.
  for (size_t k = model_cache.count; k-- > 0;) {
    model* m = entries[k];
    if (!all && (m->generation == 0 || m->generation == model_generation)) continue;
    if (verbose) console_printf("deleting model %.900s", m->name);
    model_free(m);
    std::memmove(entries + k, entries + k + 1, (model_cache.count - k - 1) * sizeof(model*));
    --model_cache.count;
  }
  if (all && model_cache.data) growable_array_free(&model_cache);
}
