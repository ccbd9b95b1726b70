/*
 * Tests the bike setup's round trip through text, the stability preset, how bad lines are refused
 * and reported, setup files and the config rows, and applying a setup to a placed rider.
 * BikeSetupTest saves the global bike_setup record and the default setup text before each test and
 * restores the record afterwards, so a test may change it freely. ApplySetupTest adds a test track
 * and a rider. Results are checked through the text write_bike_setup produces and the messages
 * left in the message ring.
 */
#include "ui/bike_setup_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "bike/rider.h"
#include "bike/test_support_riders.h"
#include "core/file.h"
#include "core/game_clock.h"
#include "core/message_ring.h"
#include "testing/test_env.h"
#include "ui/config.h"

namespace {

// Every test shares the global record, so SetUp copies it and TearDown puts it back; defaults is
// the record's text as each test starts.
class BikeSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = bike_setup;
    write_bike_setup(&defaults);
    message_ring_clear();
    search_roots_free();
  }
  void TearDown() override { bike_setup = saved; }
  // The setup as written now; comparing two of these compares every entry at once.
  std::string text() {
    std::string out;
    write_bike_setup(&out);
    return out;
  }
  // Joins every line held in the ring, so a message can be found by substring.
  std::string console() {
    std::string out;
    for (int k = message_ring_size; k >= 1; --k) out += message_ring_line(k);
    return out;
  }
  // "setups/test" is the name the messages give this text.
  int read(const std::string& t) { return read_bike_setup_text(t.data(), t.size(), "setups/test"); }
  bike_setup_record saved;
  std::string defaults;
};

// Moves every setup value away from its default, within its range.
void change_setup(int seed) {
  int count = 0;
  const settings_entry* all = bike_setup_entries(&count);
  for (int i = 0; i < count; ++i) {
    const settings_entry& e = all[i];
    if (e.kind == setting_slider || e.kind == setting_stability) {
      // Lands on a step, so the value reads back exactly: leveling (0 to 100, step 1) becomes 30
      // for seed 0 and 40 for seed 1.
      menu_slider* s = static_cast<menu_slider*>(e.item);
      *s->value = s->minimum + s->step * std::floor((s->maximum - s->minimum) * (0.3 + 0.1 * seed) / s->step);
    } else if (e.kind == setting_list || e.kind == setting_bike) {
      // Moves the index 1 + seed places, wrapping at the option count.
      menu_option_list* l = static_cast<menu_option_list*>(e.item);
      *l->selected = (*l->selected + 1 + seed) % l->count;
    } else if (e.kind == setting_text) {
      menu_text_field* f = static_cast<menu_text_field*>(e.item);
      // The text is the seed followed by the entry index, cut to the field's length: seed 0 gives
      // "01" for name.
      std::snprintf(f->text, static_cast<size_t>(f->max_length) + 1, "%d%d", seed, i);
    }
  }
}

TEST_F(BikeSetupTest, LinesWriteAndReadBack) {
  const std::string& d = defaults;
  // rfind from position 0 can match only at the start, so this checks the text begins with these
  // four lines, with the skin name empty.
  EXPECT_EQ(d.rfind("bike=450sxf(2018)\nname=Rider\nnumber=999\nrider_texture=\n", 0), 0u) << d;
  EXPECT_NE(d.find("\nstability=100.000000\nleveling=20.000000\n"), std::string::npos);
  EXPECT_NE(d.find("\nstop_wheelies=Yes\n"), std::string::npos);
  EXPECT_NE(d.find("\nfront_brake=Antilock\nrear_brake=Normal\n"), std::string::npos);
  EXPECT_NE(d.find("\nrider_mass_distribution=0.330000\n"), std::string::npos);

  change_setup(0);
  const std::string first = text();
  ASSERT_NE(first, d);
  change_setup(1);
  ASSERT_NE(text(), first);
  // The handling keys follow "stability" in the file, so theirs win over
  // the preset it sets.
  EXPECT_EQ(read(first), 1) << console();
  // Reading what was written gives the same text back.
  EXPECT_EQ(text(), first);
  EXPECT_EQ(console(), "");

  // The stability preset puts its handling values between their sliders'
  // steps; the game's own values read back as written, unchanged.
  for (int stability : {7, 33, 91}) {
    // Fills the 15 handling fields with preset values that need not lie on their sliders' steps,
    // e.g. 33 gives roll_damping 56.5.
    apply_stability_level(stability);
    bike_setup.stability = stability;
    const std::string preset = text();
    // Changes every value, so the read has to restore each one.
    change_setup(1);
    message_ring_clear();
    EXPECT_EQ(read(preset), 1) << stability;
    EXPECT_EQ(text(), preset) << stability;
    EXPECT_EQ(console(), "") << stability;
  }
}

