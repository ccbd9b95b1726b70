// "@" names, opening streams and whole-file services.
#include "core/file.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/file_index.h"
#include "core/memory.h"
#include "core/rmd160.h"
#include "core/saf.h"
#include "core/search_roots.h"
#include "core/staging_sweep.h"
#include "platform/log.h"
#include "platform/os/os.h"
#include "platform/os/os_shell.h"


static int is_read_mode(const char* mode) { return std::strchr(mode, 'r') && !std::strchr(mode, '+'); }

int make_parent_folders(const char* path) {
  char buffer[1024];
  const size_t len = std::strlen(path);
  if (len >= sizeof(buffer)) return ENAMETOOLONG;
  std::memcpy(buffer, path, len + 1);
  int error = 0;
  for (size_t i = 1; i < len; ++i) {
    if (buffer[i] != '/' || buffer[i - 1] == '/') continue;
    buffer[i] = 0;
    // The first folder that could not be made is the cause; the ones
    // after it only follow.
    if (mkdir(buffer, 0755) != 0 && errno != EEXIST && !error) error = errno;
    buffer[i] = '/';
  }
  return error;
}

static int file_exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

static int copy_file(const char* from, const char* to) {
  FILE* in = std::fopen(from, "rb");
  if (!in) return 0;
  FILE* out = std::fopen(to, "wb");
  if (!out) {
    std::fclose(in);
    return 0;
  }
  static char chunk[65536];
  int ok = 1;
  size_t n;
  while (ok && (n = std::fread(chunk, 1, sizeof(chunk), in)) > 0) ok = std::fwrite(chunk, 1, n, out) == n;
  if (std::ferror(in)) ok = 0;
  std::fclose(in);
  if (std::fclose(out) != 0) ok = 0;
  return ok;
}

static FILE* open_with_backup(const char* path, const char* mode) {
  if (std::strlen(path) > 1000) return nullptr;
  if (file_exists(path)) {
    char backup[1024];
    int i = 1;
    for (; i <= 9999; ++i) {
      std::snprintf(backup, sizeof(backup), "%s.~%d~", path, i);
      if (!file_exists(backup)) break;
    }
    if (i > 9999 || !copy_file(path, backup)) return nullptr;
  }
  return std::fopen(path, mode + 1);
}

// A folder opens as an empty file on Linux; a reader must never get one.
static FILE* open_regular(const char* path, const char* mode) {
  FILE* f = std::fopen(path, mode);
  if (!f) return nullptr;
  struct stat st;
  if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    std::fclose(f);
    errno = error;
    return nullptr;
  }
  return f;
}

int stream_open_path(stream* s, const char* path, const char* mode) {
  if (!s || !path || !mode) return 0;
  const int reading = is_read_mode(mode);
  if (!reading) make_parent_folders(path);
  FILE* f = mode[0] == '~' ? open_with_backup(path, mode) : open_regular(path, mode);
  // Why the path itself would not open outlives the variants tried after
  // it: a folder is "Is a directory", not a missing ".gz".
  const int plain_error = f ? 0 : errno;
  int gzip = 0, scrambled = 0;
  char variant[1024] = "";
  if (!f && reading) {
    static const char* const suffixes[] = {".gz", ".scram", ".gz.scram"};
    for (int v = 0; v < 3 && !f; ++v) {
      const int n = std::snprintf(variant, sizeof(variant), "%s%s", path, suffixes[v]);
      if (n < 0 || n >= 1023) continue;
      f = open_regular(variant, mode);
      gzip = v != 1;
      scrambled = v != 0;
    }
  }
  if (!f) {
    if (plain_error && plain_error != ENOENT) errno = plain_error;
    return 0;
  }
  if (!stream_attach(s, f, 0, 2147483647u, gzip, scrambled)) return 0;
  stream_set_name(s, gzip || scrambled ? variant : path);
  return 1;
}

