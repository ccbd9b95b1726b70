// Splitting text into lines by the one rule, reading a line's numbers, and
// the readers' notes and warnings.
#include "core/text_lines.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/stream.h"

// Scans to the first '\n' or '\r'; a "\r\n" is stepped over as one end. For "a\r\nb": the first
// call gives "a" ended and *at 3, the second "b" with ended 0 and *at 5, the third returns 0. A
// text ending in "\n" yields no empty line after it.
int next_text_line(const char* text, size_t size, size_t* at, text_line* line) {
  if (*at >= size) return 0;
  size_t end = *at;
  while (end < size && text[end] != '\n' && text[end] != '\r') ++end;
  line->start = text + *at;
  line->length = end - *at;
  line->number++;
  line->ended = end < size;
  if (end < size && text[end] == '\r' && end + 1 < size && text[end + 1] == '\n') ++end;
  *at = end + 1;
  return 1;
}

void text_line_reader_open(text_line_reader* r, stream* s, size_t room) {
  // Zeroing sets number to 0, so the first line read is 1; room + 1 leaves space for the NUL after
  // a full line.
  std::memset(r, 0, sizeof *r);
  r->s = s;
  r->room = room;
  r->text = (char*)xmalloc(room + 1);
  r->text[0] = 0;
  r->nul_at = -1;
}

void text_line_reader_close(text_line_reader* r) {
  check_free(r->text);
  r->text = nullptr;
}

static int text_blank(char c) { return c == ' ' || c == '\t'; }

// Bytes of the stream delivered so far; a byte peeked at is not.
static uint32_t delivered(const stream* s) { return s->position - (s->pushed_back >= 0 ? 1u : 0u); }

// Returns 0 only when no byte is left; an empty line between two ends still returns 1 with length
// 0. Bytes past room are read and dropped, so the next call starts on the next line.
int text_line_read(text_line_reader* r) {
  r->length = 0;
  r->too_long = 0;
  r->nul_at = -1;
  r->ended = 0;
  r->text[0] = 0;
  // Taken before the first byte is read, so start is the line's own offset even after a peeked
  // byte.
  r->start = delivered(r->s);
  int c = stream_getc(r->s);
  if (c < 0) return 0;
  size_t seen = 0;
  for (; c >= 0; c = stream_getc(r->s), seen++) {
    if (c == '\n' || c == '\r') {
      // A "\r\n" is one line end; the byte after a lone "\r" stays for the
      // next line.
      if (c == '\r' && stream_peekc(r->s) == '\n') stream_getc(r->s);
      r->ended = 1;
      break;
    }
    // seen counts every byte of the line, those past room too, so nul_at can lie beyond length.
    if (c == 0 && r->nul_at < 0) r->nul_at = (long)seen;
    if (r->length < r->room)
      r->text[r->length++] = (char)c;
    else
      r->too_long = 1;
  }
  r->text[r->length] = 0;
  r->number++;
  return 1;
}

// The text lives in a static buffer that the next call overwrites; a NUL byte is named over a line
// that is also too long.
const char* text_line_damage(const text_line_reader* r) {
  static char text[48];
  if (r->nul_at >= 0) return "holds a NUL byte";
  std::snprintf(text, sizeof text, "is longer than %zu bytes", r->room);
  return text;
}

// Returns 1 for any file that opens, an empty one too, with starts left empty. Only the first
// damaged line is kept; the last_* fields are overwritten on each line and so describe the final
// one.
int text_map_read(text_map* map, const char* path, size_t room) {
  map->starts.clear();
  map->damaged_line = 0;
  map->damaged_at = 0;
  map->damaged_nul = 0;
  map->room = room;
  map->last_ended = 1;
  map->last_length = 0;
  stream* s = stream_open(path, "rb");
  if (!s) return 0;
  text_line_reader r;
  text_line_reader_open(&r, s, room);
  while (text_line_read(&r)) {
    map->starts.push_back(r.start);
    if (!map->damaged_line && text_line_damaged(&r)) {
      map->damaged_line = r.number;
      map->damaged_at = r.start;
      map->damaged_nul = r.nul_at >= 0;
    }
    // Only a last line with something on it can have been cut.
    size_t k = 0;
    while (k < r.length && text_blank(r.text[k])) k++;
    map->last_ended = r.ended || k == r.length;
    // Only the first 64 bytes of the last line are kept for its note.
    map->last_length = r.length < sizeof map->last_text ? r.length : sizeof map->last_text;
    std::memcpy(map->last_text, r.text, map->last_length);
  }
  text_line_reader_close(&r);
  stream_close(s);
  return 1;
}

// Binary search for how many line starts are at or before offset, which is the 1-based line. With
// starts {0, 4, 9}, offset 5 gives 2 and offset 0 gives 1; an empty map gives 1.
int text_map_line_at(const text_map* map, uint32_t offset) {
  size_t low = 0, high = map->starts.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (map->starts[mid] <= offset)
      low = mid + 1;
    else
      high = mid;
  }
  return low > 0 ? (int)low : 1;
}

