// The rider's setters: controls, handling, assists, suspension and gearing,
// each clamping what it stores.
#include "bike/rider_setters.h"

#include <cmath>

#include "bike/rider.h"
#include "bike/rider_build.h"
#include "core/clamp.h"

namespace {

// NaN fails both comparisons and lands on the low end: a setter never lets
// a value that is not a number into the physics.

int is_down(const rider* r) { return r->down_counter > 0; }

// Clears the bits under mask and copies in value's bits there. Bits of value outside mask are
// dropped, so one setter never disturbs another assist. The uint8_t cast keeps the low eight bits.
void set_assist_bits(rider* r, int mask, int value) {
  r->assist_flags = (uint8_t)((r->assist_flags & ~mask) | (value & mask));
}

// The highest existing gear at or below g.
int existing_gear(const rider* r, int g) {
  const bike_model* row = rider_model(r);
  // With no model row there is nothing to check against, so g comes back as the caller clamped it
  // (0..5).
  if (!row) return g;
  while (g > 0 && !(row->gear_ratios[g] > 0)) g--;
  // Gear 0 is never checked and is the fallback. Example: if only ratios 0..3 are above zero, g =
  // 5 steps down through 4 to 3.
  return g;
}

}  // namespace

// While the rider is down (down_counter above zero), throttle, lean, dab and back_up are stored as
// 0 whatever is passed. Steering, brakes and clutch below take the clamped value even then.
void rider_set_throttle(rider* r, float v) { r->throttle = is_down(r) ? 0 : clampf_defined(v, 0, 1); }
void rider_set_lean(rider* r, float v) { r->lean = is_down(r) ? 0 : clampf_defined(v, -1, 1); }
void rider_set_dab(rider* r, float v) { r->dab = is_down(r) ? 0 : clampf_defined(v, 0, 1); }
void rider_set_back_up(rider* r, float v) { r->back_up = is_down(r) ? 0 : clampf_defined(v, 0, 1); }
void rider_set_steer(rider* r, float v) { r->steer = clampf_defined(v, -1, 1); }
void rider_set_front_brake(rider* r, float v) { r->front_brake = clampf_defined(v, 0, 1); }
void rider_set_rear_brake(rider* r, float v) { r->rear_brake = clampf_defined(v, 0, 1); }
void rider_set_clutch(rider* r, float v) { r->clutch = clampf_defined(v, 0, 1); }

void rider_shift(rider* r, int request) {
  // A shift acts only when the request changes. Holding +1 every tick moves up one gear until the
  // request returns to 0 or -1. Out-of-range requests and shifts while down are ignored and leave
  // last_shift_request as it was.
  if (is_down(r) || request == r->last_shift_request || request < -1 || request > 1) return;
  r->last_shift_request = request;
  int g = r->gear + request;
  // Example: gear 5 with request +1 gives 6, clamped to 5, then lowered to the highest gear with a
  // ratio.
  g = g < 0 ? 0 : g > 5 ? 5 : g;
  r->gear = existing_gear(r, g);
}

void rider_set_gear(rider* r, int g) {
  // Unlike rider_shift, there is no down check or change detection, so the gear is set directly.
  g = g < 0 ? 0 : g > 5 ? 5 : g;
  r->gear = existing_gear(r, g);
}

