#pragma once
// Stored names and aliases: one copy of each input name for the process,
// the aliases that stand one name for another ("mouse-x" for
// "Mouse.axis[0]"), and the loose name comparison.

// The one stored copy of a string, kept for the process. Null when out of
// memory.
const char* input_name_intern(const char* name);

// The target of the newest alias named exactly name, else name itself.
const char* alias_lookup(const char* name);
// Adds an alias; the first alias for a name wins (a second one is logged and
// refused). 1/0.
int alias_add(const char* name, const char* target);
// The aliases the game itself defines, in groups added as their devices
// come: the window's cursor buttons, the cursor's axes, and the mouse and
// first two joysticks once controllers are read.
enum stock_alias_group { stock_aliases_window, stock_aliases_cursor, stock_aliases_controllers };
void alias_add_stock(int group);
// The target of a stock alias of that name, or null. The config is read
// before any device is open, so a binding to "joystick-a-1" is judged by
// the alias it will be.
const char* alias_stock_target(const char* name);

// Compares names ignoring case, with whitespace and '_' counting as a space.
int input_name_compare(const char* a, const char* b);