const char* text_map_damage(const text_map* map) {
  static char text[48];
  if (map->damaged_nul) return "holds a NUL byte";
  std::snprintf(text, sizeof text, "is longer than %zu bytes", map->room);
  return text;
}

// Each byte outside printable ASCII becomes four characters; at `most` bytes "..." and its NUL are
// copied in and the text returned. For "a\n" the result is "a\x0a".
text_quoted text_quote(const char* bytes, size_t length, size_t most) {
  text_quoted out;
  size_t n = 0;
  for (size_t k = 0; k < length; k++) {
    if (k == most) {
      std::memcpy(out.text + n, "...", 4);
      return out;
    }
    const unsigned char c = (unsigned char)bytes[k];
    if (c >= 0x20 && c < 0x7f)
      out.text[n++] = (char)c;
    else
      n += (size_t)std::snprintf(out.text + n, sizeof out.text - n, "\\x%02x", c);
    // Stops before the next escape could overrun the buffer when `most` is large; no "..." is
    // added then.
    if (n + 8 >= sizeof out.text) break;
  }
  out.text[n] = 0;
  return out;
}

text_quoted text_quote_word(const char* p) {
  size_t n = 0;
  while (p[n] && !text_blank(p[n])) n++;
  return text_quote(p, n, 40);
}

static const char* past_blanks(const char* p) {
  while (text_blank(*p)) p++;
  return p;
}

// *p first moves past blanks, so on junk it stands at the junk. "2]" reads 2 and leaves *p at ']';
// "5junk" is junk and leaves *p at '5'; "inf" and values beyond 3.0e38 are junk too.
text_number_result text_take_number(const char** p, double* value) {
  const char* at = past_blanks(*p);
  *p = at;
  if (!*at) return text_number_none;
  char* end = nullptr;
  const double v = std::strtod(at, &end);
  if (end == at || !std::isfinite(v) || std::fabs(v) > 3.0e38) return text_number_junk;
  if (*end && !text_blank(*end) && *end != '[' && *end != ']') return text_number_junk;
  *value = v;
  *p = end;
  return text_number_ok;
}

text_number_result text_take_integer(const char** p, int64_t* value) {
  const char* at = past_blanks(*p);
  *p = at;
  if (!*at) return text_number_none;
  // A lone sign with no digit after it is junk.
  const char* q = at + (*at == '+' || *at == '-');
  if (*q < '0' || *q > '9') return text_number_junk;
  int64_t v = 0;
  // Once v reaches INT64_MAX / 20, later digits are read past but not added, so the value stops
  // growing instead of overflowing.
  for (; *q >= '0' && *q <= '9'; q++) v = v < INT64_MAX / 20 ? v * 10 + (*q - '0') : v;
  if (*q && !text_blank(*q) && *q != '[' && *q != ']') return text_number_junk;
  *value = *at == '-' ? -v : v;
  *p = q;
  return text_number_ok;
}

int text_take_char(const char** p, char c) {
  const char* at = past_blanks(*p);
  *p = at;
  if (*at != c) return 0;
  *p = at + 1;
  return 1;
}

int text_at_end(const char** p) {
  *p = past_blanks(*p);
  return !**p;
}

int text_take_numbers(const char** p, double* values, int want) {
  int got = 0;
  while (got < want && text_take_number(p, &values[got]) == text_number_ok) got++;
  return got;
}

// With want 2: got 1 at the line's end gives "holds 1 of its 2 numbers"; got 1 before "x" gives
// "has 'x' where its number 2 belongs"; got 2 then "3" gives "has more than its 2 numbers"; got 2
// then nothing leaves why empty.
void text_numbers_fault(const char* after, int got, int want, char* why, size_t size) {
  why[0] = 0;
  const char* p = past_blanks(after);
  const char* plural = want == 1 ? "" : "s";
  if (got < want) {
    if (!*p)
      std::snprintf(why, size, "holds %d of its %d number%s", got, want, plural);
    else
      std::snprintf(why, size, "has '%s' where its number %d belongs", text_quote_word(p).text, got + 1);
    return;
  }
  if (!*p) return;
  double extra;
  const char* q = p;
  if (text_take_number(&q, &extra) == text_number_ok)
    std::snprintf(why, size, "has more than its %d number%s", want, plural);
  else
    std::snprintf(why, size, "has '%s' after its %d number%s", text_quote(p, std::strlen(p), 40).text, want, plural);
}

static void to_console(int level, const char* sentence) {
  if (level == text_note) {
    // Room for "Note: " before a sentence of up to 1023 bytes.
    char line[1100];
    std::snprintf(line, sizeof line, "Note: %s", sentence);
    console_print(line);
  } else {
    console_print(sentence);
  }
}

void (*text_report_hook)(int level, const char* sentence) = to_console;

void text_vreport(int level, const char* format, va_list args) {
  char sentence[1024];
  std::vsnprintf(sentence, sizeof sentence, format, args);
  (text_report_hook ? text_report_hook : to_console)(level, sentence);
}

