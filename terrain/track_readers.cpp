// The text files of a track folder besides the terrain, as the loader reads
// them: timing gates, flaggers, billboards, statues, lighting and cameras.
// Each says what it finds through the text report (core/text_lines.h) with
// its line: damage that changes what the game reads as a warning, what the
// game goes without by design as a note.
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/loading.h"
#include "assets/texture.h"
#include "assets/verbose.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "core/stream.h"
#include "core/text_lines.h"
#include "platform/log.h"
#include "terrain/height_field.h"
#include "terrain/start_gate_defaults.h"
#include "terrain/tiles.h"
#include "terrain/track.h"
#include "terrain/track_lighting.h"
#include "terrain/track_objects.h"

char timing_gates_fault[timing_gates_fault_bytes];

namespace {

enum { name_bytes = text_word_room, line_bytes = text_line_room, token_bytes = 81 };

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

// A name of a file as a message quotes it.
text_quoted quoted(const char* name) { return text_quote(name, std::strlen(name), 100); }

// Why a file that a track file names did not load: it is not there, or it
// is and its reader refused it (the reader has said why in the log).
const char* load_fault(const char* name) {
  int reduction;
  stream* s = stream_open(texture_strip_detail(name, &reduction), "rb");
  if (!s) return "is not found";
  stream_close(s);
  return "can't be read";
}

// A texture a file names, said with the file's words when it does not
// load (only where textures are loaded at all). `what` names it: "sky_n
// texture", "the lap flagger's texture 2".
uint32_t named_texture(const char* name, const char* file, int line, const char* what) {
  const uint32_t id = load_texture(name);
  if (name && !id && terrain_textures.load_texture)
    text_report(text_warning, "Warning: %s line %d: %s '%s' %s", file, line, what, quoted(name).text,
                load_fault(name));
  return id;
}

// A track text file read as a run of entries: how its messages name it,
// and its lines as the one rule splits them.
struct track_text {
  const char* words;
  text_map map;
};

int open_text(track_text* t, const char* path, const char* words) {
  t->words = words;
  return text_map_read(&t->map, path);
}

int line_of(const track_text* t, uint32_t offset) { return text_map_line_at(&t->map, offset); }

// Whether reading up to `end` took bytes of the file's first damaged line:
// what reaches into it is not read, and nothing after it.
int reached_damage(const track_text* t, uint32_t end) { return t->map.damaged_line && end > t->map.damaged_at; }

void say_damage(const track_text* t) {
  text_report(text_warning, "Warning: %s line %d: %s; the rest of the file is not read", t->words,
              t->map.damaged_line, text_map_damage(&t->map));
}

void note_unended(const track_text* t) {
  if (!t->map.last_ended)
    text_note_unended(t->words, (int)t->map.starts.size(), t->map.last_text, t->map.last_length);
}

// After an entry that did not read: why, said with its line, unless the
// reading reached a damaged line first, which is said instead. r is what
// text_scan_entry gave; `whose` names the entry ("entry 3", "the lap
// flagger"). 1 when something was said, 0 at a clean end of the file.
int say_entry_fault(const track_text* t, stream* s, int r, uint32_t at, const char* whose, const char* why) {
  if (reached_damage(t, text_stream_offset(s) + (stream_peekc(s) >= 0 ? 1u : 0u))) {
    say_damage(t);
    return 1;
  }
  if (r == 0 && stream_peekc(s) < 0) return 0;
  char text[300];
  if (r == 0)
    std::snprintf(text, sizeof text, "has '%s' where it begins", text_standing(s).text);
  else
    std::snprintf(text, sizeof text, "%s", why);
  text_report(text_warning, "Warning: %s line %d: %s %s; the rest of the file is not read", t->words, line_of(t, at),
              whose, text);
  return 1;
}

// The next entry of a file of entries (billboards, statues), read whole:
// 1 with where it starts; 0 where the reading ends, at the end of the file
// or after the fault is said. Its first n fields are the floats v.
int next_entry(const track_text* t, stream* s, const text_entry* pattern, int entry, const float* v, int n,
               uint32_t* at) {
  *at = text_skip_blank(s);
  char whose[40], why[200];
  std::snprintf(whose, sizeof whose, "entry %d", entry);
  int got;
  const int r = text_scan_entry(s, pattern, &got, why, sizeof why);
  if (r != 1 || reached_damage(t, text_stream_offset(s))) {
    say_entry_fault(t, s, r, *at, whose, why);
    return 0;
  }
  if (!all_finite(v, n)) {
    text_report(text_warning, "Warning: %s line %d: entry %d has a number out of range; the rest of the file is not "
                "read", t->words, line_of(t, *at), entry);
    return 0;
  }
  return 1;
}

// The files a statue (or a starting gate's object) named that did not
// load, each with what it costs.
void say_statue_files(const char* file, int line, const char* whose, int32_t index, const char* model,
                      const char* texture, const char* shape) {
  if (index < 0 || (size_t)index >= statues.count) return;
  const statue* st = statue_at(index);
  if (model && !st->model)
    text_report(text_warning, "Warning: %s line %d: %s model '%s' %s; it is not drawn", file, line, whose,
                quoted(model).text, load_fault(model));
  if (model && texture && terrain_textures.load_texture && !st->texture)
    text_report(text_warning, "Warning: %s line %d: %s texture '%s' %s", file, line, whose, quoted(texture).text,
                load_fault(texture));
  if (shape && !st->shape)
    text_report(text_warning, "Warning: %s line %d: %s shape '%s' %s; it is not solid", file, line, whose,
                quoted(shape).text, load_fault(shape));
}

// The next word of the stream (up to 80 bytes, blank space skipped first)
// and its length, NUL bytes and all; 0 when there is none.
int next_word(stream* s, char word[81], int* length) {
  int from = -1, to = -1;
  if (stream_scanf(s, " %n%80s%n", &from, word, &to) != 1 || from < 0 || to < from) return 0;
  *length = to - from;
  return 1;
}

// The timing_gates file being read, so its warnings can name the line.
const track_text* gates_text;

// A warning about the timing gates at `offset`; the first one is kept as
// the reason the gates may not take effect.
void gates_warning(uint32_t offset, const char* format, ...) __attribute__((format(printf, 2, 3)));
void gates_warning(uint32_t offset, const char* format, ...) {
  char text[timing_gates_fault_bytes - 64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  char where[timing_gates_fault_bytes - 16];
  std::snprintf(where, sizeof where, "timing_gates line %d: %s", gates_text ? line_of(gates_text, offset) : 0, text);
  text_report(text_warning, "Warning: %s", where);
  if (!timing_gates_fault[0]) std::snprintf(timing_gates_fault, sizeof timing_gates_fault, "%s", where);
}

// The damaged line the reading of the gates reached, as a gates warning.
void gates_damage() {
  gates_warning(gates_text->map.damaged_at, "%s; the rest of the file is not read", text_map_damage(&gates_text->map));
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

int scan_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the "%d" entries of one lap list into route.entries from `first`,
// keeping at most `room`; the rest is skipped with a warning. Returns the
// number kept; *stop is set when the list ran into damage (said).
int32_t read_lap_list(stream* s, int32_t first, int32_t room, const char* name, int* stop) {
  int32_t kept = 0, dropped = 0;
  int32_t e;
  for (;;) {
    const uint32_t at = text_skip_blank(s);
    if (stream_scanf(s, "%d", &e) != 1) break;
    if (reached_damage(gates_text, text_stream_offset(s) + 1)) {
      gates_damage();
      *stop = 1;
      break;
    }
    const int c = stream_peekc(s);
    if (c >= 0 && !scan_blank(c)) {
      gates_warning(at, "%s entry %d has '%s' right after it; the rest of the file is not read", name, kept + 1,
                    text_standing(s).text);
      *stop = 1;
      break;
    }
    if (kept < room)
      route.entries[first + kept++] = normalise_entry(e);
    else
      dropped++;
  }
  if (dropped)
    text_report(text_warning, "Warning: timing_gates: %d %s entries past the %d the lap table holds are ignored",
                dropped, name, route_entry_max);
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

// The words of a text after `count` of them.
const char* after_words(const char* p, int count) {
  for (int k = 0; k < count; k++) {
    p += std::strspn(p, " \t");
    p += std::strcspn(p, " \t");
  }
  return p + std::strspn(p, " \t");
}

// The starting grid, up to its "checkpoints:" line. 1 when that line ended
// it (the gates follow), 0 when the file ends here.
int read_start_slots(stream* s) {
  text_line_reader lines;
  text_line_reader_open(&lines, s, line_bytes);
  char* names = (char*)xmalloc(3 * name_bytes);
  int gates_follow = 0;
  while (text_line_read(&lines)) {
    const uint32_t at = lines.start;
    const int line = line_of(gates_text, at);
    if (text_line_damaged(&lines)) {
      gates_warning(at, "%s; the rest of the file is not read", text_line_damage(&lines));
      break;
    }
    // A blank line ends the grid as a malformed one does: the gates are
    // only read after the "checkpoints:" line.
    const char* text = lines.text + std::strspn(lines.text, " \t");
    if (!*text) {
      gates_warning(at, "a blank line ends the starting gates; the rest of the file is not read");
      break;
    }
    if (std::strncmp(text, "checkpoints:", 12) == 0) {
      gates_follow = 1;
      break;
    }
    float v[4];
    char* model = names;
    char* texture = names + name_bytes;
    char* shape = names + 2 * name_bytes;
    model[0] = texture[0] = shape[0] = 0;
    int angle_end = -1;
    const int got = std::sscanf(text, " [ %f %f %f ] %f%n", &v[0], &v[1], &v[2], &v[3], &angle_end);
    if (got < 4 || angle_end < 0) {
      gates_warning(at, "bad starting gate line '%s'; the rest of the file is not read",
                    text_quote(text, std::strlen(text), 100).text);
      break;
    }
    if (!all_finite(v, 4)) {
      gates_warning(at, "a starting gate number is out of range; the rest of the file is not read");
      break;
    }
    if (start_slot_count == start_slot_max) {
      gates_warning(at, "more than %d starting gates; the rest of the file is not read", start_slot_max);
      break;
    }
    const int slot_number = start_slot_count + 1;
    const char* rest = text + angle_end;
    // Read as the grid's pattern reads it: a word right after the angle
    // is the first name.
    const int named = std::sscanf(rest, " %1023s %1023s %1023s", model, texture, shape);
    if (*rest && *rest != ' ' && *rest != '\t')
      gates_warning(at, "starting gate %d has '%s' right after its angle, which is read as its model", slot_number,
                    text_quote_word(rest).text);
    const char* beyond = after_words(rest, named > 0 ? named : 0);
    if (*beyond)
      text_report(text_warning, "Warning: timing_gates line %d: '%s' after starting gate %d's model, texture and "
                  "shape is not read", line, text_quote(beyond, std::strlen(beyond), 60).text, slot_number);
    start_slot* slot = &start_slots[start_slot_count];
    slot->x = v[0];
    slot->y = v[1];
    slot->z = v[2];
    const float a = wrap_angle(v[3]);
    slot->angle = a;
    const char* m = named >= 1 ? name_or_none(model) : default_gate_model;
    const char* t = named >= 2 ? name_or_none(texture) : default_gate_texture;
    const char* p = named >= 3 ? name_or_none(shape) : default_gate_shape;
    slot->statue = load_track_object(v[0] - 3.0f * std::sin(a), v[1], v[2] - 3.0f * std::cos(a), a, m, t, p);
    char whose[40];
    std::snprintf(whose, sizeof whose, "starting gate %d's", slot_number);
    say_statue_files("timing_gates", line, whose, slot->statue, m, t, p);
    race_clock.start_gate_statues[start_slot_count] = slot->statue;
    start_slot_count++;
    race_clock.start_gate_count = start_slot_count;
  }
  check_free(names);
  text_line_reader_close(&lines);
  return gates_follow;
}

// Where the entries of the first-lap and normal-lap lists begin.
uint32_t lap_list_at[2];

// One gate, " %f [ %f %f %f ] [ %f %f %f ]", read field by field so that a
// fault names the field and what stands in its place. 1 when whole; 0 when
// no gate begins at `at` (the gates end there); -1 after a warning.
int read_gate(stream* s, uint32_t at, float v[7]) {
  static const char* const fields[7] = {"half width",  "x",           "y",          "z",
                                        "x direction", "y direction", "z direction"};
  void* const out[7] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]};
  const text_entry gate = {"f[fff][fff]", fields, out, nullptr};
  int got;
  char why[200];
  const int r = text_scan_entry(s, &gate, &got, why, sizeof why);
  if (reached_damage(gates_text, text_stream_offset(s) + (r == 1 ? 0u : 1u))) {
    gates_damage();
    return -1;
  }
  if (r == 1) return 1;
  if (r == 0) return 0;
  gates_warning(at, "gate %d %s; the rest of the file is not read", checkpoints_read, why);
  return -1;
}

void read_checkpoints_and_laps(stream* s) {
  uint32_t at;
  for (;;) {
    at = text_skip_blank(s);
    float v[7];
    const int gate = read_gate(s, at, v);
    if (gate < 0) return;
    if (gate == 0) break;
    if (!all_finite(v, 7)) {
      gates_warning(at, "gate %d has a number out of range; the rest of the file is not read", checkpoints_read);
      return;
    }
    if (checkpoints_read == checkpoint_max) {
      gates_warning(at, "more than %d gates; the rest of the file is not read", checkpoint_max);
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
  if (reached_damage(gates_text, text_stream_offset(s))) return gates_damage();
  if (std::strcmp(token, "firstlap:") != 0 || length != 9) {
    gates_warning(at, "'%s' where 'firstlap:' was expected", text_quote(token, (size_t)length).text);
    return;
  }
  int stop = 0;
  lap_list_at[0] = text_skip_blank(s);
  lap_list_read[0] = read_lap_list(s, 0, route_entry_max, "first-lap", &stop);
  if (stop) return;
  at = text_skip_blank(s);
  if (!next_word(s, token, &length)) return;
  if (reached_damage(gates_text, text_stream_offset(s))) return gates_damage();
  if (std::strcmp(token, "normallap:") != 0 || length != 10) {
    gates_warning(at, "'%s' where 'normallap:' was expected", text_quote(token, (size_t)length).text);
    return;
  }
  lap_list_at[1] = text_skip_blank(s);
  lap_list_read[1] = read_lap_list(s, lap_list_read[0], route_entry_max - lap_list_read[0], "normal-lap", &stop);
  if (stop) return;
  at = text_skip_blank(s);
  if (stream_peekc(s) < 0) return;
  if (reached_damage(gates_text, at + 1)) return gates_damage();
  gates_warning(at, "'%s' where a lap entry belongs; the rest of the file is not read", text_standing(s).text);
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
  track_text text;
  stream* s = open_text(&text, path, "timing_gates") ? stream_open(path, "rb") : nullptr;
  if (!s) {
    std::snprintf(timing_gates_fault, sizeof timing_gates_fault, "there is no timing_gates file");
    return 0;
  }
  gates_text = &text;
  char token[token_bytes];
  int gates = 0, length = 0;
  const uint32_t at = text_skip_blank(s);
  const int empty = stream_peekc(s) == EOF;
  if (next_word(s, token, &length)) {
    if (reached_damage(&text, text_stream_offset(s))) {
      gates_damage();
    } else if ((int)std::strlen(token) != length) {
      gates_warning(at, "starts with '%s', not 'startinggate:' or 'checkpoints:'",
                    text_quote(token, (size_t)length).text);
    } else if (std::strcmp(token, "startinggate:") == 0) {
      // Blank space after the heading, blank lines too, comes before the
      // first slot.
      text_skip_blank(s);
      gates = read_start_slots(s);
    } else if (std::strcmp(token, "checkpoints:") == 0) {
      gates = 1;
    } else {
      gates_warning(at, "starts with '%s', not 'startinggate:' or 'checkpoints:'",
                    text_quote(token, (size_t)length).text);
    }
  }
  if (gates) read_checkpoints_and_laps(s);
  stream_close(s);
  note_unended(&text);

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
    check_lap_order(f, n);
    gates_text = nullptr;
    if (verbose)
      log_printf("Found %d timing gates, first lap has %d gates, normal lap has %d\n", checkpoint_count, f, n);
    return 1;
  }
  gates_text = nullptr;
  // Without gates in effect no lap is timed. A damaged file has named the
  // line that ended the reading: say what it cost. A whole file without
  // gates (a free-ride track, one whose gates are still to come) is no
  // fault: its reason is kept for whoever races or checks it.
  if (timing_gates_fault[0]) {
    text_report(text_warning, "Warning: the track has no timing gates in effect: laps are not timed");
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

namespace {

// An optional file of the track that is not there: the game goes without
// what it would give, which is said as a note.
void note_missing(const char* words, const char* costs) {
  text_report(text_note, "no %s file: %s", words, costs);
}

}  // namespace

int read_flaggers(const char* path) {
  std::memset(&flaggers, 0, sizeof flaggers);
  flaggers.start_billboard = -1;
  flaggers.lap_billboard = -1;
  flaggers.start_walk_time = 1.0f;
  if (!course_flaggers.data && !growable_array_init(&course_flaggers, sizeof(course_flagger), 16)) return 0;
  track_text text;
  stream* s = open_text(&text, path, "flaggers") ? stream_open(path, "rb") : nullptr;
  if (!s) {
    note_missing("flaggers", "the track has no flaggers");
    return 0;
  }
  char* name = (char*)xmalloc(name_bytes);
  char* second = (char*)xmalloc(name_bytes);
  const int32_t last_gate = checkpoint_count - 1;
  static const char* const start_fields[10] = {"x",     "y",      "z",         "walk-to x", "walk-to y",
                                               "walk-to z", "size", "aspect", "walk time", "texture 1"};
  static const char* const lap_fields[6] = {"x", "y", "z", "size", "aspect", "texture 1"};
  static const char* const course_fields[11] = {"x",      "y",      "z",      "size",   "aspect",        "gate 1",
                                                "gate 2", "gate 3", "gate 4", "texture", "waving texture"};
  static const char* const texture_field[1] = {"texture"};
  char why[200];
  int fields;
  uint32_t at[11];
  // A flagger's further textures, each a word of its own, into ids[1..]:
  // 1 when all are there; otherwise what cut them short is said.
  auto more_textures = [&](const char* whose, int count, uint32_t* ids) {
    for (int k = 1; k < count; k++) {
      void* const out[1] = {name};
      uint32_t word_at = 0;
      const text_entry word = {"s", texture_field, out, &word_at};
      const int r = text_scan_entry(s, &word, &fields, why, sizeof why);
      const uint32_t end = text_stream_offset(s) + (stream_peekc(s) >= 0 ? 1u : 0u);
      if (reached_damage(&text, end)) {
        say_damage(&text);
        return 0;
      }
      if (r == 0) {
        text_report(text_warning, "Warning: flaggers line %d: %s textures end at the end of the file: %d of its %d "
                    "are there", line_of(&text, text_stream_offset(s)), whose, k, count);
        return 0;
      }
      if (r < 0) {
        text_report(text_warning, "Warning: flaggers line %d: %s texture %d %s; the rest of the file is not read",
                    line_of(&text, word_at), whose, k + 1, why);
        return 0;
      }
      char texture_whose[60];
      std::snprintf(texture_whose, sizeof texture_whose, "%s texture %d", whose, k + 1);
      ids[k] = named_texture(name, "flaggers", line_of(&text, word_at), texture_whose);
    }
    return 1;
  };
  do {
    float v[9];
    void* const start_out[10] = {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], name};
    const text_entry start = {"[fff][fff]fffs", start_fields, start_out, at};
    const uint32_t start_at = text_skip_blank(s);
    int r = text_scan_entry(s, &start, &fields, why, sizeof why);
    if (r != 1 || reached_damage(&text, text_stream_offset(s))) {
      say_entry_fault(&text, s, r, start_at, "the start flagger", why);
      break;
    }
    if (!all_finite(v, 9)) {
      text_report(text_warning, "Warning: flaggers line %d: the start flagger has a number out of range; the rest of "
                  "the file is not read", line_of(&text, start_at));
      break;
    }
    std::memcpy(flaggers.start_from, v, sizeof flaggers.start_from);
    std::memcpy(flaggers.start_to, v + 3, sizeof flaggers.start_to);
    flaggers.start_size = v[6];
    flaggers.start_aspect = v[7];
    flaggers.start_walk_time = v[8];
    flaggers.start_billboard = add_billboard(v[0], v[1], v[2], v[6], v[7], name);
    flaggers.start_textures[0] = billboard_at(flaggers.start_billboard)->texture;
    if (!flaggers.start_textures[0] && terrain_textures.load_texture)
      text_report(text_warning, "Warning: flaggers line %d: the start flagger's texture 1 '%s' %s",
                  line_of(&text, at[9]), quoted(name).text, load_fault(name));
    if (!more_textures("the start flagger's", flagger_start_textures, flaggers.start_textures)) break;

    float w[5];
    void* const lap_out[6] = {&w[0], &w[1], &w[2], &w[3], &w[4], name};
    const text_entry lap = {"[fff]ffs", lap_fields, lap_out, at};
    const uint32_t lap_at = text_skip_blank(s);
    r = text_scan_entry(s, &lap, &fields, why, sizeof why);
    if (r != 1 || reached_damage(&text, text_stream_offset(s))) {
      say_entry_fault(&text, s, r, lap_at, "the lap flagger", why);
      break;
    }
    if (!all_finite(w, 5)) {
      text_report(text_warning, "Warning: flaggers line %d: the lap flagger has a number out of range; the rest of "
                  "the file is not read", line_of(&text, lap_at));
      break;
    }
    flaggers.lap_billboard = add_billboard(w[0], w[1], w[2], w[3], w[4], name);
    flaggers.lap_textures[0] = billboard_at(flaggers.lap_billboard)->texture;
    if (!flaggers.lap_textures[0] && terrain_textures.load_texture)
      text_report(text_warning, "Warning: flaggers line %d: the lap flagger's texture 1 '%s' %s", line_of(&text, at[5]),
                  quoted(name).text, load_fault(name));
    if (!more_textures("the lap flagger's", flagger_lap_textures, flaggers.lap_textures)) break;

    for (int course = 1;; course++) {
      int32_t g[flagger_course_gates];
      void* const course_out[11] = {&w[0], &w[1], &w[2], &w[3], &w[4], &g[0], &g[1], &g[2], &g[3], name, second};
      const text_entry entry = {"[fff]ffddddss", course_fields, course_out, at};
      char whose[40];
      std::snprintf(whose, sizeof whose, "course flagger %d", course);
      const uint32_t course_at = text_skip_blank(s);
      r = text_scan_entry(s, &entry, &fields, why, sizeof why);
      if (r != 1 || reached_damage(&text, text_stream_offset(s))) {
        say_entry_fault(&text, s, r, course_at, whose, why);
        break;
      }
      if (!all_finite(w, 5)) {
        text_report(text_warning, "Warning: flaggers line %d: %s has a number out of range; the rest of the file is "
                    "not read", line_of(&text, course_at), whose);
        break;
      }
      course_flagger c;
      std::memset(&c, 0, sizeof c);
      c.billboard = add_billboard(w[0], w[1], w[2], w[3], w[4], name);
      c.texture_idle = billboard_at(c.billboard)->texture;
      std::snprintf(whose, sizeof whose, "course flagger %d's", course);
      if (!c.texture_idle && terrain_textures.load_texture)
        text_report(text_warning, "Warning: flaggers line %d: %s texture '%s' %s", line_of(&text, at[9]), whose,
                    quoted(name).text, load_fault(name));
      std::snprintf(whose, sizeof whose, "course flagger %d's waving texture", course);
      c.texture_waving = named_texture(second, "flaggers", line_of(&text, at[10]), whose);
      for (int j = 0; j < flagger_course_gates; j++) c.gates[j] = g[j] < -1 ? -1 : g[j] > last_gate ? last_gate : g[j];
      growable_array_append(&course_flaggers, &c);
    }
  } while (0);
  check_free(second);
  check_free(name);
  stream_close(s);
  note_unended(&text);
  return 1;
}

int read_billboards(const char* path) {
  static const char* const fields[6] = {"x", "height offset", "z", "size", "aspect", "texture"};
  const char* stage = "Loading billboards";
  loading_show_logged(stage);
  track_text text;
  stream* s = open_text(&text, path, "billboards") ? stream_open(path, "rb") : nullptr;
  if (!s) {
    note_missing("billboards", "the track has no billboards");
    loading_progress_done(stage);
    return 0;
  }
  char* name = (char*)xmalloc(name_bytes);
  float v[5];
  void* const out[6] = {&v[0], &v[1], &v[2], &v[3], &v[4], name};
  const text_entry pattern = {"[fff]ffs", fields, out, nullptr};
  uint32_t at;
  for (int entry = 1; next_entry(&text, s, &pattern, entry, v, 5, &at); entry++) {
    const int line = line_of(&text, at);
    const int32_t made = add_billboard(v[0], v[1], v[2], v[3], v[4], name);
    // A name the texture loader can't find (a file cut inside it, or a
    // slip) is named with its place, not alone.
    if (terrain_textures.load_texture && made >= 0 && (size_t)made < billboards.count && !billboard_at(made)->texture)
      text_report(text_warning, "Warning: billboards line %d: entry %d's texture '%s' %s", line, entry,
                  quoted(name).text, load_fault(name));
    loading_progress(stage);
  }
  check_free(name);
  stream_close(s);
  note_unended(&text);
  loading_progress_done(stage);
  return 1;
}

int read_statues(const char* path) {
  static const char* const fields[7] = {"x", "height offset", "z", "angle", "model", "texture", "shape"};
  const char* stage = "Loading statues";
  loading_show_logged(stage);
  track_text text;
  stream* s = open_text(&text, path, "statues") ? stream_open(path, "rb") : nullptr;
  if (!s) {
    note_missing("statues", "the track has no statues");
    loading_progress_done(stage);
    return 0;
  }
  char* names = (char*)xmalloc(3 * name_bytes);
  char* model = names;
  char* texture = model + name_bytes;
  char* shape = texture + name_bytes;
  float v[4];
  void* const out[7] = {&v[0], &v[1], &v[2], &v[3], model, texture, shape};
  const text_entry pattern = {"[fff]fsss", fields, out, nullptr};
  uint32_t at;
  for (int entry = 1; next_entry(&text, s, &pattern, entry, v, 4, &at); entry++) {
    const int line = line_of(&text, at);
    const int32_t made = load_track_object(v[0], v[1], v[2], v[3], name_or_none(model), name_or_none(texture),
                                           name_or_none(shape));
    char whose[40];
    std::snprintf(whose, sizeof whose, "entry %d's", entry);
    say_statue_files("statues", line, whose, made, name_or_none(model), name_or_none(texture), name_or_none(shape));
    loading_progress(stage);
  }
  check_free(names);
  stream_close(s);
  note_unended(&text);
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

// A value that is not what its keyword takes: named with its line and
// left out; the reading goes on.
void unreadable(lighting_reader* r, const char* keyword, const char* wanted, const char* value) {
  text_report(text_warning, "Warning: lighting line %d: %.40s takes %s, not '%s'; the line is skipped", r->line,
              keyword, wanted, text_quote(value, std::strlen(value), 100).text);
}

// What stands after a value's last field (p) that the line does not take.
void rest_not_read(lighting_reader* r, const char* keyword, const char* p) {
  p += std::strspn(p, " \t");
  if (*p)
    text_report(text_warning, "Warning: lighting line %d: '%s' after %.40s's value is not read", r->line,
                text_quote(p, std::strlen(p), 60).text, keyword);
}

// Reads "[ x y z ]" from p; 1 when there, with p after it.
int bracketed(const char** p, double* v, int n) {
  if (!text_take_char(p, '[')) return 0;
  if (text_take_numbers(p, v, n) != n) return 0;
  return text_take_char(p, ']');
}

// Reads a " [ %f %f %f ] " value into out; 1 when it held three numbers,
// in range for a colour when `colour` is set. Anything else changes
// nothing; what follows the value is named and not read.
int vector_value(lighting_reader* r, const char* keyword, const char* value, float out[3], int colour) {
  double v[3];
  const char* p = value;
  if (!bracketed(&p, v, 3)) {
    unreadable(r, keyword, "[ x y z ]", value);
    return 0;
  }
  if (colour)
    for (double c : v)
      if (!(c >= 0.0 && c <= colour_max)) {
        text_report(text_warning, "Warning: lighting line %d: %.40s has %g, outside 0 to %g; the line is skipped",
                    r->line, keyword, c, (double)colour_max);
        return 0;
      }
  for (int k = 0; k < 3; k++) out[k] = (float)v[k];
  rest_not_read(r, keyword, p);
  return 1;
}

int number_value(lighting_reader* r, const char* keyword, const char* value, float* out) {
  double v;
  const char* p = value;
  if (text_take_number(&p, &v) != text_number_ok) {
    unreadable(r, keyword, "a number", value);
    return 0;
  }
  *out = (float)v;
  rest_not_read(r, keyword, p);
  return 1;
}

void lighting_line(lighting_reader* r, const char* keyword, const char* value) {
  static const char* const sky_keys[sky_texture_count] = {"sky_n", "sky_e", "sky_s", "sky_w", "sky_u"};
  for (int k = 0; k < sky_texture_count; k++)
    if (std::strcmp(keyword, sky_keys[k]) == 0) {
      char what[32];
      std::snprintf(what, sizeof what, "%s texture", sky_keys[k]);
      lighting.sky_textures[k] = named_texture(value, "lighting", r->line, what);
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
    lighting.sky_env_texture = named_texture(value, "lighting", r->line, "sky_env texture");
  } else if (std::strcmp(keyword, "flare_element") == 0) {
    double v[6];
    const char* p = value;
    char name[name_bytes];
    int end = -1;
    if (!bracketed(&p, v, 2) || !bracketed(&p, v + 2, 3) || text_take_numbers(&p, v + 5, 1) != 1 ||
        std::sscanf(p, " %1023s%n", name, &end) != 1 || end < 0)
      return unreadable(r, keyword, "[ x y ] [ r g b ] size texture", value);
    flare* f = &r->current;
    if (f->element_count >= flare_max_elements) {
      text_report(text_warning, "Warning: lighting line %d: a flare has %d elements at most; this one is skipped",
                  r->line, (int)flare_max_elements);
      return;
    }
    rest_not_read(r, keyword, p + end);
    if (!r->flare_line) r->flare_line = r->line;
    const int k = f->element_count++;
    f->element_offset[k][0] = (float)v[0];
    f->element_offset[k][1] = (float)v[1];
    for (int c = 0; c < 3; c++) f->element_colour[k][c] = (float)v[2 + c];
    f->element_size[k] = (float)v[5];
    f->element_texture[k] = named_texture(name, "lighting", r->line, "the flare element's texture");
  } else if (std::strcmp(keyword, "flare_point") == 0 || std::strcmp(keyword, "flare_vector") == 0) {
    if (!vector_value(r, keyword, value, r->current.vector, 0)) return;
    r->current.is_direction = keyword[6] == 'v';
    if (flares.data) growable_array_append(&flares, &r->current);
    new_flare(&r->current);
    r->flare_line = 0;
  } else if (std::strcmp(keyword, "fog") == 0) {
    double v[4];
    const char* p = value;
    if (!bracketed(&p, v, 3) || text_take_numbers(&p, v + 3, 1) != 1)
      return unreadable(r, keyword, "[ r g b ] density", value);
    for (int c = 0; c < 3; c++)
      if (!(v[c] >= 0.0 && v[c] <= colour_max)) {
        text_report(text_warning, "Warning: lighting line %d: fog has %g, outside 0 to %g; the line is skipped",
                    r->line, v[c], (double)colour_max);
        return;
      }
    rest_not_read(r, keyword, p);
    for (int c = 0; c < 3; c++) lighting.fog_colour[c] = (float)v[c];
    lighting.fog_density = (float)v[3];
    r->fog_line = r->line;
  } else if (std::strcmp(keyword, "dynamic_lighting") == 0) {
    double flag;
    const char* p = value;
    if (text_take_number(&p, &flag) != text_number_ok || flag != std::trunc(flag))
      return unreadable(r, keyword, "a whole number (0 off, 1 on)", value);
    rest_not_read(r, keyword, p);
    lighting.dynamic_lighting = flag > 0;
  } else if (std::strcmp(keyword, "near_plane") == 0) {
    if (number_value(r, keyword, value, &lighting.near_plane)) r->near_line = r->line;
  } else if (std::strcmp(keyword, "far_plane") == 0) {
    if (number_value(r, keyword, value, &lighting.far_plane)) r->far_line = r->line;
  } else {
    text_report(text_warning, "Error reading lighting line %d: Unknown identifier '%s'; the rest of the file is not "
                "read", r->line, text_quote(keyword, std::strlen(keyword), 100).text);
    r->stop = 1;
  }
}

}  // namespace

int read_lighting(const char* path) {
  track_lighting_reset(&lighting);
  if (!flares.data) growable_array_init(&flares, sizeof(flare), 16);
  stream* s = stream_open(path, "rb");
  if (!s) {
    note_missing("lighting", "the track is lit by the defaults, with no sky and no fog");
    return 0;
  }
  lighting_reader r;
  std::memset(&r, 0, sizeof r);
  new_flare(&r.current);
  text_line_reader lines;
  text_line_reader_open(&lines, s, line_bytes);
  while (!r.stop && text_line_read(&lines)) {
    r.line = lines.number;
    if (!lines.ended && lines.text[std::strspn(lines.text, " \t")])
      text_note_unended("lighting", lines.number, lines.text, lines.length);
    if (text_line_damaged(&lines)) {
      text_report(text_warning, "Warning: lighting line %d: %s; the line is skipped", r.line,
                  text_line_damage(&lines));
      continue;
    }
    char* keyword = lines.text + std::strspn(lines.text, " \t");
    char* value = keyword + std::strcspn(keyword, " \t");
    if (*value) *value++ = 0;
    size_t n = std::strlen(value);
    while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t')) value[--n] = 0;
    value += std::strspn(value, " \t");
    if (!*keyword) continue;
    lighting_line(&r, keyword, value);
  }
  text_line_reader_close(&lines);
  stream_close(s);
  // Elements take effect with the flare_point or flare_vector after them.
  if (r.current.element_count > 0)
    text_report(text_warning, "Warning: lighting line %d: %d flare elements have no flare_point or flare_vector "
                "after them; they are dropped", r.flare_line, (int)r.current.element_count);

  // Values no view can be drawn with keep their defaults, as the sun does:
  // a far plane at or before the near one, or fog that hides everything,
  // would leave the player a screen of one colour.
  track_lighting defaults;
  track_lighting_reset(&defaults);
  if (!(lighting.near_plane > 0.0f)) {
    text_report(text_warning, "Warning: lighting line %d: near_plane %g is not above 0; the default %g is kept\n",
                r.near_line, (double)lighting.near_plane, (double)defaults.near_plane);
    lighting.near_plane = defaults.near_plane;
  }
  lighting.near_plane = std::fmin(std::fmax(lighting.near_plane, 1.0f / 1024.0f), 0.875f);
  if (!(lighting.far_plane > lighting.near_plane)) {
    text_report(text_warning, "Warning: lighting line %d: far_plane %g is not beyond near_plane %g; the default %g is "
                "kept\n", r.far_line ? r.far_line : r.near_line, (double)lighting.far_plane,
                (double)lighting.near_plane, (double)defaults.far_plane);
    lighting.far_plane = defaults.far_plane;
  }
  lighting.far_plane = std::fmin(lighting.far_plane, 1048576.0f);
  if (!(lighting.fog_density >= 0.0f && lighting.fog_density <= 1.0f)) {
    text_report(text_warning, "Warning: lighting line %d: fog density %g is outside 0 to 1; the default %g is kept\n",
                r.fog_line, (double)lighting.fog_density, (double)defaults.fog_density);
    lighting.fog_density = defaults.fog_density;
  }
  float* sun = lighting.sun_vector;
  const double length = std::sqrt((double)sun[0] * sun[0] + (double)sun[1] * sun[1] + (double)sun[2] * sun[2]);
  if (length > 0.0 && std::isfinite(length)) {
    for (int c = 0; c < 3; c++) sun[c] = (float)(sun[c] / length);
  } else {
    text_report(text_warning, "Warning: lighting line %d: the sun vector has no length; the default is kept",
                r.sun_line);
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
  if (!s) {
    note_missing("cameras", "the race view has no track cameras");
    return 0;
  }
  track_camera next;
  auto fresh = [&next]() {
    std::memset(&next, 0, sizeof next);
    next.fov = 90.0f;
  };
  fresh();
  text_line_reader lines;
  text_line_reader_open(&lines, s, line_bytes);
  int number = 0;
  // A keyword's numbers: taken when they are there, what follows them named
  // and not read; else named with why, and the line skipped.
  auto numbers = [&number](const char* keyword, const char* value, double* v, int want) {
    const char* p = value;
    const int got = text_take_numbers(&p, v, want);
    char why[200];
    text_numbers_fault(p, got, want, why, sizeof why);
    if (got < want) {
      text_report(text_warning, "Warning: cameras line %d: %s %s; the line is skipped", number, keyword, why);
      return 0;
    }
    if (why[0])
      text_report(text_warning, "Warning: cameras line %d: %s %s: the rest of the line is not read", number, keyword,
                  why);
    return 1;
  };
  while (text_line_read(&lines)) {
    number = lines.number;
    if (!lines.ended && lines.text[std::strspn(lines.text, " \t")])
      text_note_unended("cameras", number, lines.text, lines.length);
    if (text_line_damaged(&lines)) {
      text_report(text_warning, "Warning: cameras line %d: %s; the line is skipped", number, text_line_damage(&lines));
      continue;
    }
    const char* text = lines.text + std::strspn(lines.text, " \t");
    if (!*text) continue;
    const size_t word = std::strcspn(text, " \t");
    const char* value = text + word;
    double v[3];
    if (word == 9 && std::strncmp(text, "addcamera", 9) == 0) {
      if (!numbers("addcamera", value, v, 3)) continue;
      next.x = (float)v[0];
      next.y = (track_field.heights ? terrain_height(&track_field, (float)v[0], (float)v[2]) : 0.0f) + (float)v[1];
      next.z = (float)v[2];
      growable_array_append(&track_cameras, &next);
      fresh();
    } else if (word == 3 && std::strncmp(text, "fov", 3) == 0) {
      if (!numbers("fov", value, v, 1)) continue;
      const float fov = (float)std::fabs(v[0]);
      if (!(fov > 0.0f && fov < 180.0f)) {
        text_report(text_warning, "Warning: cameras line %d: field of view %s kept at 90", number,
                    text_quote_word(value + std::strspn(value, " \t")).text);
        next.fov = 90.0f;
      } else {
        next.fov = fov;
      }
    } else if (word == 11 && std::strncmp(text, "autofovsize", 11) == 0) {
      if (!numbers("autofovsize", value, v, 1)) continue;
      next.autofovsize = (float)std::fabs(v[0]);
    } else if (word == 4 && std::strncmp(text, "gate", 4) == 0) {
      // The list ends at the first word that is not a gate number; the
      // rest of the line is not read, by design.
      const char* p = value;
      for (;;) {
        p += std::strspn(p, " \t");
        char* end;
        const long g = std::strtol(p, &end, 10);
        if (end == p || (*end && *end != ' ' && *end != '\t') || g < 0 || g >= checkpoint_max) break;
        gate_cameras[g] = (int32_t)track_cameras.count;
        p = end;
      }
      if (*p)
        text_report(text_note, "cameras line %d: the gate list ends at '%s' (not a gate 0 to %d); the rest of the "
                    "line is ignored", number, text_quote(p, std::strlen(p), 40).text, checkpoint_max - 1);
    } else {
      text_report(text_note, "cameras line %d: '%s': no word the cameras file knows (addcamera, fov, autofovsize, "
                  "gate); the line is ignored", number, text_quote(text, std::strlen(text), 60).text);
    }
  }
  text_line_reader_close(&lines);
  stream_close(s);
  if (verbose) log_printf("%d cameras found\n", (int)track_cameras.count);
  return 1;
}
