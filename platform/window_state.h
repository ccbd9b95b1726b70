#pragma once
// The game window's record, apart from its operations (window.h) so that
// the input devices, which hang off it, can read it.
#include <atomic>
#include <cstdint>

#include "platform/event_queue.h"
#include "platform/os/os_events.h"
#include "platform/os/os_thread.h"
#include "platform/os/os_window.h"

struct input_device;

// What window_begin_frame returns; callers use width and height, the client
// size in pixels.
struct window_frame {
  void* pixels;  // null for an OpenGL window
  int width;
  int height;
  int pitch;  // 0 for an OpenGL window
  int reserved;  // always 0
};

struct gl_record {
  os_gl_context* context;
  os_gl_attributes asked;
};

// Open flags (gl_window_open, window_request_mode).
enum : int {
  window_open_colour_bits = 0xFF,
  window_open_fullscreen = 0x200,
};

// Flag byte of window_state.
enum : unsigned char {
  window_may_change_mode = 0x02,
  window_threaded = 0x04,
  window_is_fullscreen = 0x08,
  window_flag_always = 0x10,
};

// Option bits.
enum : unsigned {
  window_option_fullscreen = 0x02,
  window_option_threaded = 0x04,
};

struct window_state {
  os_window* handle;
  window_frame frame;
  int requested_width;  // the client size: asked at open, then kept by size messages
  int requested_height;
  unsigned colour_bits;
  unsigned fullscreen_width;  // the mode picked by the last full-screen switch
  unsigned fullscreen_height;
  const char* title;
  uint64_t creator_thread;
  uint64_t window_thread;
  os_mailbox* creator_mailbox;  // thread messages to the creator
  os_mailbox* window_mailbox;   // thread messages to the window's thread
  os_thread* message_thread;
  os_mutex* window_mutex;
  input_device* devices;
  const char** device_names;  // null-terminated, interned
  os_mutex* event_queue_mutex;
  event_queue events;
  unsigned option_bits;
  std::atomic<int> close_flag;
  int suspended;
  unsigned char flags;
  gl_record* gl;
  // What the last mode switch leaves to say on the screen: a full-screen
  // switch the window did not take, in the log's words; "" otherwise.
  // Written under the window mutex; read it through window_mode_switch_note.
  char mode_switch_note[96];
};
