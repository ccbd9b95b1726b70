// The console: line editing with a history, chat with a 2 s spam rule, and
// the table of slash commands.
#include "ui/console.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/rider.h"
#include "bike/rider_contacts.h"
#include "bike/wheel_contacts.h"
#include "core/console_settings.h"
#include "core/file_index.h"
#include "core/game_clock.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "draw/draw_settings.h"
#include "draw/frame_state.h"
#include "draw/hud_text.h"
#include "draw/views.h"
#include "race/game_state.h"
#include "race/net_values.h"
#include "race/race_settings.h"
#include "race/race_state.h"
#include "race/tick.h"
#include "sound/engine_sound.h"
#include "sound/engine_voice.h"
#include "terrain/decal_bins.h"
#include "terrain/decals.h"
#include "terrain/ground_texture.h"
#include "terrain/height_field.h"
#include "ui/bike_setup_items.h"
#include "ui/console_files.h"
#include "ui/game_settings.h"
#include "ui/net_link.h"
#include "ui/setup_skins.h"

static double console_game_clock() { return game_clock; }

console_record console;
console_sources_record console_sources;
const int* const console_hits[] = {console.input.rect, nullptr};

// Zeroing the whole record empties the text, every history entry and the scroll; the fields set
// after it are the ones zero would get wrong.
void console_reset() {
  std::memset(&console, 0, sizeof console);
  console.input.label = "> ";
  console.input.max_length = console_line_max;
  console.input.text = console.input_text;
  console.input.insert = 1;
  // Entry 0, the line being edited, is always there: starting at 0 would
  // lose the first line entered.
  console.history.count = 1;
  console.last_chat = -1;
  // Tests may swap this pointer after a reset, and a later console_reset puts the game clock back.
  console.now = console_game_clock;
}

namespace {
// Its constructor resets the console while static objects are built, so the label, buffer pointer
// and history count are set before any key arrives; it is defined after console, so the record
// exists first.
struct console_reset_at_start {
  console_reset_at_start() { console_reset(); }
} reset_at_start;
}  // namespace

// Row console_page_rows - 1 with scroll 0 gives write_index - 1, the newest line, and each row
// above it is one line older. Example: write_index 5, row 0, scroll 0 gives 5 - 42 = -37, which
// the wrap turns into message_ring_size - 37.
int console_page_ring_index(int write_index, int row, int scroll) {
  // C++ % keeps the sign of a negative left side; the ring has none.
  const int i = (write_index + row - scroll - console_page_rows) % message_ring_size;
  // One addition is enough: with write_index and row not negative and scroll at most
  // console_scroll_max, the sum never falls below -message_ring_size.
  return i < 0 ? i + message_ring_size : i;
}

// `text` may be a history line of the same record: a move, not a format.
static void set_input(const char* text) {
  // Longer text is cut to the buffer's size less one byte, which keeps room for the terminator,
  // and the cursor goes to the end of what was kept.
  const size_t n = strnlen(text, sizeof console.input_text - 1);
  std::memmove(console.input_text, text, n);
  console.input_text[n] = 0;
  console.input.cursor = static_cast<int>(std::strlen(console.input_text));
}

