// The "SOUNDTABLE" reader: the grid of recorded engine notes by engine
// speed and load, each cell one or more firing periods of a sample file.
#include "sound/sound_table.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "sound/sound_cache.h"

namespace {

// Whole-token number parsing: the token must be all number.
int parse_int_token(const char* t, long long* out) {
  // The token counts only when strtoll consumes at least one character and stops on the
  // terminator, so "12x" and "" fail. errno is cleared first because strtoll sets it only on
  // error, and an ERANGE result is refused rather than clamped.
  char* end;
  errno = 0;
  const long long v = std::strtoll(t, &end, 10);
  if (end == t || *end || errno == ERANGE) return 0;
  *out = v;
  return 1;
}

// Unlike the integer parser this one does not check ERANGE, and strtod also accepts forms such as
// "inf" or "nan". Callers reject such values with their own finiteness checks.
int parse_float_token(const char* t, double* out) {
  char* end;
  const double v = std::strtod(t, &end);
  if (end == t || *end) return 0;
  *out = v;
  return 1;
}

// The next white-space-separated token of at most cap-1 characters. 0 at
// the end; -1 when the token is longer (it is skipped whole).
int next_token(stream* s, char* buf, int cap) {
  // At most cap-1 characters are stored, leaving room for the terminator. An overlong token is
  // still read to its end, so the next call starts on a fresh token. With cap 64, a 70-character
  // token leaves its first 63 characters in buf and returns -1.
  int c;
  do c = stream_getc(s);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v');
  if (c < 0) return 0;
  int n = 0, overlong = 0;
  while (c >= 0 && !(c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')) {
    if (n < cap - 1)
      buf[n++] = (char)c;
    else
      overlong = 1;
    c = stream_getc(s);
  }
  buf[n] = 0;
  return overlong ? -1 : 1;
}

// Reads a list of strictly rising finite values; 0 with a reason printed.
int read_axis(stream* s, float* values, int count, const char* what, const char* name) {
  char tok[64];
  for (int i = 0; i < count; i++) {
    double v;
    if (next_token(s, tok, sizeof tok) != 1 || !parse_float_token(tok, &v)) {
      console_printf("%.512s: %s value %d missing\n", name, what, i);
      return 0;
    }
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38) {
      console_printf("%.512s: %s value %d is not a finite number\n", name, what, i);
      return 0;
    }
    values[i] = (float)v;
    if (i > 0 && !(values[i] > values[i - 1])) {
      console_printf("%.512s: %s values must rise strictly\n", name, what);
      return 0;
    }
  }
  return 1;
}

}  // namespace

// The cells were zeroed when they were allocated, so this also frees a table whose reading stopped
// partway. Samples are not freed here.
void sound_table_free(sound_table* table) {
  if (!table) return;
  if (table->cells)
    for (int i = 0; i < table->rows * table->columns; i++) check_free(table->cells[i].remap);
  check_free(table->cells);
  check_free(const_cast<char*>(table->name));
  check_free(table);
}

