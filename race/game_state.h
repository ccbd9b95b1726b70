#pragma once
// The run-time state of the game that main owns and the race reads: zero at
// load, filled in by start-up and the command line, read and written by the
// race and the subsystems above it. Main's other state lives with its
// lowest reader: the window is assets' game_window, the frame clock core's
// game_clock, the dynamics world and its contact group terrain's
// dynamics_world and contact_group, the audio driver sound's sound_output,
// the view's and the menus' parts draw's and ui's records, and what only
// the program shell reads shell's shell_state.
#include "bike/rider_record.h"

struct game_state_record {
  // The slot the HUD, the cameras and the loudest engine follow; no slot
  // until a race reset picks one, the record's one field not zero.
  int viewed_slot = RIDER_NO_SLOT;
  const char* track_dir;      // the loaded track's folder; null: none
  const char* connect_target; // "--connect": online play asked for
  const char* demo_argument;  // the demo file named on the command line
  // Set by the command line.
  int debug_level;            // "--debug" 1, "--super-debug" 2
  int practice;               // "--practice": robots get the "tester" personality
  int editor_enabled;         // "--editor": the track editor joins Tab's views
  int accurate_skip;          // "--accurate-skip": a skip forward runs every tick in any demo
};

extern game_state_record game_state;
