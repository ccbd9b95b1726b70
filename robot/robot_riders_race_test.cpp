// Robots race on the sample track under the real race reset and tick, with
// the shipped novice lines: a lone robot rides a lap, a pack gets away from
// the gate, a race comes out the same when run again, and a recorded race
// plays back with its own times. (The full-size
// races, 39 robots over 3 laps, run in a release build through
// bench_robot_race and bkrace.)
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bike/rider.h"
#include "bike/rider_timing.h"
#include "bike/rider_setters.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/race_clock.h"
#include "race/demo_playback.h"
#include "race/demo_record.h"
#include "race/demo_skip.h"
#include "race/race_reset.h"
#include "race/race_settings.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/test_support_race.h"
#include "race/tick.h"
#include "robot/assist_aim.h"
#include "robot/auto_pilot.h"
#include "robot/lines.h"
#include "robot/route_planner.h"
#include "terrain/height_field.h"
#include "terrain/track.h"
#include "terrain/track_objects.h"
#include "testing/test_env.h"

namespace {

// How far the rider's frame is past its start slot's gate object, along
// the slot's heading (positive: over the line).
double past_gate_line(int slot) {
  const start_slot& s = start_slots[slot % start_slot_count];
  const statue* g = statue_at(s.statue);
  const dReal* p = dBodyGetPosition(rider_slots[slot]->bodies[RIDER_FRAME]);
  return (p[0] - g->x) * -std::sin(s.angle) + (p[2] - g->z) * -std::cos(s.angle);
}

// Every body's position, velocities and orientation are numbers.
bool bodies_finite(const rider* r) {
  for (int b = 0; b < RIDER_BODY_COUNT; b++) {
    if (!r->bodies[b]) continue;
    const dReal* v[3] = {dBodyGetPosition(r->bodies[b]), dBodyGetLinearVel(r->bodies[b]),
                         dBodyGetAngularVel(r->bodies[b])};
    for (const dReal* x : v)
      for (int i = 0; i < 3; i++)
        if (!std::isfinite(x[i])) return false;
    const dReal* q = dBodyGetQuaternion(r->bodies[b]);
    for (int i = 0; i < 4; i++)
      if (!std::isfinite(q[i])) return false;
  }
  return true;
}

class RobotRiders : public ::testing::Test {
 protected:
  void SetUp() override {
    race_test_open();
    results_clear();
    robot_install_hooks();
    lines_skill = -1;
  }
  void TearDown() override {
    race_test_close();
    lines_skill = -1;
  }
  void start(int robots, int laps, int record = 0) {
    int line_up[RIDER_SLOT_COUNT] = {};
    for (int i = 0; i < robots; i++) line_up[i] = line_up_robot;
    ASSERT_EQ(reset_session(line_up, 0, record, 0, laps, 0), 1);
    // The tests' data root has no lines files: the build's shipped novice
    // lines go in as the reset would have put them.
    ASSERT_TRUE(route_has_library());
    line_library_write_and_clear();
    std::string refusal;
    ASSERT_EQ(lines_load_from(BK_GAMEDATA_DIR "/quarrybend/lines_novice", &refusal), 1) << refusal;
    line_library_prune();
    plan_auto_pilot_routes();
    line_library_reset_pick_ticks();
  }
  // Ticks until the results are final or `ticks` ran; false at the first
  // body or control that is not a number.
  bool run(int32_t ticks) {
    for (int32_t k = 0; k < ticks && !results_finished; k++) {
      simulation_tick();
      for (int s = 0; s < RIDER_SLOT_COUNT; s++) {
        const rider* r = rider_slots[s];
        if (!r) continue;
        const dReal* p = dBodyGetPosition(r->bodies[RIDER_FRAME]);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || !std::isfinite(r->steer) ||
            !std::isfinite(r->throttle)) {
          ADD_FAILURE() << "NaN on slot " << s << " at tick " << race_clock.current_tick;
          return false;
        }
      }
    }
    return true;
  }
  static std::vector<int32_t> crossings(const rider* r) {
    std::vector<int32_t> out;
    for (int n = 0; n < r->timing_count; n++) out.push_back(rider_timing_tick(r, n));
    return out;
  }
};

