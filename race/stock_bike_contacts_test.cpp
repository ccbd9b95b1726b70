// Two bikes of the sample data against each other: a part of one that has
// come in beside the other's wheel, inside its rim, is touched by that
// wheel whichever of the two is tested against the other; a bike riding on
// slides along the one it leans on.
#include <gtest/gtest.h>

#include "bike/rider.h"
#include "bike/rider_build.h"
#include "bike/rider_contacts.h"
#include "core/race_clock.h"
#include "race/test_support_race.h"
#include "terrain/dynamics_world.h"
#include "terrain/shape.h"

namespace {

class StockBikeContacts : public ::testing::Test {
 protected:
  void SetUp() override { race_test_open(); }
  void TearDown() override { race_test_close(); }
  // Two stock bikes in slots 0 and 1, a and b.
  void two_bikes() {
    a = rider_create("cr125", 0, 1, "1", nullptr, nullptr, nullptr, nullptr);
    b = rider_create("cr125", 1, 1, "2", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    rider_slots[0] = a;
    rider_slots[1] = b;
  }
  rider* a = nullptr;
  rider* b = nullptr;
};

TEST_F(StockBikeContacts, APartInsideTheOtherBikesRimTouchesItsWheel) {
  ASSERT_NO_FATAL_FAILURE(two_bikes());
  ASSERT_NE(a->rear_wheel_shape, nullptr);
  ASSERT_NE(b->swingarm_shape, nullptr);

  // b's swingarm (three spheres of 0.2 ft along its body's z) put through
  // a's rear hub like an axle, off the wheel's plane by a quarter foot: the
  // tyre, a tube round the rim, lies more than its own radius from every
  // sphere, and only the hub inside the rim can hold the swingarm off.
  dVector3 axle;
  dBodyVectorToWorld(a->bodies[RIDER_REAR_WHEEL], a->rear_contact.axle[0], a->rear_contact.axle[1],
                     a->rear_contact.axle[2], axle);
  dSafeNormalize3(axle);
  ASSERT_NEAR(axle[1], 0, 1e-6);  // the bike stands upright
  const dReal* hub = dBodyGetPosition(a->bodies[RIDER_REAR_WHEEL]);
  dBodyID arm = b->bodies[RIDER_SWINGARM];
  dBodySetPosition(arm, hub[0] + 0.25 * axle[0], hub[1] + 0.1, hub[2] + 0.25 * axle[2]);
  dMatrix3 turn;  // x up, z along a's axle
  dRFrom2Axes(turn, 0, 1, 0, axle[2], 0, -axle[0]);
  dBodySetRotation(arm, turn);

  float position[3], orientation[9];
  // a's wheel shape, as the faster rider of a pair is tested, against b's parts.
  body_transform_floats(a->bodies[RIDER_REAR_WHEEL], position, orientation);
  EXPECT_NE(rider_collide_shape(b, a->rear_wheel_shape, a->bodies[RIDER_REAR_WHEEL], position, orientation,
                                shape_report_only, 0) &
                rider_part_swingarm,
            0);
  // a's tyre, as the slower rider of a pair is tested, against b's swingarm.
  body_transform_floats(b->bodies[RIDER_SWINGARM], position, orientation);
  EXPECT_NE(rider_collide_shape(a, b->swingarm_shape, b->bodies[RIDER_SWINGARM], position, orientation,
                                shape_report_only, 0) &
                rider_part_rear_wheel,
            0);
}

// Two bikes pressed into each other side by side, as two bikes in a pack
// end up, each leaning on the other with its whole weight: the one riding
// on at 10 ft/s for half a second (5 ft) slides along the other. At the
// parts' own grip the standing bike went 3.4 ft of the 5 with it (1.6 ft
// at the grip riders have between them), and pairs of robots rode locked
// together for minutes.
TEST_F(StockBikeContacts, ABikeRidingOnSlidesAlongTheOneItLeansOn) {
  ASSERT_NO_FATAL_FAILURE(two_bikes());
  // No ground: only the two bikes touch.
  dWorldSetGravity(dynamics_world, 0, 0, 0);
  dBodyID fa = a->bodies[RIDER_FRAME], fb = b->bodies[RIDER_FRAME];
  dVector3 side, ahead;
  dBodyVectorToWorld(fa, 1, 0, 0, side);
  dBodyVectorToWorld(fa, 0, 0, -1, ahead);
  // The frames' largest spheres (half a foot) side by side, a quarter
  // foot deep.
  const dReal* pa = dBodyGetPosition(fa);
  const dReal* pb = dBodyGetPosition(fb);
  const double gap = 0.75;
  rider_translate(b, (float)(pa[0] + gap * side[0] - pb[0]), (float)(pa[1] + gap * side[1] - pb[1]),
                  (float)(pa[2] + gap * side[2] - pb[2]));
  const dVector3 start = {pb[0], pb[1], pb[2]};
  const double lean = 32 * a->total_mass;
  for (int t = 0; t < 64; t++) {
    for (dBodyID body : a->bodies)
      if (body) dBodySetLinearVel(body, 10 * ahead[0], 10 * ahead[1], 10 * ahead[2]);
    dBodyAddForce(fa, lean * side[0], lean * side[1], lean * side[2]);
    dBodyAddForce(fb, -lean * side[0], -lean * side[1], -lean * side[2]);
    // A new tick each step, so every contact is a joint with friction.
    race_clock.current_tick++;
    rider_collide_rider(a, b, 0);
    ASSERT_EQ(dynamics_step(1.0 / 128), 1);
  }
  const dReal* q = dBodyGetPosition(fb);
  const double dragged = (q[0] - start[0]) * ahead[0] + (q[1] - start[1]) * ahead[1] + (q[2] - start[2]) * ahead[2];
  EXPECT_LT(dragged, 2.5) << "the standing bike went along with the one riding on";
}

}  // namespace
