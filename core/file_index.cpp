// The file index over the search roots and the ".saf" archives among them.
#include "core/file_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/file_index_hooks.h"
#include "core/file_set.h"
#include "core/heap_sort.h"
#include "core/memory.h"
#include "core/saf.h"
#include "core/search_roots.h"
#include "platform/log.h"

// Builds one sorted, case-insensitive index of every regular file under the search roots and of
// every member of the ".saf" archives found among them, then answers name lookups by binary
// search. file_index_build walks the roots in order, each root's number being its entries' source,
// and sorts. It then lists each archive as a further source numbered after the roots and sorts
// again, keeping one name per spelling in unique_names. The walk calls the refresh hook for each
// folder and, in the per-user root, settles an interrupted save before listing that folder.
// free_file_index frees what the build made, resets game_file_index and frees the search roots.
file_index game_file_index;
file_index_hooks_table file_index_hooks;

// Lowers both bytes before comparing, so "Track.HF" equals "track.hf". The result is the
// difference of the first unequal lowered bytes, and a shorter prefix sorts first because its NUL
// compares as 0.
static int compare_names(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = std::tolower(static_cast<unsigned char>(*a));
    const int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb || !ca) return ca - cb;
  }
}

int file_index_compare_names(const char* a, const char* b) { return compare_names(a, b); }

// Name first, then source, so all entries of a name stand together in root-then-archive order;
// strcmp last gives names that differ only in case a fixed order, e.g. "Data" before "data" when
// both come from one source.
int file_index_order(const char* a, int source_a, const char* b, int source_b) {
  const int c = compare_names(a, b);
  if (c) return c;
  if (source_a != source_b) return source_a < source_b ? -1 : 1;
  return std::strcmp(a, b);
}

// The offset, last, only puts repeated members of one archive in a fixed
// order whatever the sort.
static int file_index_compare(const void* pa, const void* pb) {
  const file_index_entry* a = static_cast<const file_index_entry*>(pa);
  const file_index_entry* b = static_cast<const file_index_entry*>(pb);
  const int c = file_index_order(a->relative, a->source, b->relative, b->source);
  if (c) return c;
  return a->offset < b->offset ? -1 : a->offset > b->offset ? 1 : 0;
}

file_index_entry* file_index_at(const file_index* index, int i) {
  return static_cast<file_index_entry*>(growable_array_at(&index->entries, static_cast<size_t>(i)));
}

int file_index_count(const file_index* index) { return static_cast<int>(index->entries.count); }

static int append_entry(file_index* index, const file_index_entry* e) {
  if (!index->entries.data && !growable_array_init(&index->entries, sizeof(file_index_entry), 16)) return 0;
  return growable_array_append(&index->entries, e);
}

// Folders already on the way down: a symbolic link back up must not loop.
struct walk_step {
  dev_t dev;
  ino_t ino;
  const walk_step* up;
};

// Trailing slashes are trimmed before joining, so "root/" and "root" give the same child paths.
// rootlen stays the root's own length at every depth, so a file's relative name is always its path
// past the root string.
static void walk_folder(const char* folder, size_t rootlen, const walk_step* up, const file_walk_visitor* visitor) {
  if (visitor->folder) visitor->folder(folder, visitor->context);
  DIR* dir = opendir(folder);
  if (!dir) return;
  size_t flen = std::strlen(folder);
  while (flen > 0 && folder[flen - 1] == '/') --flen;
  while (const dirent* d = readdir(dir)) {
    if (!std::strcmp(d->d_name, ".") || !std::strcmp(d->d_name, "..")) continue;
    const size_t nlen = std::strlen(d->d_name);
    char* path = static_cast<char*>(check_malloc(flen + 1 + nlen + 1));
    if (!path) continue;
    std::memcpy(path, folder, flen);
    path[flen] = '/';
    std::memcpy(path + flen + 1, d->d_name, nlen + 1);
    struct stat st;
    // stat follows symbolic links, so a link to a folder is walked as a folder; an entry that
    // can't be stat'ed, such as a dangling link, is skipped.
    if (stat(path, &st) != 0) {
      check_free(path);
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      int loops = 0;
      // Compares device and inode with every folder on the way down from the root; a match means a
      // link leads back up, and that folder is not entered.
      for (const walk_step* w = up; w; w = w->up) loops |= w->dev == st.st_dev && w->ino == st.st_ino;
      const walk_step here = {st.st_dev, st.st_ino, up};
      if (!loops) walk_folder(path, rootlen, &here, visitor);
      check_free(path);
      continue;
    }
    // Sizes are handed on as uint32_t, so only regular files up to 0x7FFFFFFF bytes reach the
    // visitor; larger regular files go to too_large, and other kinds are dropped silently.
    if (!S_ISREG(st.st_mode) || st.st_size > 0x7FFFFFFF) {
      if (S_ISREG(st.st_mode) && visitor->too_large) visitor->too_large(path, visitor->context);
      check_free(path);
      continue;
    }
    // Nonzero from the visitor means it kept path; otherwise it is freed here.
    if (!visitor->file(path, path + rootlen, static_cast<uint32_t>(st.st_size), visitor->context)) check_free(path);
  }
  closedir(dir);
}

