// Rider contacts with the terrain, and the suspension telemetry.
#include "bike/rider_contacts.h"

#include <cmath>

#include "bike/rider.h"
#include "bike/rider_fall.h"
#include "bike/rider_limbs.h"
#include "core/clamp.h"
#include "terrain/height_field.h"
#include "terrain/terrain_contact.h"

// write_index starts at telemetry_ring_size; telemetry_record masks it with size - 1, so the first
// sample goes to slot 0.
telemetry_ring_set telemetry_rings = {{}, {}, {}, {}, {}, {}, telemetry_ring_size};

// Narrows the body's position and rotation to floats, copying the rotation as a 3x3 row-major
// matrix and skipping the padding fourth entry of each ODE row.
void body_transform_floats(dBodyID b, float position[3], float orientation[9]) {
  const dReal* p = dBodyGetPosition(b);
  const dReal* m = dBodyGetRotation(b);  // 3 rows of 4
  for (int i = 0; i < 3; i++) {
    position[i] = (float)p[i];
    for (int j = 0; j < 3; j++) orientation[3 * i + j] = (float)m[4 * i + j];
  }
}

namespace {

// A missing shape or body counts as no contact, so parts a rider lacks never touch; otherwise the
// shape is tested at the body's current pose against the track height field.
int shape_on_terrain(shape* s, dBodyID body) {
  if (!s || !body) return 0;
  float position[3], orientation[9];
  body_transform_floats(body, position, orientation);
  return collide_shape_terrain(s, body, position, orientation, &track_field);
}

float speed_of(dBodyID b) {
  const dReal* v = dBodyGetLinearVel(b);
  return (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// slow / (speed x base + slow): the share of the damping the slow-speed
// circuit gives at this rate. A row without damping reads 0.
float damping_readout(float slow, float base, float speed) {
  // Example: slow 2, base 1, speed 2 gives 2 / (2 + 2) = 0.5; as the speed grows the share falls
  // toward 0.
  const float d = speed * base + slow;
  return d != 0 ? slow / d : 0;
}

}  // namespace

int rider_collide_terrain(rider* r) {
  // Without a loaded height field or a frame body nothing is tested and the result is 0.
  if (!track_field.heights || !r->bodies[RIDER_FRAME]) return 0;
  float friction = 1;
  if (r->arcade) {
    const float lean = body_lean_angle(r->bodies[RIDER_FRAME]);
    // In arcade mode tyre friction falls linearly with lean, to 0.625 at 45 degrees of lean or
    // more; e.g. 22.5 degrees gives 1 - 0.375 x 0.5 = 0.8125.
    friction = 1 - 0.375f * clampf(4 * std::fabs(lean) / (float)M_PI, 0, 1);
  }
  int any = collide_tyre_terrain(&track_field, &r->front_contact, friction);
  any |= collide_tyre_terrain(&track_field, &r->rear_contact, friction);
  // The frame shape counts toward the result but, unlike the four parts below, never sets down or
  // starts the fall check.
  any |= shape_on_terrain(r->frame_shape, r->bodies[RIDER_FRAME]);
  const int fork_upper = shape_on_terrain(r->fork_upper_shape, r->bodies[RIDER_FORK_UPPER]);
  const int fork_lower = shape_on_terrain(r->fork_lower_shape, r->bodies[RIDER_FORK_LOWER]);
  const int swingarm = shape_on_terrain(r->swingarm_shape, r->bodies[RIDER_SWINGARM]);
  const int person = shape_on_terrain(r->rider_shape, r->bodies[RIDER_PERSON]);
  any |= fork_upper | fork_lower | swingarm | person;
  if (person) {
    // The rider body's own up axis, its y component: below 0 it is upside down.
    const dReal* m = dBodyGetRotation(r->bodies[RIDER_PERSON]);
    // An upside-down rider body moving faster than 5 is thrown off; a slower one only sets down
    // below.
    if (m[5] < 0 && speed_of(r->bodies[RIDER_PERSON]) > 5) rider_fall_off(r);
  }
  // Only a down of 0 becomes 1; any other value already there is kept.
  if ((fork_upper | fork_lower | swingarm | person) && r->down == 0) r->down = 1;
  return any;
}

int rider_collision_noop() { return 0; }

// Two cubic Hermite segments over the clamped travel: from 0 to l[0] on [0, l[3]], then from l[0]
// to l[1] on [l[3], 1], with slopes l[4] at 0, l[5] at the join and l[6] at 1. The tangents are
// scaled by the segment length because t runs 0..1 within it, and the slope is divided by it again
// so it is per unit of travel.
void bike_model_shock_linkage(const rider* r, float* value, float* slope, float travel) {
  const bike_model* row = rider_model(r);
  *value = *slope = 0;
  if (!row) return;
  const float* l = row->shock_linkage;
  const float f = clampf(travel, 0, 1);
  const float u = l[3];
  float a, len, p0, p1, m0, m1;
  if (f <= u) {
    a = 0, len = u, p0 = 0, p1 = l[0], m0 = l[4], m1 = l[5];
  } else {
    a = u, len = 1 - u, p0 = l[0], p1 = l[1], m0 = l[5], m1 = l[6];
  }
  // A segment of zero or not-a-number length has no curve: the value is its end point and the
  // slope stays 0.
  if (!(len > 0)) {
    *value = f <= u ? p1 : p0;
    return;
  }
  const float t = (f - a) / len;
  const float t2 = t * t, t3 = t2 * t;
  *value = (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * len * m0 + (-2 * t3 + 3 * t2) * p1 +
           (t3 - t2) * len * m1;
  *slope = ((6 * t2 - 6 * t) * p0 + (3 * t2 - 4 * t + 1) * len * m0 + (-6 * t2 + 6 * t) * p1 +
            (3 * t2 - 2 * t) * len * m1) /
           len;
}

// Travel is the slider's compression as a share of the model's fork travel, the slider going
// negative as it compresses: x = -2 with travel 4 reads 0.5, unclamped. A negative rate is
// compression and picks those settings, with the speed passed as positive.
void rider_fork_telemetry(const rider* r, float* travel, float* rate, float* damping) {
  const bike_model* row = rider_model(r);
  *travel = *rate = *damping = 0;
  if (!row || !r->joints[RIDER_FORK_SLIDER]) return;
  const float x = (float)dJointGetSliderPosition(r->joints[RIDER_FORK_SLIDER]);
  const float v = (float)dJointGetSliderPositionRate(r->joints[RIDER_FORK_SLIDER]);
  *travel = row->fork_travel != 0 ? -x / row->fork_travel : 0;
  *rate = v;
  *damping = v < 0 ? damping_readout(row->fork_slow_compression_damping,
                                     row->fork_compression_damping, -v)
                   : damping_readout(row->fork_slow_rebound_damping, row->fork_rebound_damping, v);
}

// shock_linkage[2] turns the negative-going swingarm angle into a travel fraction within 0..1. The
// rate is the shock's own speed, the hinge rate times the linkage slope there; negative means
// compression, as for the fork.
void rider_shock_telemetry(const rider* r, float* travel, float* rate, float* damping) {
  const bike_model* row = rider_model(r);
  *travel = *rate = *damping = 0;
  if (!row || !r->joints[RIDER_SWINGARM_PIVOT]) return;
  const float angle = (float)dJointGetHingeAngle(r->joints[RIDER_SWINGARM_PIVOT]);
  const float omega = (float)dJointGetHingeAngleRate(r->joints[RIDER_SWINGARM_PIVOT]);
  const float swing = row->shock_linkage[2];
  const float f = swing != 0 ? clampf(-angle / swing, 0, 1) : 0;
  float value, slope;
  bike_model_shock_linkage(r, &value, &slope, f);
  const float w = omega * slope;
  *travel = f;
  *rate = w;
  *damping = w >= 0 ? damping_readout(row->shock_slow_rebound_damping,
                                      row->shock_rebound_damping, w)
                    : damping_readout(row->shock_slow_compression_damping,
                                      row->shock_compression_damping, -w);
}

void telemetry_record(const rider* r) {
  telemetry_ring_set& t = telemetry_rings;
  const int i = t.write_index & (telemetry_ring_size - 1);
  rider_fork_telemetry(r, &t.fork_travel[i], &t.fork_rate[i], &t.fork_damping[i]);
  rider_shock_telemetry(r, &t.shock_travel[i], &t.shock_rate[i], &t.shock_damping[i]);
  // All six rings take the same slot i, so one slot holds one sample of every readout; the stored
  // index is already wrapped.
  t.write_index = (i + 1) & (telemetry_ring_size - 1);
}
