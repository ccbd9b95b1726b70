#pragma once
// The frame loop: each pass draws a frame, updates sound, then runs as many
// fixed steps of one tick as the elapsed time asks for (input up to the
// step's deadline, controls, network, simulation tick), and spends budgets
// on erosion and terrain detail. Its state the views read (view mode,
// pause, timings) and its clock are in draw/frame_state.h, the rest in
// shell_state.h; its captures are in frame_capture.h and its input and
// output in frame_io.h.
#include "draw/frame_state.h"

// Starts the loop's state at the time base now (view mode, clocks, control
// map).
void frame_loop_start(double now);
// One pass; 0 when the loop ends (quit asked, or a frame could not end).
int frame_loop_pass();
// Passes until the loop ends.
void run_frame_loop();

// The online correction of a frame's advance: lag seconds behind the
// server (negative: ahead), before or after the gate drop.
double online_advance(double advance, double lag, int before_drop);

// Handles one input event as the "getmessage" phase does.
void frame_handle_event(int code, int pressed);

// The report of changed setup values, every 5 s of game time.
void setup_change_report();

// What a test or a benchmark puts in place of the loop's calls; the game
// leaves it empty.
struct frame_loop_seams_record {
  // The keys and hover into the menus, in place of menu_key and
  // menu_hover_select.
  void (*menu_key)(int code);
  void (*menu_hover_select)();
  // The view of the race or the editor with its HUD, in place of the
  // drawing's own: a frame of known pixels, or none.
  void (*draw_view)(int slot);
};
extern frame_loop_seams_record frame_loop_seams;
