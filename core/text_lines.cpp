// Splitting text into lines for the settings readers.
#include "core/text_lines.h"

int next_text_line(const char* text, size_t size, size_t* at, text_line* line) {
  if (*at >= size) return 0;
  size_t end = *at;
  while (end < size && text[end] != '\n') ++end;
  size_t len = end - *at;
  while (len > 0 && (text[*at + len - 1] == '\r' || text[*at + len - 1] == '\n')) --len;
  line->start = text + *at;
  line->length = len;
  line->number++;
  line->ended = end < size;
  *at = end + 1;
  return 1;
}
