// bkdata check FILE...: each file through the game's own reader for its
// kind, chosen by its name.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/saf.h"
#include "core/stream.h"
#include "script/script_host.h"
#include "script/track_script.h"
#include "tools/bkdata/commands.h"

static int is_folder(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// 1 when the path, or one of the ".gz", ".scram", ".gz.scram" variants the
// readers fall back to, is there; else 0 with errno saying why the path
// itself is not.
static int any_variant_exists(const char* path) {
  struct stat st;
  if (stat(path, &st) == 0) return 1;
  const int error = errno;
  for (const char* suffix : {".gz", ".scram", ".gz.scram"})
    if (stat((std::string(path) + suffix).c_str(), &st) == 0) return 1;
  errno = error;
  return 0;
}

static int ends_with(const char* name, const char* suffix) {
  const size_t n = std::strlen(name), m = std::strlen(suffix);
  return n >= m && std::strcmp(name + n - m, suffix) == 0;
}

// Reads the data at offset through a stream with the given variant flags.
// 1 and the plain length, or 0 with the reason.
static int read_through(const char* path, uint32_t offset, uint32_t size, int gzip, int scrambled, uint64_t* length,
                        const char** why) {
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    *why = "can't open";
    return 0;
  }
  if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) {
    std::fclose(f);
    *why = "can't seek";
    return 0;
  }
  stream* s = static_cast<stream*>(xmalloc(sizeof(stream)));
  if (!stream_attach(s, f, offset, size, gzip, scrambled)) {
    check_free(s);
    *why = scrambled ? "not readable as a scrambled file" : "bad gzip header";
    return 0;
  }
  stream_set_name(s, path);
  static char buffer[65536];
  *length = 0;
  for (uint32_t n; (n = stream_read(s, buffer, sizeof buffer)) > 0;) *length += n;
  const int broken = s->broken;
  const int corrupt = s->corrupt_said;
  stream_close(s);
  if (corrupt) {
    static char message[600];
    std::snprintf(message, sizeof message, "Corrupt gzip data in '%.500s'", path);
    *why = message;
    return 0;
  }
  if (broken) {
    *why = "compressed data end early or are damaged";
    return 0;
  }
  return 1;
}

static int variant_of(const char* name, int* gzip, int* scrambled) {
  *gzip = *scrambled = 0;
  if (ends_with(name, ".gz.scram"))
    *gzip = *scrambled = 1;
  else if (ends_with(name, ".scram"))
    *scrambled = 1;
  else if (ends_with(name, ".gz"))
    *gzip = 1;
  return *gzip || *scrambled;
}

static const char* base_name_of(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The game starts only with the zzzz.saf this build ships: the same test
// of its digest, against the archive `bkdata build` makes.
static int check_shipped_archive(const char* path) {
  char shipped[digest_hex_chars + 1];
  if (!shipped_archive_digest(shipped)) {
    std::printf("%s: note: the archive this build ships could not be made to compare it with\n", path);
    return 1;
  }
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::printf("%s: can't open\n", path);
    return 0;
  }
  game_data_archive_test test;
  const int matches = test_game_data_archive(f, path, shipped, &test);
  std::fclose(f);
  if (matches)
    std::printf("%s: the game data archive this build ships\n", path);
  else
    std::printf("%s: %s: the game does not start with it (the digest of its first %zu bytes is %s, expected %s)\n",
                path, test.why, test.bytes, test.digest_hex, shipped);
  return matches;
}

static int check_archive(const char* path) {
  if (std::strcmp(base_name_of(path), "zzzz.saf") == 0 && !check_shipped_archive(path)) return 0;
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::printf("%s: can't open\n", path);
    return 0;
  }
  saf_listing listing;
  const int ok = saf_read_header(f, path, &listing);
  std::fclose(f);
  if (!ok) {
    std::printf("%s: %s\n", path, listing.error);
    return 0;
  }
  uint64_t bytes = 0;
  int good = 1;
  for (int i = 0; i < listing.count && good; ++i) {
    const saf_member* m = &listing.members[i];
    bytes += m->size;
    int gzip, scrambled;
    if (!variant_of(m->name, &gzip, &scrambled)) continue;
    uint64_t length;
    const char* why = "";
    if (!read_through(path, m->offset, m->size, gzip, scrambled, &length, &why)) {
      std::printf("%s: member '%s': %s\n", path, m->name, why);
      good = 0;
    }
  }
  if (good) std::printf("%s: archive, %d members, %llu bytes\n", path, listing.count, static_cast<unsigned long long>(bytes));
  saf_listing_free(&listing);
  return good;
}

// The length of the UTF-8 character of more than one byte at p (of n
// bytes), or 0 when no whole one starts there.
static int utf8_character(const unsigned char* p, size_t n) {
  const int length = p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3 : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
  if (length == 0 || (size_t)length > n) return 0;
  for (int k = 1; k < length; k++)
    if ((p[k] & 0xC0) != 0x80) return 0;
  return length;
}

