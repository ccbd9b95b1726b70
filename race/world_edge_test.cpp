// Riders at the height field's edge, on the sample track under the race's
// own reset and tick: beyond the border the ground goes on at the border's
// heights, so a bike ridden off the field rides on and turns back; a rider
// that is nowhere on the ground (far under it, or at a position that is not
// a number) is brought back to the gate it last crossed, its crossings kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "bike/rider.h"
#include "bike/rider_build.h"
#include "bike/rider_setters.h"
#include "bike/rider_timing.h"
#include "bike/wheel_contacts.h"
#include "core/race_clock.h"
#include "race/net_values.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/test_support_race.h"
#include "race/tick.h"
#include "race/world_edge.h"
#include "terrain/height_field.h"
#include "terrain/track.h"

namespace {

class WorldEdge : public ::testing::Test {
 protected:
  void SetUp() override {
    race_test_open();
    net_values_reset();
    int line_up[RIDER_SLOT_COUNT] = {};
    line_up[0] = line_up_local;
    line_up[1] = line_up_robot;
    ASSERT_EQ(reset_session(line_up, 0, 0, 0, 1, 0), 1);
    race_clock.current_tick = race_clock.gate_drop_tick + 128;
  }
  void TearDown() override { race_test_close(); }
  static const dReal* frame_at(rider* r) { return dBodyGetPosition(rider_frame_body(r)); }
  // How far the frame is outside the field (negative: that far inside).
  static double outside(rider* r) {
    const double edge = (double)(track_field.size - 1) * track_field.spacing;
    const dReal* p = frame_at(r);
    return std::max({-p[0], p[0] - edge, -p[2], p[2] - edge});
  }
  // Two gates behind the rider: its last is the second.
  void two_crossings(rider* r) {
    ticks[0] = race_clock.current_tick - 64;
    ticks[1] = race_clock.current_tick - 32;
    rider_set_timing_tick(r, 0, ticks[0]);
    rider_set_timing_tick(r, 1, ticks[1]);
    r->timing_count = 2;
  }
  void expect_crossings_kept(rider* r) {
    EXPECT_EQ(rider_next_timing_index(r), 2);
    EXPECT_EQ(rider_timing_tick(r, 0), ticks[0]);
    EXPECT_EQ(rider_timing_tick(r, 1), ticks[1]);
  }
  int32_t ticks[2] = {};
};

// Ride for (x, z) at about 15 ft/s (slowing first on the brakes, straight,
// when faster), leaning the bike into the turn and steering by its roll
// rate as a balancing rider does: a lean of up to 0.3 rad toward the
// target, the steer bringing the roll rate to 4 x the lean still to come.
void ride_toward(rider* r, double x, double z) {
  dBodyID frame = rider_frame_body(r);
  const dReal* p = dBodyGetPosition(frame);
  dVector3 to;
  dBodyVectorFromWorld(frame, x - p[0], 0, z - p[2], to);
  const double side = to[0], ahead = -to[2];
  const float speed = std::fabs(rider_forward_speed_mph(r)) * 22.0f / 15.0f;
  const bool slowing = speed > 20;
  const float most = 0.3f;
  const float lean_wanted =
      std::fabs(side) <= ahead ? std::clamp((float)(-0.5 * side / ahead), -most, most) : side >= 0 ? -most : most;
  const dReal* w = dBodyGetAngularVel(frame);
  dVector3 spin;
  dBodyVectorFromWorld(frame, w[0], w[1], w[2], spin);
  const float roll_rate = std::clamp(4 * (lean_wanted - body_pitch_angle(frame)), -4.0f, 4.0f);
  const float steer = std::clamp(2 * ((float)spin[2] - roll_rate), -1.0f, 1.0f);
  rider_set_steer(r, slowing ? 0.0f : steer);
  rider_set_throttle(r, slowing ? 0.0f : std::clamp(0.4f + (15.0f - speed) * 0.1f, 0.0f, 1.0f));
  rider_set_front_brake(r, slowing ? 0.3f : 0.0f);
  rider_set_rear_brake(r, slowing ? 0.5f : 0.0f);
}

TEST_F(WorldEdge, ARiderRidesOffEveryEdgeAndTurnsBack) {
  const float edge = (float)(track_field.size - 1) * track_field.spacing;
  const float middle = edge / 2;
  const struct {
    const char* what;
    float x, z, heading;  // a start 100 ft inside, facing out (heading 0: -z)
  } cases[] = {
      {"east, over x = edge", edge - 100, middle, -1.5707963f},
      {"west, over x = 0", 100, middle, 1.5707963f},
      {"north, over z = 0", middle, 100, 0.0f},
      {"south, over z = edge", middle, edge - 100, 3.1415927f},
  };
  rider* r = rider_slots[0];
  ASSERT_NE(r, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    place_rider_clear(r, c.x, c.z, c.heading);
    two_crossings(r);
    const int32_t crashes = r->crash_count;
    rider_set_clutch(r, 1);
    // Straight out at full throttle, until 60 ft beyond the border.
    double fastest = 0;
    int t = 0;
    for (; t < ticks_per_second * 20 && outside(r) < 60; t++) {
      rider_set_steer(r, 0);
      rider_set_throttle(r, 1);
      simulation_tick();
      fastest = std::max(fastest, (double)std::fabs(rider_forward_speed_mph(r)) * 22.0 / 15.0);
    }
    ASSERT_GE(outside(r), 60) << "held at the border after " << t << " ticks";
    EXPECT_GT(fastest, 30) << "ft/s on the way out";
    EXPECT_TRUE(rider_front_contact_depth(r) > 0 || rider_rear_contact_depth(r) > 0) << "on the ground out there";
    // Back to the middle of the field on throttle and steering alone.
    for (t = 0; t < ticks_per_second * 60 && outside(r) > -40; t++) {
      ride_toward(r, middle, middle);
      simulation_tick();
    }
    EXPECT_LE(outside(r), -40) << "not back inside after " << t << " ticks";
    EXPECT_EQ(r->crash_count, crashes) << "brought back or fallen on the way";
    expect_crossings_kept(r);
  }
}

TEST_F(WorldEdge, ARiderNowhereOnTheGroundIsBroughtBackToItsLastGate) {
  int gate = route.entries[1];
  if (gate >= route_flagged) gate -= route_flagged;
  const checkpoint& g = checkpoints[gate];
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    int slot;
    float below;       // put this far under the ground in the field's middle
    bool not_a_number;  // or every body's position made not a number
  } cases[] = {
      {"fallen far under the ground", 0, 300.0f, false},
      {"a robot far under the ground", 1, 150.0f, false},
      {"a position that is not a number", 0, 0.0f, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rider* r = rider_slots[c.slot];
    ASSERT_NE(r, nullptr);
    const int kind = rider_slot_kind[c.slot];
    const int personality = r->robot.personality;
    place_rider_clear(r, 500, 500, 0);
    rider_translate(r, 0, -c.below, 0);
    if (c.not_a_number)
      for (dBodyID b : r->bodies)
        if (b) dBodySetPosition(b, nan, nan, nan);
    two_crossings(r);
    const int32_t crashes = r->crash_count;
    EXPECT_EQ(keep_rider_on_field(r), 1);
    const dReal* p = frame_at(r);
    EXPECT_LT(std::hypot(p[0] - g.x, p[2] - g.z), g.half_width);
    EXPECT_EQ(r->crash_count, crashes + 1);
    expect_crossings_kept(r);
    EXPECT_EQ(rider_slot_kind[c.slot], kind);
    EXPECT_EQ(r->robot.personality, personality);
    // And it races on from there: on the ground again, nothing more to mend.
    int grounded_at = -1;
    for (int t = 0; t < ticks_per_second * 6 && grounded_at < 0; t++) {
      rider_set_throttle(r, 0);
      simulation_tick();
      if (rider_front_contact_depth(r) > 0 || rider_rear_contact_depth(r) > 0) grounded_at = t;
    }
    EXPECT_GE(grounded_at, 0) << "never back on the ground";
    EXPECT_EQ(keep_rider_on_field(r), 0);
  }
}

}  // namespace
