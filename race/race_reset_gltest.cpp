// A robot field lined up on the sample track by a real driver (Mesa under
// Xvfb), so that the skins the roster names are loaded as textures.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "assets/gl_ext.h"
#include "assets/texture.h"
#include "bike/rider.h"
#include "platform/window.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/test_support_race.h"

namespace {

class RaceResetGl : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(race_test_make_data()) << "bkdata build failed";
    window_ = gl_window_open("Race reset test", 64, 64, 24, 0, 16, 0, 0);
    ASSERT_NE(window_, nullptr);
    gl_load_extensions();
    race_test_open();
  }
  void TearDown() override {
    race_test_close();
    gl_window_close(window_);
  }
  window_state* window_ = nullptr;
};

const robot_roster_row* roster_row_numbered(const char* number) {
  for (const robot_roster_row& row : robot_roster)
    if (std::strcmp(row.number, number) == 0) return &row;
  return nullptr;
}

// Ten robots from the gate each wear their roster row's skins, every one
// loaded from the sample data (a skin that failed would leave the bike's
// own in its place), and together they show several looks of each kind.
TEST_F(RaceResetGl, ATenRobotFieldWearsTheRostersSkins) {
  int line_up[RIDER_SLOT_COUNT] = {};
  for (int i = 0; i < 10; i++) line_up[i] = line_up_robot;
  ASSERT_EQ(reset_session(line_up, 0, 0, 0, 3, 0), 1);
  std::set<std::string> seen[4];
  for (int i = 0; i < 10; i++) {
    const rider* r = rider_slots[i];
    ASSERT_NE(r, nullptr) << "slot " << i;
    const robot_roster_row* row = roster_row_numbered(rider_number_text(r));
    ASSERT_NE(row, nullptr) << "slot " << i << " number " << rider_number_text(r);
    const char* wanted[4] = {row->gear_skin, row->helmet_skin, row->bike_skin, row->wheels_skin};
    const char* worn[4] = {rider_gear_skin_name(r), rider_helmet_skin_name(r), rider_bike_skin_name(r),
                           rider_wheels_skin_name(r)};
    const unsigned ids[4] = {r->gear_skin, r->helmet_skin, r->bike_skin, r->wheels_skin};
    for (int k = 0; k < 4; k++) {
      EXPECT_NE(ids[k], 0u) << "robot " << row->number << " skin " << k;
      ASSERT_NE(worn[k], nullptr) << "robot " << row->number << " skin " << k;
      if (wanted[k]) {
        EXPECT_STREQ(worn[k], wanted[k]) << "robot " << row->number << " skin " << k;
      }
      seen[k].insert(worn[k]);
    }
  }
  const char* kinds[4] = {"riding gear", "helmets", "bikes", "wheels"};
  for (int k = 0; k < 4; k++) EXPECT_GE(seen[k].size(), 3u) << kinds[k];
}

}  // namespace