TEST_F(RobotRiders, ALoneRobotRidesALapWithoutMissingAGate) {
  start(1, 1);
  ASSERT_TRUE(run(ticks_per_second * 240));
  rider* r = rider_slots[0];
  EXPECT_TRUE(results_finished) << "crossings made " << r->timing_count;
  EXPECT_TRUE(rider_has_finished(r));
  for (int32_t t : crossings(r)) EXPECT_GE(t, race_clock.gate_drop_tick) << "a missed gate";
  EXPECT_EQ(r->crash_count, 0);
}

TEST_F(RobotRiders, APackLeavesTheGateAndTheRaceRepeats) {
  std::vector<std::vector<int32_t>> first;
  std::vector<float> moved;
  const int32_t clock = race_clock.current_tick;
  const int robots_from = robot_counter;
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    // The second race starts with the clock set back where the first began.
    race_clock.current_tick = clock;
    robot_counter = robots_from;
    start(10, 3);
    std::vector<std::array<double, 3>> grid;
    for (int s = 0; s < 10; s++) {
      const dReal* p = dBodyGetPosition(rider_slots[s]->bodies[RIDER_FRAME]);
      grid.push_back({p[0], p[1], p[2]});
    }
    const int32_t until = race_clock.gate_drop_tick + ticks_per_second * 12 - race_clock.current_tick;
    ASSERT_TRUE(run(until));
    for (int s = 0; s < 10; s++) {
      const rider* r = rider_slots[s];
      const dReal* p = dBodyGetPosition(r->bodies[RIDER_FRAME]);
      const double d = std::hypot(p[0] - grid[s][0], p[2] - grid[s][2]);
      EXPECT_GT(d, 30) << "slot " << s << " stayed near the gate";
      EXPECT_GE(r->timing_count, 1) << "slot " << s;
      if (pass == 0) first.push_back(crossings(r));
      else EXPECT_EQ(crossings(r), first[s]) << "slot " << s;
    }
  }
}

// What a race's results say: every rider's crossings, the final order with
// its times, and results.txt but for the date it was written.
struct race_times {
  std::vector<std::vector<int32_t>> crossings;
  std::vector<std::array<int32_t, 3>> order;  // slot, crossings, time
  std::string results_file;
};

race_times times_now() {
  race_times t;
  for (int s = 0; s < RIDER_SLOT_COUNT; s++)
    if (const rider* r = rider_slots[s]) {
      std::vector<int32_t> c;
      for (int n = 0; n < rider_next_timing_index(r); n++) c.push_back(rider_timing_tick(r, n));
      t.crossings.push_back(c);
    }
  for (int i = 0; i < results_list.count; i++) {
    const running_order_entry& e = results_list.entries[i];
    t.order.push_back({e.slot, e.crossings, e.last_tick});
  }
  char* path = home_file_path("@results.txt");
  t.results_file = test_read_file(path);
  check_free(path);
  const size_t date = t.results_file.find("|Date=");
  if (date != std::string::npos) t.results_file.erase(date, t.results_file.find('\r', date) - date);
  return t;
}

void expect_same_times(const race_times& played, const race_times& live) {
  ASSERT_EQ(played.crossings.size(), live.crossings.size());
  for (size_t s = 0; s < live.crossings.size(); s++) EXPECT_EQ(played.crossings[s], live.crossings[s]) << "slot " << s;
  EXPECT_EQ(played.order, live.order);
  EXPECT_EQ(played.results_file, live.results_file);
}