// With under, the walk starts in that subfolder, but relative names are still measured from root
// and the loop check still begins at root.
void file_index_walk(const char* root, const char* under, const file_walk_visitor* visitor) {
  struct stat st;
  if (stat(root, &st) != 0) return;
  // The loop check starts at the root even when the walk starts lower down.
  const walk_step top = {st.st_dev, st.st_ino, nullptr};
  const size_t rootlen = std::strlen(root);
  if (!under) {
    walk_folder(root, rootlen, &top, visitor);
    return;
  }
  size_t trimmed = rootlen;
  while (trimmed > 0 && root[trimmed - 1] == '/') --trimmed;
  const size_t ulen = std::strlen(under);
  char* folder = static_cast<char*>(check_malloc(trimmed + 1 + ulen + 1));
  if (!folder) return;
  std::memcpy(folder, root, trimmed);
  folder[trimmed] = '/';
  std::memcpy(folder + trimmed + 1, under, ulen + 1);
  walk_folder(folder, rootlen, &top, visitor);
  check_free(folder);
}

// lstat, so a link named ".saving" is not taken for a save's staging folder.
static int is_folder_at(const char* folder, size_t flen, const char* name) {
  char path[1100];
  if (flen + std::strlen(name) + 2 > sizeof path) return 0;
  std::snprintf(path, sizeof path, "%.*s/%s", (int)flen, folder, name);
  struct stat st;
  return lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// A save cut short (a kill, a power cut) can leave a folder of the
// per-user folder with part of its files in the save's staging folder, its
// terrain.hf among them: finished or undone before the folder is listed,
// it shows the whole old set or the whole new one, and a track never drops
// out of the track list. The game writes into the per-user folder alone.
static void finish_interrupted_save(const char* folder, size_t rootlen) {
  size_t flen = std::strlen(folder);
  while (flen > 0 && folder[flen - 1] == '/') --flen;
  // The root itself is never recovered; only folders below it have an "@" name to hand to
  // file_set_recover.
  if (flen <= rootlen) return;
  if (!is_folder_at(folder, flen, ".saving") && !is_folder_at(folder, flen, ".saving.done")) return;
  char name[1100];
  if (flen - rootlen + 2 > sizeof name) return;
  std::snprintf(name, sizeof name, "@%.*s", (int)(flen - rootlen), folder + rootlen);
  file_set_recover(name);
}

struct index_walk {
  size_t rootlen;
  int source;
  int user;  // the root is the per-user folder, where saves are made
};

static void index_folder(const char* folder, void* context) {
  const index_walk* walk = static_cast<const index_walk*>(context);
  if (file_index_hooks.refresh) file_index_hooks.refresh();
  if (walk->user) finish_interrupted_save(folder, walk->rootlen);
}

static int index_file(char* path, const char* relative, uint32_t size, void* context) {
  // A file's entry owns its walk path, used as both name and container at offset 0;
  // free_file_index frees it through name.
  const file_index_entry e = {path, path, relative, 0, size, static_cast<const index_walk*>(context)->source};
  return append_entry(&game_file_index, &e);
}

static void index_too_large(const char* path, void*) { log_printf("Not indexing %.900s: too large\n", path); }

static int ends_with_saf(const char* name) {
  const size_t len = std::strlen(name);
  return len >= 5 && compare_names(name + len - 4, ".saf") == 0;
}

// Member entries point into the archive's path as container. A member's name is nulled once
// appended, so saf_listing_free leaves it to the index; a failed append leaves it to the listing.
static void list_archive(int at, int source) {
  if (file_index_hooks.refresh) file_index_hooks.refresh();
  const char* container = file_index_at(&game_file_index, at)->container;
  FILE* f = std::fopen(container, "rb");
  if (!f) return;
  saf_listing listing;
  const int ok = saf_read_header(f, container, &listing);
  std::fclose(f);
  if (!ok) {
    log_printf("%s\n", listing.error);
    return;
  }
  for (int i = 0; i < listing.count; ++i) {
    saf_member* m = &listing.members[i];
    const file_index_entry e = {m->name, container, m->name, m->offset, m->size, source};
    if (append_entry(&game_file_index, &e)) m->name = nullptr;
  }
  saf_listing_free(&listing);
}

const char** file_index_build() {
  file_index* index = &game_file_index;
  if (index->built) return index->unique_names;
  log_printf("Listing directories\n");
  int roots = 0;
  for (; search_root(roots); ++roots) {
    const char* root = search_root(roots);
    index_walk walk = {std::strlen(root), roots, root == user_folder()};
    const file_walk_visitor visitor = {index_folder, index_file, index_too_large, &walk};
    file_index_walk(root, nullptr, &visitor);
  }
  // Sorting before archives are listed numbers them in name-and-root order, so their sources come
  // out the same on every run.
  heap_sort(index->entries.data, index->entries.count, sizeof(file_index_entry), file_index_compare);

  log_printf("Listing archives\n");
  int source = roots;
  // The count is fixed before the loop, so members appended by list_archive, even ones ending in
  // ".saf", are never opened as archives themselves.
  const int listed = file_index_count(index);
  for (int i = 0; i < listed; ++i) {
    if (!ends_with_saf(file_index_at(index, i)->relative)) continue;
    list_archive(i, source);
    ++source;
  }
  heap_sort(index->entries.data, index->entries.count, sizeof(file_index_entry), file_index_compare);

  log_printf("Creating file list\n");
  const int count = file_index_count(index);
  index->unique_names = static_cast<const char**>(xmalloc((static_cast<size_t>(count) + 1) * sizeof(char*)));
  int unique = 0;
  if (index->unique_names) {
    for (int i = 0; i < count; ++i) {
      const char* name = file_index_at(index, i)->relative;
      // Sorted entries put equal names side by side, so only the first spelling, from the lowest
      // source, is kept; the array ends with a null.
      if (unique && compare_names(index->unique_names[unique - 1], name) == 0) continue;
      index->unique_names[unique++] = name;
    }
    index->unique_names[unique] = nullptr;
  }
  index->built = 1;
  log_printf("File index complete\n");
  return index->unique_names;
}

// A lower-bound search: it returns the first entry matching the name, case aside, which is the one
// with the lowest source, or -1.
int file_index_find(const file_index* index, const char* name) {
  if (!index || !name) return -1;
  int lo = 0, hi = file_index_count(index);
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (compare_names(file_index_at(index, mid)->relative, name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < file_index_count(index) && compare_names(file_index_at(index, lo)->relative, name) == 0) return lo;
  return -1;
}

// Steps forward through the name's run until a source reaches first_source, e.g. with entries from
// sources 0, 1 and 3 and first_source 2 it returns the source-3 entry; -1 when the run ends first.
int file_index_find_from(const file_index* index, const char* name, int first_source) {
  int at = file_index_find(index, name);
  // A name's entries stand together, in the order of their sources.
  while (at >= 0 && file_index_at(index, at)->source < first_source)
    at = at + 1 < file_index_count(index) && compare_names(file_index_at(index, at + 1)->relative, name) == 0 ? at + 1
                                                                                                          : -1;
  return at;
}

int file_index_contains(const char* name) { return file_index_find(&game_file_index, name) >= 0; }

int file_index_entry_text(int i, char* buffer, int size) {
  const file_index* index = &game_file_index;
  if (!index->built || i < 0 || i >= file_index_count(index) || !buffer || size <= 0) return 0;
  const file_index_entry* e = file_index_at(index, i);
  std::snprintf(buffer, static_cast<size_t>(size), "%s -> %s", e->relative, e->container);
  return 1;
}

void free_file_index() {
  file_index* index = &game_file_index;
  // name is the only pointer each entry owns: the walk path for a file, the handed-over member
  // name for an archive member.
  for (int i = 0; i < file_index_count(index); ++i) check_free(file_index_at(index, i)->name);
  if (index->entries.data) growable_array_free(&index->entries);
  check_free(index->unique_names);
  *index = file_index{};
  search_roots_free();
}
