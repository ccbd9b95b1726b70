#pragma once
// The one game window and its OpenGL context: opening and closing, the
// optional message thread, the window procedure, full-screen and windowed
// switches and the frame bracket.
#include <cstddef>

// Input codes, for the callers that look for them here.
#include "platform/input.h"
#include "platform/os/os_events.h"
#include "platform/os/os_window.h"
#include "platform/window_state.h"

// Opens the window titled title with an OpenGL context current on the
// calling thread. width or height 0: the desktop size. flags: colour bits
// (16: 5/6/5, 24 or 32: 8/8/8) plus window_open_fullscreen. Null on failure.
window_state* gl_window_open(const char* title, int width, int height, int flags, int alpha_bits, int depth_bits,
                             int stencil_bits, int accum_bits);
// Deletes the context and closes the window (null: nothing).
void gl_window_close(window_state* window);

// Locks the window for drawing and returns the frame, or null when there is
// nothing to draw now (hidden, minimised or suspended: no lock is held and
// window_end_frame must not be called).
window_frame* window_begin_frame(window_state* window);
// Swaps the buffers and unlocks; 0 when the window has no OpenGL context.
int window_end_frame(window_state* window);

// Asks the window's thread to switch: with window_open_fullscreen, full
// screen in the listed mode nearest at least width x height (0 x 0: the
// desktop mode); else a window of width x height (0 x 0: the desktop).
// Returns 1; the switch happens when the window's messages are next handled.
int window_request_mode(window_state* window, int width, int height, int flags);

// Takes the next event: pumps the window's messages, and when the queue is
// still empty polls the input devices once. 1 when an event was taken.
int window_get_event_stamped(window_state* window, int* code, int* pressed, int* seconds, int* microseconds);
int window_get_event(window_state* window, int* code, int* pressed);
int window_get_event_before(window_state* window, int* code, int* pressed, int seconds, int microseconds);

// Handles the window's pending messages (with a message thread: only yields).
void window_pump_messages(window_state* window);
// The window procedure: one message for the window. Returns its result.
int window_proc(window_state* window, const os_message& message);

// The null-terminated list of the window's analogue axis names.
const char** input_device_names(window_state* window);

// The last mode switch's note (window_state::mode_switch_note), copied into
// out whole: the window's thread writes it when the window is threaded.
void window_mode_switch_note(window_state* window, char* out, size_t size);

// Reads the window options ("fullscreen", "threaded") again at the next open.
// Tests only: the game reads them once.
void window_reset_options_for_tests();
