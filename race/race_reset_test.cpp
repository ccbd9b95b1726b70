/*
 * Tests of the race reset against the sample track, all run through the RaceReset fixture, which
 * opens the race test environment, starts each test with an all-empty line-up and resets with no
 * demo, no recording, skill 0 and, unless told otherwise, three laps and no time limit. After each
 * reset the tests read the shared race globals (rider_slots, rider_slot_kind, race_clock,
 * game_state, track_field, the console's message ring) to check slots, clock, track loading, the
 * grid and the log. Track variants are made by copying a sample track under BK_HOME, rewriting one
 * of its files and dropping the file index so the copy is seen. Controls builds on the same
 * fixture to drive apply_controls on a local rider.
 */
#include "race/race_reset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/model.h"
#include "assets/texture.h"
#include "bike/bike_model.h"
#include "bike/rider.h"
#include "bike/rider_build.h"
#include "bike/rider_contacts.h"
#include "core/file_index.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "platform/test_support_log.h"
#include "race/bike_setup.h"
#include "race/game_state.h"
#include "race/player_controls.h"
#include "race/race_state.h"
#include "race/rider_look.h"
#include "race/robot_link.h"
#include "race/script_link.h"
#include "race/test_support_race.h"
#include "terrain/dynamics_world.h"
#include "terrain/erode_queue.h"
#include "terrain/height_field.h"
#include "terrain/track.h"
#include "testing/test_env.h"

