// Start-up lists: the stock bike part check and the demo list.
#include "race/startup_lists.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/file_index.h"
#include "core/growable_array.h"
#include "core/memory.h"
#include "core/search_roots.h"
#include "platform/log.h"
#include "race/demo_record.h"
#include "race/game_state.h"

// The digest takes these files' bytes one after another in this order, so reordering them changes
// it.
const char* const stock_part_files[7] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

const char* stock_parts_digest;
int stock_parts_ok;
demo_list_record demo_list;
const char* demo_page_rows[list_page_rows];

// Copies n bytes and adds a terminator, so text need not end at n; the caller frees the copy.
static char* copy_text(const char* text, size_t n) {
  char* out = static_cast<char*>(xmalloc(n + 1));
  std::memcpy(out, text, n);
  out[n] = 0;
  return out;
}

// All readable files feed one running digest in 1024-byte blocks, end to end with no separator.
void stock_parts_digest_hex(char out[digest_hex_chars + 1]) {
  rmd160_context context;
  rmd160_init(&context);
  uint8_t block[1024];
  for (const char* name : stock_part_files) {
    stream s;
    if (!stream_open_name(&s, name, "rb")) continue;
    uint32_t n;
    while ((n = stream_read(&s, block, sizeof block)) > 0) rmd160_update(&context, block, n);
    stream_close_file(&s);
  }
  rmd160_final(&context);
  digest_to_hex(context.digest, out);
}

void check_fixed_files() {
  char hex[digest_hex_chars + 1];
  stock_parts_digest_hex(hex);
  // A null stored digest leaves stock_parts_ok 0 whatever the files hold.
  stock_parts_ok = stock_parts_digest && std::strcmp(hex, stock_parts_digest) == 0;
}

static int ends_with(const char* text, const char* tail) {
  const size_t n = std::strlen(text), m = std::strlen(tail);
  return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// For "demos/a/run.1.bkdemo" the last slash leaves "run.1.bkdemo" and the last dot cuts it to
// "run.1"; the dot search starts after the slash, so folder dots are never seen.
char* demo_display_name(const char* name) {
  const char* slash = std::strrchr(name, '/');
  const char* start = slash ? slash + 1 : name;
  const char* dot = std::strrchr(start, '.');
  return copy_text(start, dot ? (size_t)(dot - start) : std::strlen(start));
}

// The index is a long so the multiply cannot overflow; a negative page gives null rows. Page 1 of
// 25 names fills rows 0 to 4 with names 20 to 24.
void fill_list_page(const char* const* names, int count, int page, const char* rows[list_page_rows]) {
  for (int i = 0; i < list_page_rows; i++) {
    const long k = (long)page * list_page_rows + i;
    rows[i] = page >= 0 && k < count ? names[k] : nullptr;
  }
}

// The list from its names (file-index names, taken over by the list).
static void fill_demo_list(char** names, int count) {
  demo_list.count = count;
  if (count > 0) {
    demo_list.names = static_cast<char**>(xmalloc((size_t)count * sizeof(char*)));
    std::memcpy(demo_list.names, names, (size_t)count * sizeof(char*));
    demo_list.display_names = static_cast<char**>(xmalloc((size_t)count * sizeof(char*)));
    for (int i = 0; i < count; i++) {
      demo_list.display_names[i] = demo_display_name(demo_list.names[i]);
      if (game_state.debug_level > 0) log_printf("%s -> %s\n", demo_list.names[i], demo_list.display_names[i]);
    }
  }
  fill_list_page(demo_list.display_names, demo_list.count, 0, demo_page_rows);
}

static int is_demo_name(const char* name) { return std::strncmp(name, "demos/", 6) == 0 && ends_with(name, ".bkdemo"); }

void build_demo_list() {
  free_demo_list();
  growable_array names;
  if (!growable_array_init(&names, sizeof(char*), 16)) out_of_memory();
  const char* const* all = game_file_index.unique_names;
  for (int i = 0; all && all[i]; i++) {
    const char* name = all[i];
    if (!is_demo_name(name)) continue;
    char* copy = copy_text(name, std::strlen(name));
    if (!growable_array_append(&names, &copy)) out_of_memory();
  }
  fill_demo_list(static_cast<char**>(names.data), (int)names.count);
  growable_array_free(&names);
}

// The per-user demo names, as the file index would name them.
static int add_demo_name(char*, const char* relative, uint32_t, void* context) {
  if (is_demo_name(relative)) static_cast<std::vector<std::string>*>(context)->push_back(relative);
  return 0;
}

namespace {

struct listed_demo {
  std::string name;
  int source;  // the file index's; the per-user folder's first, as there
};

}  // namespace

void refresh_demo_list() {
  const char* user = user_folder();
  int user_root = -1;
  // user_root is the search root whose pointer equals user_folder's, or -1 when none does.
  for (int i = 0; user && search_root(i); i++)
    if (search_root(i) == user) user_root = i;
  std::vector<listed_demo> found;
  // The game data's demos stay as the index found them; the per-user
  // folder's are looked at afresh.
  for (int i = 0; i < file_index_count(&game_file_index); i++) {
    const file_index_entry* e = file_index_at(&game_file_index, i);
    if (e->source != user_root && is_demo_name(e->relative)) found.push_back({e->relative, e->source});
  }
  if (user) {
    std::vector<std::string> mine;
    const file_walk_visitor visitor = {nullptr, add_demo_name, nullptr, &mine};
    file_index_walk(user, "demos", &visitor);
    demo_names_after_stop(&mine);
    for (const std::string& name : mine) found.push_back({name, user_root});
  }
  // After sorting in file-index order, only the first of equal names is kept, so a demo in both
  // places lists once.
  std::sort(found.begin(), found.end(), [](const listed_demo& a, const listed_demo& b) {
    return file_index_order(a.name.c_str(), a.source, b.name.c_str(), b.source) < 0;
  });
  std::vector<char*> names;
  for (const listed_demo& d : found)
    if (names.empty() || file_index_compare_names(names.back(), d.name.c_str()) != 0)
      names.push_back(copy_text(d.name.c_str(), d.name.size()));
  // The old list is freed only after the new names are copied; fill_demo_list then takes them
  // over.
  free_demo_list();
  fill_demo_list(names.data(), (int)names.size());
}

void free_demo_list() {
  for (int i = 0; i < demo_list.count; i++) {
    check_free(demo_list.names[i]);
    check_free(demo_list.display_names[i]);
  }
  check_free(demo_list.names);
  check_free(demo_list.display_names);
  demo_list = {};
  for (const char*& row : demo_page_rows) row = nullptr;
}
