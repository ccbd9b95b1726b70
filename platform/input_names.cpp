// Stored names and aliases.
#include "platform/input_names.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"

namespace {

struct interned {
  interned* next;
  char text[1];
};
interned* g_interned;  // ascending strcmp order

struct alias {
  alias* next;
  const char* name;
  const char* target;
};
alias* g_aliases;  // newest first

}  // namespace

const char* input_name_intern(const char* name) {
  interned** link = &g_interned;
  while (*link) {
    const int order = std::strcmp((*link)->text, name);
    if (order == 0) return (*link)->text;
    if (order > 0) break;
    link = &(*link)->next;
  }
  const size_t len = std::strlen(name);
  interned* node = static_cast<interned*>(std::malloc(sizeof(interned) + len));
  if (!node) return nullptr;
  std::memcpy(node->text, name, len + 1);
  node->next = *link;
  *link = node;
  return node->text;
}

const char* alias_lookup(const char* name) {
  for (const alias* a = g_aliases; a; a = a->next)
    if (std::strcmp(a->name, name) == 0) return a->target;
  return name;
}

int alias_add(const char* name, const char* target) {
  if (alias_lookup(name) != name) {
    log_printf("Second alias for '%s' ('%s') ignored\n", name, target);
    return 0;
  }
  alias* a = static_cast<alias*>(std::malloc(sizeof(alias)));
  const char* stored_name = input_name_intern(name);
  const char* stored_target = input_name_intern(target);
  if (!a || !stored_name || !stored_target) {
    std::free(a);
    log_printf("Can't alias %s to %s -- out of memory\n", name, target);
    return 0;
  }
  *a = alias{g_aliases, stored_name, stored_target};
  g_aliases = a;
  return 1;
}

int input_name_compare(const char* a, const char* b) {
  auto fold = [](unsigned char c) -> int { return std::isspace(c) || c == '_' ? ' ' : std::tolower(c); };
  for (;; ++a, ++b) {
    const unsigned char ca = static_cast<unsigned char>(*a);
    const unsigned char cb = static_cast<unsigned char>(*b);
    if (ca == 0 || cb == 0) return ca - cb;
    const int fa = fold(ca), fb = fold(cb);
    if (fa != fb) return fa - fb;
  }
}
