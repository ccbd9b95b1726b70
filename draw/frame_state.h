#pragma once
// What the frame loop keeps that the views below it read: the view mode,
// pause, the frame's timings, the stutter report and the clock and events
// it runs on. The loop itself is shell/frame_loop.h, above every library
// that draws.
//
// Time, events, frames and pixels are the platform's; a test drives the
// loop with its own clock and events and no window by setting entries of a
// frame_loop_io record in frame_state_seams.io.
#include <cstddef>
#include <cstdint>

struct axis_handle;

enum {
  view_onbike = 0,
  view_editor = 2,
  view_chase = 3,
  view_race = 4,
  view_loading = 5,
};

// What a test may put in place of the platform's; a null entry makes the
// platform's call.
struct frame_loop_io {
  double (*now)();                  // seconds on the platform clock
  void (*sleep)(double seconds);
  int (*get_event)(int* code, int* pressed);  // 0 when none is queued
  int (*get_event_before)(int* code, int* pressed, double deadline);
  int (*begin_frame)(int* width, int* height);  // 0: no frame (minimised)
  int (*end_frame)();                           // 0: the window is gone
  int (*read_pixels)(uint8_t* rgb, int width, int height);  // rows bottom first
  int (*read_axis)(axis_handle* axis);          // -32768..32767
  size_t (*write_video)(const void* bytes, size_t size);  // standard output
};
// Seconds on the platform clock, or the test's.
double frame_io_now();

// What a test or a benchmark puts in place of the platform's; the game
// leaves it empty.
struct frame_state_seams_record {
  // The frame loop's clock, events, frames and pixels, entry by entry: a
  // loop with a test's clock and events and no window.
  const frame_loop_io* io;
};
extern frame_state_seams_record frame_state_seams;

struct frame_loop_state {
  int view_mode;
  int paused;
  double sim_time, sim_target;  // seconds of simulated time done and wanted
  double last_frame_time;
  int local_view;  // the viewed rider is a local human, not spied on
  int menu_page_seen;
  // The Reshade Delay setting (uploads every 2^d frames), read every frame
  // so a move of its slider counts at once; none: every frame.
  const double* reshade_delay;
  double last_frame_seconds;  // wall time of the last frame; the FPS line reads and zeroes it
  int record_video_failed;
  // The stutter report: a phase that ends more than stutter_threshold
  // seconds after the one before it (last_phase_end) is said on the
  // console; the console's "reportstutter" sets the threshold, 0: off.
  double stutter_threshold;
  double last_phase_end;
};
extern frame_loop_state frame_loop;

// "Stutter in %s - %f seconds" when the phase took longer than the
// threshold since the last one ended.
void stutter_check(const char* phase);