void rider_set_roll_damping(rider* r, float v) { r->roll_damping = clampf_defined(v, 0, 100); }
void rider_set_leveling(rider* r, float v) { r->leveling = clampf_defined(v, 0, 100); }
void rider_set_roll_limit_factor(rider* r, float v) { r->roll_limit_factor = clampf_defined(v, 0, 64); }
void rider_set_roll_limit_angle(rider* r, float v) {
  r->roll_limit_angle = clampf_defined(v, 0, (float)M_PI);
}
void rider_set_steering_damping(rider* r, float v) { r->steering_damping = clampf_defined(v, 0, 100); }
void rider_set_steering_strength(rider* r, float v) { r->steering_strength = clampf_defined(v, 0, 100); }
void rider_set_max_steering_force(rider* r, float v) {
  r->max_steering_force = clampf_defined(v, 0, 1000);
}
void rider_set_direct_steering(rider* r, float v) { r->direct_steering = clampf_defined(v, 0, 1); }
void rider_set_slow_damping_speed(rider* r, float v) {
  r->slow_damping_speed = clampf_defined(v, 0, 100);
}
void rider_set_slow_damping_factor(rider* r, float v) {
  // A lower bound of 1 keeps the factor used in steering from ever reducing damping: it scales
  // from this value at rest to 1 at slow_damping_speed.
  r->slow_damping_factor = clampf_defined(v, 1, 10);
}
void rider_set_land_damping_falloff(rider* r, float v) {
  r->land_damping_falloff = clampf_defined(v, 0, 0.5f);
}
void rider_set_land_damping_factor(rider* r, float v) {
  // This is the starting land_damping multiplier. 1 means no extra damping after a landing.
  r->land_damping_factor = clampf_defined(v, 1, 3);
}
void rider_set_auto_clutch_rpms(rider* r, float v) { r->auto_clutch_rpms = clampf_defined(v, 0, 5000); }
void rider_set_brake_torque(rider* r, float v) { r->brake_torque = clampf_defined(v, 0, 500); }
void rider_set_rear_brake_torque(rider* r, float v) { r->rear_brake_torque = clampf_defined(v, 0, 500); }
void rider_set_max_dab_speed(rider* r, float v) { r->max_dab_speed = clampf_defined(v, 7, 100); }
void rider_set_full_lock_speed(rider* r, float v) { r->full_lock_speed = clampf_defined(v, 1, 100); }
void rider_set_restricted_lock_speed(rider* r, float v) {
  r->restricted_lock_speed = clampf_defined(v, 1, 100);
}
void rider_set_restricted_lock(rider* r, float v) {
  r->restricted_lock = clampf_defined(v, 0, (float)(M_PI / 4));
}
// Stored as given, unlike every other value here.
void rider_set_arcade(rider* r, int v) { r->arcade = v; }

// The flag is masked to bit 0, so any odd value sets it.
void rider_set_assist_bit0(rider* r, int flag) { set_assist_bits(r, 0x01, flag); }
// The only two-bit assist: mode 0..3 goes in bits 1 and 2.
void rider_set_stop_wheelies(rider* r, int mode) { set_assist_bits(r, 0x06, (mode & 3) << 1); }
void rider_set_front_antilock(rider* r, int flag) { set_assist_bits(r, 0x08, (flag & 1) << 3); }
void rider_set_rear_antilock(rider* r, int flag) { set_assist_bits(r, 0x10, (flag & 1) << 4); }
void rider_set_auto_shift(rider* r, int flag) { set_assist_bits(r, 0x20, (flag & 1) << 5); }
void rider_set_auto_dab(rider* r, int flag) { set_assist_bits(r, 0x40, (flag & 1) << 6); }
void rider_set_auto_align(rider* r, int flag) { set_assist_bits(r, 0x80, (flag & 1) << 7); }

void rider_set_rider_springs(rider* r, float y, float z) {
  r->rider_yspring = clampf_defined(y, 0, 1);
  r->rider_zspring = clampf_defined(z, 0, 1);
}

void rider_set_rider_damping(rider* r, float y, float z) {
  r->rider_ydamping = clampf_defined(y, 0, 1);
  r->rider_zdamping = clampf_defined(z, 0, 1);
}

void rider_set_rider_mass_distribution(rider* r, float d) {
  // Whatever rider_set_masses leaves in total_mass is overwritten with the value from before the
  // call, so only the split changes.
  const float total = r->total_mass;
  rider_set_masses(r, clampf_defined(d, 0.33f, 0.5f));
  r->total_mass = total;
}

void rider_set_sprockets(rider* r, float front_adjustment, float rear_adjustment) {
  const bike_model* row = rider_model(r);
  // With no model the current final_drive_ratio is kept.
  if (!row) return;
  // Each adjustment is clamped to ±2 teeth, then the sum is floored and kept at 3 or more, which
  // also keeps the divisor above zero. Example: front 13 with -2.6 gives 11; rear 48 with +0.5
  // gives 48; ratio 48/11 ≈ 4.36.
  const float front = std::fmax(3.0f, std::floor(row->front_sprocket + clampf_defined(front_adjustment, -2, 2)));
  const float rear = std::fmax(3.0f, std::floor(row->rear_sprocket + clampf_defined(rear_adjustment, -2, 2)));
  r->final_drive_ratio = rear / front;
}
