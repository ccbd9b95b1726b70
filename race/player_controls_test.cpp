/*
 * Checks the control map built from menu bindings: key presses and an axis feed the rider input
 * slots, each row scaled by its sign and rows on one input summed. Releasing one binding zeroes
 * only its row, while releasing every held control zeroes them all and clears held_key_flag.
 */
#include "race/player_controls.h"

#include <gtest/gtest.h>

namespace {

// Returns 16384 for any handle; with an axis maximum of 1 the gather reads this as 0.5 throttle.
int half_right(axis_handle*) { return 16384; }

TEST(PlayerControls, KeysAndAxesSumIntoTheRiderInputAndReleaseZeroesThem) {
  menu_binding bindings[3] = {};
  bindings[0].key_code = 30;  // left: steer +1
  bindings[1].key_code = 32;  // right: steer -1
  // Any distinct non-null address serves as the handle, since half_right never reads it.
  axis_handle* axis = reinterpret_cast<axis_handle*>(&bindings[2]);
  bindings[2].axis = axis;  // throttle over 0..1
  bindings[2].axis_maximum = 1.0f;
  const control_binding_input rows[3] = {{0, input_steer, 1}, {1, input_steer, -1}, {2, input_throttle, 1}};
  control_map_build(bindings, rows, 3);
  control_map_key(32, 1);
  rider_input_clear();
  rider_input_gather(half_right);
  EXPECT_EQ(rider_input[input_steer], -1.0f);
  EXPECT_NEAR(rider_input[input_throttle], 0.5f, 1e-6);
  // With both keys held, the +1 and -1 rows cancel, so steer sums to 0.
  control_map_key(30, 1);
  rider_input_clear();
  rider_input_gather(half_right);
  EXPECT_EQ(rider_input[input_steer], 0.0f);

  control_map_release(&bindings[1]);
  EXPECT_EQ(control_map[0].value, 1.0f);
  EXPECT_EQ(control_map[1].value, 0.0f);
  held_key_flag = 1;
  release_held_controls();
  for (int i = 0; i < 3; i++) EXPECT_EQ(control_map[i].value, 0.0f);
  // A null binding ends the map right after the three rows.
  EXPECT_EQ(control_map[3].binding, nullptr);  // the end
  EXPECT_EQ(held_key_flag, 0);
  control_map_build(bindings, rows, 0);
}

}  // namespace
