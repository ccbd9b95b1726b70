// Support functions for reading and writing the config file.
#include "ui/config.h"

#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file_replace.h"
#include "core/intern.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "core/text_lines.h"
#include "terrain/track.h"
#include "core/file.h"
#include "platform/input.h"
#include "platform/input_device.h"
#include "ui/control_bindings.h"
#include "ui/bike_setup_items.h"
#include "ui/game_settings.h"

enum { config_line_max = 1024 };

int parse_binding(menu_binding* binding, const char* text, const char** reason) {
  const char* why = nullptr;
  while (*text == ' ' || *text == '\t') ++text;
  float lo = 0.0f, hi = 1.0f;
  const char* axis = nullptr;
  int after = -1;
  if (text[0] == '(' && std::strchr(text, ')') &&
      std::sscanf(text, "(%f,%f)%n", &lo, &hi, &after) == 2 && after > 0) {
    axis = text + after;
    // Axis values are scaled by 1 / (maximum - minimum).
    if (!std::isfinite(lo) || !std::isfinite(hi)) why = "axis range is not finite";
    else if (lo == hi) why = "axis range is empty";
    else if (!*axis) why = "no axis name";
    else why = axis_name_refusal(axis);
  } else {
    // A name no key could have would leave the control with none: the
    // binding it had is worth more than one that can never be pressed.
    // No name at all is how a player unbinds a control on purpose.
    const char* name = std::strncmp(text, "(k)", 3) == 0 ? text + 3 : text;
    if (*name) why = input_name_refusal(name);
  }
  if (why) {
    if (reason) *reason = why;
    return 0;
  }
  binding->key_name = nullptr;
  binding->key_code = 0;
  binding->axis_name = nullptr;
  binding->axis = nullptr;
  binding->axis_minimum = 0.0f;
  binding->axis_maximum = 1.0f;
  if (axis) {
    binding->axis_minimum = lo;
    binding->axis_maximum = hi;
    binding->axis_name = intern_string(axis);
  } else {
    binding->key_name = intern_string(std::strncmp(text, "(k)", 3) == 0 ? text + 3 : text);
  }
  return 1;
}

// A whole int, optionally surrounded by blanks. One too large for a long
// reads as the largest (or least) long, which every range then clamps.
static int parse_int(const char* text, long* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text) return 0;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return 0;
  *out = v;
  return 1;
}

// Room for what a setter says it took instead of the value read.
enum { config_change_max = 160 };

// Stores one value; null on success, else why it was refused. A value
// stored otherwise than it reads leaves what was taken in changed.
static const char* store_setting(const settings_entry& e, const char* value, char* changed) {
  switch (e.kind) {
    case setting_int: {
      long v = 0;
      if (!parse_int(value, &v)) return "not a whole number";
      // An older build may have taken what this one does not (demo_backups
      // beyond the rotation's 100): the nearest end keeps the most of it.
      long taken = v;
      if (taken < e.minimum) taken = static_cast<long>(e.minimum);
      if (taken > e.maximum) taken = static_cast<long>(e.maximum);
      *static_cast<int*>(e.item) = static_cast<int>(taken);
      if (taken != v)
        std::snprintf(changed, config_change_max, "out of range (%.0f to %.0f), %ld taken", e.minimum, e.maximum,
                      taken);
      return nullptr;
    }
    case setting_float: {
      double v = 0;
      if (const char* why = decimal_number_refusal(value, &v)) return why;
      const double read = v;
      if (v < e.minimum) v = e.minimum;
      if (v > e.maximum) v = e.maximum;
      *static_cast<double*>(e.item) = v;
      if (v != read)
        std::snprintf(changed, config_change_max, "out of range (%g to %g), %g taken", e.minimum, e.maximum, v);
      return nullptr;
    }
    case setting_slider: {
      const char* why = nullptr;
      slider_parse_value(static_cast<menu_slider*>(e.item), value, changed, config_change_max, &why);
      return why;
    }
    case setting_list:
      return option_list_select(static_cast<menu_option_list*>(e.item), value) ? nullptr : "names no option";
    case setting_text:
      return text_field_set(static_cast<menu_text_field*>(e.item), value) ? nullptr : "too long";
    case setting_track: {
      menu_option_list* list = static_cast<menu_option_list*>(e.item);
      config_track_name = intern_string(value);
      const int i = track_folder_index(value);
      if (i >= 0 && i < list->count) *list->selected = i;
      return nullptr;
    }
  }
  return "unknown kind";
}

