// The game's settings items and the table of entries the config file
// reads and writes.
#include "ui/game_settings.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "assets/view_settings.h"
#include "core/console_settings.h"
#include "draw/draw_settings.h"
#include "race/race_settings.h"
#include "sound/volume_settings.h"
#include "terrain/track.h"
#include "ui/race_choices.h"
#include "ui/video_modes.h"

// Read and written under the config key spy; starts off.
int spy = 0;
// Stays null until a config file names a track.
const char* config_track_name = nullptr;

// Positional, in field order: track 0, server localhost, empty history, ground detail 50 with 9
// levels, resolution option 2 (128x128), mipmaps, compression and shaders on, render option 2
// (Hardware/Direct), roost 250, reshade 0, reflections on, model detail 50 with texture detail 9.
front_end_settings front_end_values = {
    0,    "localhost", {}, 50.0, 9.0, 2, 1, 1, 2, 1, 250.0, 0.0, 1, 50.0, 9.0,
};

// Option names; a list's stored value is the index, so skill 2 is Expert.
static const char* const skills[] = {"Novice", "Amateur", "Expert"};
static const char* const gate_kinds[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
static const char* const texture_dims[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
static const char* const compress_modes[] = {"No", "Yes", "Always"};
static const char* const render_modes[] = {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy",
                                           "Shaders/Direct"};
static const char* const playback_modes[] = {"Playback Only", "Race Against"};

// Gate n is labelled "Gate n" and selects into line_up_choice[n - 1], so Gate 1 uses element 0.
#define GATE(n) MENU_LIST("Gate " #n, gate_kinds, &line_up_choice[n - 1])
// History field n shares the label Server and edits front_end_values.server_name_hist[n].
#define HIST(n) MENU_FIELD("Server", server_name_max, front_end_values.server_name_hist[n], 1)

// Positional initializer, so entries must stay in game_settings_items' field order. The track item
// starts with no options and a count of 0, to be filled from the track list at run time.
game_settings_items game_settings = {
    {"Track", nullptr, 0, &front_end_values.track_selected, {0, 0, 0, 0}},
    MENU_LIST("Record Demo", menu_no_yes, &record_demos),
    MENU_LIST("Robot Skill", skills, &race_skill),
    MENU_SLIDER("Minutes", &race_minutes, 1, 0, 60),
    MENU_SLIDER("Laps", &race_laps_choice, 1, 0, 50),
    {GATE(1),
     GATE(2),
     GATE(3),
     GATE(4),
     GATE(5),
     GATE(6),
     GATE(7),
     GATE(8),
     GATE(9),
     GATE(10),
     GATE(11),
     GATE(12),
     GATE(13),
     GATE(14),
     GATE(15),
     GATE(16),
     GATE(17),
     GATE(18),
     GATE(19),
     GATE(20),
     GATE(21),
     GATE(22),
     GATE(23),
     GATE(24),
     GATE(25),
     GATE(26),
     GATE(27),
     GATE(28),
     GATE(29),
     GATE(30),
     GATE(31),
     GATE(32),
     GATE(33),
     GATE(34),
     GATE(35),
     GATE(36),
     GATE(37),
     GATE(38),
     GATE(39),
     GATE(40)},
    MENU_SLIDER("Ghost Fade Distance", &ghost_fade_distance, 1, 0, 40),
    MENU_LIST("Backing Up Aborts Attempt", menu_no_yes, &time_trial_abort),
    {"Video Mode", video_mode_names, 2, &video_mode, {0, 0, 0, 0}},
    MENU_FIELD("Server", server_name_max, front_end_values.server_name, 1),
    {HIST(0), HIST(1), HIST(2), HIST(3), HIST(4), HIST(5), HIST(6), HIST(7), HIST(8), HIST(9), HIST(10), HIST(11), HIST(12), HIST(13), HIST(14), HIST(15)},
    MENU_SLIDER("Ground Geometric Detail", &front_end_values.ground_detail, 1, 0, 100),
    MENU_SLIDER("Ground Texture Levels", &front_end_values.ground_texture_detail, 1, 0, 10),
    MENU_LIST("Ground Texture Resolution", texture_dims, &front_end_values.ground_texture_dim),
    MENU_LIST("Enable Ground Mipmaps", menu_no_yes, &front_end_values.ground_mipmaps),
    MENU_LIST("Compress Textures", compress_modes, &front_end_values.texture_compress),
    MENU_LIST("Terrain Rendering Method", render_modes, &front_end_values.render_texture),
    MENU_LIST("Use Shader Programs", menu_no_yes, &front_end_values.use_shader),
    MENU_SLIDER("Roost Density", &front_end_values.roost_density, 10, 0, 1000),
    MENU_SLIDER("Reshade Delay", &front_end_values.reshade_delay, 1, 0, 20),
    MENU_LIST("Enable Lens Flares", menu_no_yes, &lens_flare),
    MENU_LIST("Enable Reflections", menu_no_yes, &front_end_values.reflections),
    MENU_LIST("Hide 1st Person Rider", menu_no_yes, &hide_rider),
    MENU_LIST("Rigid 3rd person camera", menu_no_yes, &rigid_camera),
    MENU_SLIDER("Model Geometric Detail", &front_end_values.model_detail, 1, 0, 100),
    MENU_SLIDER("Model Texture Detail", &front_end_values.model_texture_detail, 1, 0, 10),
    MENU_SLIDER("Field Of View", &fov, 1, 10, 170),
    MENU_SLIDER("1st Person Height", &first_person_height, 0.03125, 0, 1),
    MENU_SLIDER("1st Person Angle", &first_person_angle, 1, 0, 40),
    MENU_SLIDER("1st Person Gimbal", &first_person_gimbal, 1, 0, 100),
    MENU_SLIDER("3rd Person Height", &third_person_height, 1, 0, 20),
    MENU_SLIDER("3rd Person Distance", &third_person_distance, 1, 5, 40),
    MENU_SLIDER("Volume", &volume, 1, 0, 10),
    MENU_SLIDER("Competitor Volume", &comp_volume, 1, 0, 10),
    MENU_LIST("Playback Mode", playback_modes, &playback_mode),
};

// Fixed room for the table; if line_up_gates is 40, the adds below make 100 entries with the 16
// history keys.
enum { entry_capacity = 128 };
static settings_entry entries[entry_capacity];
static int entry_count;
// The table keeps only pointers to its keys, so generated keys live in these static arrays. "slot"
// plus two digits and a terminator needs 7 bytes; "server_name_hist" plus two digits needs 19.
static char slot_keys[line_up_gates][8];
static char history_keys[server_history_count][24];

// Appends at entry_count. The default bounds INT_MIN..INT_MAX leave ints effectively unbounded;
// only the int and float kinds read them.
static void add(const char* key, int kind, void* item, double lo = INT_MIN, double hi = INT_MAX) {
  entries[entry_count++] = settings_entry{key, kind, item, lo, hi};
}

// The order of the adds is the config file's order. Menu-backed keys point at game_settings items,
// so a value goes through its item; the plain int and float keys point straight at their
// variables.
static void build_entries() {
  game_settings_items& g = game_settings;
  add("xres", setting_int, &xres, 1, 16384);
  add("yres", setting_int, &yres, 1, 16384);
  add("draw_fps", setting_int, &draw_fps);
  add("draw_time", setting_int, &draw_time);
  add("draw_ping", setting_int, &draw_ping);
  add("draw_speed", setting_int, &draw_speed);
  add("spy", setting_int, &spy);
  add("track", setting_track, &g.track);
  add("record", setting_list, &g.record);
  add("skill", setting_list, &g.skill);
  add("minutes", setting_slider, &g.minutes);
  add("laps", setting_slider, &g.laps);
  for (int i = 0; i < line_up_gates; ++i) {
    // i % 100 keeps two digits, giving slot00 for the first gate.
    std::snprintf(slot_keys[i], sizeof(slot_keys[i]), "slot%02d", i % 100);
    add(slot_keys[i], setting_list, &g.slots[i]);
  }
  add("ghost_fade_distance", setting_slider, &g.ghost_fade_distance);
  add("time_trial_abort", setting_list, &g.time_trial_abort);
  add("video_mode", setting_list, &g.video_mode);
  add("server_name", setting_text, &g.server_name);
  for (int i = 0; i < server_history_count; ++i) {
    std::snprintf(history_keys[i], sizeof(history_keys[i]), "server_name_hist%02d", i % 100);
    add(history_keys[i], setting_text, &g.server_name_hist[i]);
  }
  add("ground_detail", setting_slider, &g.ground_detail);
  add("ground_texture_detail", setting_slider, &g.ground_texture_detail);
  add("ground_texture_dim", setting_list, &g.ground_texture_dim);
  add("ground_mipmaps", setting_list, &g.ground_mipmaps);
  add("texture_compress", setting_list, &g.texture_compress);
  add("render_texture", setting_list, &g.render_texture);
  add("use_shader", setting_list, &g.use_shader);
  add("roost_density", setting_slider, &g.roost_density);
  add("reshade_delay", setting_slider, &g.reshade_delay);
  add("lens_flare", setting_list, &g.lens_flare);
  add("reflections", setting_list, &g.reflections);
  add("hide_rider", setting_list, &g.hide_rider);
  add("rigid_camera", setting_list, &g.rigid_camera);
  add("model_detail", setting_slider, &g.model_detail);
  add("model_texture_detail", setting_slider, &g.model_texture_detail);
  add("fov", setting_slider, &g.fov);
  add("first_person_height", setting_slider, &g.first_person_height);
  add("first_person_angle", setting_slider, &g.first_person_angle);
  add("first_person_gimbal", setting_slider, &g.first_person_gimbal);
  add("third_person_height", setting_slider, &g.third_person_height);
  add("third_person_distance", setting_slider, &g.third_person_distance);
  add("volume", setting_slider, &g.volume);
  add("comp_volume", setting_slider, &g.comp_volume);
  add("playback_mode", setting_list, &g.playback_mode);
  // Ranged keys: an int is kept within its bounds, and a float such as map_scale is clamped to
  // 0.125..8.
  add("billboard_optimize_lookahead", setting_int, &billboard_optimize_lookahead, 0, INT_MAX);
  add("message_lines", setting_int, &message_lines, 0, 1000);
  add("demo_backups", setting_int, &demo_backups, 0, 100);
  add("map_scale", setting_float, &map_scale, 0.125, 8.0);
}

// Builds the table on first use; entry_count is nonzero afterwards, so later calls return the same
// table.
const settings_entry* settings_entries(int* count) {
  if (!entry_count) build_entries();
  *count = entry_count;
  return entries;
}

// Linear search by exact strcmp, where the first match wins; key must not be null.
const settings_entry* settings_find(const char* key) {
  int count = 0;
  const settings_entry* all = settings_entries(&count);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(all[i].key, key) == 0) return &all[i];
  return nullptr;
}

const char* selected_track_folder() {
  const menu_option_list& list = game_settings.track;
  const int i = list.selected ? *list.selected : -1;
  // Any missing piece gives "": no selection pointer, an index outside the item's count or the
  // track list, or no folder. With 3 tracks, selection 3 returns "".
  if (i < 0 || i >= list.count || i >= track_count || !track_folders || !track_folders[i]) return "";
  return track_folders[i];
}
