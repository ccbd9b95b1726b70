/*
 * Checks the pedal rules on hand-made states, with no physics bodies. On the ground it tests
 * throttle easing below target, braking above it and clutch slip in first gear near the threshold.
 * In the air it tests pedals chosen from the wheel heights and the pitch rate.
 */
#include "robot/speed_control.h"

#include <gtest/gtest.h>

namespace {

// Engine speed is given in rad/s, so rows written in rpm are converted here and the function
// converts them back.
const float rpm_to_rad = 2 * 3.14159265358979f / 60;

TEST(SpeedControl, OnTheGround) {
  struct row {
    const char* what;
    float v, t;
    int down;
    int32_t gear;
    float rpm;
    auto_pilot_pedals expected;
  } rows[] = {
      {"well below target", 10, 20, 0, 2, 3000, {1, 1, 0, 0}},
      {"below target, down", 10, 20, 1, 2, 3000, {0, 1, 0, 0}},
      {"easing off near target", 19.25f, 20, 0, 2, 3000, {0.75f, 1, 0, 0}},
      {"half a foot per second over target", 20.5f, 20, 0, 2, 3000, {0, 1, 0.5f, 0.5f}},
      {"far above target", 40, 20, 0, 2, 3000, {0, 1, 1, 1}},
      {"first gear, well below the threshold", 10, 20, 0, 0, 2000, {1, 0, 0, 0}},
      {"first gear, half way up the last 1000 rpm", 10, 20, 0, 0, 3500, {1, 0.5f, 0, 0}},
      {"first gear, at the threshold", 10, 20, 0, 0, 4000, {1, 1, 0, 0}},
  };
  // For example, v = 19.25 toward 20 is 0.25 above t - 1, so throttle is 0.75. At 20.5 it is 1.5
  // above, so both brakes are 0.5.
  for (const row& r : rows) {
    auto_pilot_speed_state s{};
    s.rear_on_ground = 1;
    s.v = r.v;
    s.t = r.t;
    s.down = r.down;
    s.gear = r.gear;
    s.engine_speed = r.rpm * rpm_to_rad;
    // With a threshold of 4000 the clutch slips between 3000 and 4000 rpm: 3500 gives 0.5, and
    // 2000 clamps to 0.
    s.rpm_threshold = 4000;
    const auto_pilot_pedals p = auto_pilot_speed_pedals(s);
    EXPECT_NEAR(p.throttle, r.expected.throttle, 1e-4) << r.what;
    EXPECT_NEAR(p.clutch, r.expected.clutch, 1e-4) << r.what;
    EXPECT_NEAR(p.front_brake, r.expected.front_brake, 1e-4) << r.what;
    EXPECT_NEAR(p.rear_brake, r.expected.rear_brake, 1e-4) << r.what;
  }
}

TEST(SpeedControl, InTheAir) {
  struct row {
    const char* what;
    float rear, front, wx;
    int down;
    auto_pilot_pedals expected;
  } rows[] = {
      {"level, pitching up", 5, 5, 0.2f, 0, {0, 0.125f, 0, 0}},
      {"nose high, pitching gently: rear brake brings it down", 5, 6.5f, -0.2f, 0, {0, 0, 0, 1}},
      {"nose high, already pitching down fast", 5, 6.5f, -0.5f, 0, {0, 0.125f, 0, 0}},
      {"nose low, pitching down: throttle lifts it", 6, 5, -0.2f, 0, {1, 0.125f, 0, 0}},
      {"nose low, pitching down, down", 6, 5, -0.2f, 1, {0, 0.125f, 0, 0}},
      {"pitching down past pi/4", 5, 5, -1, 0, {1, 0.125f, 0, 0}},
  };
  for (const row& r : rows) {
    // S{} leaves rear_on_ground at 0, so every row is airborne. V = 30 against t = 20 would brake
    // both wheels on the ground, and the zero front brake shows the air rule alone decides.
    auto_pilot_speed_state s{};
    s.rear_height = r.rear;
    s.front_height = r.front;
    s.wx = r.wx;
    s.down = r.down;
    s.v = 30;
    s.t = 20;
    // A pitch rate of -0.5 is past -pi/8 (about -0.39), so the rear brake stays off. A rate of -1
    // is past -pi/4 (about -0.79), which opens the throttle even when the bike is level.
    const auto_pilot_pedals p = auto_pilot_speed_pedals(s);
    EXPECT_NEAR(p.throttle, r.expected.throttle, 1e-6) << r.what;
    EXPECT_NEAR(p.clutch, r.expected.clutch, 1e-6) << r.what;
    EXPECT_NEAR(p.front_brake, r.expected.front_brake, 1e-6) << r.what;
    EXPECT_NEAR(p.rear_brake, r.expected.rear_brake, 1e-6) << r.what;
  }
}

}  // namespace