// Enter runs the line and files it in the history, Up and Down walk the history, Page Up and Page
// Down scroll the page, and every other key goes to the text field.
void console_line_key(int key) {
  console_history_record& h = console.history;
  if (key == menu_keys.enter || key == menu_keys.keypad_enter) {
    char line[console_line_max + 1];
    std::snprintf(line, sizeof line, "%s", console.input_text);
    // A refused line returns before the history changes, so it stays in the field and out of the
    // history.
    if (!run_console_line(line)) return;
    std::snprintf(h.entries[0], sizeof h.entries[0], "%s", line);
    if (h.count < console_history_max) ++h.count;
    // Shifts entries 0..count-2 up by one. Example: count 1 becomes 2, one entry moves, and the
    // line lands in entries[1]. At console_history_max the count stays put and the move overwrites
    // the last entry, which drops the oldest line.
    std::memmove(h.entries[1], h.entries[0], sizeof h.entries[0] * static_cast<size_t>(h.count - 1));
    h.entries[0][0] = 0;
    h.walk = 0;
    set_input("");
    return;
  }
  if (key == menu_keys.up || key == menu_keys.down) {
    // A plain copy: the history lives in the same record as the input line.
    const size_t kept = strnlen(console.input_text, sizeof h.entries[0] - 1);
    std::memcpy(h.entries[h.walk], console.input_text, kept);
    h.entries[h.walk][kept] = 0;
    if (key == menu_keys.up) {
      // Up goes to older lines (higher index) and stops at the oldest; Down stops at entry 0, the
      // line that was being edited.
      if (h.walk < h.count - 1) ++h.walk;
    } else if (h.walk > 0) {
      --h.walk;
    }
    set_input(h.entries[h.walk]);
    return;
  }
  if (key == menu_keys.page_up) {
    // Scroll stays within 0..console_scroll_max, the range for which console_page_ring_index's
    // single wrap holds.
    if (console.scroll < console_scroll_max) ++console.scroll;
    return;
  }
  if (key == menu_keys.page_down) {
    if (console.scroll > 0) --console.scroll;
    return;
  }
  text_field_key(&console.input, key);
}

// Numbers typed at the console are refused when they are not finite.
static int read_int(const char* text, int* out) {
  char* end = nullptr;
  // Only a leading number is read: "12abc" gives 12. Text with no digits, or a value outside plus
  // or minus 2147483647, is refused and *out is left alone.
  long value = std::strtol(text, &end, 10);
  if (end == text || value < -2147483647L || value > 2147483647L) return 0;
  *out = static_cast<int>(value);
  return 1;
}

static int read_double(const char* text, double* out) {
  char* end = nullptr;
  // strtod also reads words such as inf and nan, which the isfinite test refuses.
  double value = std::strtod(text, &end);
  if (end == text || !std::isfinite(value)) return 0;
  *out = value;
  return 1;
}

// Flips a 0/1 flag and reports it, with the name cut to 60 characters in the message.
static void toggle(int* flag, const char* name) {
  *flag = !*flag;
  console_printf("%.60s %s", name, *flag ? "ON" : "OFF");
}

// A handler returns 1 when the line is taken and 0 when it is refused; the comma form runs the
// toggle, then returns 1.
static int cmd_togglefps(const char*) { return toggle(&draw_fps, "FPS display"), 1; }
static int cmd_toggletime(const char*) { return toggle(&draw_time, "Time display"), 1; }
static int cmd_toggleping(const char*) { return toggle(&draw_ping, "Ping display"), 1; }
static int cmd_togglespeed(const char*) { return toggle(&draw_speed, "Speed display"), 1; }
static int cmd_togglespy(const char*) { return toggle(&spy, "Spy mode"), 1; }
static int cmd_togglespam(const char*) { return toggle(&spam_filter, "Hide spam"), 1; }

static int cmd_bbopt(const char* arg) {
  int value = 0;
  // A letter after the word leaves the value as it was; the line is taken.
  if (read_int(arg, &value)) {
    // A negative value is reported, the window stays as it was, and the line is still taken.
    if (value < 0) {
      console_print("Billboard optimization window cannot be negative");
      return 1;
    }
    billboard_optimize_lookahead = value;
  }
  console_printf("Billboard optimization window is now %d", billboard_optimize_lookahead);
  return 1;
}

static int cmd_fov(const char* arg) {
  double value = 0;
  // This only checks for a finite number; slider_parse_value then parses the same text again into
  // the setting itself.
  if (!read_double(arg, &value)) {
    console_print("Usage: fov <degrees>");
    return 1;
  }
  char changed[160];
  slider_parse_value(&game_settings.fov, arg, changed, sizeof changed);
  console_print("fov set");
  // As the config file's reader says it: the value taken is not the one typed.
  if (changed[0]) console_printf("fov %.60s: %s", arg, changed);
  return 1;
}

static int cmd_fpshist(const char*) {
  char line[256];
  int used = 0;
  // Bins 0 to 7 are labelled 128, 64 and so on down to 1 (128 >> i), and eight such entries fit
  // the 256-byte line. Each bin is zeroed as it prints, so the next fpshist shows only frames
  // counted since then.
  for (int i = 0; i < frame_time_buckets; ++i) {
    used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%d=%d ", 128 >> i,
                          console_sources.frame_time_histogram[i]);
    console_sources.frame_time_histogram[i] = 0;
  }
  console_print(line);
  return 1;
}

