// The console message ring.
#include "core/message_ring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/console_settings.h"
#include "core/game_clock.h"
#include "core/memory.h"
#include "platform/log.h"

message_ring_record message_ring;

// The line as the ring shows it after it came n times in a row: the count
// goes before a trailing line end, and the text gives way to it when the
// two don't fit.
static void show_repeated(char* slot, const char* text, int n) {
  size_t length = std::strlen(text);
  const int line_end = length > 0 && text[length - 1] == '\n';
  if (line_end) --length;
  char count[48];
  std::snprintf(count, sizeof count, " (repeated %d times)%s", n, line_end ? "\n" : "");
  const size_t room = message_line_bytes - 1 - std::strlen(count);
  if (length > room) length = room;
  std::memcpy(slot, text, length);
  std::strcpy(slot + length, count);
}

void console_print(const char* text) {
  if (spam_filter && std::strstr(text, "[SPAM]")) return;

  // A line that set terminal colours resets them, so the log's next line
  // starts plain. The log keeps every line as it came.
  const char* reset = std::strchr(text, 27) ? "\033[0m" : "";
  const size_t length = std::strlen(text);
  if (length > 0 && text[length - 1] == '\n')
    log_printf("%s%s", text, reset);
  else
    log_printf("%s%s\n", text, reset);

  const size_t kept = length < message_line_bytes - 1 ? length : message_line_bytes - 1;
  const int newest = (message_ring.write_index + message_ring_size - 1) % message_ring_size;
  if (message_ring.repeats > 0 && kept == length && std::strcmp(message_ring.repeated_text, text) == 0) {
    if (message_ring.repeats < 1000000000) message_ring.repeats++;
    show_repeated(message_ring.lines[newest], text, message_ring.repeats);
    message_ring.expiry = game_clock + 2.0;
    return;
  }

  char* slot = message_ring.lines[message_ring.write_index];
  std::memcpy(slot, text, kept);
  slot[kept] = 0;
  message_ring.write_index = (message_ring.write_index + 1) % message_ring_size;
  // Only a line kept whole can be told again; a longer one starts afresh.
  std::memcpy(message_ring.repeated_text, slot, kept + 1);
  message_ring.repeats = kept == length ? 1 : 0;

  if (message_ring.on_screen < message_lines) message_ring.on_screen++;
  message_ring.expiry = game_clock + 2.0;
}

void console_printf(const char* format, ...) {
  char small[1024];
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) {
    va_end(args);
    return;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    console_print(small);
  } else {
    // The log gets long messages whole; only the ring cuts them.
    char* big = static_cast<char*>(xmalloc(static_cast<size_t>(n) + 1));
    std::vsnprintf(big, static_cast<size_t>(n) + 1, format, args);
    console_print(big);
    check_free(big);
  }
  va_end(args);
}

void message_ring_clear() {
  for (int i = 0; i < message_ring_size; i++) message_ring.lines[i][0] = 0;
  message_ring.repeated_text[0] = 0;
  message_ring.repeats = 0;
}

void message_ring_expire() {
  if (game_clock > message_ring.expiry && message_ring.on_screen >= 1) {
    message_ring.on_screen--;
    message_ring.expiry = game_clock + 5.0;
  }
}

const char* message_ring_line(int k) {
  const int index = ((message_ring.write_index - k) % message_ring_size + message_ring_size) % message_ring_size;
  return message_ring.lines[index];
}

void console_failure(const char* format, ...) {
  char line[4608];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  console_printf("%s\n", line);
  std::fprintf(stderr, "%s\n", line);
}
