#pragma once
// The test seams: the few calls a test or a benchmark replaces, to watch a
// step or to keep the game from doing it for real. They all live in this one
// record, which only tests and benchmarks fill; an entry left null (as the
// game leaves every one) makes the usual call, or none where there is
// nothing to watch.
struct frame_loop_io;
struct rider;
struct scram_reader;
struct window_state;

// A track script's sounds and camera as a test fakes them. An entry left
// null answers as for a bad index (-1 from add_sound, else 0; a camera at
// the origin looking down -z).
struct script_sound_fakes {
  int (*sound_load)(const char* name);
  int (*sound_start)(int index);
  int (*sound_stop)(int index);
  int (*sound_set_loop)(int index, int flag);
  int (*sound_set_freq)(int index, float hz);
  int (*sound_set_volume)(int index, float volume);
  int (*sound_set_position)(int index, const float* xyz);
  int (*sound_set_velocity)(int index, const float* xyz);
  // Position and orientation (row by row; its columns the camera's right,
  // up and back axes).
  void (*camera_location)(float position[3], float orientation[9]);
};

struct test_seams_record {
  // After every step of a file set's save that changes the disk (each
  // staged file, the journal, each move); tests stop the process there.
  void (*file_set_step)(const char* step);
  // Once scram_open has accepted an archive's header.
  void (*scram_open)(scram_reader* reader);
  // Just before each world step with the tick's joints in place; the
  // benchmarks' island census.
  void (*dynamics_step)();
  // The menus' start of a race, in place of reset_session.
  int (*reset_session)(const int* line_up, int play_demo, int record, int race_length_ticks, int race_laps,
                       int skill);
  // The preset the Stability slider sets, in place of apply_stability_level.
  void (*apply_stability)(int stability);
  // The Bike Setup page's reapply to the ridden rider, in place of
  // apply_bike_setup.
  int (*apply_bike_setup)(rider* r);
  // "Switch To Selected Mode Now", in place of window_request_mode.
  int (*request_mode)(window_state* window, int width, int height, int flags);
  // The frame loop's keys and hover into the menus, in place of menu_key
  // and menu_hover_select.
  void (*menu_key)(int code);
  void (*menu_hover_select)();
  // The frame loop's view of the race or the editor with its HUD, in place
  // of the drawing's own: a frame of known pixels, or none.
  void (*draw_view)(int slot);
  // The track script natives' sounds and camera, in place of the sound
  // scene's script sounds and the listener.
  const script_sound_fakes* script_sounds;
  // The clocks of a track script's budget, in place of the thread's CPU
  // clock (os_thread_cpu_seconds; negative as for a system without one)
  // and the steady wall clock, in seconds.
  double (*script_cpu_seconds)();
  double (*script_wall_seconds)();
  // The frame loop's clock, events, frames and pixels (draw/frame_state.h),
  // entry by entry in place of the platform's: a loop with a test's clock
  // and events and no window.
  const frame_loop_io* frame_io;
};

extern test_seams_record test_seams;
