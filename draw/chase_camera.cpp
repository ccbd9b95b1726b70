// The chase camera, the free and track cameras of the race view, and the
// keys that steer them.
#include "draw/chase_camera.h"

#include <ode/ode.h>

#include <cmath>

#include "assets/view_settings.h"
#include "bike/rider.h"
#include "bike/rider_timing.h"
#include "core/clamp.h"
#include "core/race_clock.h"
#include "draw/draw_settings.h"
#include "draw/scene.h"
#include "draw/views.h"
#include "draw/frame_state.h"
#include "race/game_state.h"
#include "race/listener.h"
#include "race/loop_options.h"
#include "race/race_state.h"
#include "race/race_view.h"
#include "terrain/height_field.h"

// Orbit values for a rider that is not a local human: orbit_controls changes them each tick, and
// draw_chase_view reads the distance and height only when local_view is off.
float orbit_angle = 0;
float orbit_distance = 10;
float orbit_height = 5;
// Starts valid and pointing along +z, so a first frame with no horizontal direction still has one
// to keep.
chase_memory chase_camera_memory = {{0, 1}, 1};
// auto_camera flips on each press of dab; free_camera_speed decays toward 0 every tick in
// race_view_controls.
race_view_camera_record race_view_camera;

namespace {

const float pi = 3.14159265358979f;

// Into -pi .. pi; a non-finite angle (a NaN input) becomes 0, not a NaN
// that would stay in the camera for good.
float wrapped(float a) {
  if (!std::isfinite(a)) return 0;
  // fmod keeps the sign of its first argument, so a negative sum needs the extra 2 pi. Example:
  // 3.5 gives fmod(6.64, 6.28) = 0.36, and 0.36 - pi = -2.78.
  a = std::fmod(a + pi, 2 * pi);
  if (a < 0) a += 2 * pi;
  return a - pi;
}

// Moves from toward to by at most step and lands exactly on to once within step. Example: from 0
// toward 1 with step 0.1 gives 0.1.
float approach(float from, float to, float step) {
  if (to > from + step) return from + step;
  if (to < from - step) return from - step;
  return to;
}

// Zero has neither sign, so a zero lead or error never adds the lead.
int same_sign(float a, float b) { return (a > 0 && b > 0) || (a < 0 && b < 0); }

// The chase camera's ground callback: the track field averaged over a radius of 10.
float field_ground(float x, float z) { return average_terrain_height(&track_field, x, z, 10); }

}  // namespace

float average_terrain_height(const height_field* f, float x, float z, float radius) {
  // No field, no heights, an empty grid, or a spacing that is zero, negative or NaN gives 0 and
  // reads nothing.
  if (!f || !f->heights || f->size < 1 || !(f->spacing > 0)) return 0;
  const float s = f->spacing;
  const int last = f->size - 1;
  // Indices are clamped to the grid's edges, and the row offset is taken as long so a large size
  // cannot overflow int.
  auto height = [&](int i, int j) {
    i = i < 0 ? 0 : (i > last ? last : i);
    j = j < 0 ? 0 : (j > last ? last : j);
    return f->heights[i + (long)f->size * j];
  };
  // A point far off the field still reaches only a window one field wide:
  // its clamped columns all repeat the edge.
  const double lo_i = std::floor((x - radius) / s), hi_i = std::ceil((x + radius) / s);
  const double lo_j = std::floor((z - radius) / s), hi_j = std::ceil((z + radius) / s);
  // A NaN point or an enormous radius makes the span NaN or huge, which fails this test and
  // returns the corner height instead of looping.
  if (!(hi_i - lo_i < 1e6) || !(hi_j - lo_j < 1e6)) return height(0, 0);
  // Clamped before the cast because converting a float beyond int's range is undefined.
  const int i0 = (int)clampf((float)lo_i, -2e9f, 2e9f), i1 = (int)clampf((float)hi_i, -2e9f, 2e9f);
  const int j0 = (int)clampf((float)lo_j, -2e9f, 2e9f), j1 = (int)clampf((float)hi_j, -2e9f, 2e9f);
  double sum = 0, weight = 0;
  for (int j = j0; j <= j1; j++)
    for (int i = i0; i <= i1; i++) {
      // Weight is 1 inside the radius and falls linearly to 0 over one spacing beyond it. Example:
      // radius 3, spacing 2, a point 4 away weighs (3 + 2 - 4) / 2 = 0.5.
      const double dx = (double)i * s - x, dz = (double)j * s - z;
      const double d2 = dx * dx + dz * dz;
      double w = 0;
      if (d2 < (double)radius * radius)
        w = 1;
      else if (d2 < ((double)radius + s) * ((double)radius + s))
        w = (radius + s - std::sqrt(d2)) / s;
      if (w > 0) {
        sum += w * height(i, j);
        weight += w;
      }
    }
  if (weight <= 0) return height(i0, j0);
  return (float)(sum / weight);
}

