// The text files of a track folder besides the terrain, as the loader reads
// them: timing gates, flaggers, billboards, statues, lighting and cameras.
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/loading.h"
#include "assets/verbose.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "core/stream.h"
#include "platform/log.h"
#include "terrain/height_field.h"
#include "terrain/start_gate_defaults.h"
#include "terrain/tiles.h"
#include "terrain/track.h"
#include "terrain/track_lighting.h"
#include "terrain/track_objects.h"

char timing_gates_fault[timing_gates_fault_bytes];

namespace {

enum { name_bytes = 1024, line_bytes = 4096, token_bytes = 81 };

int all_finite(const float* v, int n) {
  for (int k = 0; k < n; k++)
    if (!std::isfinite(v[k])) return 0;
  return 1;
}

// "null" names nothing.
const char* name_or_none(const char* name) { return std::strcmp(name, "null") == 0 ? nullptr : name; }

uint32_t load_texture(const char* name) {
  return name && terrain_textures.load_texture ? terrain_textures.load_texture(name) : 0;
}

// Reads one line without its end ("\n" or "\r\n"); 0 at the end of the
// file. A line longer than the buffer is refused (1 with *too_long set)
// rather than split into two; one holding a NUL byte sets *has_nul, as its
// text would otherwise end there without a word.
int read_line(stream* s, char* line, int size, int* too_long, int* has_nul) {
  *too_long = *has_nul = 0;
  int length = 0, c = 0;
  while (length < size - 1 && (c = stream_getc(s)) != EOF) {
    if (c == '\r' && stream_peekc(s) == '\n') c = stream_getc(s);
    if (c == '\n') {
      line[length] = 0;
      return 1;
    }
    *has_nul |= c == 0;
    line[length++] = (char)c;
  }
  line[length] = 0;
  if (length == 0 && c == EOF) return 0;
  if (length == size - 1 && stream_peekc(s) != EOF) *too_long = 1;
  return 1;
}

// Bytes of a file as a message quotes them: printable ASCII as it is, any
// other byte (a NUL too, which would end the text) as \xNN.
struct shown_bytes {
  char text[4 * 80 + 1];
};
shown_bytes shown(const char* bytes, int length) {
  shown_bytes out;
  int n = 0;
  for (int k = 0; k < length && n + 4 < (int)sizeof out.text; k++) {
    const unsigned char c = (unsigned char)bytes[k];
    if (c >= 0x20 && c < 0x7f)
      out.text[n++] = (char)c;
    else
      n += std::snprintf(out.text + n, sizeof out.text - n, "\\x%02x", c);
  }
  out.text[n] = 0;
  return out;
}

// The next word of the stream (up to 80 bytes, blank space skipped first)
// and its length, NUL bytes and all; 0 when there is none.
int next_word(stream* s, char word[81], int* length) {
  int from = -1, to = -1;
  if (stream_scanf(s, " %n%80s%n", &from, word, &to) != 1 || from < 0 || to < from) return 0;
  *length = to - from;
  return 1;
}

int is_blank(const char* line) {
  for (; *line; line++)
    if (*line != ' ' && *line != '\t' && *line != '\r') return 0;
  return 1;
}

// The timing_gates file being read, so its warnings can name the line.
const char* gates_path;

// 1 + the line ends among the first `offset` bytes of the file at path.
int line_in(const char* path, uint32_t offset) {
  stream* s = path ? stream_open(path, "rb") : nullptr;
  if (!s) return 0;
  int line = 1;
  for (uint32_t k = 0; k < offset; k++) {
    const int c = stream_getc(s);
    if (c == EOF) break;
    if (c == '\n') line++;
  }
  stream_close(s);
  return line;
}

int line_at(uint32_t offset) { return line_in(gates_path, offset); }

// Bytes read so far; a byte peeked at and pushed back is not yet read.
uint32_t bytes_read(const stream* s) { return s->position - (s->pushed_back >= 0 ? 1u : 0u); }

// The first of n numbers that is not finite, or -1.
int first_not_finite(const float* v, int n) {
  for (int k = 0; k < n; k++)
    if (!std::isfinite(v[k])) return k;
  return -1;
}

// Skips blank space; 1 when the file ends there.
int at_end(stream* s) {
  stream_scanf(s, " ");
  return stream_peekc(s) == EOF;
}

// After a scan of an entry that did not match whole: whether it was an
// entry cut short or malformed rather than the end of the file. `got` is
// what the scan matched, `at` where the entry began.
int entry_broken(stream* s, int got, uint32_t at) {
  if (got > 0 || bytes_read(s) > at) return 1;
  return !at_end(s);
}

// A warning about the entry that starts at `offset`; the first one is kept
// as the reason the gates may not take effect.
void gates_warning(uint32_t offset, const char* format, ...) __attribute__((format(printf, 2, 3)));
void gates_warning(uint32_t offset, const char* format, ...) {
  char text[timing_gates_fault_bytes - 64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char where[timing_gates_fault_bytes - 16];
  std::snprintf(where, sizeof where, "timing_gates line %d: %s", line_at(offset), text);
  console_printf("Warning: %s", where);
  if (!timing_gates_fault[0]) std::snprintf(timing_gates_fault, sizeof timing_gates_fault, "%s", where);
}

// Skips blank space and returns where the next entry starts.
uint32_t entry_start(stream* s) {
  stream_scanf(s, " ");
  return bytes_read(s);
}

float last_gate_index() { return (float)(checkpoints_read > 0 ? checkpoints_read - 1 : 0); }

int32_t normalise_entry(int32_t e) {
  const int32_t last = (int32_t)last_gate_index();
  if (e < 0) return 0;
  if (e >= route_flagged) {
    const int32_t gate = e % route_flagged;
    return route_flagged + (gate > last ? last : gate);
  }
  // A plain entry past the last gate stays as written (the readers of the
  // route find no gate for it); only a flagged entry's gate is clamped.
  return e;
}

// Reads the "%d" entries of one lap list into route.entries from `first`,
// keeping at most `room`; the rest is skipped with a warning. Returns the
// number kept.
int32_t read_lap_list(stream* s, int32_t first, int32_t room, const char* name) {
  int32_t kept = 0, dropped = 0;
  int32_t e;
  while (stream_scanf(s, " %d", &e) == 1) {
    if (kept < room)
      route.entries[first + kept++] = normalise_entry(e);
    else
      dropped++;
  }
  if (dropped)
    console_printf("Warning: timing_gates: %d %s entries past the %d the lap table holds are ignored", dropped, name,
                   route_entry_max);
  return kept;
}

// Plain (segment-starting) entries among n from first.
int32_t plain_entries(int32_t first, int32_t n) {
  int32_t count = 0;
  for (int32_t i = first; i < first + n; i++)
    if (route.entries[i] < route_flagged) count++;
  return count;
}

void clear_gates() {
  checkpoint_count = 0;
  checkpoints_read = 0;
  start_slot_count = 0;
  race_clock.start_gate_count = 0;
  lap_list_read[0] = lap_list_read[1] = 0;
  route.first_lap_gates = route.normal_lap_gates = 0;
  route.first_lap_segments = route.normal_lap_segments = 0;
  route.id_serial = 0;
}

// The starting grid, up to its "checkpoints:" line. 1 when that line ended
// it (the gates follow), 0 when the file ends here.
int read_start_slots(stream* s) {
  char* line = (char*)xmalloc(line_bytes);
  char* names = (char*)xmalloc(3 * name_bytes);
  int gates_follow = 0;
  for (;;) {
    int too_long, has_nul;
    const uint32_t at = s->position;
    if (!read_line(s, line, line_bytes, &too_long, &has_nul)) break;
    if (too_long) {
      gates_warning(at, "starting gate line too long; the rest of the file is ignored");
      break;
    }
    if (has_nul) {
      gates_warning(at, "holds a NUL byte; the rest of the file is ignored");
      break;
    }
    // A blank line ends the grid as a malformed one does: the gates are
    // only read after the "checkpoints:" line.
    if (is_blank(line)) {
      gates_warning(at, "a blank line ends the starting gates; the rest of the file is ignored");
      break;
    }
    const char* text = line + std::strspn(line, " \t");
    if (std::strncmp(text, "checkpoints:", 12) == 0) {
      gates_follow = 1;
      break;
    }
    float v[4];
    char* model = names;
    char* texture = names + name_bytes;
    char* shape = names + 2 * name_bytes;
    model[0] = texture[0] = shape[0] = 0;
    const int got = std::sscanf(text, " [ %f %f %f ] %f %1023s %1023s %1023s", &v[0], &v[1], &v[2], &v[3], model,
                                texture, shape);
    if (got < 4) {
      gates_warning(at, "bad starting gate line '%.200s'; the rest of the file is ignored", text);
      break;
    }
    if (!all_finite(v, 4)) {
      gates_warning(at, "a starting gate number is out of range; the rest of the file is ignored");
      break;
    }
    if (start_slot_count == start_slot_max) {
      gates_warning(at, "more than %d starting gates; the rest of the file is ignored", start_slot_max);
      break;
    }
    start_slot* slot = &start_slots[start_slot_count];
    slot->x = v[0];
    slot->y = v[1];
    slot->z = v[2];
    const float a = wrap_angle(v[3]);
    slot->angle = a;
    const char* m = got >= 5 ? name_or_none(model) : default_gate_model;
    const char* t = got >= 6 ? name_or_none(texture) : default_gate_texture;
    const char* p = got >= 7 ? name_or_none(shape) : default_gate_shape;
    slot->statue = load_track_object(v[0] - 3.0f * std::sin(a), v[1], v[2] - 3.0f * std::cos(a), a, m, t, p);
    race_clock.start_gate_statues[start_slot_count] = slot->statue;
    start_slot_count++;
    race_clock.start_gate_count = start_slot_count;
  }
  check_free(names);
  check_free(line);
  return gates_follow;
}

// Where the entries of the first-lap and normal-lap lists begin.
uint32_t lap_list_at[2];

// One gate, " %f [ %f %f %f ] [ %f %f %f ]", read piece by piece so that a
// fault names the piece and what stands in its place. 1 when whole; 0 when
// no gate begins at `at` (the gates end there); -1 after a warning.
int read_gate(stream* s, uint32_t at, float v[7]) {
  static const char* const fields[7] = {"half width",  "x",           "y",          "z",
                                        "x direction", "y direction", "z direction"};
  static const char pieces[] = "#[###][###]";
  int numbers = 0;
  for (const char* p = pieces; *p; p++) {
    int matched;
    if (*p == '#') {
      matched = stream_scanf(s, " %f", &v[numbers]) == 1;
    } else {
      const char literal[] = {' ', *p, '%', 'n', 0};
      int end = -1;
      stream_scanf(s, literal, &end);
      matched = end >= 0;
    }
    if (matched) {
      numbers += *p == '#';
      continue;
    }
    stream_scanf(s, " ");
    if (stream_peekc(s) == EOF) {
      // What was read up to the end of the file was still part of a gate.
      if (p == pieces && bytes_read(s) == at) return 0;
      gates_warning(at, "gate %d is incomplete: the file ends after %d of its 7 numbers", checkpoints_read, numbers);
      return -1;
    }
    if (p == pieces) return 0;
    char word[token_bytes];
    int from = -1, to = -1;
    if (stream_scanf(s, "%n%80[^][ \t\r\n]%n", &from, word, &to) != 1 || from < 0 || to <= from) {
      word[0] = (char)stream_peekc(s);
      from = 0;
      to = 1;
    }
    const shown_bytes there = shown(word, to - from);
    if (*p != '#')
      gates_warning(at, "gate %d has '%s' where '%c' belongs; the rest of the file is ignored", checkpoints_read,
                    there.text, *p);
    else if (to - from == 1 && (word[0] == '[' || word[0] == ']'))
      gates_warning(at, "gate %d has '%s' where its %s belongs; the rest of the file is ignored", checkpoints_read,
                    there.text, fields[numbers]);
    else
      gates_warning(at, "gate %d's %s is '%s', not a number; the rest of the file is ignored", checkpoints_read,
                    fields[numbers], there.text);
    return -1;
  }
  return 1;
}

void read_checkpoints_and_laps(stream* s) {
  uint32_t at;
  for (;;) {
    at = entry_start(s);
    float v[7];
    const int gate = read_gate(s, at, v);
    if (gate < 0) return;
    if (gate == 0) break;
    if (!all_finite(v, 7)) {
      gates_warning(at, "gate %d has a number out of range; the rest of the file is ignored", checkpoints_read);
      return;
    }
    if (checkpoints_read == checkpoint_max) {
      gates_warning(at, "more than %d gates; the rest of the file is ignored", checkpoint_max);
      return;
    }
    checkpoint* c = &checkpoints[checkpoints_read];
    std::memset(c, 0, sizeof *c);
    c->half_width = v[0];
    c->x = v[1];
    c->y = v[2];
    c->z = v[3];
    c->dx = v[4];
    c->dy = v[5];
    c->dz = v[6];
    if (c->dx == 0.0f && c->dz == 0.0f) gates_warning(at, "gate %d has no horizontal direction", checkpoints_read);
    checkpoints_read++;
  }
  char token[token_bytes];
  int length;
  if (!next_word(s, token, &length)) return;
  if (std::strcmp(token, "firstlap:") != 0 || length != 9) {
    gates_warning(at, "'%s' where 'firstlap:' was expected", shown(token, length).text);
    return;
  }
  lap_list_at[0] = entry_start(s);
  lap_list_read[0] = read_lap_list(s, 0, route_entry_max, "first-lap");
  at = entry_start(s);
  if (!next_word(s, token, &length)) return;
  if (std::strcmp(token, "normallap:") != 0 || length != 10) {
    gates_warning(at, "'%s' where 'normallap:' was expected", shown(token, length).text);
    return;
  }
  lap_list_at[1] = entry_start(s);
  lap_list_read[1] = read_lap_list(s, lap_list_read[0], route_entry_max - lap_list_read[0], "normal-lap");
  at = entry_start(s);
  if (stream_getc(s) != EOF) gates_warning(at, "unreadable lap entry; the rest of the file is ignored");
}

// Whether the lists describe laps a rider can ride, each fault a warning
// at its list: every entry names a gate, every gate is in the normal lap
// (else nothing ever asks a rider to pass it after the first lap), and the
// normal lap ends at the gate the first one ends at (else the laps never
// close: each would end somewhere else on the course).
void check_lap_order(int32_t f, int32_t n) {
  for (int list = 0; list < 2; list++) {
    const int32_t first = list ? f : 0, count = list ? n : f;
    for (int32_t i = first; i < first + count; i++)
      if (route.entries[i] % route_flagged >= checkpoints_read) {
        gates_warning(lap_list_at[list], "%s entry %d names gate %d; the gates are 0 to %d", list ? "normallap" : "firstlap",
                      i - first + 1, route.entries[i] % route_flagged, checkpoints_read - 1);
        return;
      }
  }
  for (int32_t g = 0; g < checkpoints_read; g++) {
    int listed = 0;
    for (int32_t i = f; i < f + n && !listed; i++) listed = route.entries[i] % route_flagged == g;
    if (!listed) {
      gates_warning(lap_list_at[1], "gate %d is never in the normal lap, so no lap after the first can pass it", g);
      return;
    }
  }
  const int32_t first_end = route.entries[f - 1] % route_flagged, normal_end = route.entries[f + n - 1] % route_flagged;
  if (first_end != normal_end)
    gates_warning(lap_list_at[1], "the normal lap ends at gate %d but the first lap at gate %d: a lap must end where "
                  "the one before it ended", normal_end, first_end);
}

// Makes the robot riders' line storage for the segments and empties it.
void make_line_library(int32_t segments) {
  route.line_library = (line_record*)xmalloc(sizeof(line_record) * (size_t)segments * line_slots_per_segment);
  for (int32_t k = 0; k < segments * line_slots_per_segment; k++) {
    line_record* r = &route.line_library[k];
    std::memset(r, 0, sizeof *r);
    line_record_empty(r);
  }
  route.best_paths = (int32_t*)xmalloc(sizeof(int32_t) * route_best_path_variants * (size_t)segments);
  std::memset(route.best_paths, 0, sizeof(int32_t) * route_best_path_variants * (size_t)segments);
  route.id_serial = 0;
}

}  // namespace

int read_timing_gates(const char* path) {
  clear_gates();
  timing_gates_fault[0] = 0;
  stream* s = stream_open(path, "rb");
  if (!s) {
    std::snprintf(timing_gates_fault, sizeof timing_gates_fault, "there is no timing_gates file");
    return 0;
  }
  gates_path = path;
  char token[token_bytes];
  int gates = 0, length = 0;
  const uint32_t at = entry_start(s);
  const int empty = stream_peekc(s) == EOF;
  if (next_word(s, token, &length)) {
    if ((int)std::strlen(token) != length) {
      gates_warning(at, "starts with '%s', not 'startinggate:' or 'checkpoints:'", shown(token, length).text);
    } else if (std::strcmp(token, "startinggate:") == 0) {
      // Blank space after the heading, blank lines too, comes before the
      // first slot.
      stream_scanf(s, " ");
      gates = read_start_slots(s);
    } else if (std::strcmp(token, "checkpoints:") == 0) {
      gates = 1;
    } else {
      gates_warning(at, "starts with '%s', not 'startinggate:' or 'checkpoints:'", shown(token, length).text);
    }
  }
  if (gates) read_checkpoints_and_laps(s);
  stream_close(s);
  gates_path = nullptr;

  const int32_t f = lap_list_read[0], n = lap_list_read[1];
  const int32_t sf = plain_entries(0, f), sn = plain_entries(f, n);
  if (checkpoints_read >= 1 && f > 2 && n > 2 && sf > 2 && sn > 2) {
    make_line_library(sf + sn);
    checkpoint_count = checkpoints_read;
    route.first_lap_gates = f;
    route.normal_lap_gates = n;
    route.first_lap_segments = sf;
    route.normal_lap_segments = sn;
    timing_gates_fault[0] = 0;
    gates_path = path;
    check_lap_order(f, n);
    gates_path = nullptr;
    if (verbose)
      log_printf("Found %d timing gates, first lap has %d gates, normal lap has %d\n", checkpoint_count, f, n);
    return 1;
  }
  // Without gates in effect no lap is timed. A damaged file has named the
  // line that ended the reading: say what it cost. A whole file without
  // gates (a free-ride track, one whose gates are still to come) is no
  // fault: its reason is kept for whoever races or checks it.
  if (timing_gates_fault[0]) {
    console_print("Warning: the track has no timing gates in effect: laps are not timed");
    return 1;
  }
  char why[200];
  if (empty)
    std::snprintf(why, sizeof why, "the file is empty");
  else if (checkpoints_read == 0)
    std::snprintf(why, sizeof why, "it holds no gates");
  else if (f <= 2 || sf <= 2)
    std::snprintf(why, sizeof why, "the first lap lists %d crossings, %d of them starting a segment; a lap needs "
                  "more than 2 of each", f, sf);
  else
    std::snprintf(why, sizeof why, "the normal lap lists %d crossings, %d of them starting a segment; a lap needs "
                  "more than 2 of each", n, sn);
  std::snprintf(timing_gates_fault, sizeof timing_gates_fault, "timing_gates: %s", why);
  return 1;
}

int track_lap_state(char* why, size_t size) {
  if (checkpoint_count <= 0) {
    std::snprintf(why, size, "no timing gates in effect (%s)",
                  timing_gates_fault[0] ? timing_gates_fault : "none in its timing_gates");
    return track_without_gates;
  }
  if (timing_gates_fault[0]) {
    std::snprintf(why, size, "its laps can't be ridden (%s): no race on it can end", timing_gates_fault);
    return track_laps_unridable;
  }
  if (size > 0) why[0] = 0;
  return 0;
}

int read_flaggers(const char* path) {
  std::memset(&flaggers, 0, sizeof flaggers);
  flaggers.start_billboard = -1;
  flaggers.lap_billboard = -1;
  flaggers.start_walk_time = 1.0f;
  if (!course_flaggers.data && !growable_array_init(&course_flaggers, sizeof(course_flagger), 16)) return 0;
  stream* s = stream_open(path, "rb");
  if (!s) return 0;
  char* name = (char*)xmalloc(name_bytes);
  char* second = (char*)xmalloc(name_bytes);
  const int32_t last_gate = checkpoint_count - 1;
  // The reading stops at the first piece that does not match; `got` is what
  // that piece matched, `bad` a number out of range (already reported).
  int got = 0, bad = 0, course = 0;
  uint32_t at = 0;
  char piece[40] = "the start flagger";
  do {
    float v[9];
    at = entry_start(s);
    if ((got = stream_scanf(s, " [ %f %f %f ] [ %f %f %f ] %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                            &v[6], &v[7], &v[8])) != 9)
      break;
    if ((bad = !all_finite(v, 9))) {
      console_printf("Warning: flaggers line %d: the start flagger has a number out of range; the rest is ignored",
                     line_in(path, at));
      break;
    }
    std::memcpy(flaggers.start_from, v, sizeof flaggers.start_from);
    std::memcpy(flaggers.start_to, v + 3, sizeof flaggers.start_to);
    flaggers.start_size = v[6];
    flaggers.start_aspect = v[7];
    flaggers.start_walk_time = v[8];
    if ((got = stream_scanf(s, " %1023s", name)) != 1) {
      got = 1;  // the start flagger was half read
      break;
    }
    flaggers.start_billboard = add_billboard(v[0], v[1], v[2], v[6], v[7], name);
    flaggers.start_textures[0] = billboard_at(flaggers.start_billboard)->texture;
    int k = 1;
    for (; k < flagger_start_textures && stream_scanf(s, " %1023s", name) == 1; k++)
      flaggers.start_textures[k] = load_texture(name);
    if (k < flagger_start_textures) {
      got = 1;
      break;
    }

    float w[5];
    std::snprintf(piece, sizeof piece, "the lap flagger");
    at = entry_start(s);
    if ((got = stream_scanf(s, " [ %f %f %f ] %f %f", &w[0], &w[1], &w[2], &w[3], &w[4])) != 5) break;
    if ((bad = !all_finite(w, 5))) {
      console_printf("Warning: flaggers line %d: the lap flagger has a number out of range; the rest is ignored",
                     line_in(path, at));
      break;
    }
    if (stream_scanf(s, " %1023s", name) != 1) {
      got = 1;
      break;
    }
    flaggers.lap_billboard = add_billboard(w[0], w[1], w[2], w[3], w[4], name);
    flaggers.lap_textures[0] = billboard_at(flaggers.lap_billboard)->texture;
    for (k = 1; k < flagger_lap_textures && stream_scanf(s, " %1023s", name) == 1; k++)
      flaggers.lap_textures[k] = load_texture(name);
    if (k < flagger_lap_textures) {
      got = 1;
      break;
    }

    for (;;) {
      int32_t g[flagger_course_gates];
      std::snprintf(piece, sizeof piece, "course flagger %d", ++course);
      at = entry_start(s);
      if ((got = stream_scanf(s, " [ %f %f %f ] %f %f %d %d %d %d", &w[0], &w[1], &w[2], &w[3], &w[4], &g[0], &g[1],
                              &g[2], &g[3])) != 9)
        break;
      if ((bad = !all_finite(w, 5))) {
        console_printf("Warning: flaggers line %d: %s has a number out of range; the rest is ignored",
                       line_in(path, at), piece);
        break;
      }
      if (stream_scanf(s, " %1023s %1023s", name, second) != 2) {
        got = 1;
        break;
      }
      course_flagger c;
      std::memset(&c, 0, sizeof c);
      c.billboard = add_billboard(w[0], w[1], w[2], w[3], w[4], name);
      c.texture_idle = billboard_at(c.billboard)->texture;
      c.texture_waving = load_texture(second);
      for (int j = 0; j < flagger_course_gates; j++) c.gates[j] = g[j] < -1 ? -1 : g[j] > last_gate ? last_gate : g[j];
      growable_array_append(&course_flaggers, &c);
    }
  } while (0);
  if (!bad && entry_broken(s, got, at))
    console_printf("Warning: flaggers line %d: %s is malformed; the rest is ignored", line_in(path, at), piece);
  check_free(second);
  check_free(name);
  stream_close(s);
  return 1;
}

int read_billboards(const char* path) {
  static const char* const fields[6] = {"x", "height offset", "z", "size", "aspect", "texture"};
  const char* stage = "Loading billboards";
  loading_show_logged(stage);
  stream* s = stream_open(path, "rb");
  if (!s) {
    loading_progress_done(stage);
    return 0;
  }
  char* name = (char*)xmalloc(name_bytes);
  float v[5];
  int got, entry = 1;
  for (;; entry++) {
    const uint32_t at = entry_start(s);
    got = stream_scanf(s, " [ %f %f %f ] %f %f %1023s", &v[0], &v[1], &v[2], &v[3], &v[4], name);
    if (got != 6) {
      if (entry_broken(s, got, at))
        console_printf("Warning: billboards line %d: entry %d has no readable %s; the rest is ignored",
                       line_in(path, at), entry, fields[got > 0 ? got : 0]);
      break;
    }
    const int bad = first_not_finite(v, 5);
    if (bad >= 0) {
      console_printf("Warning: billboards line %d: entry %d is malformed: its %s is out of range; the rest is ignored",
                     line_in(path, at), entry, fields[bad]);
      break;
    }
    const int32_t made = add_billboard(v[0], v[1], v[2], v[3], v[4], name);
    // A name the texture loader can't find (a file cut inside it, or a
    // slip) is named with its place, not alone.
    if (terrain_textures.load_texture && made >= 0 && (size_t)made < billboards.count && !billboard_at(made)->texture)
      console_printf("Warning: billboards line %d: entry %d's texture '%.200s' can't be loaded", line_in(path, at),
                     entry, name);
    loading_progress(stage);
  }
  check_free(name);
  stream_close(s);
  loading_progress_done(stage);
  return 1;
}

int read_statues(const char* path) {
  static const char* const fields[7] = {"x", "height offset", "z", "angle", "model", "texture", "shape"};
  const char* stage = "Loading statues";
  loading_show_logged(stage);
  stream* s = stream_open(path, "rb");
  if (!s) {
    loading_progress_done(stage);
    return 0;
  }
  char* names = (char*)xmalloc(3 * name_bytes);
  char* model = names;
  char* texture = model + name_bytes;
  char* shape = texture + name_bytes;
  float v[4];
  int got, entry = 1;
  for (;; entry++) {
    const uint32_t at = entry_start(s);
    got = stream_scanf(s, " [ %f %f %f ] %f %1023s %1023s %1023s", &v[0], &v[1], &v[2], &v[3], model, texture, shape);
    if (got != 7) {
      if (entry_broken(s, got, at))
        console_printf("Warning: statues line %d: entry %d has no readable %s; the rest is ignored", line_in(path, at),
                       entry, fields[got > 0 ? got : 0]);
      break;
    }
    const int bad = first_not_finite(v, 4);
    if (bad >= 0) {
      console_printf("Warning: statues line %d: entry %d is malformed: its %s is out of range; the rest is ignored",
                     line_in(path, at), entry, fields[bad]);
      break;
    }
    const int32_t made = load_track_object(v[0], v[1], v[2], v[3], name_or_none(model), name_or_none(texture),
                                           name_or_none(shape));
    if (name_or_none(model) && made >= 0 && (size_t)made < statues.count && !statue_at(made)->model)
      console_printf("Warning: statues line %d: entry %d's model '%.200s' can't be loaded; the statue is not drawn",
                     line_in(path, at), entry, model);
    loading_progress(stage);
  }
  check_free(names);
  stream_close(s);
  loading_progress_done(stage);
  return 1;
}

namespace {

struct lighting_reader {
  flare current;
  int stop;
  int line;
  int flare_line;  // where the flare being described began, 0 for none
  int near_line, far_line, fog_line, sun_line;
};

// Colours past this are no light a screen shows, only a typing slip.
const float colour_max = 16.0f;

void new_flare(flare* f) {
  std::memset(f, 0, sizeof *f);
  for (int k = 0; k < flare_max_elements; k++) {
    f->element_colour[k][0] = f->element_colour[k][1] = f->element_colour[k][2] = 1.0f;
    f->element_size[k] = 1.0f;
  }
}

void out_of_range(lighting_reader* r, const char* keyword) {
  console_printf("Error reading lighting line %d: a number of '%.100s' is out of range", r->line, keyword);
  r->stop = 1;
}

// A value that is not what its keyword takes: named with its line and
// left out; the reading goes on.
void unreadable(lighting_reader* r, const char* keyword, const char* wanted, const char* value) {
  console_printf("Warning: lighting line %d: %.40s takes %s, not '%.100s'; the line is ignored", r->line, keyword,
                 wanted, value);
}

int rest_is_blank(const char* text) { return text[std::strspn(text, " \t\r")] == 0; }

// Reads a " [ %f %f %f ] " value into out; 1 when it held three finite
// numbers, in range for a colour when `colour` is set. Anything else
// changes nothing.
int vector_value(lighting_reader* r, const char* keyword, const char* value, float out[3], int colour) {
  float v[3];
  int end = -1;
  if (std::sscanf(value, " [ %f %f %f ]%n", &v[0], &v[1], &v[2], &end) != 3 || end < 0 || !rest_is_blank(value + end)) {
    unreadable(r, keyword, "[ x y z ]", value);
    return 0;
  }
  if (!all_finite(v, 3)) {
    out_of_range(r, keyword);
    return 0;
  }
  if (colour)
    for (float c : v)
      if (!(c >= 0.0f && c <= colour_max)) {
        console_printf("Warning: lighting line %d: %.40s has %g, outside 0 to %g; the line is ignored", r->line,
                       keyword, (double)c, (double)colour_max);
        return 0;
      }
  std::memcpy(out, v, sizeof v);
  return 1;
}

int number_value(lighting_reader* r, const char* keyword, const char* value, float* out) {
  float v;
  int end = -1;
  if (std::sscanf(value, "%f%n", &v, &end) != 1 || end < 0 || !rest_is_blank(value + end)) {
    unreadable(r, keyword, "a number", value);
    return 0;
  }
  if (!std::isfinite(v)) {
    out_of_range(r, keyword);
    return 0;
  }
  *out = v;
  return 1;
}

void lighting_line(lighting_reader* r, const char* keyword, const char* value) {
  static const char* const sky_keys[sky_texture_count] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
  for (int k = 0; k < sky_texture_count; k++)
    if (std::strcmp(keyword, sky_keys[k]) == 0) {
      lighting.sky_textures[k] = load_texture(value);
      return;
    }
  if (std::strcmp(keyword, "sun_vector") == 0) {
    if (vector_value(r, keyword, value, lighting.sun_vector, 0)) r->sun_line = r->line;
  } else if (std::strcmp(keyword, "sun_color") == 0) {
    vector_value(r, keyword, value, lighting.sun_color, 1);
  } else if (std::strcmp(keyword, "ambient") == 0) {
    vector_value(r, keyword, value, lighting.ambient, 1);
  } else if (std::strcmp(keyword, "global_ambient") == 0) {
    vector_value(r, keyword, value, lighting.global_ambient, 1);
  } else if (std::strcmp(keyword, "sky_env") == 0) {
    lighting.sky_env_texture = load_texture(value);
  } else if (std::strcmp(keyword, "flare_element") == 0) {
    float v[6];
    char name[name_bytes];
    if (std::sscanf(value, " [ %f %f ] [ %f %f %f ] %f %1023s", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], name) != 7)
      return unreadable(r, keyword, "[ x y ] [ r g b ] size texture", value);
    if (!all_finite(v, 6)) return out_of_range(r, keyword);
    flare* f = &r->current;
    if (f->element_count >= flare_max_elements) {
      console_printf("Warning: lighting line %d: a flare has %d elements at most; this one is ignored", r->line,
                     (int)flare_max_elements);
      return;
    }
    if (!r->flare_line) r->flare_line = r->line;
    const int k = f->element_count++;
    f->element_offset[k][0] = v[0];
    f->element_offset[k][1] = v[1];
    std::memcpy(f->element_colour[k], v + 2, 3 * sizeof(float));
    f->element_size[k] = v[5];
    f->element_texture[k] = load_texture(name);
  } else if (std::strcmp(keyword, "flare_point") == 0 || std::strcmp(keyword, "flare_vector") == 0) {
    if (!vector_value(r, keyword, value, r->current.vector, 0)) return;
    r->current.is_direction = keyword[6] == 'v';
    if (flares.data) growable_array_append(&flares, &r->current);
    new_flare(&r->current);
    r->flare_line = 0;
  } else if (std::strcmp(keyword, "fog") == 0) {
    float v[4];
    int end = -1;
    if (std::sscanf(value, " [ %f %f %f ] %f%n", &v[0], &v[1], &v[2], &v[3], &end) != 4 || end < 0 ||
        !rest_is_blank(value + end))
      return unreadable(r, keyword, "[ r g b ] density", value);
    if (!all_finite(v, 4)) return out_of_range(r, keyword);
    for (int c = 0; c < 3; c++)
      if (!(v[c] >= 0.0f && v[c] <= colour_max)) {
        console_printf("Warning: lighting line %d: fog has %g, outside 0 to %g; the line is ignored", r->line,
                       (double)v[c], (double)colour_max);
        return;
      }
    std::memcpy(lighting.fog_colour, v, 3 * sizeof(float));
    lighting.fog_density = v[3];
    r->fog_line = r->line;
  } else if (std::strcmp(keyword, "dynamic_lighting") == 0) {
    char* end = nullptr;
    const long flag = std::strtol(value, &end, 10);
    if (end == value || !rest_is_blank(end)) return unreadable(r, keyword, "a whole number (0 off, 1 on)", value);
    lighting.dynamic_lighting = flag > 0;
  } else if (std::strcmp(keyword, "near_plane") == 0) {
    if (number_value(r, keyword, value, &lighting.near_plane)) r->near_line = r->line;
  } else if (std::strcmp(keyword, "far_plane") == 0) {
    if (number_value(r, keyword, value, &lighting.far_plane)) r->far_line = r->line;
  } else {
    console_printf("Error reading lighting line %d: Unknown identifier '%.900s'\n", r->line, keyword);
    r->stop = 1;
  }
}

}  // namespace

int read_lighting(const char* path) {
  track_lighting_reset(&lighting);
  if (!flares.data) growable_array_init(&flares, sizeof(flare), 16);
  stream* s = stream_open(path, "rb");
  if (!s) return 0;
  lighting_reader r;
  std::memset(&r, 0, sizeof r);
  new_flare(&r.current);
  char* line = (char*)xmalloc(line_bytes);
  int too_long, has_nul;
  while (!r.stop && read_line(s, line, line_bytes, &too_long, &has_nul)) {
    r.line++;
    if (too_long) {
      console_printf("Error reading lighting line %d: line too long", r.line);
      break;
    }
    if (has_nul) {
      console_printf("Error reading lighting line %d: holds a NUL byte", r.line);
      break;
    }
    char* keyword = line + std::strspn(line, " \t");
    char* value = keyword + std::strcspn(keyword, " \t\r");
    if (*value) *value++ = 0;
    size_t n = std::strlen(value);
    while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t' || value[n - 1] == '\r' || value[n - 1] == '\n'))
      value[--n] = 0;
    value += std::strspn(value, " \t");
    if (!*keyword) continue;
    lighting_line(&r, keyword, value);
  }
  check_free(line);
  stream_close(s);
  // Elements take effect with the flare_point or flare_vector after them.
  if (r.current.element_count > 0)
    console_printf("Warning: lighting line %d: %d flare elements have no flare_point or flare_vector after them; "
                   "they are dropped",
                   r.flare_line, (int)r.current.element_count);

  // Values no view can be drawn with keep their defaults, as the sun does:
  // a far plane at or before the near one, or fog that hides everything,
  // would leave the player a screen of one colour.
  track_lighting defaults;
  track_lighting_reset(&defaults);
  if (!(lighting.near_plane > 0.0f)) {
    console_printf("Warning: lighting line %d: near_plane %g is not above 0; the default %g is kept\n", r.near_line,
                   (double)lighting.near_plane, (double)defaults.near_plane);
    lighting.near_plane = defaults.near_plane;
  }
  lighting.near_plane = std::fmin(std::fmax(lighting.near_plane, 1.0f / 1024.0f), 0.875f);
  if (!(lighting.far_plane > lighting.near_plane)) {
    console_printf("Warning: lighting line %d: far_plane %g is not beyond near_plane %g; the default %g is kept\n",
                   r.far_line ? r.far_line : r.near_line, (double)lighting.far_plane, (double)lighting.near_plane,
                   (double)defaults.far_plane);
    lighting.far_plane = defaults.far_plane;
  }
  lighting.far_plane = std::fmin(lighting.far_plane, 1048576.0f);
  if (!(lighting.fog_density >= 0.0f && lighting.fog_density <= 1.0f)) {
    console_printf("Warning: lighting line %d: fog density %g is outside 0 to 1; the default %g is kept\n", r.fog_line,
                   (double)lighting.fog_density, (double)defaults.fog_density);
    lighting.fog_density = defaults.fog_density;
  }
  float* sun = lighting.sun_vector;
  const double length = std::sqrt((double)sun[0] * sun[0] + (double)sun[1] * sun[1] + (double)sun[2] * sun[2]);
  if (length > 0.0 && std::isfinite(length)) {
    for (int c = 0; c < 3; c++) sun[c] = (float)(sun[c] / length);
  } else {
    console_printf("Warning: lighting line %d: the sun vector has no length; the default is kept", r.sun_line);
    std::memcpy(sun, defaults.sun_vector, sizeof defaults.sun_vector);
  }
  static const char* const sky_files[sky_texture_count] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm",
                                                           "@sky-u.ppm"};
  for (int k = 0; k < sky_texture_count; k++)
    if (!lighting.sky_textures[k]) lighting.sky_textures[k] = load_texture(sky_files[k]);
  if (!lighting.sky_env_texture) lighting.sky_env_texture = load_texture("@sky-env.ppm");
  lighting.fog_on = 1;
  return 1;
}

int read_cameras(const char* path) {
  if (!track_cameras.data && !growable_array_init(&track_cameras, sizeof(track_camera), 16)) return 0;
  for (int32_t& g : gate_cameras) g = -1;
  stream* s = stream_open(path, "rb");
  if (!s) return 0;
  track_camera next;
  auto fresh = [&next]() {
    std::memset(&next, 0, sizeof next);
    next.fov = 90.0f;
  };
  fresh();
  char* line = (char*)xmalloc(line_bytes);
  int too_long, has_nul, number = 0;
  // A keyword's value that does not read: named with its line, the line
  // left out.
  auto unreadable = [&number](const char* keyword, const char* wanted, const char* value) {
    console_printf("Warning: cameras line %d: %s takes %s, not '%.100s'; the line is ignored", number, keyword, wanted,
                   value + std::strspn(value, " \t"));
  };
  while (read_line(s, line, line_bytes, &too_long, &has_nul)) {
    number++;
    if (too_long) {
      console_printf("Warning: cameras line %d: line too long; the rest is ignored", number);
      break;
    }
    if (has_nul) {
      console_printf("Warning: cameras line %d: holds a NUL byte; the rest is ignored", number);
      break;
    }
    const char* text = line + std::strspn(line, " \t");
    const size_t word = std::strcspn(text, " \t\r");
    float v[3];
    int end = -1;
    if (word == 9 && std::strncmp(text, "addcamera", 9) == 0) {
      if (std::sscanf(text + 9, "%f %f %f%n", &v[0], &v[1], &v[2], &end) != 3 || end < 0 ||
          text[9 + end + std::strspn(text + 9 + end, " \t\r")]) {
        unreadable("addcamera", "x height z", text + 9);
        continue;
      }
      if (!all_finite(v, 3)) {
        console_printf("Warning: cameras line %d: a camera position is out of range; the rest is ignored", number);
        break;
      }
      next.x = v[0];
      next.y = (track_field.heights ? terrain_height(&track_field, v[0], v[2]) : 0.0f) + v[1];
      next.z = v[2];
      growable_array_append(&track_cameras, &next);
      fresh();
    } else if (word == 3 && std::strncmp(text, "fov", 3) == 0) {
      if (std::sscanf(text + 3, "%f%n", &v[0], &end) != 1 || end < 0 || text[3 + end + std::strspn(text + 3 + end, " \t\r")]) {
        unreadable("fov", "a number of degrees", text + 3);
        continue;
      }
      const float fov = std::fabs(v[0]);
      if (!(fov > 0.0f && fov < 180.0f)) {
        console_printf("Warning: cameras line %d: field of view %.30s kept at 90", number,
                       text + 3 + std::strspn(text + 3, " \t"));
        next.fov = 90.0f;
      } else {
        next.fov = fov;
      }
    } else if (word == 11 && std::strncmp(text, "autofovsize", 11) == 0) {
      if (std::sscanf(text + 11, "%f%n", &v[0], &end) != 1 || end < 0 ||
          text[11 + end + std::strspn(text + 11 + end, " \t\r")]) {
        unreadable("autofovsize", "a number", text + 11);
        continue;
      }
      if (!std::isfinite(v[0])) {
        console_printf("Warning: cameras line %d: a frame size is out of range; the rest is ignored", number);
        break;
      }
      next.autofovsize = std::fabs(v[0]);
    } else if (word == 4 && std::strncmp(text, "gate", 4) == 0) {
      const char* p = text + 4;
      for (;;) {
        char* end;
        const long g = std::strtol(p, &end, 10);
        if (end == p || (*end && *end != ' ' && *end != '\t' && *end != '\r') || g < 0 || g >= checkpoint_max) break;
        gate_cameras[g] = (int32_t)track_cameras.count;
        p = end;
      }
    }
  }
  check_free(line);
  stream_close(s);
  if (verbose) log_printf("%d cameras found\n", (int)track_cameras.count);
  return 1;
}
