// The one game window and its OpenGL context.
#include "platform/window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/array.h"
#include "platform/display_mode.h"
#include "platform/input.h"
#include "platform/input_controllers.h"
#include "platform/input_device.h"
#include "platform/input_names.h"
#include "platform/log.h"
#include "platform/mutex.h"
#include "platform/options.h"
#include "platform/os/os.h"
#include "platform/timebase.h"
#include "platform/window_events.h"

namespace {

// 16 KiB is too small for a thread under glibc, and SDL's event pump runs
// on this one.
const size_t kMessageThreadStack = 256 * 1024;
// How long the message thread waits for a message before looking at the
// close flag again.
const int kMessageWaitMs = 20;

// Option bits gathered by read_options_once and copied into each window opened afterwards;
// window_open itself looks only at window_option_threaded among them.
unsigned g_option_bits;
bool g_window_options_read;

// Reads the options on the first call only. The bits are cleared before reading, so a rerun after
// window_reset_options_for_tests keeps no bit from the earlier read; only the threaded choice is
// logged.
void read_options_once() {
  if (g_window_options_read) return;
  g_window_options_read = true;
  g_option_bits = 0;
  if (option_bool("fullscreen", 0)) g_option_bits |= window_option_fullscreen;
  const int threaded = option_bool("threaded", 0);
  if (threaded) g_option_bits |= window_option_threaded;
  log_printf("Options:\n");
  log_printf("%10s [%s]\n", "threaded:", threaded ? "yes" : "no");
}

// SDL windows ask for a drawable in real pixels (SDL_WINDOW_ALLOW_HIGHDPI),
// the nearest thing to turning display scaling off.
void disable_display_scaling() {
  // Function-local flag: the log line appears once per process however many windows are opened.
  static bool done = false;
  if (done) return;
  done = true;
  log_printf("Display scaling disabled via SDL_WINDOW_ALLOW_HIGHDPI\n");
}

// Suspension is written under window_mutex, the lock window_begin_frame keeps while a frame is
// drawn, so setting it waits for a frame in progress to end and no frame starts while it is set.
void window_set_suspended(window_state* window, int suspended) {
  mutex_lock(window->window_mutex);
  window->suspended = suspended;
  mutex_unlock(window->window_mutex);
}

void window_foreground(window_state* window) {
  os_window_raise(window->handle);
  log_printf("Foregrounded\n");
}

// The desktop mode, or 640 x 480 when it cannot be read.
display_mode desktop_mode() {
  os_display_mode m;
  if (!os_desktop_mode(&m)) return display_mode{640, 480, 0};
  return display_mode{m.width, m.height, m.bits};
}

// Adapter in the callback shape display_mode_switch takes: the window arrives as void* and is cast
// back to reach its handle.
int set_fullscreen(void* window, int width, int height) {
  return os_window_set_fullscreen(static_cast<window_state*>(window)->handle, width, height);
}

// Switches the display to the full-screen mode for width x height (0: the
// desktop mode) and remembers the mode. A mode that cannot be set gives way
// to the desktop mode. 1 when the window is full screen.
int window_set_fullscreen_mode(window_state* window, int width, int height) {
  // With 0 in either dimension the desktop mode is used unchanged; otherwise display_mode_pick
  // chooses among the listed modes with the desktop as its fallback.
  const display_mode desktop = desktop_mode();
  display_mode pick = desktop;
  if (width != 0 && height != 0) pick = display_mode_pick(display_mode_list(), width, height, desktop);
  display_mode chosen;
  const int ok = display_mode_switch(pick, desktop, set_fullscreen, window, &chosen);
  // The mode left in chosen is stored whether or not the switch succeeded; os_msg_activate
  // switches back to it when the window regains focus.
  window->fullscreen_width = static_cast<unsigned>(chosen.width);
  window->fullscreen_height = static_cast<unsigned>(chosen.height);
  return ok;
}

// 1 when the window went full screen; the full-screen flag says so only
// then.
int window_go_fullscreen(window_state* window, int width, int height) {
  // A window that may not change mode keeps its flag as it was and reports 0.
  if (!(window->flags & window_may_change_mode)) return 0;
  // The flag is cleared before switching, so a failed switch leaves it clear.
  window->flags &= static_cast<unsigned char>(~window_is_fullscreen);
  if (!window_set_fullscreen_mode(window, width, height)) return 0;
  window->flags |= window_is_fullscreen;
  return 1;
}

void window_go_windowed(window_state* window, int width, int height) {
  // The full-screen flag is dropped even when the mode may not change, so the window counts as
  // windowed afterwards.
  window->flags &= static_cast<unsigned char>(~window_is_fullscreen);
  if (!(window->flags & window_may_change_mode)) return;
  // A failed switch is only logged; the window keeps whatever state the OS layer left.
  if (!os_window_set_windowed(window->handle, width, height))
    log_printf("Can't switch to a window of %dx%d (%s)\n", width, height, os_video_error());
}

// Runs on the window's thread. 1 on success.
int window_create(window_state* window, const os_gl_attributes* gl) {
  // Recorded first: window_thread names the thread that creates and serves the window, which
  // differs from creator_thread in threaded mode.
  window->window_thread = os_thread_current_id();
  if (!os_video_init()) {
    log_printf("SDL video: %s\n", os_video_error());
    log_error("Can't register window class\n");
    return 0;
  }
  int width = window->requested_width;
  int height = window->requested_height;
  // 0 in either dimension opens at the desktop size, and that size is written back so
  // window_begin_frame's default frame size matches it.
  if (width == 0 || height == 0) {
    const display_mode desktop = desktop_mode();
    width = window->requested_width = desktop.width;
    height = window->requested_height = desktop.height;
  }
  log_printf("Choosing pixel format\n");
  // The OpenGL attributes are handed over before os_window_create so the new window is made with
  // them.
  os_gl_set_attributes(gl);
  log_printf("Creating window\n");
  window->handle = os_window_create(window->title, width, height);
  if (!window->handle) {
    log_printf("SDL video: %s\n", os_video_error());
    log_error("Can't create window!\n");
    return 0;
  }
  window->window_mutex = mutex_create();
  window->event_queue_mutex = mutex_create();
  // Returns with the handle still set; window_destroy, called by window_open or message_thread
  // after a failure, destroys it.
  if (!window->window_mutex || !window->event_queue_mutex) return 0;
  os_translate_reset();
  os_window_show(window->handle);
  // A window asked to open full screen switches at its opening size; a failed switch leaves it
  // windowed with the flag cleared.
  if (window->flags & window_is_fullscreen) window_go_fullscreen(window, width, height);
  window_foreground(window);
  return 1;
}

void window_destroy(window_state* window) {
  // Each pointer is nulled after its release, so the record refers to nothing freed by the time
  // free_record runs.
  mutex_close(window->window_mutex);
  mutex_close(window->event_queue_mutex);
  window->window_mutex = window->event_queue_mutex = nullptr;
  std::free(window->device_names);
  window->device_names = nullptr;
  // Devices and the handle are released only when set, so this also undoes a window_create that
  // stopped part way.
  if (window->devices) {
    log_printf("Closing input devices\n");
    input_devices_close(window);
  }
  if (window->handle) {
    log_printf("Destroying window\n");
    // Destroying a full-screen window restores the desktop mode.
    os_window_destroy(window->handle);
    window->handle = nullptr;
  }
  log_printf("Window shutdown complete\n");
}

// Lives on the creator's stack; window_open waits for ready or gone before returning, so the
// record outlives its only use, inside window_create.
struct thread_start {
  window_state* window;
  os_gl_attributes gl;
};

// Creates the window on this thread, reports ready, then serves messages until the close flag is
// set; each wait lasts at most kMessageWaitMs, so a close is noticed within about that long even
// when no message comes.
void message_thread(void* arg) {
  thread_start* start = static_cast<thread_start*>(arg);
  window_state* window = start->window;
  if (window_create(window, &start->gl)) {
    os_mailbox_post(window->creator_mailbox, os_msg_window_ready, 0, 0);
    os_message message;
    while (!window->close_flag.load()) {
      if (os_next_message(&message, kMessageWaitMs)) window_proc(window, message);
    }
  }
  // Destroy and the gone post run whether or not creation worked, so the creator waiting in
  // window_open or window_close gets an answer on both paths.
  window_destroy(window);
  os_mailbox_post(window->creator_mailbox, os_msg_window_gone, 0, 0);
}

// Undoes window_open's single allocation: the destructor runs explicitly because the record was
// built with placement new in calloc'd memory, then the one block holding record and title is
// freed.
void free_record(window_state* window) {
  os_mailbox_destroy(window->creator_mailbox);
  os_mailbox_destroy(window->window_mailbox);
  window->~window_state();
  std::free(window);
}

void build_device_names(window_state* window) {
  // Starts with room for 16 pointers; a failed malloc sets capacity 0 so the array claims no room
  // it lacks.
  array names{std::malloc(16 * sizeof(const char*)), 16, 0, sizeof(const char*)};
  if (!names.items) names.capacity = 0;
  input_devices_create(window, &names);
  array_append(&names, nullptr);
  // After the null terminator the block shrinks to exactly count pointers, e.g. 3 names plus the
  // null give 4; if realloc fails the larger block is kept.
  void* shrunk = std::realloc(names.items, static_cast<size_t>(names.count) * sizeof(const char*));
  window->device_names = static_cast<const char**>(shrunk ? shrunk : names.items);
}

// Builds the record and the window, on a new message thread when the threaded option is set, else
// on the calling thread; null on any failure, with what was made so far released.
window_state* window_open(const char* title, int width, int height, int flags, const os_gl_attributes* gl) {
  const size_t title_len = std::strlen(title);
  // One zeroed block holds the window_state followed by the title copy and its terminator, so
  // freeing the record frees the title too.
  void* memory = std::calloc(1, sizeof(window_state) + title_len + 1);
  // These are called before the allocation check, so they run even when allocation fails.
  disable_display_scaling();
  display_mode_list();
  read_options_once();
  if (!memory) return nullptr;
  window_state* window = new (memory) window_state();
  char* title_copy = static_cast<char*>(memory) + sizeof(window_state);
  std::memcpy(title_copy, title, title_len + 1);

  window->requested_width = width;
  window->requested_height = height;
  // Colour bits are the part of flags under window_open_colour_bits; the full-screen request is
  // the separate window_open_fullscreen bit.
  window->colour_bits = static_cast<unsigned>(flags & window_open_colour_bits);
  window->title = title_copy;
  window->option_bits = g_option_bits;
  window->flags = window_may_change_mode | window_flag_always;
  // Threading comes from the options read once per process, not from the caller's flags.
  if (g_option_bits & window_option_threaded) window->flags |= window_threaded;
  if (flags & window_open_fullscreen) window->flags |= window_is_fullscreen;
  window->creator_thread = os_thread_current_id();

  window->creator_mailbox = os_mailbox_create();
  window->window_mailbox = os_mailbox_create();
  // The creator mailbox carries the ready, gone and held replies and the window mailbox the
  // release; either one missing aborts the open.
  if (!window->creator_mailbox || !window->window_mailbox) {
    free_record(window);
    return nullptr;
  }

  if (window->flags & window_threaded) {
    log_printf("Starting message processing thread\n");
    thread_start start{window, *gl};
    window->message_thread = os_thread_start(message_thread, &start, kMessageThreadStack);
    if (!window->message_thread) {
      log_error("Can't create thread!\n");
      free_record(window);
      return nullptr;
    }
    os_message reply;
    // Blocks until the thread reports ready or gone; gone means window_create failed and the
    // thread has already destroyed what it made, so only the join and the free remain.
    os_mailbox_wait(window->creator_mailbox, os_msg_window_ready, os_msg_window_gone, &reply);
    if (reply.message == os_msg_window_gone) {
      os_thread_join(window->message_thread);
      free_record(window);
      return nullptr;
    }
  } else if (!window_create(window, gl)) {
    window_destroy(window);
    free_record(window);
    return nullptr;
  }

  // Device names are built after the window exists, on the creator's thread in either mode.
  build_device_names(window);
  alias_add_stock(stock_aliases_window);
  window->frame.reserved = 0;
  return window;
}

void window_close(window_state* window) {
  if (!window) return;
  // Threaded: the flag ends the thread's loop, and the posted os_msg_window_close gives
  // os_next_message something to return. The creator waits for gone and joins before freeing the
  // record the thread still uses.
  if (window->flags & window_threaded) {
    log_printf("Setting close flag\n");
    window->close_flag.store(1);
    os_post_message(os_msg_window_close, 0, 0);
    os_message reply;
    os_mailbox_wait(window->creator_mailbox, os_msg_window_gone, os_msg_window_gone, &reply);
    os_thread_join(window->message_thread);
    log_printf("Message processing thread done\n");
  } else {
    // Unthreaded: setting the flag makes window_proc drop any later message before the window is
    // destroyed here.
    window->close_flag.store(1);
    window_destroy(window);
  }
  free_record(window);
}

}  // namespace