static int cmd_forcereload(const char*) {
  track_reload_requested = 1;
  console_print("Track will be reloaded on next restart");
  return 1;
}

// "@setups/" and the name with blanks cut from both ends.
static int setup_name(const char* arg, char* out, size_t size) {
  while (*arg == ' ') ++arg;
  // Only spaces are trimmed, not tabs: "  mx  " becomes "mx". The result is 0 when the trimmed
  // name does not fit out, so a cut name is never used.
  size_t length = std::strlen(arg);
  while (length > 0 && arg[length - 1] == ' ') --length;
  int written = std::snprintf(out, size, "%.*s", static_cast<int>(length), arg);
  return written >= 0 && static_cast<size_t>(written) < size;
}

static int cmd_readsetup(const char* arg) {
  char name[1024];
  if (!setup_name(arg, name, sizeof name)) {
    console_print("Error reading setup");
    return 1;
  }
  // A file that cannot be opened says so, naming it.
  if (read_bike_setup_file(name)) {
    read_setup_skins();
    console_print("Setup updated");
  }
  // Online the server hears of the setup, read or not.
  net_settings_changed = 1;
  rider* r = slot_rider(game_state.viewed_slot);
  // Only a local human rider takes the setup at once.
  if (r && slot_kind(game_state.viewed_slot) == 0) apply_bike_setup(r);
  // The line is taken even when the file could not be read.
  return 1;
}

static int cmd_writesetup(const char* arg) {
  char name[1024];
  // A name too long for the buffer and a failed write give the same error.
  if (setup_name(arg, name, sizeof name) && write_bike_setup_file(name))
    console_print("Setup written");
  else
    console_print("Error writing setup");
  return 1;
}

static int cmd_randdump(const char*) { return 1; }

static int cmd_messagelines(const char* arg) {
  int value = 0;
  // The upper bound is the ring's size, so the limit can be no more than the lines the ring holds.
  if (!read_int(arg, &value) || value < 0 || value > message_ring_size) {
    console_print("Usage: messagelines <0..1000>");
    return 1;
  }
  message_lines = value;
  console_printf("Maximum showing messages is now %d", message_lines);
  return 1;
}

static int cmd_demobackups(const char* arg) {
  int value = 0;
  // The rotation keeps at most 100.
  if (!read_int(arg, &value) || value < 0 || value > 100) {
    console_print("Usage: demobackups <0..100>");
    return 1;
  }
  demo_backups = value;
  console_printf("Now keeping %d demo backups", demo_backups);
  return 1;
}

static int cmd_mapscale(const char* arg) {
  double value = 0;
  if (!read_double(arg, &value)) {
    console_print("Usage: mapscale <0.125..8>");
    return 1;
  }
  // Values out of range are clamped, not refused: 20 gives 8, and 0.01 or any negative gives
  // 0.125.
  map_scale = value < 0.125 ? 0.125 : value > 8 ? 8 : value;
  console_printf("Map scale set to %f", map_scale);
  return 1;
}

static int cmd_clearlog(const char*) {
  // The lines go too, or the page would still show them.
  message_ring_clear();
  // The write position and the on_screen count go back to 0, so the ring starts over at slot 0.
  message_ring.write_index = 0;
  message_ring.on_screen = 0;
  return 1;
}

// The first word holds flag letters and an optional second word the label spacing. Only 'e' sets a
// bit (0x1), other letters are ignored, and each call starts from 0. Example: "log e 5" gives 0x1
// and 5, "log x" gives 0 and 10, and "log e abc" is refused with nothing changed.
static int cmd_log(const char* arg) {
  const char* word_end = arg;
  while (*word_end && *word_end != ' ') ++word_end;
  double spacing = 10;
  const char* rest = word_end;
  while (*rest == ' ') ++rest;
  if (*rest && !read_double(rest, &spacing)) {
    console_print("Usage: log <flags> [spacing]");
    return 1;
  }
  debug_flags = 0;
  for (const char* c = arg; c < word_end; ++c)
    if (*c == 'e') debug_flags |= 1;
  debug_label_spacing = static_cast<float>(spacing);
  console_printf("Logging 0x%x, spacing %f", debug_flags, static_cast<double>(debug_label_spacing));
  return 1;
}

