#pragma once
// The file index: every loose file under the search roots and every member
// of the ".saf" archives among them, sorted by relative name (ignoring case)
// and then by source number. Lower source numbers win: the roots are 0 and
// 1, then each archive takes the next number in the order of its name.
#include <cstdint>

#include "core/growable_array.h"

struct file_index_entry {
  char* name;             // owned
  const char* container;  // the real path to open: the file, or its archive
  const char* relative;   // name used for lookups, "/" separated
  uint32_t offset;        // of the data inside the container
  uint32_t size;
  int32_t source;
};

struct file_index {
  growable_array entries;  // of file_index_entry
  int built;
  const char** unique_names;  // null-terminated, one per distinct name
};

extern file_index game_file_index;

// Builds the index on the first call; returns the unique-name list, which
// stays unchanged until free_file_index.
const char** file_index_build();
// Names in the index's order: ignoring case (negative, 0 or positive).
int file_index_compare_names(const char* a, const char* b);
// The index's order of names from sources: the name ignoring case, then
// the lower source, then the exact bytes, so that names differing only in
// case come out in one order whatever the sort (negative, 0 or positive).
// The first of each name in this order is the one the index uses.
int file_index_order(const char* a, int source_a, const char* b, int source_b);

// What file_index_walk calls; folder, too_large may be null.
struct file_walk_visitor {
  // Before each folder is read, with its path.
  void (*folder)(const char* folder, void* context);
  // Each regular file the index can hold (at most 0x7FFFFFFF bytes):
  // `relative` is the part of `path` after the root. `path` comes from
  // check_malloc; return 1 to keep it, 0 to have the walk free it.
  int (*file)(char* path, const char* relative, uint32_t size, void* context);
  // Each regular file too large for the index.
  void (*too_large)(const char* path, void* context);
  void* context;
};
// The index's walk of the files under `root` (a search root, ending in
// "/"), or under its folder `under` only when that is not null: symbolic
// links are followed, but never into a folder already on the way down from
// the root. It neither calls the refresh hook nor finishes interrupted
// saves; the index does both from its own visitor.
void file_index_walk(const char* root, const char* under, const file_walk_visitor* visitor);
// Entry i of the index (i < count).
file_index_entry* file_index_at(const file_index* index, int i);
int file_index_count(const file_index* index);
// Position of the winning entry for name (ignoring case), or -1.
int file_index_find(const file_index* index, const char* name);
// The same among the entries whose source is first_source or later.
int file_index_find_from(const file_index* index, const char* name, int first_source);
int file_index_contains(const char* name);
// "relative -> container" for entry i, cut to fit. 0 past the end or before
// the index is built.
int file_index_entry_text(int i, char* buffer, int size);
// Frees the index and the roots.
void free_file_index();