// Opens the window, then creates the OpenGL context from its handle on the calling thread; if the
// record or context can't be made, the window is closed and null returned. The attributes actually
// granted are read back only for the log.
window_state* gl_window_open(const char* title, int width, int height, int flags, int alpha_bits, int depth_bits,
                             int stencil_bits, int accum_bits) {
  const os_gl_attributes asked{flags & window_open_colour_bits, alpha_bits, depth_bits, stencil_bits, accum_bits};
  window_state* window = window_open(title, width, height, flags, &asked);
  if (!window) return nullptr;
  // nothrow new, so an allocation failure becomes a null record handled below instead of an
  // exception.
  window->gl = new (std::nothrow) gl_record{nullptr, asked};
  if (window->gl) {
    log_printf("Creating OpenGL context\n");
    window->gl->context = os_gl_context_create(window->handle);
    if (!window->gl->context) {
      log_printf("SDL video: %s\n", os_video_error());
      log_printf("Couldn't create OpenGL context\n");
    }
  }
  if (!window->gl || !window->gl->context) {
    delete window->gl;
    window->gl = nullptr;
    window_close(window);
    return nullptr;
  }
  os_gl_attributes got;
  os_gl_get_attributes(&got);
  log_printf("Pixel format: %d colour, %d alpha, %d depth, %d stencil, %d accumulation bits\n", got.colour_bits,
             got.alpha_bits, got.depth_bits, got.stencil_bits, got.accum_bits);
  return window;
}

