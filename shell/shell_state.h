#pragma once
// What the program shell keeps that no library below it reads: the
// line-up that start-up and the warp rotation race with, the cursor axes
// that start-up opens and the frame loop reads, the frame loop's own
// timings, held button and setup report, and the screenshots' counter.
// The frame loop's state that the views read is draw's frame_loop.
#include "bike/rider_record.h"

struct axis_handle;

struct shell_state_record {
  int line_up[RIDER_SLOT_COUNT];  // slot codes for the next race reset
  axis_handle* cursor_axes[2];    // "cursor-x", "cursor-y"; closed at shut-down
  // Seconds of game time a frame moved on, smallest and largest so far.
  double frame_advance_min, frame_advance_max;
  int mouse_held;               // the "cursor-left" input is held
  int screenshot_counter;       // the next screenshot's number; 0: not looked for yet
  double setup_report_time;     // the game_clock of the next setup-change report
};

extern shell_state_record shell_state;