static int open_name_from(stream* s, const char* name, const char* mode, int first_root) {
  if (!s || !name || !mode) return 0;
  if (name[0] != '@') return stream_open_path(s, name, mode);
  ++name;
  if (!name_is_safe(name)) return 0;
  if (!is_read_mode(mode)) {
    // Written files belong to the per-user folder alone: one it can't
    // write to never sends them into the game data.
    if (!user_folder()) return 0;
    char* path = root_path(user_folder(), name);
    const int ok = path && stream_open_path(s, path, mode);
    check_free(path);
    return ok;
  }
  for (int i = first_root; search_root(i); ++i) {
    char* path = search_root_path_for_reading(i, name);
    if (!path) continue;
    const int ok = stream_open_path(s, path, mode);
    check_free(path);
    if (ok) return 1;
  }
  if (!game_file_index.built) return 0;

  char* wanted = path_join(name, "");
  if (!wanted) return 0;
  static const char* const suffixes[] = {"", ".gz", ".scram", ".gz.scram"};
  int best = -1, best_variant = 0;
  for (int v = 0; v < 4; ++v) {
    char variant[1024];
    std::snprintf(variant, sizeof(variant), "%s%s", wanted, suffixes[v]);
    // The index lists the per-user folder too: a read past it skips its
    // entries.
    const int at = file_index_find_from(&game_file_index, variant, first_root);
    if (at < 0) continue;
    if (best < 0 || file_index_at(&game_file_index, at)->source < file_index_at(&game_file_index, best)->source) {
      best = at;
      best_variant = v;
    }
  }
  check_free(wanted);
  if (best < 0) return 0;
  const file_index_entry* e = file_index_at(&game_file_index, best);
  FILE* f = open_regular(e->container, "rb");
  if (!f) return 0;
  if (std::fseek(f, static_cast<long>(e->offset), SEEK_SET) != 0) {
    std::fclose(f);
    return 0;
  }
  if (!stream_attach(s, f, e->offset, e->size, best_variant & 1, best_variant >= 2)) return 0;
  stream_set_name(s, name - 1);
  return 1;
}

int stream_open_name(stream* s, const char* name, const char* mode) { return open_name_from(s, name, mode, 0); }

stream* stream_open_shadowed(const char* name) {
  if (!name || name[0] != '@' || !user_folder() || !search_root(1)) return nullptr;
  stream* s = static_cast<stream*>(check_malloc(sizeof(stream)));
  if (!s) return nullptr;
  if (!open_name_from(s, name, "rb", 1)) {
    check_free(s);
    return nullptr;
  }
  return s;
}

stream* stream_open(const char* name, const char* mode) {
  stream* s = static_cast<stream*>(check_malloc(sizeof(stream)));
  if (!s) return nullptr;
  if (!stream_open_name(s, name, mode)) {
    check_free(s);
    return nullptr;
  }
  return s;
}

char* home_file_path_or_copy(const char* name, const char* otherwise) {
  if (char* whole = home_file_path(name)) return whole;
  const char* text = otherwise ? otherwise : name;
  const size_t n = std::strlen(text) + 1;
  char* copy = (char*)xmalloc(n);
  std::memcpy(copy, text, n);
  return copy;
}

int rename_home_file(const char* from, const char* to) {
  if (!from || !to) return 0;
  char* a = home_file_path(from);
  char* b = home_file_path(to);
  // rename() replaces the target in one step, so a missing source never
  // costs the file already there.
  const int ok = a && b && std::rename(a, b) == 0;
  check_free(a);
  check_free(b);
  return ok;
}

int open_home_folder(char* why, size_t why_size) {
  char ignored[8];
  if (!why) {
    why = ignored;
    why_size = sizeof ignored;
  }
  why[0] = 0;
  const char* root = user_folder();
  if (!root) {
    std::snprintf(why, why_size, "no per-user folder (XDG_DATA_HOME and HOME give none)");
    return 0;
  }
  const int make_error = make_parent_folders(root);
  struct stat st;
  int error = 0;
  if (stat(root, &st) != 0)
    error = errno == ENOENT && make_error ? make_error : errno;
  else if (!S_ISDIR(st.st_mode))
    error = ENOTDIR;
  if (error) {
    std::snprintf(why, why_size, "'%.400s': %s", root, std::strerror(error));
    return 0;
  }
  char folder[1024];
  const int n = std::snprintf(folder, sizeof(folder), "%s", root);
  if (n < 0 || n >= static_cast<int>(sizeof(folder))) {
    std::snprintf(why, why_size, "its path is too long");
    return 0;
  }
  for (int end = n - 1; end > 0 && folder[end] == '/'; --end) folder[end] = 0;
  return os_open_folder(folder, why, why_size);
}

