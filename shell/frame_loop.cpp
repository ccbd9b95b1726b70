// The frame loop and what it owns: view modes, frame timing, the per-tick
// input and controls and the periodic reports (its captures:
// frame_capture.cpp; the warp's line-up turn: warp_rotation.cpp).
#include "shell/frame_loop.h"

#include "assets/text_boxes.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/font.h"
#include "assets/loading.h"
#include "assets/view_extent.h"
#include "assets/view_settings.h"
#include "bike/rider.h"
#include "core/clamp.h"
#include "core/game_clock.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "bike/running_order.h"
#include "draw/chase_camera.h"
#include "draw/hud.h"
#include "draw/projection.h"
#include "draw/screen_draw.h"
#include "draw/views.h"
#include "editor/editor.h"
#include "net/net_client.h"
#include "net/net_reliable.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "ui/control_bindings.h"
#include "race/demo_playback.h"
#include "race/demo_skip.h"
#include "race/game_state.h"
#include "race/gate_timing.h"
#include "race/loop_options.h"
#include "ui/game_settings.h"
#include "ui/menu_screen.h"
#include "ui/widget.h"
#include "race/player_controls.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/race_view.h"
#include "race/setup_baseline.h"
#include "race/tick.h"
#include "shell/frame_capture.h"
#include "shell/frame_io.h"
#include "shell/pilot_link.h"
#include "shell/shell_state.h"
#include "shell/warp_rotation.h"
#include "sound/sound_output.h"
#include "sound/sound_scene.h"
#include "terrain/dynamics_world.h"
#include "terrain/erode_queue.h"
#include "terrain/height_field.h"
#include "terrain/terrain_lod.h"
#include "terrain/terrain_settings.h"
#include "terrain/track.h"
#include "ui/binding_capture.h"
#include "ui/console.h"
#include "ui/menu.h"
#include "ui/race_choices.h"
#include "ui/video_modes.h"

frame_loop_seams_record frame_loop_seams;

