// Capturing a control binding from a pressed input or a moved axis.
#include "ui/binding_capture.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "assets/game_window.h"
#include "core/memory.h"
#include "platform/input.h"
#include "platform/input_device.h"
#include "platform/input_names.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/game_state.h"
#include "race/player_controls.h"
#include "ui/widget.h"

// Set by watch_pots_start and cleared by finish_capture; watch_pots_update, watch_pots_key and
// watch_pots_cancel all do nothing while it is null.
menu_binding* binding_capture;
// Meaningful only while a capture runs; its watches own every axis handle they opened until one is
// handed to the binding.
binding_capture_state binding_capture_info;

// Both a moved axis and a pending input must go this long with no new extreme and no new press
// before they bind.
static const double settle_seconds = 0.25;

// Null is allowed, so entries whose axis failed to open or was already handed to the binding pass
// through without harm.
static void close_axis(axis_handle* axis) {
  if (!axis) return;
  axis_close(axis);
  std::free(axis);
}

// Closes what the watch list still owns and ends the capture.
static void finish_capture() {
  binding_capture_state& c = binding_capture_info;
  // Entries whose handle moved to the binding hold null by now and are skipped.
  for (int i = 0; i < c.watch_count; i++) close_axis(c.watches[i].axis);
  std::free(c.watches);
  c.watches = nullptr;
  c.watch_count = 0;
  // Only the pointer is dropped: a binding just captured keeps pointing at one of its strings.
  c.names = nullptr;
  c.pending_name = nullptr;
  c.pending_code = 0;
  binding_capture = nullptr;
  if (game_state.debug_level > 0) log_printf("Done watching pots\n");
}

// A raw reading of 16384 gives 0.5.
static float read_pot(axis_handle* axis) { return static_cast<float>(axis_read(axis) / 32768.0); }

void watch_pots_start(menu_binding* binding, double now) {
  // The earlier capture's axes are closed before its state is overwritten.
  if (binding_capture) watch_pots_cancel();
  binding_capture_state& c = binding_capture_info;
  binding_capture = binding;
  c.pending_name = nullptr;
  c.pending_code = 0;
  // The settle timer starts now, so nothing binds within the first quarter second.
  c.last_change = now;
  c.names = game_window ? input_device_names(game_window) : nullptr;
  if (game_state.debug_level > 0) log_printf("Watching pots\n");
  int count = 0;
  while (c.names && c.names[count]) count++;
  c.watch_count = 0;
  c.watches = nullptr;
  // With no window or no axis names, watches stays null and only a pressed input can bind.
  if (count == 0) return;
  c.watches = static_cast<pot_watch*>(std::calloc(count, sizeof(pot_watch)));
  if (!c.watches) out_of_memory();
  c.watch_count = count;
  for (int i = 0; i < count; i++) {
    pot_watch& w = c.watches[i];
    w.axis = axis_open(game_window, c.names[i]);
    // Rest and far start equal, so the travel is 0 until the axis moves; an axis that failed to
    // open reads as 0 and the update skips it.
    w.rest = w.far = w.axis ? read_pot(w.axis) : 0.0f;
    if (game_state.debug_level > 0) log_printf("\t%s %s\n", c.names[i], w.axis ? "Ok" : "Failed");
  }
}

void watch_pots_update(double now) {
  if (!binding_capture) return;
  binding_capture_state& c = binding_capture_info;
  menu_binding* b = binding_capture;
  for (int i = 0; i < c.watch_count; i++) {
    pot_watch& w = c.watches[i];
    if (!w.axis) continue;
    const float v = read_pot(w.axis);
    // d is the farthest travel from rest seen so far.
    const float d = std::fabs(w.rest - w.far);
    // A reading beyond that travel becomes the new extreme and restarts the shared timer, which
    // also holds back a pending input.
    if (std::fabs(w.rest - v) > d) {
      w.far = v;
      c.last_change = now;
    } else if (now > c.last_change + settle_seconds && d > 0.5f) {
      b->key_name = nullptr;
      b->key_code = 0;
      b->axis_name = c.names[i];
      // The handle moves from the watch to the binding and the watch slot is nulled, so
      // finish_capture does not close it.
      close_axis(b->axis);
      b->axis = w.axis;
      w.axis = nullptr;
      // The range keeps the direction of travel: rest 0 and far -0.8 give minimum -0.05 and
      // maximum -0.75.
      b->axis_minimum = w.rest + (w.far - w.rest) * 0.0625f;
      b->axis_maximum = w.rest + (w.far - w.rest) * 0.9375f;
      control_map_release(b);
      finish_capture();
      return;
    }
  }
  // Reached only when no axis bound during this call.
  if (c.pending_code != 0 && now > c.last_change + settle_seconds) {
    b->key_name = c.pending_name;
    b->key_code = c.pending_code;
    b->axis_name = nullptr;
    close_axis(b->axis);
    b->axis = nullptr;
    control_map_release(b);
    finish_capture();
  }
}

// The display name of a pressed code. Device buttons need the window;
// without one only keys and mouse buttons have names. Keys and mouse
// buttons are named in lower case, as the default bindings are ("x",
// "right ctrl"), so a rebound key reads like the rest; the names are
// looked up without regard to case, so the config reads either.
static const char* code_name(int code) {
  const int key = code >= input_code_key && code <= input_code_key + 0x1FF;
  const int mouse = code >= input_code_mouse_left && code <= input_code_mouse_right;
  const char* name = nullptr;
  if (game_window)
    name = input_code_name(game_window, code);
  else if (key || mouse)
    name = input_code_name(nullptr, code);
  // Device button names are returned unchanged.
  if (!name || !(key || mouse)) return name;
  char lower[64];
  size_t n = 0;
  for (; name[n] && n + 1 < sizeof lower; n++) lower[n] = (char)std::tolower((unsigned char)name[n]);
  lower[n] = 0;
  // A name too long for the buffer is returned as it was; otherwise the interned lower-case copy
  // outlives the local buffer, and a null from interning falls back to the original.
  const char* kept = name[n] ? nullptr : input_name_intern(lower);
  return kept ? kept : name;
}

void watch_pots_key(int code, double now) {
  if (!binding_capture) return;
  const int esc = menu_keys.esc;
  // An esc code of 0 means there is no cancel key, so every code goes on to the checks below.
  if (esc != 0 && code == esc) {
    watch_pots_cancel();
    return;
  }
  binding_capture_state& c = binding_capture_info;
  // The first named press wins; later presses neither replace it nor restart the timer.
  if (c.pending_code != 0) return;
  const char* name = code_name(code);
  // A code with no name is ignored and the capture keeps running.
  if (!name) return;
  c.pending_name = name;
  c.pending_code = code;
  c.last_change = now;
}

void watch_pots_cancel() {
  if (!binding_capture) return;
  finish_capture();
}
