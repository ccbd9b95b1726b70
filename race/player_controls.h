#pragma once
// The player's controls: the control map that holds what the player is
// holding, the tick's rider input summed from it, and the step that turns
// that input into the rider's controls. A key's path: the frame loop takes
// the event and hands it here (control_map_key); each tick the map's axes
// are read and summed into rider_input (rider_input_gather); the local
// rider's controls are set from it (apply_controls). Long loads release
// everything (the loading screen calls release_held_controls through
// loading.release_controls), so a key pressed while the screen was frozen
// does not stay held afterwards.
#include "race/race_state.h"

struct axis_handle;
struct rider;

// One control binding: a key, or an analogue axis over a range. The config
// file sets the names; the start-up input (shell/startup_input.h) resolves
// them to a code and an axis, and the controls page sets both when the
// player binds an input. The records themselves live in ui/control_bindings.h.
struct menu_binding {
  const char* label;
  const char* key_name;   // interned; null or "" binds no key
  int key_code;           // 0 until resolved
  const char* axis_name;  // interned, or null
  axis_handle* axis;      // the open axis, or null
  float axis_minimum;
  float axis_maximum;
  int rect[4];  // x0, y0, x1, y1 in pixels, from the controls page's last draw
};

// One entry of the control map; the table ends with an entry whose binding
// is null.
struct control_map_entry {
  const menu_binding* binding;
  int control;  // 0..8
  int sign;     // +1 or -1
  float value;  // current value
};

// Which rider input a binding drives, and with which sign: a row of the
// table the control map is built from.
struct control_binding_input {
  int binding;  // index into the bindings the map is built over
  int control;  // 0..8
  int sign;
};

// The control map, ended by an entry whose binding is null; empty (its
// first entry ends it) until control_map_build runs.
enum { control_map_max = 16 };
extern control_map_entry control_map[control_map_max + 1];

// The tick's rider input (steer, throttle, ...; the input_ order of
// race_state.h), summed from the control map by rider_input_gather.
extern float rider_input[rider_input_count];

// Builds the control map over bindings from count rows of inputs (at most
// control_map_max), every value released.
void control_map_build(const menu_binding* bindings, const control_binding_input* inputs, int count);
// A key event: every entry bound to the key takes 1 while it is pressed, 0
// when released.
void control_map_key(int code, int pressed);
// Releases the entries of one binding (a binding rebound while held would
// otherwise stay on until its new input moves).
void control_map_release(const menu_binding* binding);
// The tick's input: the axes of the map read through read_axis (-32768 ..
// 32767) into their entries' values, then every entry summed with its sign
// into rider_input.
void rider_input_gather(int (*read_axis)(axis_handle* axis));
// Zeroes rider_input.
void rider_input_clear();

// The main loop's flag for the key it watches in its event loop.
extern int held_key_flag;

// Sets every current value of the control map to 0 and clears the flag.
void release_held_controls();

// One tick's control values (steer, throttle, front brake, rear brake,
// shift, clutch lever, dab, back up, lean) to the rider.
void apply_controls(rider* r, const float* input);
// Forgets the sticky dab's held state (a new race, a new rider).
void apply_controls_reset();
// Whether the sticky dab is held down (the HUD's "Dabbing!").
int sticky_dab_is_held();