static int cmd_reportstutter(const char* arg) {
  double value = 0;
  // Zero is allowed; only a negative or unreadable value is refused.
  if (!read_double(arg, &value) || value < 0) {
    console_print("Usage: reportstutter <seconds>");
    return 1;
  }
  frame_loop.stutter_threshold = value;
  console_printf("Stutter threshold set to %f", value);
  return 1;
}

static int cmd_togglekeycam(const char*) { return toggle(&key_camera_on, "Keycam mode"), 1; }
static int cmd_togglegraph(const char*) { return toggle(&telemetry_graph_on, "Suspension graph"), 1; }
static int cmd_renderstats(const char*) { return render_stats_reset(), 1; }

static int cmd_pipe(const char* arg) {
  // RIDER_NO_SLOT means no rider: slot_rider checks the range before any lookup.
  rider* r = slot_rider(game_state.viewed_slot);
  // With no rider the line is refused and stays in the field.
  if (!r) return 0;
  const char* bike_class = rider_bike_class(r);
  // Only the class names 250f and 450f get the four-stroke defaults; any other class, or none,
  // gets the two-stroke set.
  const int four_stroke = bike_class && (!std::strcmp(bike_class, "250f") || !std::strcmp(bike_class, "450f"));
  double v[3] = {four_stroke ? 5.0 : 1.75, four_stroke ? 0.9182072 : 0.3, four_stroke ? -0.85 : -0.75};
  int bands[2] = {0, 15};
  double read[3];
  int read_bands[2];
  // Values are taken in order and any not typed keep their defaults: "pipe 2.5" sets only the
  // length. An empty argument makes sscanf return EOF (-1), so both loops are skipped and the
  // defaults are applied as they are.
  const int got = std::sscanf(arg, "%lf %lf %lf %d %d", &read[0], &read[1], &read[2], &read_bands[0], &read_bands[1]);
  // A non-finite number among the first three stops the command before anything is set.
  for (int i = 0; i < got && i < 3; ++i) {
    if (!std::isfinite(read[i])) {
      console_print("Usage: pipe <length> <spread> <feedback> <first band> <last band>");
      return 1;
    }
    v[i] = read[i];
  }
  for (int i = 3; i < got; ++i) bands[i - 3] = read_bands[i - 3];
  set_pipe_bands(&engine_voices[game_state.viewed_slot].definition, static_cast<float>(v[0]), static_cast<float>(v[1]),
                 static_cast<float>(v[2]), bands[0], bands[1]);
  console_print("Pipe updated");
  return 1;
}

static int cmd_listfiles(const char* arg) {
  file_index_build();
  const int count = file_index_count(&game_file_index);
  for (int i = 0; i < count; ++i) {
    char text[1024];
    if (!file_index_entry_text(i, text, sizeof text)) continue;
    // With a pattern, only entries holding it anywhere, case ignored, are listed: "listfiles
    // TRACK" shows an entry holding "tracks". Any trailing spaces in the argument are part of the
    // pattern.
    if (*arg) {
      // Contains the pattern, ignoring case.
      const size_t n = std::strlen(arg);
      int found = 0;
      for (const char* t = text; *t && !found; ++t) {
        size_t k = 0;
        // From each start position, matching characters are counted; a count of n is a match, and
        // t[k] stops the comparison at the end of the entry.
        while (k < n && t[k] &&
               std::tolower(static_cast<unsigned char>(t[k])) == std::tolower(static_cast<unsigned char>(arg[k])))
          ++k;
        found = k == n;
      }
      if (!found) continue;
    }
    console_printf("%s", text);
  }
  return 1;
}

static int cmd_hfvol(const char*) {
  const height_field* field = console_sources.terrain;
  if (!field || !field->heights) {
    console_print("No track loaded");
    return 1;
  }
  double sum = 0;
  // The cell count is taken in size_t so a large field cannot overflow int.
  const size_t cells = static_cast<size_t>(field->size) * static_cast<size_t>(field->size);
  for (size_t i = 0; i < cells; ++i) sum += field->heights[i];
  console_printf("%f\n", sum);
  return 1;
}

