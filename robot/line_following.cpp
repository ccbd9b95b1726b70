// Support functions for line following: the robot's place along its line.
#include "robot/line_following.h"

#include <algorithm>
#include <cmath>

#include "bike/rider.h"
#include "bike/rider_control.h"
#include "bike/rider_setters.h"
#include "core/race_clock.h"
#include "robot/speed_control.h"

// Searches backward from sample cursor - 1 for the first sample whose offset along forward is
// negative, then interpolates between it and the sample after it, which is still ahead. For
// example, with cursor 5, sample 4 at +2 and sample 3 at -1, behind is 3, the span is 3 and the
// result is 4 + 1/3.
float line_cursor_position_at(const line_sample* samples, int32_t count, int32_t cursor, const float pos[3],
                              const float forward[3]) {
  if (!samples || count <= 0) return 0;
  // A cursor past the end starts the search at the last sample, and a cursor of zero or less skips
  // the loop and gives 0.
  cursor = std::min(cursor, count);
  int32_t behind = -1;
  double here = 0, before = -1;
  int computed = 0;
  for (int32_t i = cursor - 1; i >= 0; i--) {
    const line_sample& v = samples[i];
    const double f = ((double)v.x - pos[0]) * forward[0] + ((double)v.y - pos[1]) * forward[1] +
                     ((double)v.z - pos[2]) * forward[2];
    before = computed ? here : -1;
    here = f;
    computed = 1;
    if (f < 0) {
      behind = i;
      break;
    }
  }
  // When the very first sample checked is already behind, before stays -1 and the cursor itself
  // comes back. When no sample is behind, behind stays -1 and the result is 0.
  if (!computed || before <= 0) return (float)(behind + 1 > 0 ? behind + 1 : 0);
  // Two samples equally far ahead (a still bike records copies) give no
  // crossing between them: no fraction.
  const double span = before - here;
  const double fraction = span == 0 ? 0 : std::clamp(-here / span, 0.0, 1.0);
  return (float)(behind + 1 + fraction);
}

float line_cursor_position(const rider* r) {
  dBodyID frame = r ? r->bodies[RIDER_FRAME] : nullptr;
  if (!frame) return 0;
  const dReal* p = dBodyGetPosition(frame);
  const dReal* m = dBodyGetRotation(frame);
  const float pos[3] = {(float)p[0], (float)p[1], (float)p[2]};
  // The rotation is read as ODE's row-major 3x4 matrix, so entries 2, 6 and 10 form the body's z
  // axis, and negating it gives the forward direction.
  const float forward[3] = {(float)-m[2], (float)-m[6], (float)-m[10]};
  return line_cursor_position_at((const line_sample*)r->followed_line.data, (int32_t)r->followed_line.count,
                                 r->robot.cursor, pos, forward);
}

namespace {


const line_sample* followed_samples(const rider* r) { return (const line_sample*)r->followed_line.data; }

int32_t clamp_index(int32_t i, int32_t count) { return i < 0 ? 0 : (i >= count ? count - 1 : i); }

// The first airborne pair (sample j and j + 1 both in the air) from j = from
// over up to 20 samples; -1 when none.
int32_t airborne_run_from(const line_sample* s, int32_t count, int32_t from) {
  // A negative speed marks a sample as airborne. clamp_index pairs the last sample with itself, so
  // a lone airborne last sample still counts.
  const int32_t end = std::min(from + 20, count);
  for (int32_t j = std::max(from, 0); j < end; j++)
    if (s[j].speed < 0 && s[clamp_index(j + 1, count)].speed < 0) return j;
  return -1;
}

}  // namespace