void move_free_camera(track_camera* c, const float* input, const float target[3], const float velocity[3],
                      int switched, int automatic, float dt) {
  // A zero, negative or NaN dt leaves the camera as it is, and this also keeps the divisions by dt
  // below finite.
  if (!(dt > 0)) return;
  // Rates change by at most pi rad/s per second, so by pi·dt per call.
  const float r = pi * dt;
  float start_yaw = c->yaw, start_pitch = c->pitch;
  float yaw_rate = c->yaw_rate, pitch_rate = c->pitch_rate;
  float want_yaw_rate, want_pitch_rate;
  if (automatic) {
    // d is the vector from camera to target now; n is the same vector after the target moves one
    // tick at its velocity.
    const float dx = target[0] - c->x, dy = target[1] - c->y, dz = target[2] - c->z;
    const float nx = dx + velocity[0] * dt, ny = dy + velocity[1] * dt, nz = dz + velocity[2] * dt;
    const float bearing = std::atan2(dx, dz);
    // The bearing's rate of change, clamped to ±2 pi rad/s. Wrapping keeps a bearing that crosses
    // ±pi from reading as a jump of nearly 2 pi.
    const float yaw_lead = clampf(wrapped(std::atan2(nx, nz) - bearing) / dt, -2 * pi, 2 * pi);
    if (switched) start_yaw = bearing;
    // Clamped to ±pi/2, so a target behind the camera asks for at most pi/2 rad/s of correction.
    const float yaw_error = clampf(wrapped(bearing - start_yaw), -pi / 2, pi / 2);
    // The lead is added only when it agrees in sign with the error; otherwise the error alone
    // steers the turn.
    want_yaw_rate = yaw_error + (same_sign(yaw_lead, yaw_error) ? yaw_lead : 0);

    const float horizontal = std::sqrt(dx * dx + dz * dz);
    const float elevation = std::atan2(dy, horizontal);
    const float next_elevation = std::atan2(ny, std::sqrt(nx * nx + nz * nz));
    const float pitch_lead = clampf((next_elevation - elevation) / dt, -2 * pi, 2 * pi);
    if (switched) start_pitch = elevation;
    const float pitch_error = elevation - start_pitch;
    // The pitch error is scaled by pi/4, unlike the yaw error, and the pitch lead is not wrapped
    // because elevations stay within ±pi/2.
    want_pitch_rate = (same_sign(pitch_lead, pitch_error) ? pitch_lead : 0) + pitch_error * pi / 4;
    // On a switch the current rates become the wanted ones, so the ramp below has nothing left to
    // do and the camera tracks at once.
    if (switched) {
      yaw_rate = want_yaw_rate;
      pitch_rate = want_pitch_rate;
    }
    if (c->autofovsize > 0) {
      const float distance = std::sqrt(horizontal * horizontal + dy * dy);
      // The full view angle in degrees whose half-width at the target's distance is autofovsize.
      // Example: size 8 at distance 53.9 gives about 16.9 degrees.
      const float wanted = std::atan2(c->autofovsize, distance) * 360 / pi;
      if (switched)
        c->fov = wanted;
      else
        c->fov = approach(c->fov, wanted, dt * (2 * std::fabs(wanted - c->fov) + 1));
    }
  } else {
    // Flown by hand: full steer asks for 3 pi/8 rad/s of yaw, and full shift asks for pi/4 rad/s
    // of pitch.
    want_yaw_rate = input[input_steer] * 3 * pi / 8;
    want_pitch_rate = input[input_shift] * pi / 4;
  }
  // Rates ramp toward the wanted ones, then the angles integrate from the start angles. Yaw wraps,
  // and pitch stops at straight up or down.
  c->yaw_rate = approach(yaw_rate, want_yaw_rate, r);
  c->pitch_rate = approach(pitch_rate, want_pitch_rate, r);
  c->yaw = wrapped(start_yaw + dt * c->yaw_rate);
  c->pitch = clampf(start_pitch + dt * c->pitch_rate, -pi / 2, pi / 2);
}

int gate_camera_index(int gate) {
  // Gates outside the gate table give -1 before the table is read.
  if (gate < 0 || gate >= checkpoint_max) return -1;
  const int32_t index = gate_cameras[gate];
  // A "gate" line after the last camera names one that never came.
  if (index < 0 || !track_cameras.data || (size_t)index >= track_cameras.count) return -1;
  return index;
}

