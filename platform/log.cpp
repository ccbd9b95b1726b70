// The platform log.
#include "platform/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/os.h"
#include "platform/timebase.h"

namespace {

const char kSetupPrefix[] = "PAVO_LOGFILE=";

struct log_state {
  FILE* file = nullptr;
  std::string path;  // the log's own name, for the notice when it fails
  int write_error = 0;  // errno of the write that closed the file
  bool quiet_failure = false;  // the opener says why, not the writer
  bool setup_done = false;
  bool closed = false;
  const char* last_error = "Unknown";
};

log_state g_log;
// Serialises set-up and whole lines, so messages from the message and audio
// threads never interleave within a line.
std::mutex g_log_mutex;

void write_line_locked(const char* format, va_list args) {
  if (!g_log.file) return;
  if (static_cast<unsigned char>(format[0]) == 0x13) return;
  int s, us;
  time_now(&s, &us);
  const int hours = s / 3600;
  const int minutes = s / 60 - hours * 60;
  std::fprintf(g_log.file, "[%d:%02d:%02d.%02d] ", hours, minutes, s % 60, us / 10000);
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string big;
  const char* text = small;
  if (n >= static_cast<int>(sizeof small)) {
    big.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(&big[0], big.size(), format, args);
    text = big.c_str();
  }
  // Bytes from files and the network reach the log: it stays text, with
  // anything unprintable written as \xNN. Colour sequences (ESC [ digits
  // and ";" m) are the console's own and stay as they are.
  std::string line;
  for (const char* p = text; n > 0 && *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == 27 && p[1] == '[') {
      const char* q = p + 2;
      while ((*q >= '0' && *q <= '9') || *q == ';') ++q;
      if (*q == 'm') {
        line.append(p, static_cast<size_t>(q - p + 1));
        p = q;
        continue;
      }
    }
    if ((c >= 0x20 && c < 0x7f) || c == '\n' || c == '\t') {
      line += *p;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      line += escaped;
    }
  }
  std::fputs(line.c_str(), g_log.file);
  if (std::fflush(g_log.file) != 0 || std::ferror(g_log.file)) {
    // A full disk: later lines would only be lost one by one, and half of
    // one may already stand in the file. Said once, where a player sees it.
    g_log.write_error = errno;
    std::fclose(g_log.file);
    g_log.file = nullptr;
    if (!g_log.quiet_failure)
      std::fprintf(stderr, "Brakkan: can't write the log '%s' any more: %s; the game goes on without a log\n",
                   g_log.path.c_str(), std::strerror(g_log.write_error));
  }
}

void log_locked(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_line_locked(format, args);
  va_end(args);
}

void say_no_log(const std::string& path, int error, const char* kept) {
  std::fprintf(stderr, "Brakkan: can't write the log '%s': %s; the game runs without a log%s\n", path.c_str(),
               std::strerror(error), kept);
}

void write_header_locked() {
  log_locked("Logfile \"%s\" opened\n", g_log.path.c_str());
  log_locked("PAVO 0.31\n");
}

// A missing file or a plain one: anything else (a terminal, /dev/stderr,
// a pipe) is written where it is.
bool replaceable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
}

// Opening for writing empties the file at once: on a full disk the last
// run's log would be gone and nothing put in its place. The new log is
// begun beside it and takes its name only once its first lines are
// written, so a log that can't be written leaves the previous one whole.
void open_replacing_locked(const char* mode) {
  const std::string& path = g_log.path;
  char staged_name[64];
  staging_name_tail(static_cast<long>(getpid()), 0, staged_name, sizeof staged_name);
  const std::string staged = path + staged_name;
  const char* kept = access(path.c_str(), F_OK) == 0 ? " (the previous one is kept)" : "";
  g_log.file = std::fopen(staged.c_str(), mode);
  if (!g_log.file) {
    const int error = errno;
    // A folder that takes no new file may still let its log be rewritten.
    if (error == EACCES || error == EPERM) {
      g_log.file = std::fopen(path.c_str(), mode);
      if (g_log.file) {
        write_header_locked();
        return;
      }
    }
    say_no_log(path, error, kept);
    return;
  }
  g_log.quiet_failure = true;
  write_header_locked();
  g_log.quiet_failure = false;
  int error = g_log.file ? 0 : g_log.write_error;
  if (!error && std::rename(staged.c_str(), path.c_str()) != 0) {
    error = errno;
    std::fclose(g_log.file);
    g_log.file = nullptr;
  }
  if (error) {
    std::remove(staged.c_str());
    say_no_log(path, error, kept);
  }
}

// Opens the log file. `message` is the first formatted message, which may be
// a set-up message. Returns true when that message is consumed by set-up.
bool setup_locked(const char* message) {
  const char* env_path = os_getenv("PAVO_LOGFILE");
  const char* env_flags = os_getenv("PAVO_LOGFILE_FLAGS");
  const bool is_setup = std::strncmp(message, kSetupPrefix, sizeof(kSetupPrefix) - 1) == 0;

  std::string path;
  if (env_path)
    path = env_path;
  else if (is_setup)
    path = message + sizeof(kSetupPrefix) - 1;

  g_log.setup_done = true;
  if (!path.empty()) {
    const char* mode = "w";
    if (path.compare(0, 2, ">>") == 0) {
      mode = "a";
      path.erase(0, 2);
    } else if (path[0] == '>') {
      path.erase(0, 1);
    }
    if (env_flags) mode = env_flags;
    g_log.path = path;
    if (mode[0] == 'w' && replaceable(path)) {
      open_replacing_locked(mode);
      return is_setup;
    }
    g_log.file = std::fopen(path.c_str(), mode);
    if (!g_log.file) say_no_log(path, errno, "");
  }
  write_header_locked();
  return is_setup;
}

}  // namespace

int log_printf(const char* format, ...) {
  if (!format) {
    log_close();
    return 0;
  }
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log.closed) return 0;
  va_list args;
  va_start(args, format);
  if (!g_log.setup_done) {
    // Set-up needs the message text (a set-up message carries the path).
    va_list copy;
    va_copy(copy, args);
    char first[1024];
    const int n = std::vsnprintf(first, sizeof first, format, copy);
    va_end(copy);
    std::string text = n < static_cast<int>(sizeof first) ? std::string(first) : std::string();
    if (n >= static_cast<int>(sizeof first)) {
      text.resize(static_cast<size_t>(n) + 1);
      va_copy(copy, args);
      std::vsnprintf(&text[0], text.size(), format, copy);
      va_end(copy);
      text.resize(static_cast<size_t>(n));
    }
    if (setup_locked(text.c_str())) {
      va_end(args);
      return 0;
    }
  }
  write_line_locked(format, args);
  va_end(args);
  return 0;
}

void log_close() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log.file) std::fclose(g_log.file);
  g_log.file = nullptr;
  g_log.setup_done = true;
  g_log.closed = true;
}

void log_error(const char* text) {
  log_printf("Error: %s\n", text);
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.last_error = text;
}

const char* log_last_error() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_log.last_error;
}

void staging_name_tail(long pid, unsigned serial, char* out, unsigned long size) {
  std::snprintf(out, size, ".%ld-%u.new", pid, serial);
}

void log_reset_for_tests() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log.file) std::fclose(g_log.file);
  g_log = log_state();
}
