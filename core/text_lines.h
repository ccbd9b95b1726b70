#pragma once
// Text files a line at a time, by one rule for every reader of the game's
// text: a line ends at "\n", "\r\n" or a lone "\r"; a NUL byte in a line,
// or a line longer than its reader takes, is damage the reader names with
// the line; a last line without its line end is read as it stands (no
// reader can tell a file cut short from a writer that leaves the end off)
// and noted. The numbers of a line are read one way, which says whether
// the line holds fewer, more or something else after them. And what a
// reader finds goes out one way: a warning where damage changes what the
// game reads (a value, a line, an object, the rest of a file), a note
// where the game goes without something by design.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/log.h"

struct stream;

// One line of a text, without its line end.
struct text_line {
  const char* start;
  size_t length;
  int number;  // from 1
  int ended;   // 0 for a last line that no line end closed
};
// The next line of text[0, size) from *at, *at moved past it and its end,
// and the number counted on from line's; 0 at the end. Start with *at 0
// and a zeroed line.
int next_text_line(const char* text, size_t size, size_t* at, text_line* line);

enum { text_line_room = 4096 };

// Lines read from a stream. The reader owns its buffer.
struct text_line_reader {
  stream* s;
  char* text;       // the line without its end, NUL-terminated after length
  size_t length;    // the bytes kept: the whole line unless too_long
  size_t room;      // the longest line taken whole
  int number;       // the line's number, from 1
  int ended;        // 0: the data ended on this line without a line end
  int too_long;     // longer than room: the first room bytes kept, the rest read past
  long nul_at;      // where the line's first NUL byte is, -1 for none
  uint32_t start;   // the stream's data bytes before the line
};
void text_line_reader_open(text_line_reader* r, stream* s, size_t room = text_line_room);
void text_line_reader_close(text_line_reader* r);
// The next line; 0 at the end of the data.
int text_line_read(text_line_reader* r);
// Whether the line is damage its reader can't take: a NUL byte, or longer
// than the reader's room.
inline int text_line_damaged(const text_line_reader* r) { return r->too_long || r->nul_at >= 0; }
// What is wrong with a damaged line, for a message: "holds a NUL byte" or
// "is longer than N bytes".
const char* text_line_damage(const text_line_reader* r);

// A file's lines as the one rule splits them, for the readers that take a
// file as a run of entries rather than of lines: where each line starts,
// the first damaged line (an entry reaching into it is not read), and the
// last line.
struct text_map {
  std::vector<uint32_t> starts;  // offset of each line's first byte; [0] is line 1
  int damaged_line;              // the first line with a NUL byte or longer than the room; 0 for none
  uint32_t damaged_at;           // where it starts
  int damaged_nul;               // 1: a NUL byte; 0: too long
  size_t room;
  int last_ended;                // the last line has its line end, or holds only blanks
  char last_text[64];            // the first bytes of the last line, for the note when it has none
  size_t last_length;
};
// Reads the file at path through the stream layer; 0 when it can't be
// opened.
int text_map_read(text_map* map, const char* path, size_t room = text_line_room);
// The line the byte at offset lies on (1 for an empty file).
int text_map_line_at(const text_map* map, uint32_t offset);
// "holds a NUL byte" or "is longer than N bytes", of the damaged line.
const char* text_map_damage(const text_map* map);

// Bytes of a file as a message quotes them: printable ASCII as it is, any
// other byte (a NUL or a line end too, which would cut the message) as
// \xNN, at most `most` bytes then "...".
struct text_quoted {
  char text[4 * 80 + 8];
};
text_quoted text_quote(const char* bytes, size_t length, size_t most = 60);
// The word (up to a blank) that stands at p, quoted.
text_quoted text_quote_word(const char* p);

// A line's numbers. Blanks are spaces and tabs. A number is what strtod
// reads, finite and within a float's range, and must end at a blank, a
// bracket or the end of the line: "5junk" is no number but junk.
enum text_number_result {
  text_number_ok,
  text_number_none,  // the line ends first
  text_number_junk,  // something else stands there (*p left at it)
};
// Skips blanks and reads one number; *p moves past it only when read.
text_number_result text_take_number(const char** p, double* value);
// The same for a whole number: an optional sign and decimal digits, its
// size kept within an int64_t.
text_number_result text_take_integer(const char** p, int64_t* value);
// Skips blanks and takes the byte c (a bracket); 0 when c is not there.
int text_take_char(const char** p, char c);
// Skips blanks; 1 when nothing but blanks is left.
int text_at_end(const char** p);
// Reads `want` numbers; how many were read (stops at the first that is not
// one). *p is left after them.
int text_take_numbers(const char** p, double* values, int want);
// Why a line's numbers are not what its keyword takes, where reading
// `want` of them from text got `got` and stopped at `after`: "holds 1 of
// its 2 numbers", "has 'junk' where its number 2 belongs", "has 'junk'
// after its 2 numbers", "has more than its 2 numbers"; "" when it holds
// exactly those.
void text_numbers_fault(const char* after, int got, int want, char* why, size_t size);

// The readers' one way out: a warning (damage that changes what the game
// reads; its words start "Warning: " or the file's own warning words) or a
// note (what the game goes without by design; "Note: " is put before it).
// Both go to the hook: the game's console and log unless set, where bkdata
// check takes them from.
enum text_report_level { text_note = 0, text_warning = 1 };
extern void (*text_report_hook)(int level, const char* sentence);
void text_report(int level, const char* format, ...) BK_PRINTF_LIKE(2, 3);
void text_vreport(int level, const char* format, va_list args);
// The note every reader gives its last line when no line end closed it:
// "<file> line N: '<text>' has no line end: the file may be cut short".
void text_note_unended(const char* file, int line, const char* text, size_t length);

// Entries of a file that lays them out freely (billboards, statues,
// flaggers, gates): fields read one by one through the stream's scanner, as
// the pattern of the whole entry would read them, so that a fault names
// the field and what stands in its place. The pieces: '[' and ']' the
// bracket itself, 'f' a float, 'd' an int, 's' a word of at most
// text_word_room - 1 bytes. A number must end at blank space, a bracket or
// the end of the data, and a word must not run on past the room.
enum { text_word_room = 1024 };
struct text_entry {
  const char* pieces;
  const char* const* names;  // a name for each 'f', 'd' and 's', in order
  void* const* out;          // float*, int* or a char[text_word_room] for each
  uint32_t* at;              // where each field starts (may be null)
};
// Reads one entry after blank space. 1 when whole; 0 when no entry begins
// here: the data end, or its first piece does not match (nothing of it is
// read; see text_standing); -1 when it is cut short or malformed after its
// first piece, with why ("is cut short: the file ends after its z", "has
// 'x' where its z belongs", "has 'junk' right after its size"). *fields:
// how many fields were read.
int text_scan_entry(stream* s, const text_entry* e, int* fields, char* why, size_t size);
// What stands at the stream's position up to blank space, quoted, and read
// past: for the message of an entry given up there.
text_quoted text_standing(stream* s);
// The line of the file at path that the byte at offset lies on, counted
// by the one rule (0 when the file can't be opened): for readers of files
// that are text only in part.
int text_line_of(const char* path, uint32_t offset);
// The stream's data bytes delivered so far (a byte peeked at is not).
uint32_t text_stream_offset(const stream* s);
// Skips blank space as the scanner sees it; the offset after it.
uint32_t text_skip_blank(stream* s);