void bkdata_print_line(const char* prefix, const char* text) {
  std::string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text);
  while (n > 0 && (p[n - 1] == '\n' || p[n - 1] == '\r')) n--;
  for (size_t k = 0; k < n;) {
    const unsigned char c = p[k];
    if (c >= 0x20 && c < 0x7F) {
      out += (char)c;
      k++;
    } else if (const int length = c >= 0x80 ? utf8_character(p + k, n - k) : 0) {
      out.append(text + k, (size_t)length);
      k += (size_t)length;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
      k++;
    }
  }
  std::printf("%s: %s\n", prefix, out.c_str());
}

int bkdata_print_console_since(const char* prefix, int first) {
  int faults = 0;
  for (int k = first; k != message_ring.write_index; k = (k + 1) % message_ring_size) {
    const char* line = message_ring.lines[k];
    // How the ground is drawn says nothing of the files: not the check's
    // to print.
    if (std::strncmp(line, "Terrain texture rendering with ", 31) == 0) continue;
    // What the game goes without by design is said as the check's notes
    // are, and is no fault.
    if (std::strncmp(line, "Note: ", 6) == 0) {
      bkdata_print_line(prefix, ("note: " + std::string(line + 6)).c_str());
      continue;
    }
    bkdata_print_line(prefix, line);
    faults++;
  }
  return faults;
}

// A track script: compiled, then its top level run as the game loads it,
// under the same CPU-time budget: a script that loops for ever there, or
// throws, is refused with the game's own line for it.
int bkdata_check_script(const char* path) {
  // The game reads a script through file_to_string, whose buffer also
  // holds the closing NUL.
  std::string text;
  if (!bkdata_read_capped(path, file_to_string_buffer - 1, "track script", &text)) return 0;
  // What the engine can't be handed is refused with the game's own words.
  char error[script_error_bytes];
  if (!script_compile_check(text.data(), text.size(), path, error)) {
    bkdata_print_line(path, error);
    return 0;
  }
  const int first = message_ring.write_index;
  message_ring.repeats = 0;
  if (!load_track_script_text(path, text.c_str(), text.size())) {
    std::printf("%s: no script host could be made\n", path);
    return 0;
  }
  // What the top level said (its bk.message lines too) is shown as the
  // game's log would hold it; only a stop or an error is a fault.
  bkdata_print_console_since(path, first);
  const int good = !track_script_hooks_off && !script_last_error(track_script)[0];
  free_track_script();
  if (good) std::printf("%s: script, %zu bytes\n", path, text.size());
  return good;
}

int bkdata_check(int argc, char** argv) {
  if (argc < 1) return bkdata_usage();
  int failed = 0;
  for (int i = 0; i < argc; ++i) {
    const char* path = argv[i];
    int gzip, scrambled;
    if (!any_variant_exists(path)) {
      // Named by what is wrong with it, not by what kind it would be.
      std::printf("%s: can't open: %s\n", path, std::strerror(errno));
      failed = 1;
    } else if (is_folder(path)) {
      failed |= !bkdata_check_track(path);
    } else if (ends_with(path, ".saf")) {
      failed |= !check_archive(path);
    } else if (ends_with(path, ".js")) {
      failed |= !bkdata_check_script(path);
    } else if (bkdata_is_sound_name(path)) {
      failed |= !bkdata_check_sound(path);
    } else if (bkdata_is_demo_name(path)) {
      failed |= !bkdata_check_demo(path);
    } else if (bkdata_is_series_name(path)) {
      failed |= !bkdata_check_series(path);
    } else if (bkdata_is_lines_name(path)) {
      failed |= !bkdata_check_lines(path);
    } else if (bkdata_is_track_file_name(path)) {
      failed |= !bkdata_check_track_file(path);
    } else if (bkdata_is_edinfo_name(path)) {
      failed |= !bkdata_check_edinfo(path);
    } else if (bkdata_is_keycam_name(path)) {
      failed |= !bkdata_check_keycam(path);
    } else if (bkdata_is_setup_name(path)) {
      failed |= !bkdata_check_setup(path);
    } else if (bkdata_is_config_name(path)) {
      failed |= !bkdata_check_config(path);
    } else if (bkdata_is_shape_name(path)) {
      failed |= !bkdata_check_shape(path);
    } else if (bkdata_is_decals_name(path)) {
      failed |= !bkdata_check_decals(path);
    } else if (bkdata_is_seq_name(path)) {
      failed |= !bkdata_check_seq(path);
    } else if (bkdata_is_image_name(path)) {
      failed |= !bkdata_check_image(path);
    } else if (bkdata_is_model_name(path)) {
      failed |= !bkdata_check_model(path);
    } else if (variant_of(path, &gzip, &scrambled)) {
      uint64_t length;
      const char* why = "";
      if (read_through(path, 0, 2147483647u, gzip, scrambled, &length, &why)) {
        std::printf("%s: %s, %llu plain bytes\n", path, gzip && scrambled ? "gzip scrambled" : gzip ? "gzip" : "scrambled",
                    static_cast<unsigned long long>(length));
      } else {
        std::printf("%s: %s\n", path, why);
        failed = 1;
      }
    } else {
      // Named, but no fault: a folder's notes or pictures of the modder's
      // own are no damage to the game.
      std::printf("%s: no reader for this kind of file; not checked\n", path);
    }
  }
  return failed ? 1 : 0;
}