void text_report(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  text_vreport(level, format, args);
  va_end(args);
}

void text_note_unended(const char* file, int line, const char* text, size_t length) {
  text_report(text_note, "%s line %d: '%s' has no line end: the file may be cut short", file, line,
              text_quote(text, length, 40).text);
}

uint32_t text_stream_offset(const stream* s) { return delivered(s); }

int text_line_of(const char* path, uint32_t offset) {
  stream* s = path && path[0] ? stream_open(path, "rb") : nullptr;
  if (!s) return 0;
  int line = 1;
  for (uint32_t k = 0; k < offset; k++) {
    const int c = stream_getc(s);
    if (c < 0) break;
    if (c == '\r' && k + 1 < offset && stream_peekc(s) == '\n') {
      stream_getc(s);
      k++;
    }
    line += c == '\n' || c == '\r';
  }
  stream_close(s);
  return line;
}

uint32_t text_skip_blank(stream* s) {
  // The scanner's " " skips any blank space, line ends included.
  stream_scanf(s, " ");
  return delivered(s);
}

// The scanner's blank space.
static int scan_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// What stands at the stream's position, up to blank space, quoted; read
// past (the entry is given up).
text_quoted text_standing(stream* s) {
  char bytes[41];
  size_t n = 0;
  while (n < sizeof bytes - 1) {
    const int c = stream_peekc(s);
    // A bracket ends the run except as its first byte, so "12]" quotes "12" and leaves ']' in the
    // stream; at most 40 bytes are read past.
    if (c < 0 || scan_blank(c) || (n > 0 && (c == '[' || c == ']'))) break;
    bytes[n++] = (char)stream_getc(s);
  }
  return text_quote(bytes, n, 40);
}

// Walks the pieces in order; fields counts only 'f', 'd' and 's', and indexes names, out and at. A
// bracket is matched with " X%n", where %n stores an offset only when X matched.
int text_scan_entry(stream* s, const text_entry* e, int* fields, char* why, size_t size) {
  why[0] = 0;
  *fields = 0;
  text_skip_blank(s);
  const char* last = nullptr;  // the field read last
  for (const char* p = e->pieces; *p; p++) {
    const int field = *p != '[' && *p != ']';
    const char* name = field ? e->names[*fields] : nullptr;
    // Taken after blank space, so it is the offset of the field's first byte.
    if (field && e->at) e->at[*fields] = text_skip_blank(s);
    int matched;
    if (*p == 'f') {
      matched = stream_scanf(s, " %f", (float*)e->out[*fields]) == 1;
    } else if (*p == 'd') {
      matched = stream_scanf(s, " %d", (int*)e->out[*fields]) == 1;
    } else if (*p == 's') {
      // %1023s fits a char[text_word_room]; the rest of a longer word stays in the stream and is
      // caught below.
      matched = stream_scanf(s, " %1023s", (char*)e->out[*fields]) == 1;
    } else {
      const char literal[] = {' ', *p, '%', 'n', 0};
      int end = -1;
      stream_scanf(s, literal, &end);
      matched = end >= 0;
    }
    if (!matched) {
      // Blank space is skipped so the end-of-data test and the quote see what stands in the
      // field's place.
      stream_scanf(s, " ");
      // The first piece failing means no entry begins here, and 0 is returned with no message.
      if (p == e->pieces) return 0;
      if (stream_peekc(s) < 0) {
        if (last)
          std::snprintf(why, size, "is cut short: the file ends after its %s", last);
        else
          std::snprintf(why, size, "is cut short: the file ends after its '%c'", e->pieces[0]);
        return -1;
      }
      // A NUL byte is named as one: the rest of what stands is no text.
      const int nul = stream_peekc(s) == 0;
      const text_quoted there = text_standing(s);
      if (nul && field)
        std::snprintf(why, size, "has a NUL byte where its %s belongs", name);
      else if (nul)
        std::snprintf(why, size, "has a NUL byte where '%c' belongs", *p);
      else if (field)
        std::snprintf(why, size, "has '%s' where its %s belongs", there.text, name);
      else
        std::snprintf(why, size, "has '%s' where '%c' belongs", there.text, *p);
      return -1;
    }
    if (field) {
      ++*fields;
      last = name;
      // A number runs on into what is no part of it ("5junk"), or a word
      // past the room: the entry is not what it seems.
      const int c = stream_peekc(s);
      // %s stops only at blank space, so any byte after a word means it filled the room; a number
      // may also end at a bracket. "5junk" for a field named size gives "has 'junk' right after
      // its size".
      if (c >= 0 && !scan_blank(c) && (*p == 's' || (c != '[' && c != ']'))) {
        if (*p == 's')
          std::snprintf(why, size, "has a %s longer than %d bytes", name, (int)text_word_room - 1);
        else if (c == 0)
          std::snprintf(why, size, "has a NUL byte right after its %s", name);
        else
          std::snprintf(why, size, "has '%s' right after its %s", text_standing(s).text, name);
        return -1;
      }
    }
  }
  return 1;
}
