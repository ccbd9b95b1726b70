// Packing a rider's pose into bytes, interpolating two packed poses, and
// putting a rider back into one. Every field goes through explicit shifts;
// values are taken to single precision first and worked in double, and every
// rounding is floor(x + 0.5), so a pose packs the same on every machine.
#include "bike/packed_pose.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "bike/rider.h"
#include "bike/rider_limbs.h"
#include "bike/rider_setters.h"
#include "core/clamp.h"
#include "core/race_clock.h"
#include "terrain/height_field.h"

// Read only by interpolate_packed_state: while a version 4 demo is playing, interpolation hands
// back the first pose unchanged.
demo_playback_state demo_playback;

namespace {

const double pi = 3.14159265358979323846;

// Where the fields after byte 19 sit in each version.
struct pose_layout {
  // Offset of the front wheel byte; the rear wheel byte is the next one.
  int wheels;  // front, rear
  int status;
  // Offset of the two-byte little-endian engine speed code.
  int rpm;
};
// Version 5 keeps a two-byte person offset per axis (20..25) and a person quaternion (26..33), so
// its wheels start at 34. pack_pose_values always writes this layout.
const pose_layout layout_v5 = {34, 36, 37};
// Version 4 has a single rider-travel byte at 20, which pulls the wheels, status and rpm forward
// to 21, 23 and 24.
const pose_layout layout_v4 = {21, 23, 24};

// Any other version gives null; place_bodies and rider_apply_packed_pose check for that before
// they read any offset.
const pose_layout* layout_for(int version) {
  return version == 5 ? &layout_v5 : version == 4 ? &layout_v4 : nullptr;
}

// Little-endian: byte i supplies bits 8i and up. With n = 3 and bytes 01 02 03, the result is
// 0x030201.
uint32_t read_le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) v |= (uint32_t)p[i] << (8 * i);
  return v;
}

