// Engine-sound definitions: the ".braap" reader, the pipe's echo bands
// and the built-in tables and definitions.
#include "sound/engine_sound.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/rider.h"
#include "core/file.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "sound/sound_cache.h"
#include "sound/sound_table.h"

namespace {

// Feet per second, matching pipe lengths in feet in the delay formula.
const float speed_of_sound = 1140.63f;

// The built-ins are filled once, on the first engine_sound_builtin call.
int builtins_ready;
// Row 1 is the full wave and row 0 the same at a quarter amplitude; the cells tag them with column
// values 1 and 0.
float four_stroke_wave[2][1024];
float two_stroke_wave[2][1024];
sound_table_cell four_stroke_cells[2];
sound_table_cell two_stroke_cells[2];
sound_table four_stroke_table = {nullptr, "default_four_stroke", 1, 2, four_stroke_cells};
sound_table two_stroke_table = {nullptr, "default_two_stroke", 1, 2, two_stroke_cells};
engine_sound builtin_definitions[3];

// Each cell holds one period of 1024 samples.
void fill_builtin_cells(sound_table_cell* cells, float (*wave)[1024]) {
  for (int c = 0; c < 2; c++) {
    cells[c] = {};
    cells[c].samples = wave[c];
    cells[c].sample_count = 1024;
    cells[c].period_count = 1;
    cells[c].row_value = 0;
    cells[c].column_value = (float)c;
  }
}

// The four-stroke wave is a rectified sine shifted down by 0.5 and halved. For x below 0.25 it
// adds a burst that fades to 0 at x = 0.25, where 1 - 4x = 0. The two-stroke wave is that burst
// alone, so it is silent for the rest of the period.
void build_builtins() {
  if (builtins_ready) return;
  builtins_ready = 1;
  const double pi = 3.14159265358979323846;
  for (int k = 0; k < 1024; k++) {
    const double x = k / 1023.0;
    double four = (std::fabs(std::sin(3 * pi * x + 0.5246)) - 0.5) * 0.5;
    double two = 0;
    if (x < 0.25) {
      four += std::sin(16 * pi * x) * (1 - 4 * x);
      two = std::sin(8 * pi * x) * (1 - 4 * x);
    }
    four_stroke_wave[1][k] = (float)four;
    four_stroke_wave[0][k] = (float)(0.25 * four);
    two_stroke_wave[1][k] = (float)two;
    two_stroke_wave[0][k] = (float)(0.25 * two);
  }
  fill_builtin_cells(four_stroke_cells, four_stroke_wave);
  fill_builtin_cells(two_stroke_cells, two_stroke_wave);
  // The two two-stroke rows differ only in hightorque, 3.5 against 1.5. The four-stroke pipe
  // values equal the defaults the "pipe" line uses.
  struct row {
    const sound_table* table;
    float firings, low, high, length, spread, feedback;
  } const rows[3] = {
      {&four_stroke_table, 0.5f, -2.5f, 2.5f, 5.0f, 0.9182072f, -0.85f},
      {&two_stroke_table, 1.0f, -3.5f, 3.5f, 1.75f, 0.3f, -0.75f},
      {&two_stroke_table, 1.0f, -3.5f, 1.5f, 1.75f, 0.3f, -0.75f},
  };
  for (int i = 0; i < 3; i++) {
    engine_sound* d = &builtin_definitions[i];
    *d = {};
    d->table = rows[i].table;
    d->firings_per_rev = rows[i].firings;
    d->lowtorque = rows[i].low;
    d->hightorque = rows[i].high;
    d->minrpm = 1000;
    set_pipe_bands(d, rows[i].length, rows[i].spread, rows[i].feedback, 0, 15);
    d->bias[0] = 0;
    d->bias_count = 1;
    d->scale[0] = 1;
    d->scale_count = 1;
  }
}

}  // namespace

// Band indexes are clamped to 0 to 15, a last below first becomes first, and bands outside the
// range keep their values. Each band gets feedback / n. Band u's delay shortens the pipe by (u +
// f²) × m / n, where m = min(length, spread). The last band, with u = n - 1 and f = 1, loses
// exactly m, so delay stays at least 0. A single band gets the round trip 2 × length / speed in
// samples.
void set_pipe_bands(engine_sound* d, float length, float spread, float feedback, int first_band, int last_band) {
  const int first = first_band < 0 ? 0 : first_band > 15 ? 15 : first_band;
  const int last = last_band < first ? first : last_band > 15 ? 15 : last_band;
  const int n = last - first + 1;
  const double m = length < spread ? length : spread;
  for (int k = first; k <= last; k++) {
    const int u = k - first;
    double gain = (double)feedback / n;
    double delay;
    if (n == 1)
      delay = 2.0 * engine_sound_rate * length / speed_of_sound;
    else {
      const double f = (double)u / (last - first);
      delay = 2.0 * engine_sound_rate * (length - (u + f * f) * m / n) / speed_of_sound;
    }
    // A delay off the ring would read outside the history; NaN goes to 0.
    if (!(delay >= 0)) delay = 0;
    if (delay > engine_voice_ring - 1) delay = engine_voice_ring - 1;
    if (!std::isfinite(gain)) gain = 0;
    d->band_delay[k] = (int)delay;
    d->band_gain[k] = (float)gain;
  }
}

