// The start gate: its arms, which fall from the drop until they lie down
// or a rider leans on one, and the contacts of the riders posed from
// elsewhere with its statues.
#include "race/gate_arms.h"

#include <cmath>

#include "bike/rider_contacts.h"
#include "core/race_clock.h"
#include "terrain/track_objects.h"

float gate_arm_angle[start_gate_max];
float gate_arm_speed[start_gate_max];

namespace {

// Start-gate statues take contacts, and the arms move, until this long
// after the drop.
constexpr int32_t gate_window_ticks = 10 * ticks_per_second;
constexpr float arm_turn = 0.5890486f;  // 3 pi / 16 at angle 1

}  // namespace

int within_gate_window(int32_t from) { return (int64_t)race_clock.current_tick <= (int64_t)from + gate_window_ticks; }

// A played-back or not-yet-racing rider against the start-gate statues.
void collide_start_gates(rider* r) {
  static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int32_t i = 0; i < race_clock.start_gate_count && i < start_gate_max; i++) {
    statue* s = statue_at(race_clock.start_gate_statues[i]);
    if (!s || !s->shape) continue;
    const float position[3] = {s->x, s->y, s->z};
    const float* orientation = s->facing_value != 0 ? identity : s->basis;
    if (rider_collide_object(r, s->shape, nullptr, position, orientation))
      s->touch_tick = race_clock.current_tick;
  }
}

void move_gate_arms() {
  const int32_t open = race_clock.gate_drop_tick + race_clock.network_display_delay;
  if (!within_gate_window(open)) return;
  const int32_t now = race_clock.current_tick;
  const int32_t count = race_clock.start_gate_count < start_gate_max ? race_clock.start_gate_count : start_gate_max;
  if (now < open)
    for (int32_t i = 0; i < start_gate_max; i++) {
      gate_arm_angle[i] = 1;
      gate_arm_speed[i] = 0;
    }
  for (int32_t i = 0; i < count; i++) {
    const int32_t index = race_clock.start_gate_statues[i];
    statue* s = index >= 0 ? statue_at(index) : nullptr;
    if (!s || gate_arm_angle[i] <= 0) continue;
    if (now > open) {
      if (s->touch_tick == now) {
        // A rider leans on the arm: it stops where it is.
        gate_arm_speed[i] = 0;
        continue;
      }
      gate_arm_speed[i] += (float)(tick_length * 32);
      gate_arm_angle[i] -= (float)(tick_length * gate_arm_speed[i]);
      if (gate_arm_angle[i] < 0) gate_arm_angle[i] = 0;
      if (gate_arm_speed[i] > 8) gate_arm_speed[i] = 8;
    }
    gate_arm_basis(s->basis, s->x, s->z, s->angle, gate_arm_angle[i]);
  }
}

void reset_gate_arms() {
  for (int i = 0; i < start_gate_max; i++) {
    gate_arm_angle[i] = 1;
    gate_arm_speed[i] = 0;
  }
  // A race whose clock starts past the arms' last move (a time trial starts
  // at 300 s) never moves them nor meets them: they are drawn down, out of
  // the way. Any other race starts with them up.
  const int32_t open = race_clock.gate_drop_tick + race_clock.network_display_delay;
  const float angle = within_gate_window(open) ? 1.0f : 0.0f;
  // The arms stand where they are at once, so the first contacts of the
  // race meet them there; and as the clock starts again, a touch stamped
  // in the last race must not stop an arm at the same tick of this one.
  for (int32_t i = 0; i < race_clock.start_gate_count && i < start_gate_max; i++)
    if (statue* s = statue_at(race_clock.start_gate_statues[i])) {
      s->touch_tick = -1;
      gate_arm_basis(s->basis, s->x, s->z, s->angle, angle);
    }
}

void gate_arm_basis(float out[9], float x, float z, float heading, float angle) {
  float b[9];
  terrain_aligned_basis(b, x, z, heading);
  const float a = angle * arm_turn, c = std::cos(a), s = std::sin(a);
  const float rot[9] = {1, 0, 0, 0, c, s, 0, -s, c};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) out[i * 3 + j] = b[i * 3] * rot[j] + b[i * 3 + 1] * rot[3 + j] + b[i * 3 + 2] * rot[6 + j];
}