namespace {

const double longest_advance = 0.125;
const int warp_ticks = 100;
const int tab_code = 9;

// The menus' own key and hover handling, or a test's watch on them.
void key_to_menus(int code) {
  if (frame_loop_seams.menu_key) frame_loop_seams.menu_key(code);
  else menu_key(code);
}

void hover_select() {
  if (frame_loop_seams.menu_hover_select) frame_loop_seams.menu_hover_select();
  else menu_hover_select();
}
const int net_text_item_bytes = 480;

int online() { return game_state.connect_target != nullptr; }

void build_control_map() {
  control_map_build(control_bindings, control_binding_inputs, control_binding_input_count);
  loading.release_controls = release_held_controls;
}

int binding_pressed(int binding, int code, int pressed) {
  return pressed && control_bindings[binding].key_code != 0 && control_bindings[binding].key_code == code;
}

int is_code(int key, int code) { return key != 0 && key == code; }

void view_mode_step() {
  const int slot = game_state.viewed_slot;
  if (game_state.track_dir && frame_loop.view_mode == view_loading) frame_loop.view_mode = view_onbike;
  frame_loop.local_view = slot_kind(slot) == RIDER_LOCAL && !(spy && frame_loop.view_mode == view_race);
  if (frame_loop.local_view && frame_loop.view_mode != view_editor && frame_loop.view_mode != view_onbike &&
      frame_loop.view_mode != view_chase)
    frame_loop.view_mode = view_onbike;
  if (!slot_rider(slot)) frame_loop.view_mode = view_race;
  if (!game_state.track_dir) frame_loop.view_mode = view_loading;
}

// Text centred on line `line` of 30.
void draw_centred_line(int line, const char* text) {
  menu_begin_text_scale(30.0f);
  glTranslatef(0.0f, -(float)line, 0.0f);
  draw_text_centered_shadowed(1, 1, 1, 1, 0.0f, 30.0f * view_xe / view_ye, text);
  menu_pop_transform();
}

// The view the loop is in, with its HUD (the loading view under a menu page
// or while a track loads).
void draw_loop_view(int slot, int hud) {
  if (frame_loop_seams.draw_view && frame_loop.view_mode != view_loading) {
    frame_loop_seams.draw_view(slot);
    return;
  }
  switch (frame_loop.view_mode) {
    case view_onbike:
      draw_onbike_view_of(slot);
      if (hud) draw_hud(slot);
      break;
    case view_chase:
      draw_chase_view(slot);
      if (hud) draw_hud(slot);
      break;
    case view_race:
      draw_race_view_of(slot);
      if (hud && race_view_camera.auto_camera && slot_kind(slot) == RIDER_REMOTE) {
        const char* name = net_rider_name(slot);
        if (name) draw_centred_line(28, name);
      }
      break;
    case view_editor:
      editor_draw();
      break;
    default: {
      // Under a menu page the backdrop names the build; the still
      // picture's own copy would lie beneath the page's lowest row.
      const char* build = loading.build_text;
      if (menu_page >= 0) loading.build_text = nullptr;
      loading_draw_screen("");
      loading.build_text = build;
      break;
    }
  }
}

// 0 when the window gave no frame (minimised): nothing drawn, no flip.
int draw_step() {
  int width = 0, height = 0;
  if (!frame_io_begin_frame(&width, &height)) return 0;
  window_metrics.screen_width = width;
  window_metrics.screen_height = height;
  // The window's own mode: a Video Mode choice not yet switched to must not
  // take the full-screen size for the window's.
  if (window_video_mode == 1) window_size_shown(width, height);
  set_projection(width, height, fov);
  const int slot = game_state.viewed_slot;
  // A menu page or the console covers the screen: the HUD and the info
  // board under it would only lie beneath its texts, unreadable both.
  const int hud = loop_options.show_hud && menu_page < 0;
  draw_loop_view(slot, hud);
  if (hud) draw_info_board(slot);
  if (loop_options.record_video && !frame_loop.paused && frame_loop.view_mode != view_loading)
    capture_video_frame(width, height);
  if (frame_loop.paused && loop_options.show_pause_text) draw_centred_line(1, "Paused");
  if (frame_loop.local_view && online() && own_start_position == RIDER_NO_SLOT)
    draw_centred_line(28, "Warmup mode - collisions disabled");
  draw_menu();
  stutter_check("draw");
  if (loop_options.gl_finish) glFinish();
  return 1;
}

// Histogram bin of a frame's wall time: the smallest k with
// tick x 2^k above it, or 7.
int histogram_bin(double elapsed) {
  for (int k = 0; k < 7; k++)
    if (tick_length * (double)(1 << k) > elapsed) return k;
  return 7;
}

double frame_timing() {
  double now = frame_io_now();
  double elapsed = now - frame_loop.last_frame_time;
  console_sources.frame_time_histogram[histogram_bin(elapsed)]++;
  double advance;
  if (!online() && loop_options.lock_fps > 0) {
    const double frame = 1.0 / loop_options.lock_fps;
    if (elapsed < frame) {
      frame_io_sleep(frame - elapsed);
      now = frame_io_now();
    }
    advance = frame;
  } else if (!online() && loop_options.warp) {
    advance = warp_ticks * tick_length;
  } else {
    while (elapsed < tick_length) {
      frame_io_sleep(tick_length - elapsed);
      now = frame_io_now();
      elapsed = now - frame_loop.last_frame_time;
    }
    advance = elapsed < longest_advance ? elapsed : longest_advance;
  }
  if (shell_state.frame_advance_min == 0 || advance < shell_state.frame_advance_min)
    shell_state.frame_advance_min = advance;
  if (advance > shell_state.frame_advance_max) shell_state.frame_advance_max = advance;
  if (online()) {
    const double lag = (net_server_time_estimate() - race_clock.current_tick - 1) * tick_length;
    advance = online_advance(advance, lag, race_clock.current_tick < race_clock.gate_drop_tick);
  }
  frame_loop.last_frame_seconds = now - frame_loop.last_frame_time;
  frame_loop.last_frame_time = now;
  frame_loop.sim_target += advance;
  game_clock += advance;
  return now;
}

static void read_cursor() {
  frame_io_read_axis_pair(shell_state.cursor_axes[0], shell_state.cursor_axes[1], &window_metrics.cursor_x,
                          &window_metrics.cursor_y);
}

void cursor_and_menu_mouse() {
  const int old_x = window_metrics.cursor_x, old_y = window_metrics.cursor_y;
  read_cursor();
  // The editor's view and panel follow the pointer with no menu open.
  menu_screen.width = window_metrics.screen_width;
  menu_screen.height = window_metrics.screen_height;
  menu_screen.mouse_x = window_metrics.cursor_x;
  menu_screen.mouse_y = window_metrics.cursor_y;
  if (menu_page >= 0) {
    if (!shell_state.mouse_held) {
      hover_select();
    } else if (window_metrics.cursor_x != old_x || window_metrics.cursor_y != old_y) {
      key_to_menus(16);
    }
  }
  frame_loop.menu_page_seen = menu_page;
  menu_flags.menu_page_changed = 0;
}

void open_menu_key(int code) {
  key_to_menus(code);
  if (!game_state.track_dir) frame_loop.view_mode = view_loading;
}

// Tab: on-bike, chase camera, race view in turn (the editor, when it is
// enabled, between the on-bike view and the chase camera); leaving the
// editor lifts every rider clear of the ground it may have raised.
void tab_view() {
  switch (frame_loop.view_mode) {
    case view_onbike: frame_loop.view_mode = game_state.editor_enabled ? view_editor : view_chase; break;
    case view_chase: frame_loop.view_mode = view_race; break;
    case view_race: frame_loop.view_mode = view_onbike; break;
    case view_editor:
      if (track_field.heights) rebuild_terrain_lod(&track_field);
      for (int i = 0; i < RIDER_SLOT_COUNT; i++)
        if (rider_slots[i]) lift_rider_clear(rider_slots[i]);
      if (contact_group) dJointGroupEmpty(contact_group);
      frame_loop.view_mode = view_chase;
      break;
    default: break;
  }
}

// Previous / Next Bike: step through the running order.
void step_viewed(int direction) {
  if (running_order.count <= 0) return;
  int at = running_order.count;
  for (int i = 0; i < running_order.count; i++)
    if (running_order.entries[i].slot == game_state.viewed_slot) at = i;
  int next = at + direction;
  if (next < 0) next = 0;
  if (next > running_order.count - 1) next = running_order.count - 1;
  if (frame_loop.local_view && !spy && !(online() && own_start_position == RIDER_NO_SLOT)) return;
  game_state.viewed_slot = running_order.entries[next].slot;
}

// Whether this tick rides the player's bike on its controls: offline, no
// menu, not paused, in the player's own view.
int player_rides() {
  return !online() && menu_page < 0 && !frame_loop.paused && frame_loop.view_mode != view_loading &&
         frame_loop.view_mode != view_editor && frame_loop.local_view && slot_kind(game_state.viewed_slot) == RIDER_LOCAL &&
         slot_rider(game_state.viewed_slot);
}

void fixed_step(double now) {
  frame_loop.sim_time += tick_length;
  const double deadline = now - (frame_loop.sim_target - frame_loop.sim_time);
  rider_input_clear();

  // A test pilot's keys for this tick, taken before the window's and
  // through the same handling.
  if (pilot_link_wanted() && player_rides()) pilot_link_step(slot_rider(game_state.viewed_slot), frame_handle_event);

  int code, pressed;
  for (;;) {
    const int got = deadline >= now ? frame_io_get_event(&code, &pressed)
                                    : frame_io_get_event_before(&code, &pressed, deadline);
    if (!got) break;
    stutter_check("getmessage");
    frame_handle_event(code, pressed);
  }

  stutter_check("processmessage");
  if (binding_capture) watch_pots_update(game_clock);

  rider_input_gather(frame_io_read_axis);

  // "action"
  const int menu_open = menu_page >= 0;
  if (menu_open && frame_loop.local_view && !online()) return;  // the race stands while a menu is open offline
  if (frame_loop.view_mode == view_editor) {
    editor_update();
    if (!online()) return;
  } else if (!menu_open && frame_loop.view_mode != view_loading) {
    if (frame_loop.local_view) {
      if (time_trial && rider_input[input_back_up] > 0.5f && time_trial_abort) restart_alone_at_gate();
      if (slot_kind(game_state.viewed_slot) == RIDER_LOCAL && slot_rider(game_state.viewed_slot))
        apply_controls(slot_rider(game_state.viewed_slot), rider_input);
    } else if (frame_loop.view_mode == view_chase) {
      chase_camera_controls_tick(rider_input);
    } else if (frame_loop.view_mode == view_race) {
      race_view_controls_tick(rider_input);
    }
  }
  stutter_check("action");

  // "net"
  if (online()) frame_loop.paused = 0;
  net_tick();
  if (!game_state.track_dir) frame_loop.view_mode = view_loading;
  stutter_check("net");

  // "tic"
  if (!frame_loop.paused && frame_loop.view_mode != view_loading &&
      (!online() || net_server_time_estimate() >= 1)) {
    simulation_tick();
    stutter_check("tic");
    audio_record_tick();
  }
}

void erode_step() {
  if (frame_loop.view_mode == view_loading || erode_queue.count <= 0 || erosion_level < 1) return;
  float viewer[3];
  const float* at = nullptr;
  for (int i = 0; i < RIDER_SLOT_COUNT && !at; i++) {
    if (!rider_slots[i] || rider_slot_kind[i] != RIDER_LOCAL) continue;
    const dReal* p = dBodyGetPosition(rider_slots[i]->bodies[RIDER_FRAME]);
    for (int k = 0; k < 3; k++) viewer[k] = (float)p[k];
    at = viewer;
  }
  const int32_t lock = track_field.edit_lock;
  track_field.edit_lock = 0;
  // The strength is the erosion level's: a backlog must not deepen the digs.
  erode_queue_process(at, (float)erosion_level / 1024.0f);
  track_field.edit_lock = lock;
  stutter_check("erode");
}

void update_step() {
  if (frame_loop.view_mode == view_loading) return;
  const double delay = frame_loop.reshade_delay ? *frame_loop.reshade_delay : 0;
  const int d = delay < 0 ? 0 : delay > 20 ? 20 : static_cast<int>(delay);
  upload_interval = frame_loop.view_mode == view_editor ? 0 : (1u << d) - 1;
  if (track_field.heights) update_terrain_lod(&track_field);
  message_ring_expire();
  stutter_check("update");
}

// When BK_PRESS_FILE names a file, each key or mouse button press the game
// takes from its window adds a line (its input code), so a script knows a
// press arrived before it sends the next: a loaded X server may hand over
// several at once, and a page change drops the keys after it in its batch.
void note_press_taken(int code) {
  static std::FILE* file = nullptr;
  static bool opened = false;
  if (!opened) {
    opened = true;
    const char* path = std::getenv("BK_PRESS_FILE");
    if (path && *path) file = std::fopen(path, "a");
  }
  if (!file) return;
  std::fprintf(file, "0x%x\n", (unsigned)code);
  std::fflush(file);
}

}  // namespace

