// The search roots, found on first use.
#include "core/search_roots.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "core/memory.h"
#include "platform/log.h"
#include "platform/os/os.h"
#include "platform/os/os_shell.h"

enum { max_roots = 2 };

static char* roots[max_roots + 1];
static int roots_built;
// Root 0 is the per-user folder. Without one the game data folder is root
// 0 for reading, but nothing is ever written there.
static int user_root;
// Per root: a path through it has been said to be too long.
static int root_too_long_said[max_roots];

char* path_join(const char* a, const char* b) {
  if (!a || !b) return nullptr;
  const size_t la = std::strlen(a), lb = std::strlen(b);
  char* out = static_cast<char*>(check_malloc(la + lb + 1));
  if (!out) return nullptr;
  char* w = out;
  for (const char* part : {a, b}) {
    for (const char* r = part; *r; ++r) {
      const char c = *r == '\\' ? '/' : *r;
      if (c == '/' && w > out && w[-1] == '/') continue;
      *w++ = c;
    }
  }
  *w = 0;
  return out;
}

static void add_root(int* n, const char* folder) {
  char* root = path_join(folder, "/");
  if (root) roots[(*n)++] = root;
}

static void build_roots() {
  if (roots_built) return;
  roots_built = 1;
  int n = 0;
  char buffer[4096];
  user_root = 0;
  if (os_local_data_folder(buffer, sizeof(buffer))) {
    char* user = path_join(buffer, "/Brakkan/");
    if (user) roots[n++] = user;
    user_root = user != nullptr;
  }
  // An empty BK_HOME would make "/" a root and index the whole disk.
  const char* home = os_getenv("BK_HOME");
  if (home && home[0]) {
    add_root(&n, home);
  } else if (os_executable_path(buffer, sizeof(buffer))) {
    char* slash = std::strrchr(buffer, '/');
    if (slash) {
      slash[1] = 0;
      add_root(&n, buffer);
    }
  }
  roots[n] = nullptr;
}

const char* search_root(int i) {
  build_roots();
  if (i < 0 || i >= max_roots) return nullptr;
  return roots[i];
}

void search_roots_free() {
  for (char*& r : roots) {
    check_free(r);
    r = nullptr;
  }
  roots_built = 0;
  user_root = 0;
  for (int& said : root_too_long_said) said = 0;
}

const char* user_folder() {
  build_roots();
  return user_root ? roots[0] : nullptr;
}

char* search_root_path_for_reading(int root, const char* name) {
  int* said = root_too_long_said;
  char* path = path_join(search_root(root), name);
  if (path && std::strlen(path) > home_path_max) {
    if (!said[root]) {
      said[root] = 1;
      log_printf("Path too long (%zu bytes, at most %d): '%.1100s'; files there are passed over when their path "
                 "does not fit\n",
                 std::strlen(path), static_cast<int>(home_path_max), path);
    }
    check_free(path);
    return nullptr;
  }
  return path;
}

// "@" names may come from other machines later: keep them inside the roots
// and never use a cut-off name.
int name_is_safe(const char* name) {
  const char* why = nullptr;
  if (!name[0])
    why = "empty";
  else if (name[0] == '/' || name[0] == '\\')
    why = "absolute";
  else if (std::strlen(name) > home_path_max)
    why = "too long";
  for (const char* p = name; !why && *p;) {
    const char* end = p;
    while (*end && *end != '/' && *end != '\\') ++end;
    if (end - p == 2 && p[0] == '.' && p[1] == '.') why = "has a '..' part";
    p = *end ? end + 1 : end;
  }
  if (!why) return 1;
  log_printf("Refusing file name '@%.200s': %s\n", name, why);
  return 0;
}

// root + name, or null (with a log line) when it would not fit.
char* root_path(const char* root, const char* name) {
  char* path = path_join(root, name);
  if (path && std::strlen(path) > home_path_max) {
    log_printf("Refusing file name '@%.200s': too long\n", name);
    check_free(path);
    return nullptr;
  }
  return path;
}

char* home_file_path(const char* name) {
  if (name[0] != '@') return path_join(name, "");
  if (!name_is_safe(name + 1) || !user_folder()) return nullptr;
  return root_path(user_folder(), name + 1);
}