namespace {

class RaceReset : public ::testing::Test {
 protected:
  void SetUp() override {
    race_test_open();
    // The member array is not initialised by the fixture, so every slot is set to code 0 here;
    // each test then fills only the slots it races.
    for (int& c : line_up) c = 0;
  }
  void TearDown() override { race_test_close(); }
  // Defaults: length 0 means the race is run on laps alone, three of them.
  int reset(int length = 0, int laps = 3) { return reset_session(line_up, 0, 0, length, laps, 0); }
  int line_up[RIDER_SLOT_COUNT];
};

// Cached models whose name begins with prefix.
int cached_models(const char* prefix) {
  int n = 0;
  // model_cache.data is read as an array of model pointers; null entries and unnamed models are
  // skipped.
  for (size_t i = 0; i < model_cache.count; i++) {
    const model* m = ((model**)model_cache.data)[i];
    const char* name = m ? model_name(m) : nullptr;
    // Compares only the prefix's length, so "@quarrybend/rock" matches every rock variant; the
    // bool adds 0 or 1.
    n += name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
  }
  return n;
}

int touches_ground(rider* r) {
  const int t = rider_collide_terrain(r);
  // The terrain probe leaves contact joints in the shared contact group; emptying it after each
  // probe keeps them from piling up or acting on the next probe.
  dJointGroupEmpty(contact_group);
  return t;
}

struct line_up_case {
  const char* what;
  std::vector<int> codes;  // from slot 0
  // Kinds are the slot kinds, not line-up codes: a local shows as 0 and a robot as 2.
  std::vector<int> kinds;  // expected kinds from slot 0 (-1: empty slot)
  // The slot expected in game_state.viewed_slot after the reset.
  int viewed;
};

TEST_F(RaceReset, LineUpCodesFillTheSlots) {
  const line_up_case cases[] = {
      {"all zero: one robot", {0, 0}, {2, -1}, 0},
      {"two locals: the first keeps it", {0, 1, 2, 1}, {-1, 0, 2, -1}, 1},
      {"robot then local: the local is viewed", {2, 0, 1}, {2, -1, 0}, 2},
      {"codes naming nobody are empty", {7, 999, -3, 5, 2}, {-1, -1, -1, -1, 2}, 4},
  };
  for (const line_up_case& c : cases) {
    // The cases share the fixture's array, so it is cleared before each one.
    for (int& v : line_up) v = 0;
    for (size_t i = 0; i < c.codes.size(); i++) line_up[i] = c.codes[i];
    ASSERT_EQ(reset(), 1) << c.what;
    for (size_t i = 0; i < c.kinds.size(); i++) {
      if (c.kinds[i] < 0) {
        EXPECT_EQ(rider_slots[i], nullptr) << c.what << " slot " << i;
      } else {
        ASSERT_NE(rider_slots[i], nullptr) << c.what << " slot " << i;
        EXPECT_EQ(rider_slot_kind[i], c.kinds[i]) << c.what << " slot " << i;
      }
    }
    EXPECT_EQ(game_state.viewed_slot, c.viewed) << c.what;
  }
}

TEST_F(RaceReset, RobotCodesPickTheirBikesAndNumbers) {
  line_up[0] = line_up_robot_125;
  line_up[1] = line_up_robot_250;
  line_up[2] = line_up_numbered + 42;
  // Codes of 1000 + n pick the robot with race number n; a number with no roster row still races,
  // wearing n as its number.
  line_up[3] = line_up_numbered + 7;  // no roster row has 7: the number stays
  line_up[4] = line_up_local;
  // The local rider takes its race number from bike_setup, set here so slot 4 can be told apart.
  std::snprintf(bike_setup.number, sizeof bike_setup.number, "999");
  ASSERT_EQ(reset(), 1);
  EXPECT_NE(std::strstr(rider_bike_model_name(rider_slots[0]), "125"), nullptr);
  EXPECT_NE(std::strstr(rider_bike_model_name(rider_slots[1]), "250"), nullptr);
  EXPECT_STREQ(rider_number_text(rider_slots[2]), "42");
  EXPECT_STREQ(rider_number_text(rider_slots[3]), "7");
  EXPECT_STREQ(rider_names[2], "Roborider");
  EXPECT_STREQ(rider_number_text(rider_slots[4]), "999");
}

TEST_F(RaceReset, RosterAliasesAndOrder) {
  // Some bike names are mapped to a dated model name, others pass through unchanged.
  EXPECT_STREQ(bike_name_alias("crf250"), "crf250(2008)");
  EXPECT_STREQ(bike_name_alias("yz250f"), "yz250f(2008)");
  EXPECT_STREQ(bike_name_alias("kx125"), "kx125");
  int cobalt = 0, amber = 0, slate = 0;
  // The roster is numbered 20 to 99 in order, its personalities split 40/20/20, and every bike it
  // names must resolve to a loaded bike model.
  for (int i = 0; i < robot_roster_size; i++) {
    EXPECT_EQ(std::atoi(robot_roster[i].number), 20 + i);
    cobalt += std::strcmp(robot_roster[i].personality, "cobalt") == 0;
    amber += std::strcmp(robot_roster[i].personality, "amber") == 0;
    slate += std::strcmp(robot_roster[i].personality, "slate") == 0;
    EXPECT_NE(bike_model_find(bike_name_alias(robot_roster[i].bike)), nullptr) << robot_roster[i].bike;
  }
  EXPECT_EQ(cobalt, 40);
  EXPECT_EQ(amber, 20);
  EXPECT_EQ(slate, 20);
}

// Every skin the roster names is one of the sample data's variants for that
// row's bike (what the bike setup offers too): a name the data lacks would
// fall back to the bike's own look without a word, and a bike skin made for
// another bike would not fit the parts it is drawn on. And no two rows look
// the same.
TEST_F(RaceReset, RosterSkinsAreSampleVariantsOfTheirBikes) {
  std::vector<std::string> looks;
  for (int i = 0; i < robot_roster_size; i++) {
    const robot_roster_row& row = robot_roster[i];
    // Each row's bike must resolve first, since the skin lists below are collected per bike.
    const bike_model* bike = bike_model_find(bike_name_alias(row.bike));
    ASSERT_NE(bike, nullptr) << row.bike;
    // Fills rider_look_lists with the variants this bike offers, one list per look kind; freed
    // once after the loop.
    collect_rider_look(bike);
    const char* skins[rider_look_count] = {row.gear_skin, row.helmet_skin, row.bike_skin, row.wheels_skin};
    std::string look = row.bike;
    for (int which = 0; which < rider_look_count; which++) {
      // The look string joins the bike and all four skins, a null skin as empty text, so two rows
      // match only if every part matches.
      look += std::string("|") + (skins[which] ? skins[which] : "");
      // A null skin leaves the bike's default and has nothing to check against the lists.
      if (!skins[which]) continue;
      const texture_variant_list& list = rider_look_lists[which];
      const char* const* paths = static_cast<const char* const*>(list.paths.data);
      bool offered = false;
      for (size_t k = 0; k < list.paths.count; k++) offered |= paths[k] && std::strcmp(paths[k], skins[which]) == 0;
      EXPECT_TRUE(offered) << "roster " << row.number << " (" << row.bike << "): " << skins[which];
    }
    // Linear search over the looks so far: fine for 80 rows.
    EXPECT_EQ(std::find(looks.begin(), looks.end(), look), looks.end()) << "roster " << row.number << " repeats a look";
    looks.push_back(look);
  }
  free_rider_look();
}

TEST_F(RaceReset, A160RobotFieldWrapsTheRosterAndEveryRiderStandsClear) {
  // All 160 slots ask for a robot from an 80-row roster.
  for (int& c : line_up) c = line_up_robot;
  ASSERT_EQ(reset(), 1);
  std::vector<int> uses(100, 0);
  for (int i = 0; i < RIDER_SLOT_COUNT; i++) {
    ASSERT_NE(rider_slots[i], nullptr) << i;
    EXPECT_EQ(rider_slot_kind[i], 2);
    // Numbers index a table of 100; the roster only holds 20 to 99.
    uses[std::atoi(rider_number_text(rider_slots[i]))]++;
    EXPECT_FALSE(touches_ground(rider_slots[i])) << "slot " << i;
  }
  // With 160 robots and 80 rows, each number is used exactly twice: the roster order wraps once.
  for (int n = 20; n < 100; n++) EXPECT_EQ(uses[n], 2) << "number " << n;
}

TEST_F(RaceReset, EachRiderStopsAtTheFirstQuarterStepClearOfTheGround) {
  line_up[0] = line_up_local;
  line_up[1] = line_up_robot;
  line_up[2] = line_up_robot;
  ASSERT_EQ(reset(), 1);
  for (int i = 0; i < 3; i++) {
    rider* r = rider_slots[i];
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(touches_ground(r)) << i;
    // A quarter lower it touches, unless it stands at the height it started
    // from (the grid height under it).
    const float y = (float)dBodyGetPosition(r->bodies[RIDER_FRAME])[1];
    rider_translate(r, 0, -0.25f, 0);
    const int lower_touches = touches_ground(r);
    rider_translate(r, 0, 0.25f, 0);
    // A rider that is clear one step lower never had to rise; the test then bounds its height
    // above the rider_reset pose by the field's highest point, plus 0.01 for rounding.
    if (!lower_touches) {
      rider_reset(r);
      const float rest_y = (float)dBodyGetPosition(r->bodies[RIDER_FRAME])[1];
      EXPECT_LT(y - rest_y, track_field.max_height + 0.01f) << i;
    }
  }
}

TEST_F(RaceReset, LiftingARiderStopsAboveTheHighestGround) {
  line_up[0] = line_up_robot;
  ASSERT_EQ(reset(), 1);
  rider* r = rider_slots[0];
  // Forty down every probe touches, so the search can only stop at its cap.
  rider_translate(r, 0, -40.0f, 0);  // buried: every probe touches
  ASSERT_TRUE(touches_ground(r));
  const float saved = track_field.max_height;
  const float y = (float)dBodyGetPosition(r->bodies[RIDER_FRAME])[1];
  // The cap is the highest point + 20, so this puts it 2 above the buried rider: the lift should
  // end near 2, hence the 1.5 to 2.5 window.
  track_field.max_height = y - 18.0f;  // the search may rise 2 ft
  test_log_begin();
  lift_rider_clear(r);
  const std::string log = test_log_text();
  test_log_end();
  // Restored before any check, so a failing expectation cannot leave the field's height altered
  // for later tests.
  track_field.max_height = saved;
  const float lifted = (float)dBodyGetPosition(r->bodies[RIDER_FRAME])[1] - y;
  EXPECT_GE(lifted, 1.5f);
  EXPECT_LE(lifted, 2.5f);
  EXPECT_NE(log.find("still touches the ground"), std::string::npos) << log;
}

TEST_F(RaceReset, TheWorkingSetIsTunedOnceTheRaceIsLoaded) {
  line_up[0] = line_up_robot;
  test_log_begin();
  ASSERT_EQ(reset(), 1);
  const std::string log = test_log_text();
  test_log_end();
  // The working set must be tuned after the load's closing log line, found here by order in the
  // captured log.
  const size_t loaded = log.find("Max loading delay was");
  const size_t tuned = log.find("Setting working set range to ");
  ASSERT_NE(loaded, std::string::npos) << log;
  ASSERT_NE(tuned, std::string::npos) << log;
  EXPECT_GT(tuned, loaded);
}

TEST_F(RaceReset, GateDropsBetween13And15SecondsAndRepeatsForTheSameTick) {
  line_up[0] = line_up_robot;
  std::vector<int> drops;
  for (int seed = 0; seed < 40; seed++) {
    // Ticks spread by 977 give forty different starting clocks for the gate-drop pick.
    race_clock.current_tick = seed * 977;
    ASSERT_EQ(reset(), 1);
    // With 640 ticks to five seconds (128 a second), 1664 is 13 s and 1920 is 15 s, so the drop
    // falls in [13 s, 15 s).
    EXPECT_GE(race_clock.gate_drop_tick, 1664) << seed;
    EXPECT_LT(race_clock.gate_drop_tick, 1920) << seed;
    EXPECT_EQ(race_clock.current_tick, 0);
    EXPECT_EQ(race_clock.five_second_ticks, 640);
    drops.push_back(race_clock.gate_drop_tick);
  }
  // The same starting tick as seed 5 must give seed 5's drop: the pick depends on the clock, not
  // on anything left over from earlier resets.
  race_clock.current_tick = 5 * 977;
  ASSERT_EQ(reset(), 1);
  EXPECT_EQ(race_clock.gate_drop_tick, drops[5]);
  int distinct = 0;
  // At least one drop must differ from the first, so the pick is not a constant.
  for (size_t i = 1; i < drops.size(); i++) distinct += drops[i] != drops[0];
  EXPECT_GT(distinct, 0);
}

TEST_F(RaceReset, LapsAndLengthSetTheFinish) {
  line_up[0] = line_up_robot;
  struct {
    int length, laps, half, finish;
  } const cases[] = {{0, 3, 2, 3}, {0, 4, 2, 4}, {0, 1, 1, 1}, {ticks_per_second * 600, 2, 1000000, 1000000}};
  for (const auto& c : cases) {
    ASSERT_EQ(reset(c.length, c.laps), 1);
    EXPECT_EQ(race_clock.half_way_lap, c.half) << c.laps;
    EXPECT_EQ(race_clock.finish_lap, c.finish) << c.laps;
    EXPECT_EQ(race_clock.race_length_ticks, c.length);
    EXPECT_EQ(race_clock.race_laps, c.laps);
  }
}

TEST_F(RaceReset, TimeTrialStartsLateAloneAtTheRoutesGate) {
  // A null line-up asks for a time trial; the 1000 laps leave it unbounded.
  ASSERT_EQ(reset_session(nullptr, 0, 0, 0, 1000, 0), 1);
  ASSERT_GT(checkpoint_count, 0);
  EXPECT_EQ(time_trial, 1);
  // 38400 is time_trial_start_tick: 300 s at 128 ticks a second.
  EXPECT_EQ(race_clock.current_tick, 38400);
  ASSERT_NE(rider_slots[0], nullptr);
  EXPECT_EQ(rider_slot_kind[0], 0);
  for (int i = 1; i < RIDER_SLOT_COUNT; i++) EXPECT_EQ(rider_slots[i], nullptr);
  // The expected gate is three before the end of the first lap, clamped at 0, or entry 0 when the
  // route has no normal lap.
  const int g = route.first_lap_gates - 3 > 0 ? route.first_lap_gates - 3 : 0;
  int gate = route.entries[route.normal_lap_gates == 0 ? 0 : g];
  // Route entries may carry route_flagged on top of the checkpoint index; it is taken off before
  // indexing checkpoints.
  if (gate >= route_flagged) gate -= route_flagged;
  const dReal* p = dBodyGetPosition(rider_slots[0]->bodies[RIDER_FRAME]);
  // Within 4 in x and z: the rider stands at the gate, not on it.
  EXPECT_NEAR(p[0], checkpoints[gate].x, 4.0);
  EXPECT_NEAR(p[2], checkpoints[gate].z, 4.0);
  EXPECT_FALSE(touches_ground(rider_slots[0]));
}

TEST_F(RaceReset, SameTrackKeepsItsGenerationAnotherFreesTheOld) {
  line_up[0] = line_up_robot;
  ASSERT_EQ(reset(), 1);
  const int generation = asset_generation;
  EXPECT_STREQ(game_state.track_dir, "quarrybend");
  ASSERT_GT(cached_models("@quarrybend/rock"), 0);
  // Reloading the same track keeps the asset generation, so nothing is reloaded.
  ASSERT_EQ(reset(), 1);
  EXPECT_EQ(asset_generation, generation);

  // The copy's objects are all bales: the rock is no longer asked for.
  race_test_copy_track("quarrycopy", 0);
  const std::string statues = std::string(std::getenv("BK_HOME")) + "/quarrycopy/statues";
  std::string text = test_read_file(statues);
  // Each "rock" becomes "bale"; the replacement holds no "rock", so the search ends.
  for (size_t at; (at = text.find("rock")) != std::string::npos;) text.replace(at, 4, "bale");
  FILE* f = std::fopen(statues.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  std::snprintf(race_track_choice, sizeof race_track_choice, "quarrycopy");
  // Dropping the index makes the next lookup rescan and find the copy.
  free_file_index();  // the copy joins the index
  ASSERT_EQ(reset(), 1);
  // A different track bumps the generation exactly once and frees the old track's models.
  EXPECT_EQ(asset_generation, generation + 1);
  EXPECT_STREQ(game_state.track_dir, "quarrycopy");
  EXPECT_EQ(cached_models("@quarrybend/rock"), 0);
  EXPECT_GT(cached_models("@quarrybend/bale"), 0);
}

TEST_F(RaceReset, TheErodeQueueStartsEmpty) {
  line_up[0] = line_up_robot;
  ASSERT_EQ(reset(), 1);
  // Forced non-empty so the next reset is seen to clear it.
  erode_queue.count = 5;
  ASSERT_EQ(reset(), 1);
  EXPECT_EQ(erode_queue.count, 0);
}

TEST_F(RaceReset, ABrokenTrackLeavesNoneLoadedAndSaysWhich) {
  line_up[0] = line_up_robot;
  ASSERT_EQ(reset(), 1);
  // The copied track is set up so its load fails.
  race_test_copy_track("broken", 12);
  std::snprintf(race_track_choice, sizeof race_track_choice, "broken");
  free_file_index();
  // Only console lines written from here on are read, so older messages cannot satisfy the check.
  const int first = message_ring.write_index;
  EXPECT_EQ(reset(), 0);
  // A failed load leaves no track and no riders.
  EXPECT_EQ(game_state.track_dir, nullptr);
  EXPECT_NE(race_test_console_since(first).find("broken"), std::string::npos);
  for (int i = 0; i < RIDER_SLOT_COUNT; i++) EXPECT_EQ(rider_slots[i], nullptr);
}

// Writes a track's timing_gates, or removes it when text is null.
void put_gates(const std::string& path, const char* text, size_t size) {
  if (!text) {
    // A missing file makes std::remove fail; the result is not checked.
    std::remove(path.c_str());
    return;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text, 1, size, f);
  std::fclose(f);
}

// The riders of slots 0 to count-1 stand apart, clear of the ground.
void expect_riders_apart(int count, double apart, const char* what) {
  for (int i = 0; i < count; i++) {
    ASSERT_NE(rider_slots[i], nullptr) << what;
    EXPECT_FALSE(touches_ground(rider_slots[i])) << what << ": " << i;
    for (int j = 0; j < i; j++) {
      const dReal* a = dBodyGetPosition(rider_slots[i]->bodies[RIDER_FRAME]);
      const dReal* b = dBodyGetPosition(rider_slots[j]->bodies[RIDER_FRAME]);
      // Distance in x and z only, so height differences on the grid do not count.
      EXPECT_GE(std::hypot(a[0] - b[0], a[2] - b[2]), apart) << what << ": " << i << " and " << j;
    }
  }
}

// A track without timing gates in effect (a modder's work in progress, a
// free-ride track) is ridden with no timed laps, against robots and from a
// server, its riders apart; the start says why no lap counts.
TEST_F(RaceReset, ATrackWithoutGatesIsRiddenUntimed) {
  race_test_copy_track("gateless", 0);
  const std::string path = std::string(std::getenv("BK_HOME")) + "/gateless/timing_gates";
  const std::string sound = test_read_file(path);
  ASSERT_FALSE(sound.empty());
  // The gates as they are, then a first lap of two crossings: both lists
  // of the sample end the file, the first-lap one on the line before last.
  const size_t normal = sound.rfind("normallap:");
  ASSERT_NE(normal, std::string::npos);
  const size_t first_lap = sound.rfind("firstlap:", normal);
  ASSERT_NE(first_lap, std::string::npos);
  const std::string two_crossings = sound.substr(0, first_lap) + "firstlap: 0 1\n" + sound.substr(normal);
  struct {
    const char* what;
    const char* file;  // null: no timing_gates at all
    size_t size;
    const char* said;
    double apart;  // on the open ground, or on the starting grid the file still gives
  } cases[] = {
      {"garbage", "\ngarbage [1 2 3]\n", 16,
       "Track \"gateless\": no timing gates in effect (timing_gates line 2: starts with 'garbage'", 4.9},
      {"an empty file", "", 0, "Track \"gateless\": no timing gates in effect (timing_gates: the file is empty)",
       4.9},
      {"no file", nullptr, 0, "Track \"gateless\": no timing gates in effect (", 4.9},
      {"a first lap of two crossings", two_crossings.c_str(), two_crossings.size(),
       "Track \"gateless\": no timing gates in effect (timing_gates: the first lap lists 2 crossings", 3.0},
  };
  std::snprintf(race_track_choice, sizeof race_track_choice, "gateless");
  for (int i = 0; i < 4; i++) line_up[i] = line_up_robot;
  for (const auto& c : cases) {
    put_gates(path, c.file, c.size);
    free_file_index();
    // The track name does not change between cases, so a reload is asked for to make each
    // rewritten file count.
    track_reload_requested = 1;
    const int first = message_ring.write_index;
    ASSERT_EQ(reset(), 1) << c.what << "\n" << race_test_console_since(first);
    EXPECT_STREQ(game_state.track_dir, "gateless") << c.what;
    EXPECT_EQ(checkpoint_count, 0) << c.what;
    const std::string said = race_test_console_since(first);
    EXPECT_NE(said.find(c.said), std::string::npos) << c.what << "\n" << said;
    EXPECT_NE(said.find("laps are not timed, the race has no finish and robots wait at the gate: no robots' lines "
                        "are read\n"),
              std::string::npos)
        << c.what << "\n"
        << said;
    // Untimed must not be mistaken for refused: the refusal's wording must be absent.
    EXPECT_EQ(said.find("no race on it can end"), std::string::npos) << c.what << "\n" << said;
    expect_riders_apart(4, c.apart, c.what);
  }
  // A server's gateless track loads on the client as it does offline.
  int from_server[RIDER_SLOT_COUNT] = {};
  from_server[0] = line_up_local;
  from_server[1] = line_up_network;
  // The server's line-up and track are set before the reset and the pointer cleared right after,
  // so it never outlives the local array.
  server_line_up = from_server;
  std::snprintf(server_track, sizeof server_track, "gateless");
  const int online = reset_session(from_server, 0, 0, 0, 3, 0);
  server_line_up = nullptr;
  ASSERT_EQ(online, 1);
  EXPECT_STREQ(game_state.track_dir, "gateless");
  EXPECT_EQ(checkpoint_count, 0);
  ASSERT_NE(rider_slots[0], nullptr);
}

// Laps that can't be ridden end no race: such a track is refused as one
// that fails to load is, with the timing_gates line and reason; the editor
// still opens it, so the gates can be mended.
TEST_F(RaceReset, ATrackWhoseLapsCantBeRiddenIsRefusedButEditable) {
  race_test_copy_track("unridable", 0);
  const std::string path = std::string(std::getenv("BK_HOME")) + "/unridable/timing_gates";
  const std::string sound = test_read_file(path);
  ASSERT_FALSE(sound.empty());
  struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"a normal lap naming a gate that isn't there", sound + " 99\n"},
      {"cut short in the normal lap", sound.substr(0, sound.size() - 6)},
  };
  const char* said_first = "Track \"unridable\": its laps can't be ridden (timing_gates line ";
  std::snprintf(race_track_choice, sizeof race_track_choice, "unridable");
  for (int i = 0; i < 4; i++) line_up[i] = line_up_robot;
  for (const auto& c : cases) {
    put_gates(path, c.file.data(), c.file.size());
    free_file_index();
    const int first = message_ring.write_index;
    // A track whose laps can't be ridden is refused like one that fails to load: result 0, no
    // track, no riders.
    EXPECT_EQ(reset(), 0) << c.what;
    EXPECT_EQ(game_state.track_dir, nullptr) << c.what;
    const std::string said = race_test_console_since(first);
    EXPECT_NE(said.find(said_first), std::string::npos) << c.what << "\n" << said;
    EXPECT_NE(said.find("no race on it can end"), std::string::npos) << c.what << "\n" << said;
    EXPECT_NE(said.find("Can't load track \"unridable\""), std::string::npos) << c.what << "\n" << said;
    for (int i = 0; i < RIDER_SLOT_COUNT; i++) EXPECT_EQ(rider_slots[i], nullptr) << c.what;
  }
  // The cut-short file from the last case is what the editor now opens.
  free_file_index();
  // With the editor on, the same refusal is still logged but the track opens, so the gates can be
  // edited; the flag is cleared before the check.
  game_state.editor_enabled = 1;
  const int first = message_ring.write_index;
  const int opened = reset();
  game_state.editor_enabled = 0;
  ASSERT_EQ(opened, 1);
  EXPECT_NE(race_test_console_since(first).find(said_first), std::string::npos) << race_test_console_since(first);
  // Its gates are in effect: the riders stand on the starting grid.
  expect_riders_apart(4, 3.0, "in the editor");
}

