#include "race/player_controls.h"

#include <gtest/gtest.h>

namespace {

TEST(PlayerControls, ReleaseZeroesTheMapUpToItsEndAndTheHeldFlag) {
  menu_binding some_bindings[1] = {};
  const menu_binding* some_binding = some_bindings;
  control_map_entry map[3] = {{some_binding, 0, 1, 0.5f}, {some_binding, 3, -1, -1.0f}, {nullptr, 0, 0, 7.0f}};
  control_map = map;
  held_key_flag = 1;
  release_held_controls();
  EXPECT_EQ(map[0].value, 0.0f);
  EXPECT_EQ(map[1].value, 0.0f);
  EXPECT_EQ(map[2].value, 7.0f);  // past the end of the table
  EXPECT_EQ(held_key_flag, 0);
  control_map = nullptr;
}

}  // namespace