// Layout after the header: rows row values, then columns column values, then cells row by row.
// Each cell is remap integers ended by -1, a period count, and a sample file name. Every refusal
// prints its reason and "Error reading", then frees the partial table.
sound_table* sound_table_read(stream* s, const char* name) {
  char tok[1024];
  long long rows = 0, columns = 0;
  if (next_token(s, tok, sizeof tok) != 1 || std::strcmp(tok, "SOUNDTABLE") != 0 ||
      next_token(s, tok, sizeof tok) != 1 || !parse_int_token(tok, &rows) ||
      next_token(s, tok, sizeof tok) != 1 || !parse_int_token(tok, &columns)) {
    console_printf("%.512s: no \"SOUNDTABLE rows columns\" header\n", name);
    console_printf("Error reading '%.512s'\n", name);
    return nullptr;
  }
  // The sides are checked before the product, and the || stops early, so the product is at most
  // 256 x 256 and cannot overflow. 64 x 64 = 4096 passes; 65 x 64 = 4160 is refused.
  if (rows < 1 || rows > sound_table_max_side || columns < 1 || columns > sound_table_max_side ||
      rows * columns > sound_table_max_cells) {
    console_printf("%.512s: %lld x %lld cells: each side must be 1..%d, at most %d cells\n", name, rows, columns,
                   (int)sound_table_max_side, (int)sound_table_max_cells);
    console_printf("Error reading '%.512s'\n", name);
    return nullptr;
  }
  sound_table* t = static_cast<sound_table*>(xmalloc(sizeof(sound_table)));
  *t = {};
  const size_t name_length = std::strlen(name);
  char* copy = static_cast<char*>(xmalloc(name_length + 1));
  std::memcpy(copy, name, name_length + 1);
  t->name = copy;
  t->rows = (int)rows;
  t->columns = (int)columns;
  t->cells = static_cast<sound_table_cell*>(xmalloc(sizeof(sound_table_cell) * t->rows * t->columns));
  std::memset(t->cells, 0, sizeof(sound_table_cell) * t->rows * t->columns);
  // The stack arrays hold at most sound_table_max_side values; the checks above keep rows and
  // columns within that.
  float row_values[sound_table_max_side], column_values[sound_table_max_side];
  if (!read_axis(s, row_values, t->rows, "row", name) || !read_axis(s, column_values, t->columns, "column", name)) {
    console_printf("Error reading '%.512s'\n", name);
    sound_table_free(t);
    return nullptr;
  }
  for (int r = 0; r < t->rows; r++) {
    for (int c = 0; c < t->columns; c++) {
      sound_table_cell* cell = &t->cells[r * t->columns + c];
      cell->row_value = row_values[r];
      cell->column_value = column_values[c];
      int capacity = 0, ok = 1;
      const char* why = nullptr;
      // Reads remap integers until -1. A missing or overlong token sets ok = 0 with no reason, so
      // only the generic error lines print.
      for (;;) {
        const int got = next_token(s, tok, sizeof tok);
        long long v;
        if (got != 1) {
          ok = 0;
          break;
        }
        if (!parse_int_token(tok, &v)) {
          console_printf("(%d, %d) Bad remap entry\n", r, c);
          console_printf("Error reading '%.512s'\n", name);
          sound_table_free(t);
          return nullptr;
        }
        if (v == -1) break;
        // Checked before the cast to int at the append below.
        if (v < INT_MIN || v > INT_MAX) {
          console_printf("(%d, %d) Bad remap entry\n", r, c);
          console_printf("Error reading '%.512s'\n", name);
          sound_table_free(t);
          return nullptr;
        }
        // capacity is local to the cell and starts at 0, matching the cell's zeroed remap; it
        // grows 8, 16, 32 and so on.
        if (cell->remap_count == capacity) {
          capacity = capacity ? capacity * 2 : 8;
          int* more = static_cast<int*>(check_realloc(cell->remap, sizeof(int) * capacity));
          if (!more) {
            ok = 0;
            break;
          }
          cell->remap = more;
        }
        cell->remap[cell->remap_count++] = (int)v;
      }
      double periods = 0;
      const char* sample_name = "";
      if (ok) {
        ok = next_token(s, tok, sizeof tok) == 1 && parse_float_token(tok, &periods);
        // The period count must lie in 1 to below 2^31 so the cast to int fits; fractions are
        // truncated, so 2.7 gives 2.
        if (ok && !(std::isfinite(periods) && periods >= 1 && periods < 2147483648.0)) {
          ok = 0;
          why = "period count must be 1 or more";
        }
      }
      // sample_name stays "" until a name is read, so an earlier failure prints ''.
      char sample_file[1024] = "";
      if (ok) {
        const int got = next_token(s, tok, sizeof tok);
        if (got == 1) {
          std::memcpy(sample_file, tok, std::strlen(tok) + 1);
          sample_name = sample_file;
        } else {
          ok = 0;
          if (got < 0) why = "sample name over 1023 characters";
        }
      }
      if (ok) {
        cell->period_count = (int)periods;
        // The loader sets sample_count; a null result fails the cell.
        cell->samples = sound_sample_load(sample_file, &cell->sample_count);
        if (!cell->samples) ok = 0;
      }
      if (!ok) {
        if (why) console_printf("%.512s: (%d, %d) %s\n", name, r, c, why);
        console_printf("(%d, %d) Error reading '%.512s'\n", r, c, sample_name);
        console_printf("Error reading '%.512s'\n", name);
        sound_table_free(t);
        return nullptr;
      }
      // Non-negative modulo: a negative entry must still name a period.
      for (int i = 0; i < cell->remap_count; i++) {
        const int m = cell->remap[i] % cell->period_count;
        cell->remap[i] = m < 0 ? m + cell->period_count : m;
      }
    }
  }
  return t;
}

// The tables read so far, newest first.
static sound_table* table_list;

// Exact-name lookup over the list. A failed load is not recorded, so the next call tries to open
// the file again.
const sound_table* sound_table_find_or_load(const char* name) {
  for (sound_table* t = table_list; t; t = t->next)
    if (std::strcmp(t->name, name) == 0) return t;
  stream s;
  if (!stream_open_name(&s, name, "rb")) {
    console_printf("Error reading '%.512s'\n", name);
    return nullptr;
  }
  sound_table* t = sound_table_read(&s, name);
  // The stream is closed whether or not the read succeeded.
  stream_close_file(&s);
  if (!t) return nullptr;
  // Pushing at the head keeps the list newest-first.
  t->next = table_list;
  table_list = t;
  return t;
}

void sound_tables_free() {
  while (table_list) {
    // next is saved before the node is freed.
    sound_table* next = table_list->next;
    sound_table_free(table_list);
    table_list = next;
  }
}