char* file_to_string(const char* name) { return file_to_string_length(name, nullptr); }

char* file_to_string_length(const char* name, uint32_t* length) {
  stream s;
  if (!stream_open_name(&s, name, "rb")) return nullptr;
  // Sized by what the file can hold, so a small file costs a small block.
  const uint64_t left = stream_remaining(&s);
  const uint32_t capacity = left < file_to_string_buffer - 1u ? static_cast<uint32_t>(left) + 1
                                                              : static_cast<uint32_t>(file_to_string_buffer);
  char* buffer = static_cast<char*>(check_malloc(capacity));
  if (!buffer) {
    stream_close_file(&s);
    return nullptr;
  }
  const uint32_t n = stream_read(&s, buffer, capacity);
  const int intact = stream_verify(&s);
  stream_close_file(&s);
  if (n >= capacity) {
    log_printf("File %s too long for file_to_string\n", name);
    check_free(buffer);
    return nullptr;
  }
  if (!intact) {
    log_printf("File %s is damaged\n", name);
    check_free(buffer);
    return nullptr;
  }
  buffer[n] = 0;
  if (length) *length = n;
  char* shrunk = static_cast<char*>(check_realloc(buffer, n + 1));
  return shrunk ? shrunk : buffer;
}

// Longest text of the log's set-up line, which names its file.
enum { log_setup_line_max = 1023 };

// What a per-user folder this long can't hold, as "settings, results and
// demos", or "" when it holds it all: each kind by the shortest name the
// game saves it under, since a name that doesn't fit is refused, never cut.
// The log is only bounded by its set-up line.
static std::string unsaved_for_length(const char* home) {
  static const struct {
    const char* name;
    const char* what;
  } kinds[] = {{"config", "settings"}, {nullptr, "log"}, {"results.txt", "results"}, {"demos/default.bkdemo", "demos"}};
  const size_t len = std::strlen(home);
  std::string out;
  int count = 0, done = 0;
  const char* names[4];
  for (const auto& k : kinds) {
    const bool fits = k.name ? len + std::strlen(k.name) <= home_path_max
                             : std::strlen("PAVO_LOGFILE=") + len + std::strlen("lastlog.txt") <= log_setup_line_max;
    if (!fits) names[count++] = k.what;
  }
  for (; done < count; ++done) {
    if (done) out += done == count - 1 ? " and " : ", ";
    out += names[done];
  }
  return out;
}

// Says on standard error, where a player sees it whatever becomes of the
// log, when the per-user folder can't hold what the game saves there.
static void check_home_folder(int make_error) {
  char buffer[4096];
  const char* home = user_folder();
  if (!home || !os_local_data_folder(buffer, sizeof buffer)) {
    std::fprintf(stderr,
                 "Brakkan: no per-user folder (XDG_DATA_HOME, HOME and the account's home give no usable "
                 "folder): settings, log, results and demos can't be saved\n");
    return;
  }
  struct stat st;
  const char* why = nullptr;
  const std::string unsaved = unsaved_for_length(home);
  if (!unsaved.empty()) {
    // What does fit is saved: the notice names only what is lost.
    std::fprintf(stderr, "Brakkan: the per-user folder '%s' is too long (%zu bytes; the game's paths are at most %d): "
                 "%s can't be saved\n",
                 home, std::strlen(home), static_cast<int>(home_path_max), unsaved.c_str());
    return;
  }
  if (stat(home, &st) != 0) {
    // The folder could not be made: its own reason ("Read-only file
    // system") tells more than its absence does.
    why = std::strerror(errno == ENOENT && make_error ? make_error : errno);  // a file on the way: "Not a directory"
  } else if (access(home, W_OK | X_OK) != 0) {
    why = std::strerror(errno);
  }
  if (why)
    std::fprintf(stderr, "Brakkan: can't use the per-user folder '%s': %s; settings, log, results and demos can't "
                 "be saved\n", home, why);
}