// The context is deleted before window_close, so it never outlives the window it was made for.
void gl_window_close(window_state* window) {
  if (!window) return;
  if (window->gl) {
    if (window->gl->context) {
      log_printf("Deleting OpenGL context\n");
      os_gl_context_delete(window->gl->context);
    }
    delete window->gl;
    window->gl = nullptr;
  }
  window_close(window);
}

// A non-null frame is returned with window_mutex still held; window_end_frame releases it.
// Visibility is checked before the lock, suspension under it, so a mode switch in progress keeps
// the frame from starting.
window_frame* window_begin_frame(window_state* window) {
  if (!window->gl || !os_window_visible(window->handle)) return nullptr;
  mutex_lock(window->window_mutex);
  if (window->suspended) {
    mutex_unlock(window->window_mutex);
    return nullptr;
  }
  // The frame restarts from the requested size and takes the client size when the OS layer reports
  // one: requested 320 x 240 with a client area of 300 x 200 gives 300 x 200.
  window_frame* frame = &window->frame;
  *frame = window_frame{nullptr, window->requested_width, window->requested_height, 0, 0};
  int width, height;
  if (os_window_client_size(window->handle, &width, &height)) {
    frame->width = width;
    frame->height = height;
  }
  return frame;
}

// Returns 0 without unlocking when there is no context; window_begin_frame gave no frame then, so
// no lock is held.
int window_end_frame(window_state* window) {
  if (!window->gl) return 0;
  os_gl_swap(window->handle);
  mutex_unlock(window->window_mutex);
  return 1;
}