static int cmd_toggledecals(const char*) {
  height_field* field = console_sources.terrain;
  if (!field) {
    console_print("No track loaded");
    return 1;
  }
  // The flag is copied into an int so toggle can flip and report it, then it is stored back.
  int hide = field->hide_decals != 0;
  toggle(&hide, "Hide decals");
  field->hide_decals = hide;
  // Each bin is emptied and refilled from the whole decal list after the new flag is stored, and
  // then the ground is invalidated from cell 0 to size - 2 on both axes.
  for (auto& row : field->decal_bins)
    for (growable_array& bin : row) bin.count = 0;
  if (field->decals.data)
    for (size_t i = 0; i < field->decals.count; i++) decal_bin_insert(field, static_cast<int>(i));
  // A field of size 1 or less skips this, since size - 2 would be negative.
  if (field->size > 1) ground_invalidate_rect(field, 0, 0, field->size - 2, field->size - 2);
  return 1;
}

static int cmd_camangle(const char* arg) {
  // With no rider in the viewed slot the line is refused and stays in the field.
  if (!slot_rider(game_state.viewed_slot)) return 0;
  double yaw = 0, pitch = 0;
  if (std::sscanf(arg, "%lf %lf", &yaw, &pitch) != 2 || !std::isfinite(yaw) || !std::isfinite(pitch)) {
    console_print("Usage: camangle <yaw> <pitch>");
    return 1;
  }
  // pi / 180 turns the typed degrees into the radians the camera stores: 90 gives about 1.5708.
  const double degrees = 0.017453292519943295;
  free_camera.yaw = static_cast<float>(yaw * degrees);
  free_camera.pitch = static_cast<float>(pitch * degrees);
  free_camera.yaw_rate = 0;
  free_camera.pitch_rate = 0;
  console_print("Camera aimed");
  return 1;
}

static int cmd_addkey(const char*) {
  // add_camera_keyframe reports a full list itself, so only success is printed here.
  if (add_camera_keyframe()) console_print("Keyframe added");
  return 1;
}

static int cmd_deletekey(const char*) {
  delete_camera_keyframe();
  console_print("Keyframe deleted");
  return 1;
}

static int cmd_clearkeys(const char*) {
  clear_camera_keyframes();
  console_print("Keyframes cleared");
  return 1;
}

static int cmd_listkeys(const char*) {
  for (size_t i = 0; i < camera_key_count; ++i) {
    const camera_key& k = camera_keys[i];
    console_printf("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f",
                   static_cast<double>(k.position[0]), static_cast<double>(k.position[1]),
                   static_cast<double>(k.position[2]), static_cast<double>(k.quaternion[0]),
                   static_cast<double>(k.quaternion[1]), static_cast<double>(k.quaternion[2]),
                   static_cast<double>(k.quaternion[3]), k.tick * tick_length);
  }
  return 1;
}

// These wrappers take the line whatever the called function returns.
static int cmd_savetrackinfo(const char*) { return write_trackinfo(), 1; }
static int cmd_namedemo(const char* arg) { return name_demo(arg), 1; }
static int cmd_readkeys(const char* arg) { return read_camera_keyframes(arg), 1; }
static int cmd_writekeys(const char* arg) { return write_camera_keyframes(arg), 1; }

// Uploads go through the multiplayer client, which says what went wrong.
static int cmd_sendfile(const char* name) {
  if (front_end_net.send_file) front_end_net.send_file(name);
  else console_print("Not connected to server");
  return 1;
}

// How a table word meets the text after the slash: the whole text exactly, the start of the text
// with one separator character dropped, or a first word set off by spaces.
enum console_match { match_whole, match_prefix, match_word };

// run gets the argument text and returns 1 to take the line or 0 to refuse it.
struct console_command {
  const char* word;
  console_match match;
  int (*run)(const char* argument);
};