TEST_F(RaceReset, HooksRunInTheirPlaces) {
  // Capture-less lambdas are needed where the hooks take plain function pointers, so the calls go
  // to a static list.
  static std::vector<std::string> calls;
  calls.clear();
  race_script.load_track_script = [](const char* path) { calls.push_back(std::string("script ") + path); };
  race_robot.lines_load = [](int skill) { calls.push_back("lines " + std::to_string(skill)); };
  race_robot.personality = [](rider*, const char* p) { calls.push_back(std::string("robot ") + p); };
  line_up[0] = line_up_numbered + 20;
  // Skill 2 reaches the lines hook unchanged; robot 20 is named so the personality hook has a
  // roster row to read.
  ASSERT_EQ(reset_session(line_up, 0, 0, 0, 3, 2), 1);
  ASSERT_EQ(calls.size(), 3u);
  // Expected order: track script, then robots' lines, then each robot's personality.
  EXPECT_EQ(calls[0], "script @quarrybend/frills.js");
  EXPECT_EQ(calls[1], "lines 2");
  EXPECT_NE(calls[2], "robot tester");
  EXPECT_EQ(calls[2].rfind("robot ", 0), 0u);
  calls.clear();
  // In practice the robot's personality is "tester" rather than its roster one.
  game_state.practice = 1;
  ASSERT_EQ(reset_session(line_up, 0, 0, 0, 3, 2), 1);
  game_state.practice = 0;
  EXPECT_EQ(calls[2], "robot tester");
}