track_camera* chosen_race_camera(int choice) {
  // Any other choice falls back to the free camera, so callers always get a camera to move.
  if (choice >= 0 && track_cameras.data && (size_t)choice < track_cameras.count)
    return static_cast<track_camera*>(growable_array_at(&track_cameras, (size_t)choice));
  return &free_camera;
}

void chase_camera_position(const chase_input& in, chase_memory* memory, float (*ground)(float x, float z),
                           float camera[3]) {
  float cx, cz;
  // Three cases: an orbit round the target by angle, the body's z axis alone when rigid, or a
  // speed blend between the body axis and minus the velocity.
  if (!in.local_view) {
    cx = std::sin(in.orbit_angle);
    cz = std::cos(in.orbit_angle);
  } else if (in.rigid) {
    cx = in.body_z[0];
    cz = in.body_z[2];
  } else {
    const float vx = in.velocity[0], vz = in.velocity[2];
    const float v = std::sqrt(vx * vx + vz * vz);
    // At 30 and above, the camera looks straight along the motion, so it stands opposite the
    // velocity.
    if (v >= 30) {
      cx = -vx;
      cz = -vz;
    } else {
      // t runs from 0 at speed 10 to 1 at speed 30. Example: speed 20 gives t = 0.5, midway
      // between the body axis and minus the velocity.
      const float t = clampf((v - 10) * 0.05f, 0, 1);
      cx = in.body_z[0] + (-vx - in.body_z[0]) * t;
      cz = in.body_z[2] + (-vz - in.body_z[2]) * t;
    }
  }
  // Normalising makes the distance independent of the blend's size. Example: a velocity of 40
  // along x still puts the camera 10 away.
  const float length = std::sqrt(cx * cx + cz * cz);
  // A bike on its end, or a blend that cancels, has no horizontal
  // direction: keep looking the way the camera last did.
  if (length > 1e-6f && std::isfinite(length)) {
    memory->direction[0] = cx / length;
    memory->direction[1] = cz / length;
    memory->valid = 1;
  } else if (!memory->valid) {
    memory->direction[0] = 0;
    memory->direction[1] = 1;
    memory->valid = 1;
  }
  camera[0] = in.target[0] + memory->direction[0] * in.distance;
  camera[2] = in.target[2] + memory->direction[1] * in.distance;
  camera[1] = in.target[1] + in.height;
  if (ground) {
    // The camera stays at least 5 above the ground averaged at its own spot, even when the height
    // asks for less.
    const float floor = ground(camera[0], camera[2]) + 5;
    if (floor > camera[1]) camera[1] = floor;
  }
}

void orbit_controls(const float* input, float dt) {
  // Steer turns the orbit by pi/512 each call, whatever dt is.
  orbit_angle = wrapped(orbit_angle + input[input_steer] * pi / 512);
  if (input[input_throttle] > 0.5f) {
    // Throttle moves the camera in by 1/64 per call, down to 0.25; the front brake moves it out by
    // 1/64 per call.
    orbit_distance -= 1.0f / 64;
    if (orbit_distance < 0.25f) orbit_distance = 0.25f;
  }
  if (input[input_front_brake] > 0.5f) orbit_distance += 1.0f / 64;
  // Unlike the angle and distance, the height moves with dt, by shift units per second.
  orbit_height += dt * input[input_shift];
}