// Only the low n bytes of v are kept, least significant first, so read_le(p, n) gives v back
// whenever v fits.
void write_le(uint8_t* p, int n, uint32_t v) {
  for (int i = 0; i < n; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// The largest n-byte code: 255, 65535 and 16777215 for n = 1, 2 and 3, which are the widths used
// here.
double code_max(int n) { return (double)((1u << (8 * n)) - 1); }

// floor(x + 0.5) as an n-byte code; below 0 (or not a number) is 0.
uint32_t round_code(double x, int n) {
  // Written as !(x >= 0) so that NaN goes to 0 along with negatives; anything at or above the top
  // saturates. For example 254.6 rounds to 255, and 300 also gives 255.
  if (!(x >= 0)) return 0;
  const double v = std::floor(x + 0.5);
  return v >= code_max(n) ? (uint32_t)code_max(n) : (uint32_t)v;
}

// A value to pack: single precision first, then clamped. Anything not
// finite takes the low end, the field's lowest code.
double clamp_input(double v, double lo, double hi) {
  // The float cast happens before the finiteness test, so a double that overflows float also lands
  // on lo. For example clamp_input(NaN, -1, 1) returns -1.
  const double f = (float)v;
  if (!std::isfinite(f) || f < lo) return lo;
  return f > hi ? hi : f;
}

// Code over its maximum, in [0, 1]. The two-byte code 32768 reads as about 0.500008.
double fraction(const uint8_t* p, int n) { return read_le(p, n) / code_max(n); }

// The fraction is clamped to [0, 1] before scaling, so no rounded code can go past the field
// width.
void write_fraction(uint8_t* p, int n, double f) { write_le(p, n, round_code(clampd_defined(f, 0, 1) * code_max(n), n)); }

void write_quaternion(uint8_t* p, const dReal* q) {
  // Each component maps -1..1 onto 0..65535. A zero component gives 32767.5, which rounds to
  // 32768.
  for (int i = 0; i < 4; i++) write_le(p + 2 * i, 2, round_code((clamp_input(q[i], -1, 1) + 1) * 0.5 * 65535, 2));
}

// A quaternion this short is no orientation at all: all four fields at their
// middle code (0x8000, a zero component) come to about 3e-5.
const double shortest_quaternion = 1e-3;

// Unit quaternion from its four 16-bit fields; a zero one decodes as no turn.
void read_quaternion(const uint8_t* p, double q[4]) {
  // 2f - 1 reverses the packing. Code 32768 decodes to about 1.5e-5 rather than 0, so lengths
  // below shortest_quaternion count as no rotation.
  for (int i = 0; i < 4; i++) q[i] = 2 * fraction(p + 2 * i, 2) - 1;
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // The negated test also catches a NaN length, which falls back to the identity.
  if (!(n > shortest_quaternion)) {
    q[0] = 1;
    q[1] = q[2] = q[3] = 0;
    return;
  }
  // Renormalising removes quantisation error, so the matrix built from q stays a pure rotation.
  for (int i = 0; i < 4; i++) q[i] /= n;
}

// Terrain box of the loaded track.
struct terrain_box {
  double extent, min_height;
};
// Read from the loaded track_field every time, so a position code decodes against whichever track
// is loaded now.
terrain_box loaded_box() { return {track_field.extent, track_field.min_height}; }

// x and z cover [0, extent] and y covers [min_height, min_height + extent], each in steps of
// extent / 16777215.
void read_position(const uint8_t* p, double out[3]) {
  const terrain_box box = loaded_box();
  out[0] = box.extent * fraction(p, 3);
  out[1] = box.min_height + box.extent * fraction(p + 3, 3);
  out[2] = box.extent * fraction(p + 6, 3);
}

// The inverse of read_position: each coordinate is clamped into the box and then stored as a
// three-byte fraction of extent.
void write_position(uint8_t* p, const dReal* position) {
  const terrain_box box = loaded_box();
  // No terrain, no box: the fields say nothing rather than divide by zero.
  if (!(box.extent > 0) || !std::isfinite(box.min_height)) {
    std::memset(p, 0, 9);
    return;
  }
  const double E = box.extent, lo = box.min_height;
  // For example, with E = 1000 and x = 500, the scaled value is 8388607.5, which rounds to
  // 8388608. A coordinate outside the box is stored as the nearest edge.
  write_le(p, 3, round_code(clamp_input(position[0], 0, E) / E * code_max(3), 3));
  write_le(p + 3, 3, round_code((clamp_input(position[1], lo, lo + E) - lo) / E * code_max(3), 3));
  write_le(p + 6, 3, round_code(clamp_input(position[2], 0, E) / E * code_max(3), 3));
}

// Unit quaternion to a 3x3 row-major matrix.
void unit_quaternion_matrix(const double q[4], double m[9]) {
  // Quaternions are stored w first, in the order ODE's dQuaternion uses.
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  m[0] = 1 - 2 * (y * y + z * z);
  m[1] = 2 * (x * y - w * z);
  m[2] = 2 * (x * z + w * y);
  m[3] = 2 * (x * y + w * z);
  m[4] = 1 - 2 * (x * x + z * z);
  m[5] = 2 * (y * z - w * x);
  m[6] = 2 * (x * z - w * y);
  m[7] = 2 * (y * z + w * x);
  m[8] = 1 - 2 * (x * x + y * y);
}

// Multiplies a row-major matrix by a column vector.
void mat_apply(const double m[9], const double v[3], double out[3]) {
  for (int i = 0; i < 3; i++) out[i] = m[i * 3] * v[0] + m[i * 3 + 1] * v[1] + m[i * 3 + 2] * v[2];
}

// a then b in a's frame: the orientation a x b.
void quaternion_multiply(const double a[4], const double b[4], double out[4]) {
  // Hamilton product with w first.
  out[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  out[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
  out[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
  out[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
}

void unit(const double v[3], double out[3]) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector stays zero rather than dividing by zero.
  for (int i = 0; i < 3; i++) out[i] = n > 0 ? v[i] / n : 0;
}

// The turn by angle about a unit axis (a zero axis gives no turn).
void axis_turn(const double axis[3], double angle, double q[4]) {
  // Half angles: the result is (cos a/2, axis * sin a/2).
  const double s = std::sin(angle / 2);
  q[0] = std::cos(angle / 2);
  for (int i = 0; i < 3; i++) q[i + 1] = axis[i] * s;
}

// Where each body goes: its position and unit orientation, and the matrix
// of the bodies others hang from.
struct body_place {
  double position[3];
  double q[4];
  // Filled only for frame, fork upper, fork lower and swingarm, the bodies that relative_point
  // places others against. The person and wheels get only position and q.
  double rotation[9];
};

// Needs body.rotation to be filled: the rest offset is turned into world axes and then moved to
// the body.
void relative_point(const body_place& body, const double local[3], double out[3]) {
  mat_apply(body.rotation, local, out);
  for (int i = 0; i < 3; i++) out[i] += body.position[i];
}

// Each float is widened before subtracting, so the difference is taken in double.
void difference(const float a[3], const float b[3], double out[3]) {
  for (int i = 0; i < 3; i++) out[i] = (double)a[i] - (double)b[i];
}

// Sets only child->q, as the parent's orientation followed by the turn about an axis in the
// parent's frame. The position is set by the caller.
void turned(const body_place& parent, const double axis[3], double angle, body_place* child) {
  double turn[4];
  axis_turn(axis, angle, turn);
  quaternion_multiply(parent.q, turn, child->q);
}

// The seven bodies of the pose, from the frame and the model's rest
// geometry.
void pose_places(const bike_model* row, const uint8_t* b, int version, body_place places[RIDER_BODY_COUNT]) {
  // The caller must pass version 4 or 5, because layout is dereferenced for the wheel bytes below.
  const pose_layout* layout = layout_for(version);
  body_place& frame = places[RIDER_FRAME];
  read_position(b, frame.position);
  read_quaternion(b + 9, frame.q);
  unit_quaternion_matrix(frame.q, frame.rotation);

  double local[3];
  body_place& fork_upper = places[RIDER_FORK_UPPER];
  // The fork top's rest offset from the frame, carried along by the frame's orientation.
  difference(row->fork_upper_position, row->frame_position, local);
  relative_point(frame, local, fork_upper.position);
  double steering[3], steering_axis[3];
  // The steering axis runs from the lower fork point up to the upper one at rest.
  difference(row->fork_upper_position, row->fork_lower_position, steering);
  unit(steering, steering_axis);
  // Byte 17 maps 0..255 onto -pi/4..pi/4. Code 128 gives about +0.003 rad.
  turned(frame, steering_axis, b[17] / 255.0 * (pi / 2) - pi / 4, &fork_upper);
  unit_quaternion_matrix(fork_upper.q, fork_upper.rotation);

  body_place& swingarm = places[RIDER_SWINGARM];
  const double S = row->shock_linkage[BIKE_SWINGARM_TRAVEL];
  // The low bit is masked, so codes 0..254 cover -S up to -S/255. For example, S = 0.5 with code
  // 254 gives about -0.002.
  const double w = (b[18] & 0xFE) / 255.0 * S - S;
  // The swingarm's rest offset from its pivot, turned by w about x in the y-z plane, which is the
  // rotation the lines below apply.
  const double y = (double)row->swingarm_position[1] - row->swingarm_pivot[1];
  const double z = (double)row->swingarm_position[2] - row->swingarm_pivot[2];
  const double c = std::cos(w), s = std::sin(w);
  // A turn about x leaves the x offset as it is.
  local[0] = (double)row->swingarm_position[0] - row->frame_position[0];
  local[1] = (double)row->swingarm_pivot[1] + (y * c - z * s) - row->frame_position[1];
  local[2] = (double)row->swingarm_pivot[2] + (y * s + z * c) - row->frame_position[2];
  relative_point(frame, local, swingarm.position);
  const double x_axis[3] = {1, 0, 0};
  turned(frame, x_axis, w, &swingarm);
  unit_quaternion_matrix(swingarm.q, swingarm.rotation);

  body_place& fork_lower = places[RIDER_FORK_LOWER];
  const double F = row->fork_travel;
  // Same scale as the swingarm: codes 0..254 cover -F up to -F/255.
  const double slide = (b[19] & 0xFE) / 255.0 * F - F;
  double down_fork[3];
  difference(row->fork_lower_position, row->fork_upper_position, down_fork);
  // The slide is non-positive, so subtracting slide times the upward steering axis moves the lower
  // fork toward the upper one.
  for (int i = 0; i < 3; i++) local[i] = down_fork[i] - slide * steering_axis[i];
  // Placed against fork_upper, which is already steered, so the lower fork turns with the bars.
  relative_point(fork_upper, local, fork_lower.position);
  // The lower fork shares the upper fork's orientation and matrix; the front wheel is then placed
  // and spun from it.
  std::memcpy(fork_lower.q, fork_upper.q, sizeof fork_lower.q);
  std::memcpy(fork_lower.rotation, fork_upper.rotation, sizeof fork_lower.rotation);

  body_place& person = places[RIDER_PERSON];
  if (version == 4) {
    const double f = b[20] / 255.0;
    // Version 4 stores only a travel fraction. Byte 20 at 0 puts the rider at rider_travel_min
    // along the unit rider_axis, and at 255 at rider_travel_max. The rider's orientation is the
    // frame's.
    const double k = row->rider_travel_min + f * ((double)row->rider_travel_max - row->rider_travel_min);
    double axis[3], travel[3];
    for (int i = 0; i < 3; i++) axis[i] = row->rider_axis[i];
    unit(axis, travel);
    for (int i = 0; i < 3; i++) local[i] = (double)row->rider_position[i] + k * travel[i] - row->frame_position[i];
    relative_point(frame, local, person.position);
    std::memcpy(person.q, frame.q, sizeof person.q);
  } else {
    // Version 5 stores a free offset of -16..16 per axis around the frame. Code 32768 gives about
    // +0.00024.
    for (int i = 0; i < 3; i++) person.position[i] = frame.position[i] + fraction(b + 20 + 2 * i, 2) * 32 - 16;
    read_quaternion(b + 26, person.q);
  }

  const double wheel_axis[3] = {-1, 0, 0};
  body_place& front = places[RIDER_FRONT_WHEEL];
  difference(row->front_wheel_position, row->fork_lower_position, local);
  relative_point(fork_lower, local, front.position);
  // A wheel byte maps 0..255 onto -pi..pi about -x of the lower fork.
  turned(fork_lower, wheel_axis, b[layout->wheels] / 255.0 * 2 * pi - pi, &front);

  body_place& rear = places[RIDER_REAR_WHEEL];
  // The rear wheel hangs from the swingarm rather than from the frame.
  difference(row->rear_wheel_position, row->swingarm_position, local);
  relative_point(swingarm, local, rear.position);
  turned(swingarm, wheel_axis, b[layout->wheels + 1] / 255.0 * 2 * pi - pi, &rear);
}

void set_place(dBodyID body, const body_place& place) {
  // Only position and orientation are written; velocities keep whatever they were.
  dBodySetPosition(body, place.position[0], place.position[1], place.position[2]);
  const dQuaternion q = {place.q[0], place.q[1], place.q[2], place.q[3]};
  dBodySetQuaternion(body, q);
}

// 0 if any body or joint is missing or the model index is out of range.
int has_bodies(const rider* r) {
  for (dBodyID b : r->bodies)
    if (!b) return 0;
  for (dJointID j : r->joints)
    if (!j) return 0;
  return rider_model(r) != nullptr;
}

// Positions and orientations only: the status is the current pose's alone.
int place_bodies(rider* r, const packed_pose* pose, int version) {
  // On failure nothing is touched: no body is moved and the status is left alone.
  if (!layout_for(version) || !has_bodies(r)) return 0;
  body_place places[RIDER_BODY_COUNT];
  pose_places(rider_model(r), pose->bytes, version, places);
  // places is indexed by the same body enum as r->bodies.
  for (int i = 0; i < RIDER_BODY_COUNT; i++) set_place(r->bodies[i], places[i]);
  return 1;
}

// The rider body to its rest place on the frame, then the joint attached:
// attaching fixes the joint's relative values from where the bodies are.
// With restore set the rider body goes back where it was.
void reattach_person(rider* r, int restore) {
  // Callers have already passed has_bodies, so row is not null.
  const bike_model* row = rider_model(r);
  dBodyID person = r->bodies[RIDER_PERSON];
  dBodyID frame = r->bodies[RIDER_FRAME];
  dVector3 saved_position;
  dMatrix3 saved_rotation;
  std::memcpy(saved_position, dBodyGetPosition(person), sizeof saved_position);
  std::memcpy(saved_rotation, dBodyGetRotation(person), sizeof saved_rotation);
  dVector3 seat;
  // The seat is the rider's rest offset from the frame, taken into world coordinates through the
  // frame body.
  dBodyGetRelPointPos(frame, (double)row->rider_position[0] - row->frame_position[0],
                      (double)row->rider_position[1] - row->frame_position[1],
                      (double)row->rider_position[2] - row->frame_position[2], seat);
  dBodySetPosition(person, seat[0], seat[1], seat[2]);
  dBodySetRotation(person, dBodyGetRotation(frame));
  // Attaching while the person sits at the seat with the frame's rotation makes the joint's rest
  // relation the model's geometry, not the current pose.
  dJointAttach(r->joints[RIDER_PERSON_JOINT], person, frame);
  if (restore) {
    dBodySetPosition(person, saved_position[0], saved_position[1], saved_position[2]);
    dBodySetRotation(person, saved_rotation);
  }
}

// Upper nibble 0..15 maps to 1..128: 0 gives 1 and 15 gives 128. pack_pose_values reverses this
// lossily; a counter of 64 packs to 7 and comes back as 60.
int32_t down_counter_from(int status) { return (status >> 4) * 127 / 15 + 1; }

// Down or riding, gear and throttle from the status byte.
void apply_status(rider* r, int status, int restore_person) {
  const int field = status & 7;
  // A down code detaches the person and zeroes the throttle; the gear is left as it was.
  if (field == packed_pose_down_gear) {
    dJointAttach(r->joints[RIDER_PERSON_JOINT], nullptr, nullptr);
    r->down_counter = down_counter_from(status);
    r->throttle = 0;
    return;
  }
  // Coming back from down re-seats the person and re-attaches it before the counter is cleared.
  if (r->down_counter > 0) reattach_person(r, restore_person);
  r->down_counter = 0;
  // Any field value above 5 other than the down code is set as gear 5.
  rider_set_gear(r, field < 5 ? field : 5);
  // Throttle is the upper nibble over 15, so 8 gives about 0.533.
  rider_set_throttle(r, (float)((status >> 4) / 15.0));
}

// The two-byte code spans 0..32768 rpm and is converted to radians per second. 65535 gives about
// 3431.5.
float engine_speed_from(const uint8_t* p) { return (float)(fraction(p, 2) * 32768 * 2 * pi / 60); }

// The feet become point masses where the limb pose has them, moving with
// the rider body.
void start_point_masses(rider* r) {
  rider_limb_pose(r, r->point_a_pos, nullptr, r->point_b_pos, nullptr);
  dBodyID person = r->bodies[RIDER_PERSON];
  dVector3 v;
  // Each point mass starts with the velocity of the person body at that point, so it moves off
  // with the rider.
  dBodyGetPointVel(person, r->point_a_pos[0], r->point_a_pos[1], r->point_a_pos[2], v);
  for (int i = 0; i < 3; i++) r->point_a_vel[i] = (float)v[i];
  dBodyGetPointVel(person, r->point_b_pos[0], r->point_b_pos[1], r->point_b_pos[2], v);
  for (int i = 0; i < 3; i++) r->point_b_vel[i] = (float)v[i];
}

// A gap below 1 counts as one tick, so the velocity estimates never divide by a zero gap.
double step_time(int gap) { return (gap > 1 ? gap : 1) * tick_length; }

// A force or torque longer than 2500 is cut to 2500; one that is not finite
// is dropped.
int limit_2500(double v[3]) {
  // Squared lengths are compared with 2500 squared. (3000, 4000, 0) has length 5000, gets k = 0.5
  // and becomes (1500, 2000, 0).
  const double n2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  if (!std::isfinite(n2)) return 0;
  if (n2 > 6250000.0) {
    const double k = 2500 / std::sqrt(n2);
    for (int i = 0; i < 3; i++) v[i] *= k;
  }
  return 1;
}

// The rear rim's lowest point, along the frame's own down, kept above the
// ground by lifting the whole rider.
void lift_above_ground(rider* r) {
  if (!track_field.heights) return;
  const bike_model* row = rider_model(r);
  dVector3 up;
  // The frame's local +y in world axes. The rim point is taken along its negative, not along world
  // down.
  dBodyVectorToWorld(r->bodies[RIDER_FRAME], 0, 1, 0, up);
  const dReal* axle = dBodyGetPosition(r->bodies[RIDER_REAR_WHEEL]);
  double point[3];
  for (int i = 0; i < 3; i++) point[i] = axle[i] - row->rear_rim_radius * up[i];
  const double ground = terrain_height(&track_field, (float)point[0], (float)point[2]);
  // Ground at or below the point, or a NaN height, leaves the rider where it is.
  if (!(ground > point[1])) return;
  const double lift = ground - point[1];
  // Every body rises by the same amount, so joints keep their relative places; velocities are left
  // as they are.
  for (dBodyID b : r->bodies) {
    const dReal* p = dBodyGetPosition(b);
    dBodySetPosition(b, p[0], p[1] + lift, p[2]);
  }
}

void follow_pose(rider* r, const packed_pose* current, const packed_pose* previous, const packed_pose* next,
                 int gap, int version) {
  const pose_layout* layout = layout_for(version);
  const uint8_t* b = current->bytes;
  const double a = r->activity;
  double stiffness, damping;
  // The gains fall with activity. Above 0.75 there is no pull. Between 0.75 and 0.5 both ramp in,
  // so a = 0.625 gives stiffness 2500 and damping -250. Below 0.5 stiffness climbs from 5000 to
  // 50000 at a = 0, matching the middle band at 0.5.
  if (a > 0.75) {
    stiffness = damping = 0;
  } else if (a > 0.5) {
    const double s = clampd_defined((a - 0.75) * -4, 0, 1);
    stiffness = 5000 * s;
    damping = -500 * s;
  } else {
    const double s = clampd_defined((a - 0.5) * -2, 0, 1);
    stiffness = 45000 * s + 5000;
    damping = -500;
  }

  dBodyID frame = r->bodies[RIDER_FRAME];
  double target[3], before[3], after[3];
  read_position(b, target);
  read_position(previous->bytes, before);
  read_position(next->bytes, after);
  const double dt = step_time(gap);
  const dReal* p = dBodyGetPosition(frame);
  const dReal* v = dBodyGetLinearVel(frame);
  double force[3];
  // Spring toward the target position plus damping of the difference between the frame's velocity
  // and (after - before) / dt. Damping is negative, so it opposes the excess.
  for (int i = 0; i < 3; i++)
    force[i] = damping * (v[i] - (after[i] - before[i]) / dt) + stiffness * (target[i] - p[i]);
  if (limit_2500(force)) dBodyAddForce(frame, force[0], force[1], force[2]);

  double wanted[4], now[4], turn[3];
  read_quaternion(b + 9, wanted);
  for (int k = 0; k < 4; k++) now[k] = dBodyGetQuaternion(frame)[k];
  // A world-axes rotation vector from the frame's current orientation to the packed one, used as
  // the angular spring error.
  rotation_vector_between(now, wanted, turn);
  const dReal* w = dBodyGetAngularVel(frame);
  double torque[3];
  for (int i = 0; i < 3; i++) torque[i] = stiffness * turn[i] + damping * w[i];
  if (limit_2500(torque)) dBodyAddTorque(frame, torque[0], torque[1], torque[2]);

  const double steer_target = b[17] / 255.0 * (pi / 2) - pi / 4;
  dJointID steering = r->joints[RIDER_STEERING];
  // The steering input is the angle error less the hinge rate, divided by 4. A target of 0.2, an
  // angle of 0.1 and a rate of 0.04 give 0.015.
  rider_set_steer(r, (float)((steer_target - dJointGetHingeAngle(steering) - dJointGetHingeAngleRate(steering)) / 4));

  // A rider already down keeps counting its own time on the ground.
  const int status = b[layout->status];
  if ((status & 7) == packed_pose_down_gear) {
    // The point masses start before the joint is detached, while the limbs are still posed on the
    // bike.
    if (r->down_counter == 0) {
      start_point_masses(r);
      dJointAttach(r->joints[RIDER_PERSON_JOINT], nullptr, nullptr);
      r->down_counter = down_counter_from(status);
    }
    r->throttle = 0;
  } else {
    // Re-attached at the seat: this rider is simulated, so it stays there
    // rather than being put back against its joint.
    apply_status(r, status, 0);
  }
  // Bit 3 of the status byte is the dab flag.
  rider_set_dab(r, (status >> 3) & 1 ? 1.0f : 0.0f);
  double lean = 0;
  // Only version 5 carries a person offset; version 4 leaves the lean at 0.
  if (version == 5) {
    const bike_model* row = rider_model(r);
    double frame_rotation[9], offset[3];
    quaternion_to_matrix(wanted, frame_rotation);
    for (int i = 0; i < 3; i++) offset[i] = fraction(b + 20 + 2 * i, 2) * 32 - 16;
    double dy = 0, dz = 0;
    // Dotting the world offset with columns 1 and 2 of the frame matrix gives the offset along the
    // frame's own y and z.
    for (int i = 0; i < 3; i++) {
      dy += offset[i] * frame_rotation[i * 3 + 1];
      dz += offset[i] * frame_rotation[i * 3 + 2];
    }
    const double y0 = (double)row->rider_position[1] - row->frame_position[1];
    const double z0 = (double)row->rider_position[2] - row->frame_position[2];
    // The lean compares the rider's rest offset with the packed offset along frame y (weighted
    // 0.5, or 1 with dab) and along frame z.
    lean = (y0 - dy) * (0.5 * r->dab + 0.5) - (z0 - dz);
  }
  rider_set_lean(r, (float)lean);
  r->engine_speed = engine_speed_from(b + layout->rpm);
}

}  // namespace

// 0 for any version other than 4 or 5.
int packed_pose_bytes_for_version(int version) {
  return version == 5 ? packed_pose_size : version == 4 ? packed_pose_v4_size : 0;
}

void quaternion_to_matrix(const double q[4], double m[9]) {
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  double u[4] = {1, 0, 0, 0};
  // Below 1e-12 the identity is used rather than dividing by a near-zero length.
  if (n > 1e-12)
    for (int i = 0; i < 4; i++) u[i] = q[i] / n;
  unit_quaternion_matrix(u, m);
}

// Both vectors are projected into the plane normal to the axis, and the signed angle between them
// is returned as axis * angle. For axis z, a = x and b = y, the result is (0, 0, pi/2).
void signed_angle_about_axis(const double axis[3], const double a[3], const double b[3], double out[3]) {
  double n[3];
  unit(axis, n);
  out[0] = out[1] = out[2] = 0;
  const double da = a[0] * n[0] + a[1] * n[1] + a[2] * n[2];
  const double db = b[0] * n[0] + b[1] * n[1] + b[2] * n[2];
  double pa[3], pb[3];
  for (int i = 0; i < 3; i++) {
    pa[i] = a[i] - da * n[i];
    pb[i] = b[i] - db * n[i];
  }
  const double cross[3] = {pa[1] * pb[2] - pa[2] * pb[1], pa[2] * pb[0] - pa[0] * pb[2],
                           pa[0] * pb[1] - pa[1] * pb[0]};
  const double sine = cross[0] * n[0] + cross[1] * n[1] + cross[2] * n[2];
  const double cosine = pa[0] * pb[0] + pa[1] * pb[1] + pa[2] * pb[2];
  // Parallel projections in the same direction give zero without calling atan2; opposite ones give
  // pi. A zero projection also returns zero.
  if (sine == 0 && !(cosine < 0)) return;
  const double angle = std::atan2(sine, cosine);
  if (!std::isfinite(angle)) return;
  for (int i = 0; i < 3; i++) out[i] = n[i] * angle;
}

void rotation_vector_between(const double from[4], const double to[4], double out[3]) {
  // to x conjugate(from): the turn that takes from to to, in world axes.
  const double aw = from[0], ax = -from[1], ay = -from[2], az = -from[3];
  const double bw = to[0], bx = to[1], by = to[2], bz = to[3];
  double w = bw * aw - bx * ax - by * ay - bz * az;
  double x = bw * ax + bx * aw + by * az - bz * ay;
  double y = bw * ay - bx * az + by * aw + bz * ax;
  double z = bw * az + bx * ay - by * ax + bz * aw;
  // Flipping a negative w picks the shorter way round, so the angle never exceeds pi.
  if (w < 0) {
    w = -w;
    x = -x;
    y = -y;
    z = -z;
  }
  out[0] = out[1] = out[2] = 0;
  const double s = std::sqrt(x * x + y * y + z * z);
  // Identical orientations, or a non-finite result, give the zero vector.
  if (!(s > 0) || !std::isfinite(s)) return;
  // From the identity to (0.7071, 0, 0, 0.7071): s = w = 0.7071, so the angle is pi/2 and the
  // result is (0, 0, pi/2).
  const double angle = 2 * std::atan2(s, w);
  out[0] = x / s * angle;
  out[1] = y / s * angle;
  out[2] = z / s * angle;
}

void pack_pose_values(const pose_values* v, packed_pose* out) {
  // The buffer is zeroed first, so unused bits and the low bits of bytes 18 and 19 are 0.
  std::memset(out->bytes, 0, sizeof out->bytes);
  uint8_t* b = out->bytes;
  write_position(b, v->frame_position);
  write_quaternion(b + 9, v->frame_quaternion);

  const double quarter = pi / 4;
  const double steer = clamp_input(v->steer, -quarter, quarter);
  // Steer 0 gives 127.5, which rounds to 128. The same mapping is read back in pose_places and
  // follow_pose.
  b[17] = (uint8_t)round_code((steer + quarter) * (2 / pi) * 255, 1);
  const double S = v->swingarm_travel;
  const double swing = clamp_input(v->swingarm, -S, 0);
  // With a travel of 0 or less the byte is 0. Otherwise the code's low bit is cleared, so a
  // half-compressed swingarm gives 127.5, rounded to 128.
  b[18] = S > 0 ? (uint8_t)(round_code((swing + S) / S * 255, 1) & 0xFE) : 0;
  const double F = v->fork_travel;
  const double slide = clamp_input(v->fork_slide, -F, 0);
  b[19] = F > 0 ? (uint8_t)(round_code((slide + F) / F * 255, 1) & 0xFE) : 0;

  for (int i = 0; i < 3; i++) {
    // The person's offset from the frame is clamped to ±16 per axis, the range version 5 can hold.
    const double d = clamp_input(v->person_position[i] - v->frame_position[i], -16, 16);
    write_le(b + 20 + 2 * i, 2, round_code((d + 16) * (1.0 / 32) * 65535, 2));
  }
  write_quaternion(b + 26, v->person_quaternion);

  for (int w = 0; w < 2; w++) {
    const double a = clamp_input(v->wheel_angle[w], -pi, pi);
    b[34 + w] = (uint8_t)round_code((a + pi) * (1 / (2 * pi)) * 255, 1);
  }

  int status;
  if (v->down_counter > 0) {
    // 64-bit arithmetic so that a huge counter cannot overflow. Counter 128 gives 15, counter 1
    // gives 0, and the result is capped at 15.
    int64_t lying = ((int64_t)v->down_counter * 15 - 15) / 127;
    if (lying > 15) lying = 15;
    status = packed_pose_down_gear | (int)lying << 4;
  } else {
    // Gear is clamped to 0..6 and bit 3 carries the dab flag. Throttle is truncated, not rounded,
    // so 0.99 gives 14, and NaN gives 0.
    const int gear = v->gear < 0 ? 0 : v->gear > 6 ? 6 : v->gear;
    const double t = (double)v->throttle * 15;
    const int throttle = !(t >= 0) ? 0 : t >= 15 ? 15 : (int)t;
    status = gear | (v->foot_down ? 8 : 0) | throttle << 4;
  }
  b[36] = (uint8_t)status;

  const double speed = (float)v->engine_speed;
  // The speed is converted to rpm and clamped to 0..32768; 32768 rpm stores as 65535.
  const double rpm = std::isfinite(speed) ? clampd_defined(speed * 60 / (2 * pi), 0, 32768) : 0;
  write_le(b + 37, 2, round_code(rpm / 32768 * 65535, 2));
}

void rider_pack_pose(const rider* r, packed_pose* out) {
  std::memset(out->bytes, 0, sizeof out->bytes);
  // A rider missing bodies or joints packs as all zeros.
  if (!has_bodies(r)) return;
  const bike_model* row = rider_model(r);
  pose_values v;
  const dReal* fp = dBodyGetPosition(r->bodies[RIDER_FRAME]);
  const dReal* fq = dBodyGetQuaternion(r->bodies[RIDER_FRAME]);
  const dReal* pp = dBodyGetPosition(r->bodies[RIDER_PERSON]);
  const dReal* pq = dBodyGetQuaternion(r->bodies[RIDER_PERSON]);
  for (int i = 0; i < 3; i++) {
    v.frame_position[i] = fp[i];
    v.person_position[i] = pp[i];
  }
  for (int i = 0; i < 4; i++) {
    v.frame_quaternion[i] = fq[i];
    v.person_quaternion[i] = pq[i];
  }
  v.steer = dJointGetHingeAngle(r->joints[RIDER_STEERING]);
  v.swingarm_travel = row->shock_linkage[BIKE_SWINGARM_TRAVEL];
  v.swingarm = dJointGetHingeAngle(r->joints[RIDER_SWINGARM_PIVOT]);
  v.fork_travel = row->fork_travel;
  v.fork_slide = dJointGetSliderPosition(r->joints[RIDER_FORK_SLIDER]);
  v.wheel_angle[0] = dJointGetHingeAngle(r->joints[RIDER_FRONT_AXLE]);
  v.wheel_angle[1] = dJointGetHingeAngle(r->joints[RIDER_REAR_AXLE]);
  v.down_counter = r->down_counter;
  v.gear = r->gear;
  v.throttle = r->throttle;
  // A positive ramp packs as foot_down.
  v.foot_down = r->ramp > 0;
  v.engine_speed = r->engine_speed;
  pack_pose_values(&v, out);
}

void interpolate_packed_state(packed_pose* out, const packed_pose* a, const packed_pose* b, double t) {
  // t = 0, a non-finite t, or a version 4 demo copies a whole. The offsets below assume the
  // version 5 layout.
  if (t == 0 || !std::isfinite(t) || (demo_playback.playing && demo_playback.version == 4)) {
    *out = *a;
    return;
  }
  const uint8_t* pa = a->bytes;
  const uint8_t* pb = b->bytes;
  uint8_t* po = out->bytes;
  auto linear = [&](int at, int n) {
    const double fa = fraction(pa + at, n), fb = fraction(pb + at, n);
    write_fraction(po + at, n, fa + t * (fb - fa));
  };
  // Positions are interpolated linearly on their fractions. A t past 1 extrapolates until
  // write_fraction clamps it to the box.
  for (int i = 0; i < 3; i++) linear(3 * i, 3);

  // Orientations use t capped at 1, so they never go past b.
  const double tq = t < 1 ? t : 1;
  for (int at : {9, 26}) {
    double qa[4], qb[4], q[4];
    for (int i = 0; i < 4; i++) {
      qa[i] = 2 * fraction(pa + at + 2 * i, 2) - 1;
      qb[i] = 2 * fraction(pb + at + 2 * i, 2) - 1;
    }
    // When the dot product is negative, negating qa makes the blend take the shorter way round.
    if (qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3] < 0)
      for (double& c : qa) c = -c;
    double n = 0;
    for (int i = 0; i < 4; i++) {
      q[i] = qa[i] + tq * (qb[i] - qa[i]);
      n += q[i] * q[i];
    }
    n = std::sqrt(n);
    // A blend that nearly cancels falls back to the identity.
    if (!(n > shortest_quaternion)) {
      q[0] = 1;
      q[1] = q[2] = q[3] = 0;
      n = 1;
    }
    for (int i = 0; i < 4; i++) write_le(po + at + 2 * i, 2, round_code((q[i] / n + 1) * 0.5 * 65535, 2));
  }

  // Steer, swingarm and fork bytes.
  for (int at : {17, 18, 19}) linear(at, 1);
  for (int i = 0; i < 3; i++) linear(20 + 2 * i, 2);

  // Wheels on the byte scale: a wheel turns forward, or back by at most an
  // eighth of a turn.
  for (int at : {34, 35}) {
    double fa = pa[at], fb = pb[at];
    // If b is behind a by more than an eighth of a turn, a is unwrapped down; if b is ahead by
    // more than seven eighths, b is unwrapped down. For example, fa = 250 and fb = 5 become -5 and
    // 5, so t = 0.5 gives 0.
    if (fb < fa - 255.0 / 8)
      fa -= 255;
    else if (fb > fa + 255.0 * 7 / 8)
      fb -= 255;
    double v = fa + t * (fb - fa);
    // A negative blend wraps back onto the 0..255 scale.
    if (v < 0) v += 255;
    po[at] = (uint8_t)round_code(clampd_defined(v, 0, 255), 1);
  }

  // The status byte is not blended; a's is kept.
  po[36] = pa[36];
  linear(37, 2);
  // Clearing bit 0 keeps these bytes on the even codes that packing produces.
  po[18] &= 0xFE;
  po[19] &= 0xFE;
}

int rider_unpack_pose(rider* r, const packed_pose* pose, int version) {
  // Returns 0 with nothing changed for an unknown version or a rider missing bodies.
  if (!place_bodies(r, pose, version)) return 0;
  const pose_layout* layout = layout_for(version);
  // restore is set, so a rider coming up from down is re-seated and then put back at its packed
  // place.
  apply_status(r, pose->bytes[layout->status], 1);
  r->engine_speed = engine_speed_from(pose->bytes + layout->rpm);
  return 1;
}

void rider_unpack_pose_active(rider* r, const packed_pose* current, const packed_pose* previous,
                              const packed_pose* next, int gap) {
  if (!has_bodies(r)) return;
  // Always uses the version 5 layout.
  follow_pose(r, current, previous, next, gap, 5);
}

void rider_apply_packed_pose(rider* r, const packed_pose* current, const packed_pose* previous,
                             const packed_pose* next, int gap, int version) {
  const pose_layout* layout = layout_for(version);
  if (!layout || !has_bodies(r)) return;
  // Above 0.25 activity the rider is pulled toward the pose by forces; otherwise it is placed
  // outright.
  if (r->activity > 0.25f) {
    follow_pose(r, current, previous, next, gap, version);
    return;
  }
  // Taken before rider_unpack_pose changes down_counter.
  const int was_down = r->down_counter > 0;
  // Velocities from the bodies' places in previous and next; only current
  // is put into the dynamics bodies.
  const bike_model* row = rider_model(r);
  body_place before[RIDER_BODY_COUNT], after[RIDER_BODY_COUNT];
  pose_places(row, previous->bytes, version, before);
  pose_places(row, next->bytes, version, after);
  rider_unpack_pose(r, current, version);
  const double dt = step_time(gap);
  for (int i = 0; i < RIDER_BODY_COUNT; i++) {
    const double* p0 = before[i].position;
    const double* p1 = after[i].position;
    double turn[3];
    rotation_vector_between(before[i].q, after[i].q, turn);
    // Each velocity spans previous to next: (after - before) / dt, with turn / dt for the angular
    // part.
    dBodySetLinearVel(r->bodies[i], (p1[0] - p0[0]) / dt, (p1[1] - p0[1]) / dt, (p1[2] - p0[2]) / dt);
    dBodySetAngularVel(r->bodies[i], turn[0] / dt, turn[1] / dt, turn[2] / dt);
  }
  // Lifting comes after the velocities and before the point masses start, so the masses use the
  // lifted positions.
  lift_above_ground(r);
  // Only a rider that has just gone down gets new point masses.
  if (!was_down && r->down_counter > 0) start_point_masses(r);
  const int status = current->bytes[layout->status];
  // The ramp grows by 8 ticks' worth per call, up to 1, while the dab bit is set or the rider is
  // down.
  if ((status & 8) || (status & 7) == packed_pose_down_gear)
    r->ramp = std::fmin(1.0f, r->ramp + 8 * (float)tick_length);
}