class Controls : public RaceReset {
 protected:
  void SetUp() override {
    RaceReset::SetUp();
    line_up[0] = line_up_local;
    ASSERT_EQ(reset(), 1);
    r = rider_slots[0];
    ASSERT_NE(r, nullptr);
    // bike_setup is shared state: saved here and restored in TearDown, with the two options these
    // tests rely on cleared.
    saved = bike_setup;
    bike_setup.reverse_steering = 0;
    bike_setup.sticky_dab = 0;
  }
  void TearDown() override {
    bike_setup = saved;
    RaceReset::TearDown();
  }
  void apply(float steer, float clutch, float dab, float shift) {
    // Nine inputs: steer at 0, shift at 4, clutch at 5, dab at 6, the rest zero.
    float in[9] = {steer, 0, 0, 0, shift, clutch, dab, 0, 0};
    apply_controls(r, in);
  }
  rider* r = nullptr;
  bike_setup_record saved;
};

TEST_F(Controls, ClutchLetsOutGraduallyAndPullsInAtOnce) {
  // Worked values: pulling fully sets the clutch to 0 at once, letting go raises it 4/128 a call,
  // and the comments' targets fit 1 - 8/7 of the input, clamped at 0.
  apply(0, 1, 0, 0);
  EXPECT_FLOAT_EQ(r->clutch, 0.0f);
  apply(0, 0, 0, 0);
  EXPECT_FLOAT_EQ(r->clutch, 4.0f / 128.0f);
  apply(0, 0, 0, 0);
  EXPECT_FLOAT_EQ(r->clutch, 8.0f / 128.0f);
  apply(0, 0.5f, 0, 0);  // target 1 - 4/7: above, so it grows again
  EXPECT_FLOAT_EQ(r->clutch, 12.0f / 128.0f);
  apply(0, 7.0f / 8.0f, 0, 0);  // target 0: at once
  EXPECT_FLOAT_EQ(r->clutch, 0.0f);
}