void race_view_controls(const float* input, int slot, int paused, float dt) {
  // Kept between calls so the toggle fires once per press, when dab rises past 0.5, not on every
  // tick it is held.
  static float last_dab;
  if (input[input_dab] > 0.5f && !(last_dab > 0.5f)) race_view_camera.auto_camera = !race_view_camera.auto_camera;
  last_dab = input[input_dab];

  const rider* r = slot_rider(slot);
  int switched = 0;
  // Auto switching needs the toggle on, a rider, at least one normal-lap gate (the modulo below
  // divides by it), and a choice that is not -1.
  if (race_view_camera.auto_camera && r && route.normal_lap_gates >= 1 && race_camera_choice != -1) {
    int n = rider_next_timing_index(r);
    const int first = route.first_lap_gates, normal = route.normal_lap_gates;
    // Indices past the first lap fold into the repeating lap. Example: first 3, normal 5 and n 12
    // give 3 + 9 % 5 = 7.
    if (n >= first) n = first + (n - first) % normal;
    if (n >= 0 && n < route_entry_max && n < first + normal) {
      int gate = route.entries[n];
      // Flagged route entries carry route_flagged on top of the gate number.
      if (gate >= route_flagged) gate -= route_flagged;
      const int camera = gate_camera_index(gate);
      // switched is set only on a change, so move_free_camera snaps once per new camera.
      if (camera >= 0 && camera != race_camera_choice) {
        race_camera_choice = camera;
        switched = 1;
      }
    }
  }

  // With no rider or frame body, the target is the origin and the velocity is zero.
  float target[3] = {0, 0, 0}, velocity[3] = {0, 0, 0};
  const dBodyID body = r ? rider_frame_body(r) : nullptr;
  if (body) {
    const dReal* p = dBodyGetPosition(body);
    for (int k = 0; k < 3; k++) target[k] = (float)p[k];
    // While paused, the velocity stays zero, so tracking adds no lead.
    if (!paused) {
      const dReal* v = dBodyGetLinearVel(body);
      for (int k = 0; k < 3; k++) velocity[k] = (float)v[k];
    }
  }
  track_camera* chosen = chosen_race_camera(race_camera_choice);
  // The free camera never snaps to the bearing, though with auto on it still tracks the target.
  if (chosen == &free_camera) switched = 0;
  move_free_camera(chosen, input, target, velocity, switched, race_view_camera.auto_camera, dt);

  float& speed = race_view_camera.free_camera_speed;
  // Held throttle adds 80 per second up to 100 and brake takes 80 down to -100. The drag of 60
  // toward 0 that follows leaves a net gain of 20 per second.
  if (input[input_throttle] > 0.5f) speed = std::fmin(speed + 80 * dt, 100.0f);
  if (input[input_front_brake] > 0.5f) speed = std::fmax(speed - 80 * dt, -100.0f);
  speed = speed > 0 ? std::fmax(speed - 60 * dt, 0.0f) : std::fmin(speed + 60 * dt, 0.0f);
  // The camera flies along its view direction and is then kept 2 above the averaged ground.
  if (std::fabs(speed) > 0.0001f) {
    track_camera& c = free_camera;
    const float step = speed * dt;
    c.x += std::sin(c.yaw) * std::cos(c.pitch) * step;
    c.y += std::sin(c.pitch) * step;
    c.z += std::cos(c.yaw) * std::cos(c.pitch) * step;
    const float floor = average_terrain_height(&track_field, c.x, c.z, 10) + 2;
    if (c.y < floor) c.y = floor;
  }
  // Each tick this overrides any field of view that move_free_camera gave the free camera.
  free_camera.fov = (float)fov;
}

void draw_chase_view(int slot) {
  const rider* r = slot_rider(slot);
  const dBodyID body = r ? rider_frame_body(r) : nullptr;
  if (!body) return;
  // The look-at point in frame-body coordinates, unless the loop options set one.
  static const float default_centre[3] = {0, 2.52f, 0.52f};
  const float* centre = loop_options.chase_center_set ? loop_options.chase_center : default_centre;
  dVector3 t;
  dBodyGetRelPointPos(body, centre[0], centre[1], centre[2], t);
  const dReal* rot = dBodyGetRotation(body);  // rows of 4
  const dReal* v = dBodyGetLinearVel(body);
  chase_input in = {};
  for (int k = 0; k < 3; k++) {
    in.target[k] = (float)t[k];
    // ODE's rotation is 3 rows of 4, so element 4k+2 is the world component k of the body's z
    // axis.
    in.body_z[k] = (float)rot[4 * k + 2];
    in.velocity[k] = (float)v[k];
  }
  in.local_view = frame_loop.local_view;
  // A local view uses the third-person settings; otherwise the orbit's values apply.
  in.distance = in.local_view ? (float)third_person_distance : orbit_distance;
  in.height = in.local_view ? (float)third_person_height : orbit_height;
  in.rigid = rigid_camera;
  in.orbit_angle = orbit_angle;
  float camera[3];
  chase_camera_position(in, &chase_camera_memory, field_ground, camera);
  const float dx = in.target[0] - camera[0], dy = in.target[1] - camera[1], dz = in.target[2] - camera[2];
  float m[9];
  // Pitch and yaw of the line from the camera to the target.
  matrix_from_yaw_pitch(m, std::atan2(dy, std::sqrt(dx * dx + dz * dz)), std::atan2(dx, dz));
  // The listener's velocity is zero while the scene is drawn and is set to the bike's velocity
  // afterwards.
  for (float& c : listener.velocity) c = 0;
  // The camera rides behind the bike, not in the rider's head: the whole
  // bike and rider are drawn as for anyone seen from outside.
  draw_scene(camera, m, fov, -1);
  for (int k = 0; k < 3; k++) listener.velocity[k] = in.velocity[k];
}

// Both tick forms pass the fixed tick length as dt.
void chase_camera_controls_tick(const float* input) { orbit_controls(input, (float)tick_length); }

void race_view_controls_tick(const float* input) {
  race_view_controls(input, game_state.viewed_slot, frame_loop.paused, (float)tick_length);
}
