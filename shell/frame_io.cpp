// The frame loop's platform side: the game window's frames, events and
// pixels, the time base and the input axes; a test's entries
// (frame_state_seams.io) where it set them.
#include "shell/frame_io.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "assets/game_window.h"
#include "platform/input_device.h"
#include "platform/timebase.h"
#include "platform/window.h"
#include "draw/frame_state.h"

namespace {

// Splits the wait into whole seconds and microseconds for sleep_precise, so 1.25 gives (1,
// 250000). Zero, negative or NaN seconds return at once, because the test is written as !(seconds
// > 0).
void platform_sleep(double seconds) {
  if (!(seconds > 0)) return;
  const int s = (int)seconds;
  sleep_precise(s, (int)((seconds - s) * 1e6));
}

int platform_get_event(int* code, int* pressed) { return game_window && window_get_event(game_window, code, pressed); }

// Uses floor rather than truncation so the microsecond part stays within 0..999999 even for a
// negative deadline: -0.25 gives (-1, 750000).
int platform_get_event_before(int* code, int* pressed, double deadline) {
  if (!game_window) return 0;
  const int s = (int)std::floor(deadline);
  return window_get_event_before(game_window, code, pressed, s, (int)((deadline - s) * 1e6));
}

// On a 0 return, width and height are left as the caller set them.
int platform_begin_frame(int* width, int* height) {
  if (!game_window) return 0;
  window_frame* f = window_begin_frame(game_window);
  if (!f) return 0;
  *width = f->width;
  *height = f->height;
  return 1;
}

int platform_end_frame() { return game_window && window_end_frame(game_window); }

int platform_read_pixels(uint8_t* rgb, int width, int height) {
  // GL's origin is the lower-left corner, so row 0 of rgb is the bottom row. This is why
  // capture_video_frame writes the rows in reverse.
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  return glGetError() == GL_NO_ERROR;
}

size_t platform_write_video(const void* bytes, size_t size) { return std::fwrite(bytes, 1, size, stdout); }

// Null unless a test has set frame_state_seams.io. Each wrapper below checks only its own entry,
// so a test may replace some calls and leave the rest on the platform.
const frame_loop_io* test_io() { return frame_state_seams.io; }

}  // namespace

void frame_io_sleep(double seconds) {
  if (test_io() && test_io()->sleep) return test_io()->sleep(seconds);
  platform_sleep(seconds);
}

int frame_io_get_event(int* code, int* pressed) {
  if (test_io() && test_io()->get_event) return test_io()->get_event(code, pressed);
  return platform_get_event(code, pressed);
}

int frame_io_get_event_before(int* code, int* pressed, double deadline) {
  if (test_io() && test_io()->get_event_before) return test_io()->get_event_before(code, pressed, deadline);
  return platform_get_event_before(code, pressed, deadline);
}

int frame_io_begin_frame(int* width, int* height) {
  if (test_io() && test_io()->begin_frame) return test_io()->begin_frame(width, height);
  return platform_begin_frame(width, height);
}

int frame_io_end_frame() {
  if (test_io() && test_io()->end_frame) return test_io()->end_frame();
  return platform_end_frame();
}

int frame_io_read_pixels(uint8_t* rgb, int width, int height) {
  if (test_io() && test_io()->read_pixels) return test_io()->read_pixels(rgb, width, height);
  return platform_read_pixels(rgb, width, height);
}

int frame_io_read_axis(axis_handle* axis) {
  if (test_io() && test_io()->read_axis) return test_io()->read_axis(axis);
  return axis_read(axis);
}

void frame_io_read_axis_pair(axis_handle* first, axis_handle* second, int* first_value, int* second_value) {
  // A test's read_axis takes each axis singly, so the paired platform read is skipped then. A null
  // axis is never read and gives 0.
  if (!first || !second || (test_io() && test_io()->read_axis)) {
    *first_value = first ? frame_io_read_axis(first) : 0;
    *second_value = second ? frame_io_read_axis(second) : 0;
    return;
  }
  axis_read_pair(first, second, first_value, second_value);
}

// Returns the number of bytes written. capture_video_frame treats a short count as a refused frame
// and stops the recording.
size_t frame_io_write_video(const void* bytes, size_t size) {
  if (test_io() && test_io()->write_video) return test_io()->write_video(bytes, size);
  return platform_write_video(bytes, size);
}