TEST_F(BikeSetupTest, OldBikeNamesAndStabilityPresets) {
  ASSERT_EQ(read("bike=kx250f\n"), 1) << console();
  EXPECT_STREQ(bike_models[bike_setup.bike].name, "kx250f(2008)");
  struct row {
    int stability;
    double roll_damping, restricted_lock, direct_steering;
  };
  // For 50, k = 2 and f = 0.5: roll_damping is 60 + 0.5 × 10 = 65 and restricted_lock is 10 + 0.5
  // × (5 - 10) = 7.5. 200 is clamped and matches 100.
  const row rows[] = {{0, 40, 45, 1}, {50, 65, 7.5, 1}, {33, 56.5, 11.75, 1}, {100, 80, 1, 0.125}, {200, 80, 1, 0.125}};
  for (const row& r : rows) {
    apply_stability_level(r.stability);
    EXPECT_DOUBLE_EQ(bike_setup.roll_damping, r.roll_damping) << r.stability;
    EXPECT_DOUBLE_EQ(bike_setup.restricted_lock, r.restricted_lock) << r.stability;
    EXPECT_DOUBLE_EQ(bike_setup.direct_steering, r.direct_steering) << r.stability;
  }
  // A handling key after "stability" wins; "stability" after one does not.
  ASSERT_EQ(read("roll_limit_factor=3\nstability=50\nroll_damping=12\n"), 1);
  EXPECT_DOUBLE_EQ(bike_setup.stability, 50);
  // Set after stability, so it replaces the preset's 65.
  EXPECT_DOUBLE_EQ(bike_setup.roll_damping, 12);
  EXPECT_DOUBLE_EQ(bike_setup.roll_limit_factor, 21);  // 10 + 0.5 x (32 - 10)
}

TEST_F(BikeSetupTest, ABadLineLeavesOnlyItsOwnItem) {
  struct row {
    std::string bad;
    std::string message;
  };
  // 1105 bytes, past the 1024-byte line limit.
  const std::string long_line = "name=" + std::string(1100, 'n');
  const row rows[] = {
      {"roll_damping=nan", "setup setups/test line 2: roll_damping=nan: not a finite number, skipped"},
      {"stability=0x10", "setup setups/test line 2: stability=0x10: not a decimal number, skipped"},
      {"leveling=5 trailing junk", "line 2: leveling=5 trailing junk: text after the number, skipped"},
      {"number=abc", "line 2: number=abc: not digits 0-9 (the plate shows no other), skipped"},
      {"number=-1234", "line 2: number=-1234: too long, skipped"},
      {"just words", "line 2: no '=', skipped"},
      {"arcade=yes", "line 2: arcade=yes: names no option"},
      {"bike=cr999", "line 2: bike=cr999: names no bike"},
      {"number=1234", "line 2: number=1234: too long"},
      {"name=" + std::string(64, 'a'), "too long"},
      {"bike_texture=" + std::string(1011, 't'), ": too long, skipped"},
      {"bike_texture=" + std::string(1012, 't'), "line 2: line longer than 1024 bytes"},
      {long_line, "line 2: line longer than 1024 bytes"},
  };
  // The good lines around the bad one are taken as if it were not there.
  const std::string before = "leveling=7\n", after = "\nrear_brake_torque=40\n";
  ASSERT_EQ(read(before + after), 1);
  // The text after the good lines alone; every read with a bad line in between must give it again.
  const std::string expected = text();
  EXPECT_DOUBLE_EQ(bike_setup.leveling, 7);
  for (const row& r : rows) {
    // Resets to defaults before each row so the good lines have something to change.
    ASSERT_EQ(read(defaults), 1);
    message_ring_clear();
    // A refused line makes the read return 0.
    EXPECT_EQ(read(before + r.bad + after), 0) << r.bad.substr(0, 40);
    EXPECT_EQ(text(), expected) << r.bad.substr(0, 40);
    EXPECT_NE(console().find(r.message), std::string::npos) << r.message << "\n" << console();
  }
  // Unknown keys are named and skipped; the rest is taken.
  message_ring_clear();
  // An unknown key is reported, yet the read still returns 1.
  EXPECT_EQ(read("frobnicate=1\nleveling=9\n"), 1);
  EXPECT_DOUBLE_EQ(bike_setup.leveling, 9);
  EXPECT_NE(console().find("setup setups/test line 1: unknown key \"frobnicate\", skipped"), std::string::npos);
  // A number past its slider's end is taken at the end, and said.
  message_ring_clear();
  EXPECT_EQ(read("leveling=-5\n"), 1);
  // Clamped to the slider's minimum, and still counted as taken.
  EXPECT_DOUBLE_EQ(bike_setup.leveling, 0);
  EXPECT_NE(console().find("setup setups/test line 1: leveling=-5: out of range (0 to 100), 0 taken\n"),
            std::string::npos)
      << console();
  // The longest name that fits a line is kept whole, and written back
  // within the line limit.
  EXPECT_EQ(read("wheel_texture=" + std::string(1010, 't') + "\n"), 1) << console();
  EXPECT_EQ(std::string(bike_setup.wheel_texture), std::string(1010, 't'));
  // The resulting 1024-byte line must be accepted when read back.
  EXPECT_EQ(read(text()), 1) << console();
}