void auto_pilot_follow_line(rider* r) {
  if (!r || !r->bodies[RIDER_FRAME]) return;
  const int32_t count = (int32_t)r->followed_line.count;
  const line_sample* samples = followed_samples(r);
  if (count <= 0 || !samples) return;
  const int32_t now = race_clock.current_tick;
  const int down = r->down_counter > 0;
  rider_robot_state& robot = r->robot;

  // Past 40 seconds without an advance, the cursor jumps to now mod count, and the extra mod keeps
  // it non-negative. Resetting last_advance_tick here also keeps the 19-second unstick below from
  // firing on this tick.
  if ((float)(now - robot.last_advance_tick) * (float)tick_length > 40) {
    // Stuck for good here: try the line further along.
    robot.recovery_counter = 3;
    robot.cursor = (now % count + count) % count;
    robot.last_advance_tick = now;
  }
  const line_sample& target = samples[clamp_index(robot.cursor, count)];

  const int32_t j0 = (int32_t)line_cursor_position(r);
  const int32_t airborne = airborne_run_from(samples, count, j0);

  dBodyID frame = r->bodies[RIDER_FRAME];
  const dReal* vel = dBodyGetLinearVel(frame);
  const float v = (float)std::sqrt(vel[0] * vel[0] + vel[1] * vel[1] + vel[2] * vel[2]);
  // This branch returns early and replaces normal steering. The steer it sets opposes the hinge's
  // angle plus its rate, which damps the bars toward straight.
  if ((float)(now - robot.last_advance_tick) * (float)tick_length > 19) {
    // Unstick: drag the front wheel toward the target and lift the bike.
    dBodyID wheel = r->bodies[RIDER_FRONT_WHEEL];
    const dReal* wp = dBodyGetPosition(wheel);
    const float d[3] = {target.x - (float)wp[0], target.y - (float)wp[1], target.z - (float)wp[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 1e-6f && std::isfinite(len)) {
      const float velocity[3] = {5 * d[0] / len, 5 * d[1] / len, 5 * d[2] / len};
      push_body_toward_velocity(wheel, 2000, velocity);
    }
    // Sixteen times total_mass of upward force lifts the bike while the wheel is dragged.
    dBodyAddForce(frame, 0, 16 * r->total_mass, 0);
    dJointID steering = r->joints[RIDER_STEERING];
    const float angle = steering ? (float)dJointGetHingeAngle(steering) : 0;
    const float rate = steering ? (float)dJointGetHingeAngleRate(steering) : 0;
    rider_set_steer(r, std::clamp(-(angle + rate) * 0.25f, -1.0f, 1.0f));
    rider_set_dab(r, down ? 0 : 1);
    rider_set_clutch(r, 0);
    rider_set_throttle(r, 0);
    rider_set_front_brake(r, 0);
    rider_set_rear_brake(r, 0);
    return;
  }

  const float lean = body_pitch_angle(frame);
  float t = 15;
  float k = 0.5f;
  rider_set_dab(r, 0);
  // Below 10, k is 1/6 and the foot is put down unless down_counter is already positive. Between
  // 10 and 20, k rises linearly from 1/6 to 1/2; for example, v = 15 gives (1/3 + 1/3) * 0.5 =
  // 1/3.
  if (v < 10) {
    k = 1.0f / 6;
    rider_set_dab(r, down ? 0 : 1);
    if (std::fabs(lean) > 1.0f / 6) t = 5;
  } else if (v < 20) {
    k = ((v - 10) * 0.1f * 2.0f / 3 + 1.0f / 3) * 0.5f;
  }

  // The target in the frame's own axes: x across, z ahead (the body's -z).
  const dReal* p = dBodyGetPosition(frame);
  dVector3 local;
  dBodyVectorFromWorld(frame, target.x - p[0], target.y - p[1], target.z - p[2], local);
  const float x = (float)local[0], z = (float)-local[2];
  float a;
  // A target within 45 degrees ahead asks for a lean of -0.5x/z capped at ±k; for example, x = 2,
  // z = 8 and k = 0.5 give -0.125. Any wider target asks for the full ±k.
  if (std::fabs(x) <= z) a = z > 0 ? std::clamp(-0.5f * x / z, -k, k) : 0.0f;  // a target at the bike: upright
  else a = x >= 0 ? -k : k;
  // Recovery is flagged when the target lies more than about 14 degrees off the heading, or when
  // an airborne pair starts within 8 samples of the current position.
  if (z < 4 * std::fabs(x) || (airborne >= j0 && airborne <= j0 + 8)) robot.recovery_counter = 3;

  const dReal* w = dBodyGetAngularVel(frame);
  dVector3 spin;
  dBodyVectorFromWorld(frame, w[0], w[1], w[2], spin);
  // The wanted roll rate is 4 times the lean error, capped at ±4, and steering pushes the frame's
  // own z spin toward it.
  const float roll_rate = std::clamp(4 * (a - lean), -4.0f, 4.0f);
  const float steer = std::clamp(2 * ((float)spin[2] - roll_rate), -1.0f, 1.0f);
  rider_set_steer(r, std::isfinite(steer) ? steer : 0.0f);
  auto_pilot_speed_control(r, v, t);
}
