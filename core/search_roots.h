#pragma once
// The search roots, built on first use: root 0 is the per-user folder
// ($XDG_DATA_HOME/Brakkan/, else ~/.local/share/Brakkan/); root 1 is
// $BK_HOME, else the executable's folder. When there is no per-user folder
// the other root becomes root 0 for reading. The file layer (file.h) opens
// "@" names through them and the file index (file_index.h) walks them.

// Longest path an "@" name may give, in bytes.
enum { home_path_max = 511 };

// a + b with "\" turned into "/" and runs of "/" collapsed. Null when either
// is null. The caller frees the result.
char* path_join(const char* a, const char* b);

// Root i (ending in "/"), or null past the last root.
const char* search_root(int i);
// The per-user folder (root 0, ending in "/"), or null when there is none:
// the game data folder never stands in for it.
const char* user_folder();
// Forget the roots so they are found again on next use (the environment
// may have changed). Part of free_file_index.
void search_roots_free();

// Root `root` + name for a read that goes on to the next root; null when
// the path would be longer than home_path_max: a root too long for the name
// is passed over, said once per root in the log, so a deep per-user folder
// never hides the game data behind it. The caller frees the result.
char* search_root_path_for_reading(int root, const char* name);

// 1 when an "@" name (given without its "@") stays inside the roots: not
// empty, not absolute, no ".." part, no longer than home_path_max; else 0
// with a log line, so a name from elsewhere is never used cut off.
int name_is_safe(const char* name);
// root + name, or null (with a log line) when it would be longer than
// home_path_max. The caller frees the result.
char* root_path(const char* root, const char* name);
// An "@" name as a path in root 0; a real path as it is. Null on refusal.
// The caller frees the result.
char* home_file_path(const char* name);