double online_advance(double advance, double lag, int before_drop) {
  if (lag < 0) return advance * (0.5 + 0.5 * clampd(1 + lag, 0, 1));
  if (before_drop) return advance * (1 + 3 * clampd(lag, 0, 1));
  return advance * (1 + 0.125 * clampd(8 * lag, 0, 1));
}

void frame_loop_start(double now) {
  frame_loop.view_mode = view_onbike;
  frame_loop.paused = 0;
  frame_loop.sim_time = frame_loop.sim_target = 0;
  frame_loop.last_frame_time = now;
  frame_loop.menu_page_seen = menu_page;
  rider_input_clear();
  build_control_map();
}

void frame_handle_event(int code, int pressed) {
  const int new_press = pressed && ((code >= input_code_key && code <= input_code_key + 0x1FF) ||
                                    (code >= input_code_mouse_left && code <= input_code_mouse_right));
  if (new_press) note_press_taken(code);
  if (code == input_code_close) {
    menu_flags.quit_requested = 1;
    return;
  }
  if (menu_page != frame_loop.menu_page_seen) {
    frame_loop.menu_page_seen = menu_page;
    menu_flags.menu_page_changed = 1;
  } else if (new_press) {
    // Only the press that changed the page (and the character it types,
    // which follows it) is kept from the new page; the next key is another
    // press, so a "/" typed right after the chat key starts a command.
    menu_flags.menu_page_changed = 0;
  }
  control_map_key(code, pressed);
  if (is_code(menu_keys.click, code)) shell_state.mouse_held = pressed;
  if (binding_capture) {
    if (pressed) watch_pots_key(code, game_clock);
    return;
  }
  if (pressed && is_code(menu_keys.esc, code)) {
    menu_page = menu_page < 0 ? 0 : -1;
    menu_selection = 0;
    if (menu_page >= 0) open_menu_key(code);
    return;
  }
  if (menu_page >= 0) {
    // A click acts on the item under the pointer now: the pointer may have
    // moved since this frame's hover, in the same batch of events.
    if (pressed && is_code(menu_keys.click, code)) {
      read_cursor();
      hover_select();
    }
    if (pressed) open_menu_key(code);
    return;
  }
  if (frame_loop.view_mode != view_editor && binding_pressed(binding_console, code, pressed)) {
    menu_page = 16;
    menu_selection = 0;
    return;
  }
  if (frame_loop.view_mode == view_loading) return;
  if (frame_loop.view_mode == view_editor) {
    // As in the menus, a click acts where the pointer is now: it may have
    // moved since this frame began, in the same batch of events.
    read_cursor();
    menu_screen.mouse_x = window_metrics.cursor_x;
    menu_screen.mouse_y = window_metrics.cursor_y;
    if (editor_key(code, pressed)) return;
  }
  if (binding_pressed(binding_pause, code, pressed) && !online()) frame_loop.paused = !frame_loop.paused;
  if (binding_pressed(binding_step, code, pressed) && frame_loop.paused) simulation_tick();
  if (pressed && code == tab_code) tab_view();
  if (binding_pressed(binding_rewind, code, pressed)) demo_skip(-1.0);
  if (binding_pressed(binding_skip, code, pressed)) demo_skip(1.0);
  if (binding_pressed(binding_prev, code, pressed)) step_viewed(-1);
  if (binding_pressed(binding_next, code, pressed)) step_viewed(1);
  if (binding_pressed(binding_screenshot, code, pressed) && frame_loop.view_mode != view_editor) take_screenshot();
  if (pressed && code >= '0' && code <= '9') {
    const int digit = code - '0';
    const int cameras = (int)track_cameras.count;
    race_camera_choice = digit == 0 ? -1 : (digit < cameras ? digit : cameras) - 1;
  }
}