TEST_F(Controls, StickyDabTogglesOnEachPress) {
  bike_setup.sticky_dab = 1;
  // Worked sequence: a press to 1 turns the dab on, holding and releasing keep it, a press to 0.6
  // turns it off, and 0.4 counts as no press.
  const float presses[] = {0, 1, 1, 0, 0.6f, 0.4f, 0};
  const float held[] = {0, 1, 1, 1, 0, 0, 0};
  for (size_t i = 0; i < sizeof presses / sizeof presses[0]; i++) {
    apply(0, 0, presses[i], 0);
    EXPECT_FLOAT_EQ(r->dab, held[i]) << i;
  }
  bike_setup.sticky_dab = 0;
  // Without sticky dab the dab follows the input as given.
  apply(0, 0, 0.4f, 0);
  EXPECT_FLOAT_EQ(r->dab, 0.4f);
}

TEST_F(Controls, ShiftThresholdsAndReverseSteering) {
  const struct {
    float shift;
    int request;
  } cases[] = {{0.6f, 1}, {0.5f, 0}, {-0.5f, 0}, {-0.6f, -1}, {0.0f, 0}};
  for (const auto& c : cases) {
    apply(0, 0, 0, c.shift);
    EXPECT_EQ(r->last_shift_request, c.request) << c.shift;
  }
  apply(0.5f, 0, 0, 0);
  EXPECT_FLOAT_EQ(r->steer, 0.5f);
  bike_setup.reverse_steering = 1;
  apply(0.5f, 0, 0, 0);
  EXPECT_FLOAT_EQ(r->steer, -0.5f);
}

TEST(SlotAccessor, NoRiderOutsideTheSlots) {
  // Indexes outside 0 to 159 give no rider and kind -1.
  EXPECT_EQ(slot_rider(160), nullptr);
  EXPECT_EQ(slot_rider(-1), nullptr);
  EXPECT_EQ(slot_kind(160), -1);
}

}  // namespace