// The binding a config key names, or -1.
static int binding_of_key(const char* key) {
  for (int i = 0; i < control_binding_count; ++i)
    if (std::strcmp(key, control_binding_keys[i]) == 0) return i;
  return -1;
}

// One key and value; null when taken, else why not. A value taken
// otherwise than it reads says so in changed.
static const char* store_line(const char* key, const char* value, char* changed) {
  const char* why = nullptr;
  changed[0] = 0;
  if (parse_bike_setup_key(key, value, &why, changed, config_change_max)) return why;
  if (const settings_entry* e = settings_find(key)) {
    // The server name may fill its field, but a history entry that long is
    // one a connect could not have written whole.
    if (std::strncmp(key, "server_name_hist", 16) == 0 && std::strlen(value) >= server_name_max) return "too long";
    return store_setting(*e, value, changed);
  }
  // Older files: the first is no longer used, the second chose the
  // ground-texture mode.
  if (std::strcmp(key, "ground_texture_distance") == 0) return nullptr;
  if (std::strcmp(key, "use_fbo") == 0) {
    if (std::strcmp(value, "Yes") == 0) *game_settings.render_texture.selected = 2;
    else if (std::strcmp(value, "No") == 0) *game_settings.render_texture.selected = 1;
    else return "names no option";
    return nullptr;
  }
  const int binding = binding_of_key(key);
  if (binding < 0) return "unknown key";
  why = "not a binding";
  return parse_binding(&control_bindings[binding], value, &why) ? nullptr : why;
}

// A binding's value as the config file writes it: "(k)" alone for a
// control left with no input, "" for a binding with no name at all (no line).
static std::string binding_text(const menu_binding& b) {
  if (b.key_name && (b.key_name[0] || !b.axis_name)) return std::string("(k)") + b.key_name;
  if (!b.axis_name) return "";
  char range[100];
  std::snprintf(range, sizeof range, "(%f,%f)", b.axis_minimum, b.axis_maximum);
  return range + std::string(b.axis_name);
}

static int binding_unbound(const menu_binding& b) {
  return !(b.key_name && b.key_name[0]) && !(b.axis_name && b.axis_name[0]);
}

static int take_line(const char* shown, int number, char* line) {
  char* eq = std::strchr(line, '=');
  if (!eq) {
    if (!line[0]) return 0;
    console_printf("%s line %d: \"%.60s\": no '=', skipped\n", shown, number, line);
    return 1;
  }
  *eq = 0;
  const char* key = line;
  const char* value = eq + 1;
  char changed[config_change_max];
  const char* why = store_line(key, value, changed);
  // A changed value is taken, so the line counts as read; but the file
  // written back will differ from it, and the player is told how.
  if (!why && changed[0])
    console_printf("%s line %d: %.60s=%.60s: %s\n", shown, number, key, value, changed);
  const int binding = binding_of_key(key);
  // Taken as written, yet a control nothing presses is worth a word in
  // case it was not meant: a note, not a fault.
  if (!why && binding >= 0 && binding_unbound(control_bindings[binding]))
    console_printf("Note: %s line %d: %.60s=%.60s: no input: unbound\n", shown, number, key, value);
  if (!why) return 0;
  if (std::strcmp(why, "unknown key") == 0) {
    console_printf("%s line %d: unknown key \"%.60s\", skipped\n", shown, number, key);
    return 1;
  }
  if (binding >= 0) {
    const menu_binding& b = control_bindings[binding];
    console_printf("%s line %d: %.60s=%.60s: %s; the control keeps %s\n", shown, number, key, value, why,
                   binding_unbound(b) ? "no input" : binding_text(b).c_str());
    return 1;
  }
  console_printf("%s line %d: %.60s=%.60s: %s, value kept\n", shown, number, key, value, why);
  return 1;
}