// What is wrong with an archive that is not the one this build ships,
// from its own bytes: empty, not an archive at all, cut short, or whole
// but another one. Standard error and message boxes get printable text
// only, so junk bytes quoted from a header are shown as "?".
static std::string archive_fault(FILE* f, const char* path, size_t total) {
  std::string why;
  if (total == 0) {
    why = "is empty";
  } else {
    std::rewind(f);
    saf_listing listing;
    if (saf_read_header(f, path, &listing)) {
      why = "is not the archive this build ships (another version, or damaged)";
      saf_listing_free(&listing);
    } else {
      // The reader names the archive itself: "Archive PATH: reason".
      const std::string said = listing.error, named = std::string("Archive ") + path + ": ";
      why = "is damaged: " + (said.compare(0, named.size(), named) == 0 ? said.substr(named.size()) : said);
    }
  }
  for (char& c : why)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  return why;
}

int test_game_data_archive(FILE* f, const char* path, const char* expected_digest_hex, game_data_archive_test* out) {
  // The first MiB identifies the archive without reading all of it.
  rmd160_context context;
  rmd160_init(&context);
  unsigned char piece[256];
  size_t total = 0, n;
  while (total < 1048576 && (n = std::fread(piece, 1, sizeof(piece), f)) > 0) {
    rmd160_update(&context, piece, n);
    total += n;
  }
  const int read_error = std::ferror(f) ? errno : 0;
  rmd160_final(&context);
  digest_to_hex(context.digest, out->digest_hex);
  out->bytes = total;
  out->why[0] = 0;
  if (!read_error && expected_digest_hex && digest_matches_hex(expected_digest_hex, context.digest)) return 1;
  const std::string fault = read_error ? std::string("can't be read: ") + std::strerror(read_error)
                                       : archive_fault(f, path, total);
  std::snprintf(out->why, sizeof out->why, "%s", fault.c_str());
  return 0;
}

int locate_game_data(const char* expected_digest_hex, char* why, size_t why_size) {
  const char* home = user_folder();
  const int make_error = home ? make_parent_folders(home) : 0;
  check_home_folder(make_error);
  if (home) {
    char line[log_setup_line_max + 1];
    const int n = std::snprintf(line, sizeof(line), "PAVO_LOGFILE=%slastlog.txt", home);
    if (n > 0 && n < static_cast<int>(sizeof(line))) {
      log_printf("%s", line);
      // A run killed while its log was begun leaves the new log beside the
      // old one; nothing else would ever remove it.
      staging_files_remove_stranded(line + std::strlen("PAVO_LOGFILE="));
    }
  }
  // For the player: the archives found and not taken, else the folders
  // that hold none.
  std::string faults, looked;
  for (int i = 0; search_root(i); ++i) {
    char* path = path_join(search_root(i), "zzzz.saf");
    if (!path) continue;
    FILE* f = std::fopen(path, "rb");
    if (!f) {
      if (errno == ENOENT || errno == ENOTDIR)
        looked += std::string(looked.empty() ? "'" : " or in '") + search_root(i) + "'";
      else
        faults += std::string("'") + path + "' can't be read: " + std::strerror(errno) + "\n";
      check_free(path);
      continue;
    }
    game_data_archive_test test;
    const int matches = test_game_data_archive(f, path, expected_digest_hex, &test);
    std::fclose(f);
    if (matches) {
      check_free(path);
      return 1;
    }
    faults += std::string("'") + path + "' " + test.why + "\n";
    log_printf("Game data '%.900s' is not the one this build ships: the digest of its first %zu bytes is %s, "
               "expected %.40s\n",
               path, test.bytes, test.digest_hex, expected_digest_hex ? expected_digest_hex : "none");
    check_free(path);
  }
  if (why && why_size > 0) {
    std::string said = faults;
    if (said.empty())
      said = looked.empty() ? "No folder to look in for zzzz.saf (BK_HOME names the game data folder)\n"
                            : "No zzzz.saf in " + looked + " (BK_HOME names the game data folder)\n";
    std::snprintf(why, why_size, "%s", said.c_str());
  }
  return 0;
}