// Packs width into the high 16 bits and height into the low: 400 x 300 gives 0x0190012C, which the
// full-screen and windowed handlers unpack the same way. Each dimension keeps only its low 16
// bits.
int window_request_mode(window_state*, int width, int height, int flags) {
  const uint32_t lparam = (static_cast<uint32_t>(height) & 0xFFFF) | static_cast<uint32_t>(width) << 16;
  os_post_message(flags & window_open_fullscreen ? os_msg_fullscreen : os_msg_windowed, 0, lparam);
  return 1;
}

// Threaded: the message thread serves the messages, so this only yields. Unthreaded: drains every
// pending message without waiting, and does nothing before the window has a handle.
void window_pump_messages(window_state* window) {
  if (window->flags & window_threaded) {
    os_sleep_ms(0);
    return;
  }
  if (!window->handle) return;
  os_message message;
  while (os_next_message(&message, 0)) window_proc(window, message);
}

// Returns 0 for every message; with no window or once the close flag is set, each message is
// dropped. The message time is converted first so input events carry when they happened, not when
// they were handled.
int window_proc(window_state* window, const os_message& message) {
  if (!window || window->close_flag.load()) return 0;
  int seconds, microseconds;
  time_from_ms(message.time_ms, &seconds, &microseconds);
  const uint32_t lparam = message.lparam;
  switch (message.message) {
    // Size messages carry the width in the low 16 bits and the height in the high ones, the
    // reverse of window_request_mode's packing. The size changes only for a window with a context,
    // under window_mutex so no frame is drawn meanwhile.
    case os_msg_size:
      if (window->gl) {
        mutex_lock(window->window_mutex);
        window->requested_width = static_cast<int>(lparam & 0xFFFF);
        window->requested_height = static_cast<int>(lparam >> 16);
        mutex_unlock(window->window_mutex);
      }
      log_printf("WM_SIZE message %dx%d\n", window->requested_width, window->requested_height);
      return 0;
    case os_msg_lbutton_down:
    case os_msg_lbutton_up:
      window_push_event(window, input_code_mouse_left, message.message == os_msg_lbutton_down, seconds, microseconds);
      return 0;
    case os_msg_mbutton_down:
    case os_msg_mbutton_up:
      window_push_event(window, input_code_mouse_middle, message.message == os_msg_mbutton_down, seconds,
                        microseconds);
      return 0;
    case os_msg_rbutton_down:
    case os_msg_rbutton_up:
      window_push_event(window, input_code_mouse_right, message.message == os_msg_rbutton_down, seconds,
                        microseconds);
      return 0;
    // Key code: bits 16 to 24 of lparam added to input_code_key; lparam 0x001E0001 gives
    // input_code_key + 30.
    case os_msg_key_down:
    case os_msg_key_up:
      window_push_event(window, input_code_key + static_cast<int>((lparam >> 16) & 0x1FF),
                        message.message == os_msg_key_down, seconds, microseconds);
      return 0;
    // Characters push the low byte of wparam as the code itself, always as pressed.
    case os_msg_char:
      window_push_event(window, static_cast<int>(message.wparam & 0xFF), 1, seconds, microseconds);
      return 0;
    // A close from the window is stamped with the current time, not the message's.
    case os_msg_close:
      window_push_event_now(window, input_code_close, 1);
      return 0;
    // In full screen, drawing is suspended around the switch: regaining focus reapplies the
    // remembered full-screen mode, losing it minimises. Any activation raises the window, full
    // screen or not.
    case os_msg_activate:
      if (window->flags & window_is_fullscreen) {
        window_set_suspended(window, 1);
        if (message.wparam != 0)
          window_go_fullscreen(window, static_cast<int>(window->fullscreen_width),
                               static_cast<int>(window->fullscreen_height));
        else
          os_window_minimize(window->handle);  // which gives the desktop mode back
        window_set_suspended(window, 0);
      }
      if (message.wparam != 0) window_foreground(window);
      return 0;
    case os_msg_window_close:
      window->close_flag.store(1);
      return 0;
    // Answers held on the creator mailbox, then blocks this thread until release arrives on the
    // window mailbox.
    case os_msg_hold: {
      os_mailbox_post(window->creator_mailbox, os_msg_held, 0, 0);
      os_message release;
      os_mailbox_wait(window->window_mailbox, os_msg_release, os_msg_release, &release);
      return 0;
    }
    // Width is in the high half and height in the low, as window_request_mode packs them.
    // Suspension covers the switch and the size read, so no frame is drawn in between.
    case os_msg_fullscreen: {
      window_set_suspended(window, 1);
      window_go_fullscreen(window, static_cast<int>(lparam >> 16), static_cast<int>(lparam & 0xFFFF));
      // What the window took, which a window manager (or its absence) may
      // have refused; asked while no frame is drawn.
      int width = 0, height = 0;
      os_window_client_size(window->handle, &width, &height);
      // The note stays empty when the client size equals the remembered mode; otherwise it holds
      // said, e.g. Full-screen switch to 800x600: the window is 1024x768. The log line is written
      // either way.
      const bool took = static_cast<unsigned>(width) == window->fullscreen_width &&
                        static_cast<unsigned>(height) == window->fullscreen_height;
      // The page says a refusal in the log's own words.
      char said[sizeof window->mode_switch_note];
      std::snprintf(said, sizeof said, "Full-screen switch to %ux%u: the window is %dx%d", window->fullscreen_width,
                    window->fullscreen_height, width, height);
      mutex_lock(window->window_mutex);
      std::snprintf(window->mode_switch_note, sizeof window->mode_switch_note, "%s", took ? "" : said);
      mutex_unlock(window->window_mutex);
      window_set_suspended(window, 0);
      log_printf("%s\n", said);
      return 0;
    }
    case os_msg_windowed:
      mutex_lock(window->window_mutex);
      // A windowed switch clears any earlier full-screen note before it starts.
      window->mode_switch_note[0] = 0;
      mutex_unlock(window->window_mutex);
      window_set_suspended(window, 1);
      window_go_windowed(window, static_cast<int>(lparam >> 16), static_cast<int>(lparam & 0xFFFF));
      window_set_suspended(window, 0);
      return 0;
    default:
      return 0;
  }
}

