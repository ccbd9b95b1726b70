#pragma once
// The run-time state of the game that main owns: zero at load, filled in by
// start-up, read and written by the frame loop and the subsystems above
// race. State that a lower library owns lives there and is not repeated
// here: the window is assets' game_window, the frame clock is core's
// game_clock, the dynamics world and its contact group are terrain's
// dynamics_world and contact_group.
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
  int editor_enabled;
  int accurate_skip;
};

extern game_state_record game_state;