int read_config_text(const char* text, size_t size, const char* shown) {
  char line[config_line_max + 1];
  int refused = 0;
  size_t at = 0;
  text_line l = {};
  while (next_text_line(text, size, &at, &l)) {
    const int number = l.number;
    const size_t len = l.length;
    if (len > config_line_max) {
      console_printf("%s line %d: longer than %d bytes, skipped\n", shown, number, config_line_max);
      ++refused;
    } else if (std::memchr(l.start, 0, len)) {
      console_printf("%s line %d: holds a NUL byte, skipped\n", shown, number);
      ++refused;
    } else if (!l.ended && len > 0) {
      // Every line the game writes ends in a line end: a last line
      // without one is where the file was cut short, and "right_key=(k)r"
      // may be all that is left of a longer key name.
      console_printf("%s line %d: \"%.60s\": no line end, the file was cut short here; skipped\n", shown, number,
                     std::string(l.start, len < 60 ? len : 60).c_str());
      ++refused;
    } else {
      std::memcpy(line, l.start, len);
      line[len] = 0;
      refused += take_line(shown, number, line);
    }
  }
  return refused;
}

void read_config() {
  stream s;
  if (!stream_open_name(&s, "@config", "rb")) return;
  std::string text;
  char buffer[4096];
  uint32_t n;
  while ((n = stream_read(&s, buffer, sizeof(buffer))) > 0) text.append(buffer, n);
  stream_close_file(&s);
  read_config_text(text.data(), text.size(), "config");
}

static void append(std::string& out, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
static void append(std::string& out, const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  if (n > 0) out.append(buffer, static_cast<size_t>(n) < sizeof(buffer) ? static_cast<size_t>(n) : sizeof(buffer) - 1);
}

std::string config_text() {
  std::string out;
  int count = 0;
  const settings_entry* all = settings_entries(&count);
  for (int i = 0; i < count; ++i) {
    const settings_entry& e = all[i];
    switch (e.kind) {
      case setting_int:
        append(out, "%s=%d\n", e.key, *static_cast<int*>(e.item));
        break;
      case setting_float:
        append(out, "%s=%f\n", e.key, *static_cast<double*>(e.item));
        break;
      case setting_slider:
        append(out, "%s=%f\n", e.key, *static_cast<menu_slider*>(e.item)->value);
        break;
      case setting_list:
        append(out, "%s=%s\n", e.key, option_list_text(static_cast<menu_option_list*>(e.item)));
        break;
      case setting_text:
        append(out, "%s=%s\n", e.key, static_cast<menu_text_field*>(e.item)->text);
        break;
      case setting_track: {
        // Without a track list the name read is kept as it was.
        const menu_option_list* list = static_cast<menu_option_list*>(e.item);
        const char* name = list->count > 0 ? selected_track_folder() : config_track_name;
        if (name) append(out, "%s=%s\n", e.key, name);
        break;
      }
    }
    if (std::strcmp(e.key, "time_trial_abort") == 0) write_bike_setup(&out);
  }
  for (int i = 0; i < control_binding_count; ++i) {
    const std::string value = binding_text(control_bindings[i]);
    if (!value.empty()) append(out, "%s=%s\n", control_binding_keys[i], value.c_str());
  }
  return out;
}

int write_config() {
  const std::string text = config_text();
  return file_replace("@config", text.data(), text.size(), 1);
}