TEST_F(BikeSetupTest, SetupFilesAndConfigRows) {
  change_setup(0);
  const std::string written = text();
  ASSERT_EQ(write_bike_setup_file("fast"), 1);
  const std::string home = search_root(0);
  EXPECT_EQ(test_read_file(home + "setups/fast"), written);
  // Written in one step, with no "~" backup beside the file.
  EXPECT_FALSE(std::filesystem::exists(home + "setups/fast~"));
  change_setup(1);
  ASSERT_EQ(read_bike_setup_file("fast"), 1) << console();
  EXPECT_EQ(text(), written);

  // A missing file gives 0, and the message names the path without its '@'.
  EXPECT_EQ(read_bike_setup_file("nowhere"), 0);
  EXPECT_NE(console().find("Error reading setup setups/nowhere: can't open"), std::string::npos);
  const std::string long_name(1100, 'x');
  // 1100 bytes after "@setups/" overflow the path buffer, so writing and reading both refuse.
  EXPECT_EQ(write_bike_setup_file(long_name.c_str()), 0);
  EXPECT_EQ(read_bike_setup_file(long_name.c_str()), 0);
  EXPECT_NE(console().find("Setup name longer than 1024 bytes, refused"), std::string::npos);

  // In config the setup sits between time_trial_abort and video_mode, and
  // its refusals are reported like the other settings'.
  const std::string config = config_text();
  const size_t at = config.find(written);
  ASSERT_NE(at, std::string::npos);
  // The line just before the setup text is the time_trial_abort line.
  EXPECT_EQ(config.rfind("\n", at - 2), config.find("time_trial_abort=") - 1);
  // video_mode follows the last setup line directly.
  EXPECT_EQ(config.find("video_mode="), at + written.size());
  message_ring_clear();
  // A setup key in config goes through the config reader, which reports it as a "config line".
  EXPECT_EQ(read_config_text("leveling=abc\n", 13, "config"), 1);
  EXPECT_NE(console().find("config line 1: leveling=abc: not a number"), std::string::npos);
}

// Places a 450sxf(2018) rider on a test track; the track is closed before the record is restored.
class ApplySetupTest : public BikeSetupTest {
 protected:
  void SetUp() override {
    BikeSetupTest::SetUp();
    test_track_open();
    r = test_rider_place("450sxf(2018)", 0, 128, 128);
    ASSERT_NE(r, nullptr);
  }
  void TearDown() override {
    test_track_close();
    BikeSetupTest::TearDown();
  }
  rider* r = nullptr;
};

TEST_F(ApplySetupTest, AtRestTheBikeTakesTheSetupInItsUnits) {
  bike_setup.roll_limit_angle = 45;
  bike_setup.max_dab_speed = 60;
  bike_setup.leveling = 33;
  // Takes the current values as the baseline with nothing marked, so only fields changed
  // afterwards get marked.
  for (auto& row : bike_setup_baseline) {
    row.baseline = *row.value;
    row.changed = 0;
  }
  // Only leveling now differs from its baseline, so only its row is marked.
  bike_setup.leveling = 34;
  // At rest, below the 0.125 speed limit.
  test_rider_velocity(r, 0, 0, 0);
  ASSERT_EQ(apply_bike_setup(r), 1);
  // 45 degrees in radians.
  EXPECT_NEAR(rider_get_roll_limit_angle(r), 0.785398, 1e-6);
  // 60 mph as 88 ft/s.
  EXPECT_FLOAT_EQ(r->max_dab_speed, 88.0f);
  EXPECT_EQ(bike_setup_baseline[0].changed, 1);  // leveling
  EXPECT_EQ(bike_setup_baseline[1].changed, 0);
}

// The message comes only when the attempt before was refused less than
// 10 s earlier. The clock starts far past any refusal another test made.
TEST_F(ApplySetupTest, MovingBikeRefusesAndSaysSoOnQuickRepeats) {
  bike_setup.max_dab_speed = 30;
  const float before = r->max_dab_speed;
  // 0.2 is over the 0.125 limit, so every attempt is refused.
  test_rider_velocity(r, 0.2f, 0, 0);
  const char* message = "Settings not applied.  Mechanic can't keep up error.";
  const struct {
    double clock;
    bool said;
  } attempts[] = {
      {1000, false},   // none refused before
      {1005, true},    // 5 s after the last refusal
      {1014, true},    // 9 s after the last
      {1024, false},   // 10 s after the last
      {1100, false},
      {1101, true},
  };
  // The clock times test the 10 s window: 1024 is exactly 10 s after 1014 and stays silent.
  for (const auto& a : attempts) {
    message_ring_clear();
    game_clock = a.clock;
    EXPECT_EQ(apply_bike_setup(r), 0) << a.clock;
    EXPECT_EQ(console().find(message) != std::string::npos, a.said) << a.clock << ": " << console();
    // A refused attempt leaves the rider's values as they were.
    EXPECT_EQ(r->max_dab_speed, before) << a.clock;
  }
  // Resets the clock for the tests that follow.
  game_clock = 0;
}

}  // namespace
