#pragma once
// The "config" file of the per-user folder: one line per setting, a key,
// "=" and a value, then the 20 control bindings. Read once at start-up,
// written once at shut-down.
#include <string>

struct menu_binding;

// Loads "@config" into the settings items and bindings. A missing file
// leaves every default. Each line refused prints one console line naming
// the line number, key, value and reason; the setting keeps its value. A
// binding left with no input is taken, and noted ("Note: ..."). A
// value the setting cannot hold but has a nearest value for (a number
// past its range, a slider value between its steps, a rider number with
// characters the plate can't show) is taken at that nearest value, and
// its console line says the value taken.
void read_config();
// Reads config text (for tests and "bkdata check"): the number of refused
// lines, with the settings changed as read_config would.
int read_config_text(const char* text, size_t size, const char* shown_name);

// The config file's text for the current settings.
std::string config_text();
// Replaces "@config" in one step, the previous file kept as "config~".
// 0 after a console line when it could not be written; the old file stays.
int write_config();

// Binds a key ("x", "(k)x") or an axis over a range ("(-1,1)Pad.axis[0]");
// no name at all ("", "(k)") leaves the control with no input, an empty
// key name, written back as "(k)". The key code and axis handle are
// cleared; main and the controls page resolve them. 0, binding unchanged,
// for a name no input can have (see input_name_refusal and
// axis_name_refusal), an axis with no name or an empty or non-finite
// range; *reason then says why when reason is not null.
int parse_binding(menu_binding* binding, const char* text, const char** reason = nullptr);
