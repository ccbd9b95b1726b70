// The control map, the rider input summed from it and the controls step of
// a tick.
#include "race/player_controls.h"

#include "bike/rider.h"
#include "bike/rider_setters.h"
#include "core/clamp.h"
#include "core/race_clock.h"
#include "race/bike_setup.h"
#include "race/race_state.h"

// One slot past control_map_max keeps room for the null-binding end; zero-initialized, the map
// starts empty.
control_map_entry control_map[control_map_max + 1];
float rider_input[rider_input_count];
int held_key_flag;

void release_held_controls() {
  for (control_map_entry* e = control_map; e->binding; e++) e->value = 0.0f;
  held_key_flag = 0;
}

void control_map_build(const menu_binding* bindings, const control_binding_input* inputs, int count) {
  // The clamp keeps the end entry inside the array; entries point into bindings, which must
  // outlive the map.
  if (count > control_map_max) count = control_map_max;
  for (int i = 0; i < count; i++) control_map[i] = {&bindings[inputs[i].binding], inputs[i].control, inputs[i].sign, 0.0f};
  control_map[count] = {nullptr, 0, 0, 0.0f};
}

void control_map_key(int code, int pressed) {
  for (control_map_entry* e = control_map; e->binding; e++)
    if (e->binding->key_code != 0 && e->binding->key_code == code) e->value = pressed ? 1.0f : 0.0f;
}

void control_map_release(const menu_binding* binding) {
  for (control_map_entry* e = control_map; e->binding; e++)
    if (e->binding == binding) e->value = 0.0f;
}

void rider_input_clear() {
  for (float& v : rider_input) v = 0.0f;
}

void rider_input_gather(int (*read_axis)(axis_handle* axis)) {
  for (control_map_entry* e = control_map; e->binding; e++) {
    const menu_binding* b = e->binding;
    if (b->axis) {
      const double range = b->axis_maximum - b->axis_minimum;
      const double raw = read_axis(b->axis) / 32768.0;
      // raw runs from -1 to just under 1, is placed in the binding's range, then clamped to 0..1:
      // with minimum -1 and maximum 1, raw 0 gives 0.5; a zero-width range gives 0.
      e->value = range != 0 ? (float)clampd((raw - b->axis_minimum) / range, 0.0, 1.0) : 0.0f;
    }
    // Added, not stored, so rider_input must be cleared before each gather. Controls out of range
    // are skipped.
    if (e->control >= 0 && e->control < rider_input_count) rider_input[e->control] += (float)e->sign * e->value;
  }
}

namespace {


int sticky_dab_held;    // the sticky dab is down
float sticky_dab_last;  // the dab input of the previous call

}  // namespace

int sticky_dab_is_held() { return sticky_dab_held; }

void apply_controls_reset() {
  sticky_dab_held = 0;
  sticky_dab_last = 0;
}

void apply_controls(rider* r, const float* in) {
  if (!r) return;
  rider_set_steer(r, bike_setup.reverse_steering ? -in[input_steer] : in[input_steer]);
  rider_set_front_brake(r, in[input_front_brake]);
  rider_set_rear_brake(r, in[input_rear_brake]);
  rider_set_throttle(r, in[input_throttle]);
  float dab = in[input_dab];
  if (bike_setup.sticky_dab) {
    // Toggles only on a rise through 0.5: 0.2 then 0.8 toggles, but 0.8 again does not.
    if (sticky_dab_last < 0.5f && in[input_dab] >= 0.5f) sticky_dab_held = !sticky_dab_held;
    dab = sticky_dab_held ? 1.0f : 0.0f;
  }
  // Tracked with sticky dab off too, so switching it on mid-hold does not toggle.
  sticky_dab_last = in[input_dab];
  rider_set_dab(r, dab);
  rider_set_back_up(r, in[input_back_up]);
  rider_set_lean(r, in[input_lean]);
  // A lever at 0 asks for 1, and 7/8 or more asks for 0; 0.4375 gives 0.5.
  float target = 1.0f - in[input_clutch] * 8.0f / 7.0f;
  target = target < 0 ? 0 : target > 1 ? 1 : target;
  const float now = rider_get_clutch(r);
  // The clutch lets out gradually but pulls in at once.
  rider_set_clutch(r, target > now ? now + 4.0f * (float)tick_length : target);
  const float shift = in[input_shift];
  // It shifts only past ±0.5; anything in between sends 0.
  rider_shift(r, shift > 0.5f ? 1 : shift < -0.5f ? -1 : 0);
}
