#pragma once
// The file layer: "@" names over the search roots (search_roots.h),
// opening streams, and the few whole-file services (renames in the
// per-user folder, reading a file into a string, finding the game data).
//
// An "@name" is looked up in the roots (plain, then ".gz", ".scram",
// ".gz.scram"), then in the file index; writing an "@name" lands in the
// per-user folder, and is refused when there is none.
#include <cstddef>
#include <cstdio>

#include "core/rmd160.h"
// The search roots, for the callers that look for them here.
#include "core/search_roots.h"
#include "core/stream.h"

// Opens a real path with an fopen mode. Writing creates the parent folders;
// a mode beginning with "~" first copies an existing file to "path.~N~".
// Reading falls back to the ".gz", ".scram" and ".gz.scram" variants.
int stream_open_path(stream* s, const char* path, const char* mode);
// As stream_open_path, and "@" names as above. "@" names must be relative,
// without ".." parts, and short enough to use whole; others are refused with
// a log line.
int stream_open_name(stream* s, const char* name, const char* mode);
// A new stream, or null. Ended with stream_close.
stream* stream_open(const char* name, const char* mode);

// An "@" name opened for reading past the per-user folder (root 1 on, then
// the file index): the shipped copy a per-user one shadows. Null when there
// is none, or no per-user folder to shadow it.
stream* stream_open_shadowed(const char* name);

// 1 when some root holds "zzzz.saf" whose first MiB has the given digest
// (40 hex digits). Creates the per-user folder and points the log there.
// On 0, why (when given) says it for a player: each archive found and
// what is wrong with it, or else the folders looked in.
int locate_game_data(const char* expected_digest_hex, char* why = nullptr, size_t why_size = 0);

// The test locate_game_data makes of one archive: the RIPEMD-160 digest of
// its first MiB against the expected one (40 hex digits, or null: none
// matches). Fills the digest read and the bytes it covers; 1 when it
// matches, else 0 with why it is not the archive this build ships, as the
// player is told after the archive's name ("is not the archive this build
// ships (another version, or damaged)", "is damaged: ...", "can't be read:
// ...").
struct game_data_archive_test {
  char digest_hex[digest_hex_chars + 1];
  size_t bytes;
  char why[640];
};
int test_game_data_archive(FILE* f, const char* path, const char* expected_digest_hex, game_data_archive_test* out);

// Opens root 0 in the desktop's file manager. 1 when the opener ran and
// succeeded; else 0 with the reason in why (when given).
int open_home_folder(char* why, size_t why_size);

// mkdir every folder on the way to path's last "/" (paths of 1024 bytes
// or more are left alone). 0, or the errno of the first folder that could
// not be made (ENAMETOOLONG for a path left alone).
int make_parent_folders(const char* path);

// home_file_path(name) (search_roots.h), or a copy of otherwise (of name when null) where it
// refuses: a file named in a message even without a per-user folder. The
// caller frees the result.
char* home_file_path_or_copy(const char* name, const char* otherwise = nullptr);

// Renames from to to; "@" names stand for root 0. A missing source leaves
// the target alone. 1 on success.
int rename_home_file(const char* from, const char* to);

// The whole file, NUL-terminated, or null. Files of 16 MiB or more are
// refused with a log line. The caller frees the result.
char* file_to_string(const char* name);
// The same, with the number of bytes read in *length: a text holding a NUL
// byte is more than its C string shows.
char* file_to_string_length(const char* name, uint32_t* length);

// Longest file file_to_string returns, plus one.
enum { file_to_string_buffer = 16777216 };