// Ten robots over two laps, recorded and played back. The poses between
// the four-tick ones a demo keeps are guesses, and in this race one of
// them reaches a gate a tick after the rider did (slot 3's first gate);
// the board, results.txt and every crossing must still be the race's,
// also after skipping back and forth and back past the finish.
TEST_F(RobotRiders, ARecordedRacePlaysBackWithTheRacesTimes) {
  ASSERT_EQ(scan_tracks(), 1);
  demo_backups = 0;
  // The clock seeds the roster's order, and so the race.
  race_clock.current_tick = 2000;
  start(10, 2, 1);
  ASSERT_NE(demo_recorder.file, nullptr);
  ASSERT_TRUE(run(ticks_per_second * 300));
  ASSERT_TRUE(results_finished);
  const race_times live = times_now();
  ASSERT_EQ(live.order.size(), 10u);
  ASSERT_NE(live.results_file.find("Track=quarrybend"), std::string::npos);
  for (int k = 0; k < 128; k++) simulation_tick();
  demo_stop_recording();

  results_clear();
  int none[RIDER_SLOT_COUNT] = {};
  ASSERT_EQ(reset_session(none, 1, 0, 0, 2, 0), 1);
  ASSERT_NE(demo_player.file, nullptr) << race_test_console_since(0);
  for (int i = 0; i < 10; i++) ASSERT_EQ(demo_player.header.riders[i].slot, i);
  const int32_t drop = race_clock.gate_drop_tick;
  while (race_clock.current_tick < drop + ticks_per_second * 30) ASSERT_TRUE(run(1));
  demo_skip(-6.0);
  ASSERT_TRUE(run(ticks_per_second * 2));
  demo_skip(5.0);
  ASSERT_TRUE(run(ticks_per_second * 300));
  ASSERT_TRUE(results_finished);
  expect_same_times(times_now(), live);

  // Back past the last finish, and on to the end again.
  demo_skip(-12.0);
  EXPECT_FALSE(results_finished);
  ASSERT_TRUE(run(ticks_per_second * 60));
  ASSERT_TRUE(results_finished);
  expect_same_times(times_now(), live);
}

// Eight robots from the race reset on: held behind the gate until it drops,
// and all of them over its line within 5 s of the drop.
TEST_F(RobotRiders, EightRobotsWaitForTheGateAndAllLeaveWithinFiveSeconds) {
  start(8, 3);
  ASSERT_GE(start_slot_count, 8);
  const int32_t drop = race_clock.gate_drop_tick;
  ASSERT_GT(drop, race_clock.current_tick) << "the reset leaves the gate up";
  std::vector<int32_t> crossed(8, -1);
  while (race_clock.current_tick <= drop + 5 * ticks_per_second) {
    simulation_tick();
    for (int s = 0; s < 8; s++) {
      const rider* r = rider_slots[s];
      ASSERT_NE(r, nullptr) << "slot " << s;
      ASSERT_TRUE(bodies_finite(r)) << "slot " << s << " at tick " << race_clock.current_tick;
      if (crossed[s] < 0 && past_gate_line(s) > 0) crossed[s] = race_clock.current_tick;
    }
  }
  for (int s = 0; s < 8; s++) {
    EXPECT_GE(crossed[s], 0) << "slot " << s << " still behind the gate line 5 s after the drop";
    if (crossed[s] >= 0) {
      EXPECT_GT(crossed[s], drop) << "slot " << s << " crossed before the drop";
    }
  }
  std::printf("gate line crossed, ticks after the drop:");
  for (int s = 0; s < 8; s++) std::printf(" %d", crossed[s] < 0 ? -1 : crossed[s] - drop);
  std::printf("\n");
}

// Turns every body of the rider by angle about the axis (unit) through the
// point c.
void turn_rider(rider* r, const dReal c[3], const dReal axis[3], dReal angle) {
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, axis[0], axis[1], axis[2], angle);
  for (dBodyID b : r->bodies) {
    if (!b) continue;
    const dReal* p = dBodyGetPosition(b);
    const dReal d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
    dBodySetPosition(b, c[0] + turn[0] * d[0] + turn[1] * d[1] + turn[2] * d[2],
                     c[1] + turn[4] * d[0] + turn[5] * d[1] + turn[6] * d[2],
                     c[2] + turn[8] * d[0] + turn[9] * d[1] + turn[10] * d[2]);
    dMatrix3 m;
    dMultiply0_333(m, turn, dBodyGetRotation(b));
    dBodySetRotation(b, m);
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetAngularVel(b, 0, 0, 0);
  }
}

