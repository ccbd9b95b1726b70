// Two bikes of the sample data against each other: a part of one that has
// come in beside the other's wheel, inside its rim, is touched by that
// wheel whichever of the two is tested against the other.
#include <gtest/gtest.h>

#include "bike/rider.h"
#include "bike/rider_contacts.h"
#include "race/test_support_race.h"
#include "terrain/shape.h"

namespace {

class StockBikeContacts : public ::testing::Test {
 protected:
  void SetUp() override { race_test_open(); }
  void TearDown() override { race_test_close(); }
};

TEST_F(StockBikeContacts, APartInsideTheOtherBikesRimTouchesItsWheel) {
  rider* a = rider_create("cr125", 0, 1, "1", nullptr, nullptr, nullptr, nullptr);
  rider* b = rider_create("cr125", 1, 1, "2", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  rider_slots[0] = a;
  rider_slots[1] = b;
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

}  // namespace