// Searched from the top, and the first match wins; deletekey and rmkey share one handler.
static const console_command console_commands[] = {
    {"savetrackinfo", match_whole, cmd_savetrackinfo},
    {"renderstats", match_whole, cmd_renderstats},
    {"togglespy", match_whole, cmd_togglespy},
    {"togglegraph", match_whole, cmd_togglegraph},
    {"bbopt", match_prefix, cmd_bbopt},
    {"pipe", match_prefix, cmd_pipe},
    {"namedemo", match_prefix, cmd_namedemo},
    {"camangle", match_prefix, cmd_camangle},
    {"fov", match_prefix, cmd_fov},
    {"fpshist", match_prefix, cmd_fpshist},
    {"forcereload", match_whole, cmd_forcereload},
    {"readsetup", match_prefix, cmd_readsetup},
    {"writesetup", match_prefix, cmd_writesetup},
    {"randdump", match_whole, cmd_randdump},
    {"addkey", match_whole, cmd_addkey},
    {"deletekey", match_whole, cmd_deletekey},
    {"rmkey", match_whole, cmd_deletekey},
    {"clearkeys", match_whole, cmd_clearkeys},
    {"listkeys", match_whole, cmd_listkeys},
    {"readkeys", match_prefix, cmd_readkeys},
    {"writekeys", match_prefix, cmd_writekeys},
    {"togglekeycam", match_whole, cmd_togglekeycam},
    {"togglefps", match_whole, cmd_togglefps},
    {"toggletime", match_whole, cmd_toggletime},
    {"toggleping", match_whole, cmd_toggleping},
    {"togglespam", match_whole, cmd_togglespam},
    {"togglespeed", match_whole, cmd_togglespeed},
    {"sendfile", match_word, cmd_sendfile},
    {"listfiles", match_word, cmd_listfiles},
    {"messagelines", match_word, cmd_messagelines},
    {"demobackups", match_word, cmd_demobackups},
    {"mapscale", match_word, cmd_mapscale},
    {"hfvol", match_whole, cmd_hfvol},
    {"toggledecals", match_whole, cmd_toggledecals},
    {"clearlog", match_word, cmd_clearlog},
    {"log", match_word, cmd_log},
    {"reportstutter", match_word, cmd_reportstutter},
};

// The argument of a matching command, or null when the text does not match.
static const char* match_command(const console_command& c, const char* text) {
  const size_t length = std::strlen(c.word);
  switch (c.match) {
    case match_whole:
      // An exact match points the argument at the terminating zero, an empty string, so a trailing
      // space means no match.
      return std::strcmp(text, c.word) == 0 ? text + length : nullptr;
    case match_prefix:
      // Any text that starts with the word matches, and the character after it is dropped whatever
      // it is: "fov 90" and "fovx90" both give "90", and "readsetupx" gives an empty argument.
      if (std::strncmp(text, c.word, length) != 0) return nullptr;
      // A bare word has an empty argument rather than one past its end.
      return text[length] ? text + length + 1 : text + length;
    case match_word: {
      while (*text == ' ') ++text;
      if (std::strncmp(text, c.word, length) != 0) return nullptr;
      if (text[length] != 0 && text[length] != ' ') return nullptr;
      const char* arg = text + length;
      while (*arg == ' ') ++arg;
      return arg;
    }
  }
  return nullptr;
}

// Returns 0 for a line refused as spam, which then stays in the field, and 1 otherwise, connected
// or not.
static int run_chat(const char* text) {
  const double now = console.now();
  // The first chat line of a run is never called spam.
  if (console.last_chat >= 0 && now - console.last_chat <= 2) {
    console_print("No one likes a spammer");
    return 0;
  }
  // The time is recorded before sending, so a line sent while offline still starts the 2 s wait.
  console.last_chat = now;
  // The client prints "Not connected to server" itself when offline.
  if (front_end_net.send_text) front_end_net.send_text(text);
  else console_print("Not connected to server");
  return 1;
}

int run_console_line(const char* text) {
  // Only a leading slash or backslash makes a command; anything else is chat, an empty line
  // included.
  if (text[0] != '/' && text[0] != '\\') return run_chat(text);
  const char* command = text + 1;
  for (const console_command& c : console_commands) {
    const char* arg = match_command(c, command);
    if (!arg) continue;
    return c.run(arg);
  }
  // An unknown command is refused and stays in the field.
  return 0;
}
