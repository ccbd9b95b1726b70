#pragma once
// The frame loop's clock, events, frames and pixels: the platform's (the
// game window, the time base, standard output), or a test's where
// frame_state_seams.io sets an entry. frame_io_now is draw/frame_state.h's,
// for the drawing's stutter checks.
#include <cstddef>
#include <cstdint>

struct axis_handle;

void frame_io_sleep(double seconds);
// 0 when no event is queued.
int frame_io_get_event(int* code, int* pressed);
int frame_io_get_event_before(int* code, int* pressed, double deadline);
// 0: no frame (minimised, or no window).
int frame_io_begin_frame(int* width, int* height);
// 0: the window is gone.
int frame_io_end_frame();
// Rows bottom first; 0 when the pixels could not be read.
int frame_io_read_pixels(uint8_t* rgb, int width, int height);
// -32768..32767.
int frame_io_read_axis(axis_handle* axis);
// Two axes at one reading where the platform can take them together (the
// cursor's x and y); a null axis reads 0.
void frame_io_read_axis_pair(axis_handle* first, axis_handle* second, int* first_value, int* second_value);
// Bytes written to standard output.
size_t frame_io_write_video(const void* bytes, size_t size);
