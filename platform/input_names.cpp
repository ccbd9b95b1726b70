// Stored names and aliases.
#include "platform/input_names.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"

namespace {

// The text is stored in the same allocation as the node. text[1] already holds the terminator, so
// allocating sizeof(interned) + len leaves room for len characters plus NUL.
struct interned {
  interned* next;
  char text[1];
};
// Because the list is sorted, a lookup can stop at the first stored text that orders after the
// name.
interned* g_interned;  // ascending strcmp order

struct alias {
  alias* next;
  const char* name;
  const char* target;
};
// alias_add refuses a name that already has an alias, so each name has at most one entry here.
alias* g_aliases;  // newest first

struct stock_alias {
  int group;
  const char* name;
  const char* target;
};

// alias_add_stock adds the entries of one group at a time, while alias_stock_target searches all
// of them whatever their group.
const stock_alias stock_aliases[] = {
    {stock_aliases_window, "cursor-left", "Mouse Left"},
    {stock_aliases_window, "cursor-middle", "Mouse Middle"},
    {stock_aliases_window, "cursor-right", "Mouse Right"},
    {stock_aliases_cursor, "cursor-x", "cursor.axis[0]"},
    {stock_aliases_cursor, "cursor-y", "cursor.axis[1]"},
    {stock_aliases_controllers, "mouse-x", "Mouse.axis[0]"},
    {stock_aliases_controllers, "mouse-y", "Mouse.axis[1]"},
    {stock_aliases_controllers, "mouse-left", "Mouse.key[0]"},
    {stock_aliases_controllers, "mouse-right", "Mouse.key[1]"},
    {stock_aliases_controllers, "mouse-middle", "Mouse.key[2]"},
    {stock_aliases_controllers, "joystick-a-x", "Joystick1.axis[0]"},
    {stock_aliases_controllers, "joystick-a-y", "Joystick1.axis[1]"},
    {stock_aliases_controllers, "joystick-a-1", "Joystick1.key[0]"},
    {stock_aliases_controllers, "joystick-a-2", "Joystick1.key[1]"},
    {stock_aliases_controllers, "joystick-b-x", "Joystick2.axis[0]"},
    {stock_aliases_controllers, "joystick-b-y", "Joystick2.axis[1]"},
    {stock_aliases_controllers, "joystick-b-1", "Joystick2.key[0]"},
    {stock_aliases_controllers, "joystick-b-2", "Joystick2.key[1]"},
};

}  // namespace

void alias_add_stock(int group) {
  for (const stock_alias& a : stock_aliases)
    if (a.group == group) alias_add(a.name, a.target);
}

const char* alias_stock_target(const char* name) {
  for (const stock_alias& a : stock_aliases)
    if (std::strcmp(a.name, name) == 0) return a.target;
  return nullptr;
}

// Walks the sorted list, and returns the stored copy on an exact match. Otherwise it inserts a new
// node before the first greater text. For example, with "a" and "c" stored, interning "b" stops at
// "c" and links "b" between the two.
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
  // alias_lookup returns the very pointer it was given when no alias matches, so any other pointer
  // means the name is already taken.
  if (alias_lookup(name) != name) {
    log_printf("Second alias for '%s' ('%s') ignored\n", name, target);
    return 0;
  }
  alias* a = static_cast<alias*>(std::malloc(sizeof(alias)));
  const char* stored_name = input_name_intern(name);
  const char* stored_target = input_name_intern(target);
  // If one allocation fails, only the alias node is freed. Any string already interned stays, as
  // every interned copy does.
  if (!a || !stored_name || !stored_target) {
    std::free(a);
    log_printf("Can't alias %s to %s -- out of memory\n", name, target);
    return 0;
  }
  *a = alias{g_aliases, stored_name, stored_target};
  g_aliases = a;
  return 1;
}

// Returns the difference at the first point where the names differ. For example, "" against "x"
// gives 0 - 'x' = -'x'.
int input_name_compare(const char* a, const char* b) {
  auto fold = [](unsigned char c) -> int { return std::isspace(c) || c == '_' ? ' ' : std::tolower(c); };
  for (;; ++a, ++b) {
    const unsigned char ca = static_cast<unsigned char>(*a);
    const unsigned char cb = static_cast<unsigned char>(*b);
    // The end of either string is checked before folding, so a name orders before any longer name
    // it starts ("Up" before "Upper").
    if (ca == 0 || cb == 0) return ca - cb;
    const int fa = fold(ca), fb = fold(cb);
    if (fa != fb) return fa - fb;
  }
}
