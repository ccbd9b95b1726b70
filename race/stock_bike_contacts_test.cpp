// Two bikes of the sample data against each other: a part of one that has
// come in beside the other's wheel, inside its rim, is touched by that
// wheel whichever of the two is tested against the other; two bikes side
// by side grip each other as their parts' shapes say.
#include <gtest/gtest.h>

#include <cmath>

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
// end up: every joint between their parts grips as the shapes' friction
// column says, the smaller of the two spheres' (0.6 for a frame, a fork, a
// swingarm or the rider, 1 between tyres), with no lower grip of its own
// for a pair of riders.
TEST_F(StockBikeContacts, PartsOfTwoBikesGripAtTheSmallerOfTheirFrictions) {
  ASSERT_NO_FATAL_FAILURE(two_bikes());
  dBodyID fa = a->bodies[RIDER_FRAME], fb = b->bodies[RIDER_FRAME];
  dVector3 side;
  dBodyVectorToWorld(fa, 1, 0, 0, side);
  const dReal* pa = dBodyGetPosition(fa);
  const dReal* pb = dBodyGetPosition(fb);
  // Frames, wheels and riders a quarter foot into each other.
  const double gap = 0.75;
  rider_translate(b, (float)(pa[0] + gap * side[0] - pb[0]), (float)(pa[1] + gap * side[1] - pb[1]),
                  (float)(pa[2] + gap * side[2] - pb[2]));
  contact_batch batch;
  contact_recording = &batch;
  race_clock.current_tick++;  // the pair's first contact this tick: joints
  const int touched = rider_collide_rider(a, b, 0);
  contact_recording = nullptr;
  EXPECT_NE(touched, 0);
  int joints = 0, tyre_grip = 0;
  for (const contact_op& op : batch.ops) {
    if (op.kind != contact_op::add_joint) continue;
    joints++;
    const double mu = op.contact.surface.mu;
    EXPECT_TRUE(std::fabs(mu - 0.6) < 1e-6 || std::fabs(mu - 1.0) < 1e-6) << "joint " << joints << ": mu " << mu;
    if (std::fabs(mu - 1.0) < 1e-6) tyre_grip++;
  }
  EXPECT_GT(joints, 0);
  EXPECT_GT(tyre_grip, 0) << "the wheels side by side meet at their own grip";
}

}  // namespace
