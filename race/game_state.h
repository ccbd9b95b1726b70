#pragma once
// The run-time state of the game that main owns: zero at load, filled in by
// start-up, read and written by the frame loop and the subsystems above
// race. State that a lower library owns lives there and is not repeated
// here: the window is assets' game_window, the frame clock is core's
// game_clock, the dynamics world and its contact group are terrain's
// dynamics_world and contact_group.
#include "bike/rider_record.h"

struct height_field;
struct axis_handle;

enum { frame_time_buckets = 8 };

struct game_state_record {
  int quit_requested;
  // The slot the HUD, the cameras and the loudest engine follow; no slot
  // until a race reset picks one, the record's one field not zero.
  int viewed_slot = RIDER_NO_SLOT;
  int window_video_mode;      // the video-mode index the window was opened with
  int loading_frames;         // loading frames counted (the spinner's phase)
  double last_loading_draw;   // seconds, when main last drew a loading frame
  height_field* terrain;
  const char* track_dir;      // the loaded track's folder; null: none
  const char* connect_target; // "--connect": online play asked for
  const char* demo_argument;  // the demo file named on the command line
  int line_up[RIDER_SLOT_COUNT];
  int screen_width, screen_height;
  int cursor_x, cursor_y;
  axis_handle* cursor_axes[2];  // "cursor-x", "cursor-y"; closed at shut-down
  int frame_time_histogram[frame_time_buckets];
  double frame_advance_min, frame_advance_max;
  int mouse_held;
  int menu_page_changed;
  int screenshot_counter;
  double setup_report_time;
  // Set by the command line.
  int debug_level;            // "--debug" 1, "--super-debug" 2
  int practice;               // "--practice": robots get the "tester" personality
  int editor_enabled;
  int accurate_skip;
  int rotate_lineup;
};

extern game_state_record game_state;