// Angle in radians between the frame's heading on the ground and the way to
// the rider's aim point (positive: the aim lies to the heading's left,
// about +y).
float off_aim(const rider* r) {
  float aim[3];
  assist_aim_point(r, aim, 0);
  dVector3 f;
  dBodyVectorToWorld(r->bodies[RIDER_FRAME], 0, 0, -1, f);
  const dReal* p = dBodyGetPosition(r->bodies[RIDER_FRAME]);
  const float heading = std::atan2((float)f[0], (float)f[2]);
  const float to_aim = std::atan2((float)(aim[0] - p[0]), (float)(aim[2] - p[2]));
  return std::remainder(to_aim - heading, 2 * (float)M_PI);
}

// Stops the rider where it stands, turns it a quarter turn away from its
// aim point and tips it 0.6 rad over, resting on the ground.
void stop_turned_and_tipped(rider* r) {
  const dReal* p = dBodyGetPosition(r->bodies[RIDER_FRAME]);
  const dReal up[3] = {0, 1, 0};
  dReal c[3] = {p[0], p[1], p[2]};
  turn_rider(r, c, up, off_aim(r) - (dReal)M_PI / 2);
  dVector3 f;
  dBodyVectorToWorld(r->bodies[RIDER_FRAME], 0, 0, -1, f);
  const dReal len = std::sqrt(f[0] * f[0] + f[2] * f[2]);
  const dReal along[3] = {f[0] / len, 0, f[2] / len};
  c[1] = terrain_height(&track_field, (float)c[0], (float)c[2]);
  turn_rider(r, c, along, 0.6);
  for (dBodyID b : r->bodies)
    if (b) {
      const dReal* q = dBodyGetPosition(b);
      dBodySetPosition(b, q[0], q[1] + 0.3, q[2]);
    }
}

// After its first crossing a rider is stopped, turned away from where it
// should go and tipped, holding the dab: with automatic realign it is
// turned toward its aim point (a point on the coming segment's fastest
// line); without it the bike is only stood up where it points.
TEST_F(RobotRiders, ASlowTippedRiderIsTurnedTowardItsAimAfterACrossing) {
  start(1, 1);
  rider* r = rider_slots[0];
  while (r->timing_count < 1 && race_clock.current_tick < race_clock.gate_drop_tick + ticks_per_second * 30)
    ASSERT_TRUE(run(1));
  ASSERT_GE(r->timing_count, 1);
  ASSERT_EQ(r->down_counter, 0);
  // From here nobody drives: the rider holds the dab and the brakes.
  r->robot.personality = 0;
  float turned[2];
  for (int align = 0; align < 2; align++) {
    SCOPED_TRACE(align);
    rider_set_auto_align(r, align);
    stop_turned_and_tipped(r);
    const float before = off_aim(r);
    ASSERT_GT(std::fabs(before), 1.1f) << "well away from the aim";
    for (int t = 0; t < ticks_per_second * 2; t++) {
      rider_set_dab(r, 1);
      rider_set_throttle(r, 0);
      rider_set_clutch(r, 0);
      rider_set_front_brake(r, 1);
      rider_set_rear_brake(r, 1);
      rider_set_back_up(r, 0);
      rider_set_steer(r, 0);
      ASSERT_TRUE(run(1));
    }
    EXPECT_EQ(r->down_counter, 0);
    turned[align] = std::fabs(before) - std::fabs(off_aim(r));
  }
  EXPECT_LT(std::fabs(turned[0]), 0.2f) << "without the realign the heading stays";
  EXPECT_GT(turned[1], 0.8f) << "with it the bike turns toward its aim";
}

}  // namespace