void setup_change_report() {
  if (game_clock < shell_state.setup_report_time) return;
  shell_state.setup_report_time = game_clock + 5;
  char text[net_text_item_bytes];
  if (setup_baseline_report(text, (int)sizeof text - 1) == 0) return;
  std::strncat(text, "\n", sizeof text - std::strlen(text) - 1);
  if (!online()) console_print(text);
  else net_send_text(text);
  setup_baseline_take();
}

namespace {

// The test scripts wait on the game's frames rather than on the clock: when
// BK_FRAME_FILE names a file, each frame shown adds a line to it, so a
// script can wait until the frames after its input have been drawn however
// slowly the machine runs.
void note_frame_shown() {
  static std::FILE* file = nullptr;
  static bool opened = false;
  static unsigned long frames = 0;
  if (!opened) {
    opened = true;
    const char* path = std::getenv("BK_FRAME_FILE");
    if (path && *path) file = std::fopen(path, "a");
  }
  if (!file) return;
  std::fprintf(file, "%lu\n", ++frames);
  std::fflush(file);
}


}  // namespace

int frame_loop_pass() {
  if (menu_flags.quit_requested) return 0;
  view_mode_step();
  if (draw_step()) {
    if (!frame_io_end_frame()) return 0;
    stutter_check("flip");
    text_boxes_frame_done(window_metrics.screen_width, window_metrics.screen_height);
    note_frame_shown();
  }
  if (sound_output.audio) {
    const float volume = frame_loop.paused || frame_loop.view_mode == view_editor ? 0.0f
                         : menu_page < 0                                        ? 1.0f
                         : !frame_loop.local_view                               ? 0.25f
                                                                                : 0.0f;
    update_sound_scene(volume);
    audio_update(sound_output.audio);
    stutter_check("sound");
  }
  const double now = frame_timing();
  cursor_and_menu_mouse();
  while (frame_loop.sim_time < frame_loop.sim_target) fixed_step(now);
  warp_rotation();
  erode_step();
  update_step();
  setup_change_report();
  return 1;
}

void run_frame_loop() {
  while (frame_loop_pass()) {
  }
}
