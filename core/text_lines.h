#pragma once
// Text split into lines, as the settings readers take their files.
#include <cstddef>

// One line of a text, without its line end ("\n", and any
// '\r' before it); number counts from 1; ended is 0 for a last line that
// no '\n' closed.
struct text_line {
  const char* start;
  size_t length;
  int number;
  int ended;
};
// The next line of text[0, size) from *at, *at moved past it, and the
// number counted on from line's; 0 at the end. Start with *at 0 and a zeroed
// line.
int next_text_line(const char* text, size_t size, size_t* at, text_line* line);
