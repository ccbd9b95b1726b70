#pragma once
// The console message ring: every message to the player goes to the log and
// into a ring of the last 1000 lines, of which the newest few are shown on
// screen for a while.

enum { message_ring_size = 1000, message_line_bytes = 256 };

struct message_ring_record {
  // NUL-terminated, at most 255 bytes; a trailing "\n" stays part of a line.
  char lines[message_ring_size][message_line_bytes];
  int write_index;  // the slot the next line goes to; the newest is one before
  int on_screen;    // how many of the newest lines the overlay shows
  double expiry;    // game clock time at which the oldest on-screen line goes
  // The newest line's text as it came, and how many times in a row it came:
  // a line that comes again at once is shown once with its count, so a
  // flood of one line never pushes the others out of the ring.
  char repeated_text[message_line_bytes];
  int repeats;
};

extern message_ring_record message_ring;

// Shows and logs one line. Lines containing "[SPAM]" are dropped while the
// spam filter (console_settings.h) is on. A line equal to the one before it
// takes that line's place in the ring as "text (repeated N times)"; the log
// gets every line.
void console_print(const char* text);

// printf-style console_print.
void console_printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// console_printf for a failure the player must not miss: the console
// closes with the game, so the line goes to standard error too.
void console_failure(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Empties every line; main does it at start-up.
void message_ring_clear();

// Once per frame: past the expiry, one line leaves the screen and the next
// goes 5 s later.
void message_ring_expire();

// The k-th newest line (k = 1 is the newest); the overlay draws k from the
// on-screen count down to 1.
const char* message_ring_line(int k);