const char** input_device_names(window_state* window) { return window->device_names; }

// Copies under window_mutex because the window's thread may be writing the note; snprintf keeps at
// most size - 1 characters and terminates them. size 0 writes nothing.
void window_mode_switch_note(window_state* window, char* out, size_t size) {
  if (size == 0) return;
  mutex_lock(window->window_mutex);
  std::snprintf(out, size, "%s", window->mode_switch_note);
  mutex_unlock(window->window_mutex);
}

// Queued events come first; the devices are polled only when the queue is empty, and the queue is
// then tried once more.
int window_get_event_stamped(window_state* window, int* code, int* pressed, int* seconds, int* microseconds) {
  window_pump_messages(window);
  if (window_pop_event(window, code, pressed, seconds, microseconds)) return 1;
  input_devices_poll(window->devices);
  return window_pop_event(window, code, pressed, seconds, microseconds);
}

int window_get_event(window_state* window, int* code, int* pressed) {
  int seconds, microseconds;
  return window_get_event_stamped(window, code, pressed, &seconds, &microseconds);
}

// Same order as window_get_event_stamped, but an event is taken only when it is not later than the
// given time.
int window_get_event_before(window_state* window, int* code, int* pressed, int seconds, int microseconds) {
  window_pump_messages(window);
  if (window_pop_event_before(window, code, pressed, seconds, microseconds)) return 1;
  input_devices_poll(window->devices);
  return window_pop_event_before(window, code, pressed, seconds, microseconds);
}

// The next window_open reads the options again.
void window_reset_options_for_tests() { g_window_options_read = false; }
