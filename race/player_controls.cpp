// The control map's held values and the controls step of a tick.
#include "race/player_controls.h"

#include "bike/rider.h"
#include "bike/rider_setters.h"
#include "race/bike_setup.h"
#include "race/race_state.h"

control_map_entry* control_map;
int held_key_flag;

void release_held_controls() {
  for (control_map_entry* e = control_map; e && e->binding; e++) e->value = 0.0f;
  held_key_flag = 0;
}

namespace {

const double tick_seconds = 1.0 / 128.0;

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
    if (sticky_dab_last < 0.5f && in[input_dab] >= 0.5f) sticky_dab_held = !sticky_dab_held;
    dab = sticky_dab_held ? 1.0f : 0.0f;
  }
  sticky_dab_last = in[input_dab];
  rider_set_dab(r, dab);
  rider_set_back_up(r, in[input_back_up]);
  rider_set_lean(r, in[input_lean]);
  float target = 1.0f - in[input_clutch] * 8.0f / 7.0f;
  target = target < 0 ? 0 : target > 1 ? 1 : target;
  const float now = rider_get_clutch(r);
  // The clutch lets out gradually but pulls in at once.
  rider_set_clutch(r, target > now ? now + 4.0f * (float)tick_seconds : target);
  const float shift = in[input_shift];
  rider_shift(r, shift > 0.5f ? 1 : shift < -0.5f ? -1 : 0);
}