namespace {

// Skips white space; the rest of the line after the keyword when the line
// (after leading white space when loose) starts with it and it is followed
// by white space or the end; else null.
const char* keyword(const char* line, const char* word, int loose) {
  // With loose 0 the word need not be followed by a delimiter, so "pipe5" gives "5"; strtod skips
  // the leading white space of the rest.
  if (loose)
    while (*line == ' ' || *line == '\t') line++;
  const size_t n = std::strlen(word);
  if (std::strncmp(line, word, n) != 0) return nullptr;
  if (!loose) return line + n;
  const char c = line[n];
  if (c && c != ' ' && c != '\t' && c != '\r' && c != '\n') return nullptr;
  return line + n;
}

// Up to max numbers from text; stops at the first that does not read.
int read_numbers(const char* text, double* out, int max) {
  // strtod skips leading white space, so "1 2 x 3" gives 2 numbers.
  int n = 0;
  while (n < max) {
    char* end;
    const double v = std::strtod(text, &end);
    if (end == text) break;
    out[n++] = v;
    text = end;
  }
  return n;
}

// Values past float range are refused as well, because they would become infinite when stored as
// float.
int all_finite(const double* v, int n) {
  for (int i = 0; i < n; i++)
    if (!std::isfinite(v[i]) || std::fabs(v[i]) > 3.0e38) return 0;
  return 1;
}

// Clamping first keeps the double-to-int conversion defined; values truncate toward zero.
int clamp_int(double v) { return v < -1e9 ? -1000000000 : v > 1e9 ? 1000000000 : (int)v; }

}  // namespace

// Settings overwrite only the fields they name, and lines matching no keyword are ignored without
// a message.
void engine_sound_parse(engine_sound* d, stream* s, const char* name) {
  char line[1024];
  int number = 0;
  while (stream_gets(s, line, sizeof line)) {
    number++;
    const size_t length = std::strlen(line);
    // Only a full buffer with no newline and more input counts as over-long; a 1023-character last
    // line without a newline is kept.
    if (length == sizeof line - 1 && line[length - 1] != '\n' && stream_peekc(s) >= 0) {
      // The rest of an over-long line must not be read as a line of its
      // own: a comment's tail would become a setting.
      int c;
      do c = stream_getc(s);
      while (c >= 0 && c != '\n');
      console_printf("%.512s:%d: line longer than %d characters ignored\n", name, number, (int)sizeof line - 1);
      continue;
    }
    if (char* hash = std::strchr(line, '#')) *hash = 0;
    const char* rest;
    double v[engine_list_max];
    // Missing trailing numbers take the defaults: "pipe 4" sets length 4, spread 0.9182072,
    // feedback -0.85 and bands 0 to 15. With no number the line matches nothing further.
    if ((rest = keyword(line, "pipe", 0))) {
      int n = read_numbers(rest, v, 5);
      if (n >= 1) {
        if (!all_finite(v, n)) {
          console_printf("%.512s:%d: a number is not finite; line ignored\n", name, number);
          continue;
        }
        const double defaults[5] = {5.0, 0.9182072, -0.85, 0, 15};
        for (; n < 5; n++) v[n] = defaults[n];
        set_pipe_bands(d, (float)v[0], (float)v[1], (float)v[2], clamp_int(v[3]), clamp_int(v[4]));
        continue;
      }
    }
    float* field = nullptr;
    if ((rest = keyword(line, "minrpm", 0)))
      field = &d->minrpm;
    else if ((rest = keyword(line, "lowtorque", 0)))
      field = &d->lowtorque;
    else if ((rest = keyword(line, "hightorque", 0)))
      field = &d->hightorque;
    // At least one number must read; extra numbers are ignored, and a line with none changes
    // nothing.
    if (field && read_numbers(rest, v, 1) == 1) {
      if (!all_finite(v, 1))
        console_printf("%.512s:%d: a number is not finite; line ignored\n", name, number);
      else
        *field = (float)v[0];
      continue;
    }
    float* list = nullptr;
    int* count = nullptr;
    if ((rest = keyword(line, "bias", 1))) {
      list = d->bias;
      count = &d->bias_count;
    } else if ((rest = keyword(line, "scale", 1))) {
      list = d->scale;
      count = &d->scale_count;
    }
    if (list) {
      // The whole list is replaced; "bias" with no numbers sets the count to 0, since all_finite
      // accepts n = 0.
      const int n = read_numbers(rest, v, engine_list_max);
      if (!all_finite(v, n)) {
        console_printf("%.512s:%d: a number is not finite; line ignored\n", name, number);
        continue;
      }
      for (int i = 0; i < n; i++) list[i] = (float)v[i];
      *count = n;
      continue;
    }
    // Inner spaces stay in the name, and if the table does not load the previous one is kept.
    if ((rest = keyword(line, "soundtable", 1))) {
      while (*rest == ' ' || *rest == '\t') rest++;
      char file[1024];
      std::snprintf(file, sizeof file, "%s", rest);
      size_t n = std::strlen(file);
      while (n > 0 && (file[n - 1] == ' ' || file[n - 1] == '\t' || file[n - 1] == '\r' || file[n - 1] == '\n'))
        file[--n] = 0;
      if (const sound_table* t = sound_table_find_or_load(file)) d->table = t;
    }
  }
}

const engine_sound* engine_sound_builtin(int which) {
  build_builtins();
  // An index outside 0 to 2 gives definition 0.
  return &builtin_definitions[which < 0 || which > 2 ? 0 : which];
}

// A null rider, a null class or an unlisted class gives a null stream.
stream* default_engine_sound_file(const rider* r) {
  const char* c = r ? rider_bike_class(r) : nullptr;
  if (!c) return nullptr;
  static const char* const names[5][2] = {{"50", "@default50.braap"},
                                          {"125", "@default125.braap"},
                                          {"250f", "@default250f.braap"},
                                          {"250", "@default250.braap"},
                                          {"450f", "@default450f.braap"}};
  for (const auto& n : names)
    if (std::strcmp(c, n[0]) == 0) return stream_open(n[1], "rb");
  return nullptr;
}
