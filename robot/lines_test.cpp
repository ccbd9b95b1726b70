/*
 * Tests the robot line library declared in lines.h. They cover how crossings are numbered into
 * segments and library segments on a small route, the expected-time and give-up rules of a
 * segment's 45 slots, the side test used for crossing lines, and the personality lookup. They also
 * cover reading, writing, repairing and pruning lines files. Most tests build the route with
 * three_and_two, which also gives a fresh, empty library, and many rebuild it between cases so one
 * case's lines cannot reach the next. The LinesFile fixture points the track's source at a folder
 * the test owns and resets the globals the load and write functions read.
 */
#include "robot/lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bike/rider.h"
#include "core/file.h"
#include "core/file_index.h"
#include "core/file_replace.h"
#include "core/memory.h"
#include "platform/test_support_log.h"
#include "race/game_state.h"
#include "robot/test_support_robot.h"
#include "terrain/track.h"
#include "testing/test_env.h"

namespace {

// First lap: gates 0, 1 (flagged), 2, 3, 4 (flagged); normal lap: 1, 2
// (flagged), 3, 4 (flagged). F 5, SF 3, N 4, SN 2.
void three_and_two() {
  // A gate above 100000 is flagged, and the numbering test shows a crossing of a flagged gate
  // never starts a segment. So the first lap's starts are crossings 0, 2 and 3, and each normal
  // lap's starts are its crossings of gates 1 and 3.
  robot_fixture_route({0, 100001, 2, 3, 100004}, {1, 100002, 3, 100004});
}

// Counts the segment starts among crossings 0 to n-1 one by one, the slow reference
// segment_index_for_crossings must agree with for every n tried.
int32_t counted_segments(int64_t n) {
  int32_t s = 0;
  for (int64_t i = 0; i < n; i++) s += crossing_starts_segment(i);
  return s;
}

// The table fits library = s for s below SF 3, else 3 + (s - 3) mod 2. Segment 5, begun at
// crossing 7 on gate 3, shares library segment 3 with the first lap's segment 3, also begun at
// gate 3. Segments 4 and 6, begun at gate 1, share library segment 4.
TEST(LineSegments, NumberingCountsSegmentStartsOverTheLaps) {
  three_and_two();
  struct {
    int64_t crossings;
    int32_t segment, library;
  } cases[] = {{-5, 0, 0}, {0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 2, 2},  {4, 3, 3},  {5, 3, 3},
               {6, 4, 4},  {7, 4, 4}, {8, 5, 3}, {9, 5, 3}, {10, 6, 4}, {12, 7, 3}, {13, 7, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(segment_index_for_crossings(c.crossings), c.segment) << c.crossings;
    EXPECT_EQ(library_segment(segment_index_for_crossings(c.crossings)), c.library) << c.crossings;
  }
  for (int64_t n = 0; n < 60; n++) EXPECT_EQ(segment_index_for_crossings(n), counted_segments(n)) << n;
  // Crossing 1 is first-lap entry 1, gate 1 with its flag dropped; crossing 10 is normal-lap entry
  // (10 - 5) mod 4 = 1, gate 2.
  EXPECT_EQ(route_gate_for_crossing(1), 1);
  EXPECT_EQ(route_gate_for_crossing(10), 2);
  // 4000000001 crossings are the first lap's 5, giving 3 starts, then 999999999 normal laps of 4
  // crossings with 2 starts each. That makes 2000000001, which must come out without the 64-bit
  // crossing count wrapping.
  EXPECT_EQ(segment_index_for_crossings(4000000001LL), counted_segments(0) + 3 + 999999999 * 2)
      << "many laps: no overflow";
  robot_fixture_route_free();
}

// A normal lap with every gate flagged (SN 0), or no normal lap at all (N 0), leaves nothing to
// number, so every query falls back to segment 0, no slots and no slot to give up.
TEST(LineSegments, ListsWithoutSegmentsActAsATrackWithoutGates) {
  robot_fixture_route({0, 1, 2}, {100000, 100001, 100002});  // SN 0
  EXPECT_FALSE(route_has_segments());
  robot_fixture_route({0, 1, 2}, {});  // N 0
  EXPECT_FALSE(route_has_segments());
  for (int64_t n : {0, 1, 5, 100}) {
    EXPECT_EQ(segment_index_for_crossings(n), 0);
    EXPECT_EQ(library_segment(n), 0);
    EXPECT_FALSE(crossing_starts_segment(n));
  }
  EXPECT_EQ(library_segment_slots(0), nullptr);
  // With no segments the route may hold no library, so null can reach line_slot_to_replace here,
  // and the answer must still be -1.
  EXPECT_EQ(line_slot_to_replace(route.line_library ? route.line_library : nullptr), -1);
  robot_fixture_route_free();
}

// An emptied slot with only the four fields the expected-time cases vary; everything else stays as
// line_record_empty left it.
line_record slot_with(int32_t pass_time, int32_t tested, int32_t pass_sum, int32_t failures) {
  line_record r{};
  line_record_empty(&r);
  r.pass_time = pass_time;
  r.times_tested = tested;
  r.pass_time_sum = pass_sum;
  r.failures = failures;
  return r;
}

// The cases fit this rule. A tested slot expects the mean pass_sum / tested plus 640 (5 s) x
// failures / (tested + failures). An untested one expects 5/4 of pass_time, plus one 640 if it
// ever failed. First row: 4000 / 4 + 640 / 5 = 1128. The INT_MAX rows need 64 bits: 2684354558 is
// above INT32_MAX, and 640 x 2147483647 / 4294967294 gives 320 only without wrapping.
TEST(LineSlots, ExpectedTimes) {
  struct {
    int32_t pass_time, tested, pass_sum, failures;
    int64_t expected;
  } cases[] = {
      {0, 4, 4000, 1, 1000 + 640 / 5},          // tested: mean + the crash share of 5 s
      {0, 3, 1000, 0, 333},                     // truncated
      {1000, 0, 0, 0, 1250},                    // untested: 5/4 of the pass
      {1000, 0, 0, 2, 1250 + 640},              // and 5 s once it failed
      {1000000, 0, 0, 0, 1250000},              // an empty slot
      {2147483647, 0, 0, 0, 2684354558LL},      // file values do not wrap
      {0, 2147483647, 2147483647, 2147483647, 1 + 320},
  };
  for (const auto& c : cases) {
    line_record r = slot_with(c.pass_time, c.tested, c.pass_sum, c.failures);
    EXPECT_EQ(line_slot_expected_time(&r), c.expected) << c.pass_time << " " << c.tested;
  }
}

// A segment's 45 slots outside the library, each emptied by line_record_empty when made and again
// when the block ends, so every case starts with no used slot.
struct segment_slots {
  line_record slots[line_slots_per_segment];
  segment_slots() {
    std::memset(slots, 0, sizeof slots);
    for (auto& s : slots) line_record_empty(&s);
  }
  ~segment_slots() {
    for (auto& s : slots) line_record_empty(&s);
  }
  // Puts a 3-sample line starting at x = start_x into slot i. The give-up tests move start_x to
  // make starts shared or apart. pass_time_sum is set afterwards to pass_time x tested, so a
  // tested line's mean equals its pass_time.
  void line(int i, float start_x, int32_t pass_time, int32_t tested = 0, int32_t failures = 0) {
    robot_fixture_line(&slots[i], robot_fixture_run(start_x, 0, start_x, 50, 3), pass_time, tested, 1000 * tested,
                       failures);
    slots[i].pass_time_sum = pass_time * tested;
  }
};

TEST(LineSlots, SlotToGiveUp) {
  {
    segment_slots s;
    EXPECT_EQ(line_slot_to_replace(s.slots), -1) << "no used slot";
  }
  {
    // Shared starts keep their full time; a start of its own counts 3/4.
    segment_slots s;
    s.line(0, 0, 1000);
    s.line(1, 1, 1000);   // within 2 ft of slot 0
    s.line(2, 10, 1600);  // 2000 x 3/4 = 1500
    EXPECT_EQ(line_slot_to_replace(s.slots), 2);
    s.line(2, 10, 1300);  // 1625 x 3/4 = 1218 < 1250: the lower of the tie
    EXPECT_EQ(line_slot_to_replace(s.slots), 0);
    // Slots 0 and 1 now share a start at x 5, slot 3 starts 2 away and slot 2 starts at 10. The
    // values are 1250, 1250, 1218 and 1250 x 3/4 = 937, so the tie between 0 and 1 goes to the
    // lower index.
    s.line(0, 5, 1000);
    s.line(1, 5, 1000);
    s.line(3, 7, 1000);  // exactly 2 ft off: not shared
    EXPECT_EQ(line_slot_to_replace(s.slots), 0) << "0 and 1 share at full time; 3 counts 3/4";
  }
  {
    // With 22 good lines or fewer, only lines tested no more than failed go.
    segment_slots s;
    s.line(0, 0, 0, 3, 0);  // tested, never failed: kept
    s.slots[0].pass_time_sum = 3 * 100000;
    s.line(1, 20, 1000, 1, 1);
    s.line(2, 40, 900);
    // Slot 1 (tested 1, failed 1) expects 1000 + 320 = 1320 and slot 2 (never tested) expects
    // 1125, each starting alone. Slot 0 expects 100000, but it is tested more than failed, so with
    // this few lines it may not go.
    EXPECT_EQ(line_slot_to_replace(s.slots), 1);
    // Slots 3 to 24 are 22 more lines tested 5 times and never failed, their starts 20 apart and
    // far from the rest; with slot 0 that makes 23.
    for (int i = 3; i < 25; i++) s.line(i, 60.0f + 20 * i, 100, 5, 0);  // 23 good lines
    EXPECT_EQ(line_slot_to_replace(s.slots), 0) << "the slow tested line is a candidate now";
  }
}

TEST(LineSlots, SegmentSide) {
  // a and b lie on the x axis. In every case p and q differ in y by 6, which must not change the
  // answer since only x and z count.
  const line_sample a{0, 0, 0, 0, 0}, b{10, 0, 0, 0, 0};
  struct {
    float px, pz, qx, qz;
    int expected;
  } cases[] = {
      {5, -1, 5, 1, 1}, {5, 1, 5, -1, 1}, {5, 1, 7, 2, 0}, {5, -1, 7, -2, 0},
      {20, -1, 30, 1, 1},  // the line, not the segment between a and b
      {5, 0, 5, -1, 1},    // on the line counts as not negative
      {5, 0, 5, 1, 0},
  };
  for (const auto& c : cases) {
    const line_sample p{c.px, 3, c.pz, 0, 0}, q{c.qx, -3, c.qz, 0, 0};
    EXPECT_EQ(segment_side(a, b, p, q), c.expected) << c.px << "," << c.pz << " " << c.qx << "," << c.qz;
  }
}

// Lookup is by exact, case-sensitive name. An unknown or null name falls back to row 1, and an
// unknown name is logged. Setting personality to -1 before each call shows the row comes from the
// call itself.
TEST(Personalities, NamesPickRowsAndUnknownNamesRowOne) {
  rider r{};
  std::string log = test_log_begin();
  struct {
    const char* name;
    int row;
  } cases[] = {{"amber", 1}, {"cobalt", 2}, {"slate", 3}, {"tester", 4}, {"empty", 1}, {"Tester", 1}, {nullptr, 1}};
  for (const auto& c : cases) {
    r.robot.personality = -1;
    rider_set_auto_pilot_personality(&r, c.name);
    EXPECT_EQ(r.robot.personality, c.row) << (c.name ? c.name : "(null)");
  }
  const std::string text = test_log_text();
  test_log_end();
  EXPECT_NE(text.find("auto pilot personality 'empty' not found"), std::string::npos);
  EXPECT_NE(text.find("auto pilot personality 'Tester' not found"), std::string::npos);
  EXPECT_EQ(auto_pilot_personalities[2].variant_a, 2);
  EXPECT_FLOAT_EQ(auto_pilot_personalities[3].weight2, 0.1f);
}

// Lines files: written from the library, read back from a folder the test
// owns (the track's source), written into the per-user folder.
class LinesFile : public ::testing::Test {
 protected:
  // A folder under the test root named after the test, used as the track's shipped source.
  std::string folder;
  void SetUp() override {
    three_and_two();
    folder = std::string(test_root()) + "/lines_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder);
    // A track_source without "@" makes loads read this folder. track_folder names where the
    // per-user copy goes, so each test gets its own of both.
    std::snprintf(track_source, sizeof track_source, "%s", folder.c_str());
    std::snprintf(track_folder, sizeof track_folder, "%s",
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    learn_lines = 0;
    lines_skill = -1;
  }
  void TearDown() override {
    robot_fixture_route_free();
    learn_lines = 0;
    game_state.debug_level = 0;
    lines_skill = -1;
    // Reset so later tests, in this fixture or not, start without learning, debug logging, a
    // remembered skill or a track.
    track_source[0] = track_folder[0] = 0;
  }
  void put(const std::string& name, const std::string& text) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // The per-user path that "@<track folder>/name" resolves to; home_file_path's result is freed
  // here, and an empty string means it gave none.
  std::string home_copy(const char* name) {
    char* path = home_file_path((std::string("@") + track_folder + "/" + name).c_str());
    std::string p = path ? path : "";
    check_free(path);
    return p;
  }
  // Counts the slots of a library segment with a positive sample_count, the test these tests use
  // for a slot holding a line.
  int used(int32_t segment) {
    int n = 0;
    for (int i = 0; i < line_slots_per_segment; i++) n += library_segment_slots(segment)[i].sample_count > 0;
    return n;
  }
  // Loads text as lines_novice and returns the log.
  std::string load(const std::string& text) {
    put("lines_novice", text);
    test_log_begin();
    // The result is ignored; tests using load judge it by the slots filled and by the log.
    lines_load_file(0);
    const std::string log = test_log_text();
    test_log_end();
    return log;
  }
};

// One record in file form: 2 samples, own 100, pass 200, untested, both bests 1000000, sums and
// failures 0. It takes three text lines, which the logged line numbers below count on.
const char* record = "2 100 200 0 1000000 1000000 0 0 0\n[1.5 2 3] 30 0.25\n[2.5 2 3] -31 -0.5\n";

// Lines in slots 0 and 7 of segment 0 and slot 44 of segment 4 come back in slots 0, 1 and 0. The
// file keeps each line's segment and order, but not its slot position.
TEST_F(LinesFile, RoundTrip) {
  robot_fixture_line(&library_segment_slots(0)[0], robot_fixture_run(1.5f, 2, 8, 9, 4), 700, 6, 2100, 1);
  robot_fixture_line(&library_segment_slots(0)[7], robot_fixture_run(-1, 0.25f, 3, 4, 2), 900);
  robot_fixture_line(&library_segment_slots(4)[44], robot_fixture_run(0, 0, 1, 1, 5), 800, 70, 28000, 3);
  library_segment_slots(4)[44].best_own_time = 390;
  library_segment_slots(4)[44].best_pass_time = 780;
  const std::string text = lines_file_text();
  put("lines_amateur", text);
  std::vector<line_record> before = {library_segment_slots(0)[0], library_segment_slots(0)[7],
                                     library_segment_slots(4)[44]};
  std::vector<std::vector<line_sample>> before_samples;
  for (const auto& r : before) before_samples.emplace_back(r.samples, r.samples + r.sample_count);
  three_and_two();  // a fresh, empty library

  EXPECT_EQ(lines_load_file(1), 1);
  EXPECT_EQ(lines_skill, 1);
  // Writing what was read gives the same text byte for byte, so nothing the format stores is lost.
  EXPECT_EQ(lines_file_text(), text);
  const line_record* after[] = {&library_segment_slots(0)[0], &library_segment_slots(0)[1],
                                &library_segment_slots(4)[0]};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(after[i]->sample_count, before[i].sample_count);
    EXPECT_EQ(after[i]->own_time, before[i].own_time);
    EXPECT_EQ(after[i]->pass_time, before[i].pass_time);
    EXPECT_EQ(after[i]->times_tested, before[i].times_tested);
    EXPECT_EQ(after[i]->best_own_time, before[i].best_own_time);
    EXPECT_EQ(after[i]->best_pass_time, before[i].best_pass_time);
    EXPECT_EQ(after[i]->own_time_sum, before[i].own_time_sum);
    EXPECT_EQ(after[i]->pass_time_sum, before[i].pass_time_sum);
    EXPECT_EQ(after[i]->failures, before[i].failures);
    EXPECT_EQ(after[i]->unique_id, i + 1) << "ids in reading order";
    for (int32_t k = 0; k < after[i]->sample_count; k++) {
      EXPECT_NEAR(after[i]->samples[k].x, before_samples[i][k].x, 1e-6);
      EXPECT_NEAR(after[i]->samples[k].z, before_samples[i][k].z, 1e-6);
      EXPECT_EQ(after[i]->samples[k].speed, before_samples[i][k].speed);
    }
  }
  EXPECT_EQ(used(1), 0);
  // id_serial counts the ids given out, one for each of the three records read.
  EXPECT_EQ(route.id_serial, 3);
}

TEST_F(LinesFile, WritingNeedsLearningAndGoesToThePerUserFolder) {
  robot_fixture_line(&library_segment_slots(2)[3], robot_fixture_run(0, 0, 1, 0, 2), 640);
  const std::string home = home_copy("lines_expert");
  EXPECT_EQ(lines_write_file("lines_expert"), 0);
  EXPECT_FALSE(std::filesystem::exists(home)) << "learning off: no file";

  learn_lines = 1;
  EXPECT_EQ(lines_write_file("lines_expert"), 1);
  // One count per segment, 0 to 4, with the record under segment 2; the sample numbers are printed
  // with six decimals.
  EXPECT_EQ(test_read_file(home),
            "ct03 5\n0\n0\n1\n2 320 640 0 1000000 1000000 0 0 0\n[0.000000 0.000000 0.000000] 30.000000 "
            "0.000000\n[1.000000 0.000000 0.000000] 30.000000 0.000000\n0\n0\n");
  EXPECT_FALSE(std::filesystem::exists(folder + "/lines_expert")) << "the shipped folder is not written";

  // The per-user copy shadows the shipped one when the game reads by "@".
  std::snprintf(track_source, sizeof track_source, "@%s", track_folder);
  three_and_two();
  EXPECT_EQ(lines_load_file(2), 1);
  EXPECT_EQ(used(2), 1);
}

TEST_F(LinesFile, AFailedWriteKeepsTheOldFile) {
  learn_lines = 1;
  robot_fixture_line(&library_segment_slots(0)[0], robot_fixture_run(0, 0, 1, 0, 2), 640);
  ASSERT_EQ(lines_write_file("lines_novice"), 1);
  const std::string home = home_copy("lines_novice");
  const std::string old = test_read_file(home);
  robot_fixture_line(&library_segment_slots(1)[0], robot_fixture_run(0, 0, 1, 0, 2), 640);

  // file_replace_ops is shared by every write, so it is saved and put back before any check can
  // stop the test.
  const auto saved = file_replace_ops;
  file_replace_ops.write = [](int, const void*, size_t) -> ssize_t { return -1; };
  test_log_begin();
  EXPECT_EQ(lines_write_file("lines_novice"), 0);
  const std::string log = test_log_text();
  test_log_end();
  file_replace_ops = saved;
  EXPECT_EQ(test_read_file(home), old);
  EXPECT_NE(log.find("Can't write lines file '@AFailedWriteKeepsTheOldFile/lines_novice'"), std::string::npos) << log;
}

// Before any load lines_skill is -1, so clearing writes nothing but still empties the slots. A
// load that finds no file still remembers skill 0, so the next clear writes lines_novice.
TEST_F(LinesFile, ClearWritesTheRememberedSkillOnceThenEmpties) {
  learn_lines = 1;
  robot_fixture_line(&library_segment_slots(3)[2], robot_fixture_run(0, 0, 1, 0, 2), 640);
  line_library_write_and_clear();
  EXPECT_FALSE(std::filesystem::exists(home_copy("lines_novice"))) << "no skill remembered yet";
  EXPECT_EQ(used(3), 0);

  EXPECT_EQ(lines_load_file(0), 0) << "no shipped file";
  EXPECT_EQ(lines_skill, 0);
  robot_fixture_line(&library_segment_slots(3)[2], robot_fixture_run(0, 0, 1, 0, 2), 640);
  library_segment_slots(3)[2].last_picked_tick = 77;
  line_library_write_and_clear();
  EXPECT_EQ(used(3), 0);
  // Clearing keeps last_picked_tick while the line's times go back to line_time_none.
  EXPECT_EQ(library_segment_slots(3)[2].last_picked_tick, 77);
  EXPECT_EQ(library_segment_slots(3)[2].own_time, line_time_none);
  const std::string written = test_read_file(home_copy("lines_novice"));
  EXPECT_NE(written.find("\n1\n2 320 640"), std::string::npos) << written;
}

// Each text is refused whole: counts of 4 and 6 against the route's 5 segments, an older tag, an
// empty file, and a missing count. Each leaves segment 0 empty.
TEST_F(LinesFile, HeaderMustNameThisTracksSegments) {
  for (const char* text : {"ct03 4\n1\n", "ct03 6\n1\n", "ct02 5\n", "", "ct03\n"}) {
    put("lines_novice", std::string(text) + record);
    EXPECT_EQ(lines_load_file(0), 0) << text;
    EXPECT_EQ(used(0), 0) << text;
  }
  put("lines_novice", std::string("ct03 5\n1\n") + record);
  EXPECT_EQ(lines_load_file(0), 1);
  EXPECT_EQ(used(0), 1);
}

// Records after the 45th are read past and dropped. The last one kept, i = 44, has own 144, and
// segment 1 still finds its count. id_serial 46 shows the five dropped took no ids.
TEST_F(LinesFile, FiftyRecordsKeepTheFirstFortyFive) {
  std::string text = "ct03 5\n50\n";
  for (int i = 0; i < 50; i++) {
    char line[128];
    std::snprintf(line, sizeof line, "1 %d %d 0 1000000 1000000 0 0 0\n[%d 0 0] 30 0\n", 100 + i, 200 + i, i);
    text += line;
  }
  text += std::string("1\n") + record;
  load(text);
  EXPECT_EQ(used(0), 45);
  EXPECT_EQ(library_segment_slots(0)[44].own_time, 144);
  EXPECT_EQ(used(1), 1);
  EXPECT_EQ(library_segment_slots(1)[0].sample_count, 2) << "the next segment starts in the right place";
  EXPECT_EQ(route.id_serial, 46);
}

// The table fits this rule. While tested or failures exceed 65535, or the pass sum exceeds
// 100000000, tested and failures halve, and each sum becomes its old mean times the new tested. An
// own sum too big on its own is only clamped. Last row: failures 70000 halve once, and 99999999 /
// 40 = 2499999 times 20 is 49999980. All-INT_MAX halves 15 times, to 65535.
TEST_F(LinesFile, OverLargeCountsAreRescaled) {
  struct {
    const char* counts;
    int32_t tested, own_sum, pass_sum, failures;
  } cases[] = {
      {"100000 50000000 60000000 1000", 50000, 25000000, 30000000, 500},
      {"10 1000 200000000 3", 5, 500, 100000000, 1},       // a pass sum too big: halved once
      {"0 0 0 200000", 0, 0, 0, 50000},                    // untested: only failures halve
      {"2147483647 2147483647 2147483647 2147483647", 65535, 65535, 65535, 65535},
      {"10 2000000000 50 0", 10, 100000000, 50, 0},  // an own sum too big is only clamped
      {"40 99999999 100000000 70000", 20, 49999980, 50000000, 35000},
  };
  for (const auto& c : cases) {
    int32_t t = 0, o = 0, p = 0, f = 0;
    std::sscanf(c.counts, "%d %d %d %d", &t, &o, &p, &f);
    char text[256];
    // The four counts under test fill the tested, own-sum, pass-sum and failures fields of one
    // record with bests 90 and 180.
    std::snprintf(text, sizeof text, "ct03 5\n1\n1 100 200 %d 90 180 %d %d %d\n[0 0 0] 30 0\n", t, o, p, f);
    load(text);
    const line_record& r = library_segment_slots(0)[0];
    EXPECT_EQ(r.times_tested, c.tested) << c.counts;
    EXPECT_EQ(r.own_time_sum, c.own_sum) << c.counts;
    EXPECT_EQ(r.pass_time_sum, c.pass_sum) << c.counts;
    EXPECT_EQ(r.failures, c.failures) << c.counts;
    // A fresh library for each case, so slot 0 is read into again rather than skipped as used.
    three_and_two();
  }
}

// Each malformed record between two good ones: logged with file, segment
// and record, its slot empty, the good ones kept.
TEST_F(LinesFile, MalformedRecordsLeaveTheirSlotEmptyAndReadingGoesOn) {
  const char* bad[] = {
      "0 100 200 0 1000000 1000000 0 0 0\n",                          // no samples
      "70000 100 200 0 1000000 1000000 0 0 0\n[0 0 0] 1 0\n",         // more than 65536
      "2147483647 100 200 0 1000000 1000000 0 0 0\n[0 0 0] 1 0\n",    // would not fit in memory
      "-3 100 200 0 1000000 1000000 0 0 0\n",                         // negative count
      "1 100 -200 0 1000000 1000000 0 0 0\n[0 0 0] 1 0\n",           // negative time
      "1 100 200 0 1000000 1000000 0 0 -1\n[0 0 0] 1 0\n",           // negative failures
      "2 100 200 0 1000000 1000000 0 0 0\n[0 1e999 0] 1 0\n[0 0 0] 1 0\n",  // not finite
  };
  for (const char* b : bad) {
    // The bad record is second of three in a segment counted 3, then a sound segment 1. The third
    // record still lands in slot 2, so the bad one leaves its slot empty rather than letting the
    // next move up.
    const std::string log = load(std::string("ct03 5\n3\n") + record + b + record + "1\n" + record);
    EXPECT_EQ(used(0), 2) << b;
    EXPECT_GT(library_segment_slots(0)[0].sample_count, 0) << b;
    EXPECT_EQ(library_segment_slots(0)[1].sample_count, 0) << b;
    EXPECT_EQ(library_segment_slots(0)[1].samples, nullptr) << b;
    EXPECT_GT(library_segment_slots(0)[2].sample_count, 0) << b;
    EXPECT_EQ(used(1), 1) << b;
    EXPECT_NE(log.find("segment 0 record 1 is malformed"), std::string::npos) << b << log;
    three_and_two();
  }
}

// Damage inside segment 0 costs only what it touches: the later segments
// still load from the same file, and the log names the line.
TEST_F(LinesFile, DamageCostsOnlyWhatItTouches) {
  // Segments 1 to 4 each hold one good record and only segment 0 is damaged, so every case must
  // still fill all four.
  const std::string rest = std::string("1\n") + record + "1\n" + record + "1\n" + record + "1\n" + record;
  struct {
    const char* what;
    std::string segment0;
    int used0;
    const char* logged;
  } cases[] = {
      {"a sample cut short", std::string("2\n2 100 200 0 1 1 0 0 0\n[1 2 3] 30\n") + record, 1,
       "line 3: segment 0 record 0 is malformed: cut short after 0 of 2 samples"},
      {"a record cut short by the next", std::string("2\n2 100 200 0 1 1 0 0 0\n[1 2 3] 30 0\n") + record, 1,
       "line 3: segment 0 record 0 is malformed: cut short after 1 of 2 samples"},
      {"nine integers cut short", std::string("2\n2 100 200 0\n") + record, 1,
       "line 3: not a count, a record or a sample"},
      {"binary junk", std::string("2\n\x89PNG\x01\xff junk\n") + record + record, 2, "line 3: not a count"},
      {"NUL bytes", std::string("1\n") + std::string("2 1\0\0 0\n", 8) + record, 1, "line 3: a NUL byte"},
      {"a line of 10 kB", "1\n" + std::string(10000, '1') + "\n" + record, 1, "line 3: a line of more than 4096"},
      {"a huge count", std::string("2147483647\n") + record, 1,
       "line 6: segment 0 has 1 records where its count says 2147483647"},
      {"a negative count", std::string("-1\n") + record, 1, "line 2: segment 0 has -1 records"},
      {"a count too small", std::string("1\n") + record + record, 2,
       "line 6: segment 0 has more records than its count of 1"},
      {"a sample that is no number", std::string("1\n1 100 200 0 1 1 0 0 0\n[1 nan x] 30 0\n"), 0,
       "line 4: segment 0 record 0 is malformed: a sample is not five finite numbers"},
      {"infinite samples", std::string("1\n1 100 200 0 1 1 0 0 0\n[1 inf 3] 30 0\n"), 0,
       "line 4: segment 0 record 0 is malformed: a sample is not five finite numbers"},
      {"a stray sample", std::string("1\n") + record + "[1 2 3] 4 5\n", 1, "line 6: a sample outside any record"},
      {"a count out of range", std::string("99999999999\n") + record, 1, "line 2: segment 0 has 99999999999 records"},
  };
  for (const auto& c : cases) {
    const std::string log = load("ct03 5\n" + c.segment0 + rest);
    EXPECT_EQ(used(0), c.used0) << c.what;
    for (int32_t k = 1; k < 5; k++) EXPECT_EQ(used(k), 1) << c.what << " segment " << k;
    EXPECT_NE(log.find(std::string("Lines file '") + folder + "/lines_novice' " + c.logged), std::string::npos)
        << c.what << "\n" << log;
    three_and_two();
  }
}

TEST_F(LinesFile, AFileCutShortKeepsWhatWasRead) {
  const std::string log = load(std::string("ct03 5\n2\n") + record + record + "1\n" + record + "3\n" + record);
  EXPECT_EQ(used(0), 2);
  EXPECT_EQ(used(1), 1);
  EXPECT_EQ(used(2), 1);
  EXPECT_NE(log.find("line 16: ends in segment 2 at record 1"), std::string::npos) << log;
  three_and_two();
  const std::string early = load(std::string("ct03 5\n1\n") + record + "0\n");
  EXPECT_NE(early.find("line 6: ends before segment 2"), std::string::npos) << early;
  EXPECT_EQ(used(0), 1);

  // Cut inside a record's samples: one fault, not a second for the
  // segments the cut never reached.
  const std::string cut =
      load(std::string("ct03 5\n2\n") + record + "2 100 200 0 1000000 1000000 0 0 0\n[1.5 2 3] 30 0.25\n");
  EXPECT_NE(cut.find("line 6: segment 0 record 1 is malformed: cut short after 1 of 2 samples"), std::string::npos)
      << cut;
  size_t faults = 0;
  // Each fault's log entry begins with "Lines file '", so counting that prefix counts faults.
  for (size_t at = cut.find("Lines file '"); at != std::string::npos; at = cut.find("Lines file '", at + 1)) faults++;
  EXPECT_EQ(faults, 1u) << cut;
  EXPECT_EQ(used(0), 1);

  // Its last sample without its line end: read, and noted, since the file
  // may be cut there (a number cut short still reads as a number).
  const std::string unended = load(std::string("ct03 5\n1\n") + std::string(record, std::strlen(record) - 1));
  EXPECT_EQ(used(0), 1);
  EXPECT_NE(unended.find("Note: Lines file '"), std::string::npos) << unended;
  EXPECT_NE(unended.find("' has no line end: the file may be cut short"), std::string::npos) << unended;

  // A ruined file says why a few times, then how much was wrong.
  std::string junk = "ct03 5\n";
  for (int i = 0; i < 100; i++) junk += "junk\n";
  const std::string many = load(junk);
  EXPECT_NE(many.find("101 faults in all"), std::string::npos) << many;
  EXPECT_LT(many.size(), 2000u) << many;
}

// A per-user copy that is damaged does not hide the shipped file: every
// segment the copy cannot give whole comes from the shipped one.
TEST_F(LinesFile, ThePerUserCopyIsFilledInFromTheShippedFile) {
  // Here the shipped file lives under BK_HOME, while the "@" source makes the per-user copy the
  // one read first.
  const std::string shipped_folder = std::string(std::getenv("BK_HOME")) + "/" + track_folder;
  std::filesystem::create_directories(shipped_folder);
  const std::string shipped = std::string("ct03 5\n") + "1\n" + record + "1\n" + record + "1\n" + record + "1\n" +
                              record + "1\n" + record;
  {
    FILE* f = std::fopen((shipped_folder + "/lines_novice").c_str(), "wb");
    std::fwrite(shipped.data(), 1, shipped.size(), f);
    std::fclose(f);
  }
  const std::string home = home_copy("lines_novice");
  std::filesystem::create_directories(std::filesystem::path(home).parent_path());
  std::snprintf(track_source, sizeof track_source, "@%s", track_folder);
  // A learned record has 3 samples against the shipped record's 2, so the sample count in segment
  // 0's slot 0 shows which file filled it.
  const std::string learned = "3 1 2 0 1000000 1000000 0 0 0\n[9 9 9] 1 0\n[9 9 9] 1 0\n[9 9 9] 1 0\n";
  struct {
    const char* what;
    std::string text;
    int used[5];
  } cases[] = {
      {"sound", "ct03 5\n1\n" + learned + "0\n1\n" + learned + "0\n0\n", {1, 0, 1, 0, 0}},
      {"cut in segment 0", "ct03 5\n2\n" + learned + "3 1 2 0", {2, 1, 1, 1, 1}},
      {"empty", "", {1, 1, 1, 1, 1}},
      {"junk", "\x7f" "ELF\x02\x01", {1, 1, 1, 1, 1}},
      {"a bad record in segment 2", "ct03 5\n1\n" + learned + "1\n" + learned + "2\n" + learned + "0 0\n1\n" +
           learned + "1\n" + learned, {1, 1, 2, 1, 1}},
  };
  for (const auto& c : cases) {
    {
      FILE* f = std::fopen(home.c_str(), "wb");
      std::fwrite(c.text.data(), 1, c.text.size(), f);
      std::fclose(f);
    }
    three_and_two();
    EXPECT_EQ(lines_load_file(0), 1) << c.what;
    for (int32_t k = 0; k < 5; k++) EXPECT_EQ(used(k), c.used[k]) << c.what << " segment " << k;
    // Every text longer than 20 bytes puts a learned record first in segment 0; the empty and junk
    // copies leave it to the shipped file.
    EXPECT_EQ(library_segment_slots(0)[0].sample_count, c.text.size() > 20 ? 3 : 2) << c.what;
  }
  std::filesystem::remove(home);
  three_and_two();
  EXPECT_EQ(lines_load_file(0), 1) << "no per-user copy";
  for (int32_t k = 0; k < 5; k++) EXPECT_EQ(used(k), 1) << k;
  std::filesystem::remove_all(shipped_folder);
}

// A track of the per-user folder alone: its damaged copy is the only one,
// so the file index (which lists the per-user folder too) must not hand it
// back as the shipped file, to be read and logged a second time.
TEST_F(LinesFile, ACopyWithNoShippedFileIsReadAndLoggedOnce) {
  const std::string home = home_copy("lines_novice");
  std::filesystem::create_directories(std::filesystem::path(home).parent_path());
  {
    const std::string cut = std::string("ct03 5\n2\n") + record + "2 100 200 0 1000000 1000000 0 0 0\n[1.5 2 3] 30 0.25\n";
    FILE* f = std::fopen(home.c_str(), "wb");
    std::fwrite(cut.data(), 1, cut.size(), f);
    std::fclose(f);
  }
  std::snprintf(track_source, sizeof track_source, "@%s", track_folder);
  file_index_build();
  test_log_begin();
  lines_load_file(0);
  const std::string log = test_log_text();
  test_log_end();
  free_file_index();
  size_t said = 0;
  // One prefix in the log means the cut copy's fault was logged once; segment 0 keeps the good
  // record before the cut.
  for (size_t at = log.find("Lines file '"); at != std::string::npos; at = log.find("Lines file '", at + 1)) said++;
  EXPECT_EQ(said, 1u) << log;
  EXPECT_EQ(log.find("come from the track's own"), std::string::npos) << log;
  EXPECT_EQ(used(0), 1);
  std::filesystem::remove(home);
}

TEST_F(LinesFile, DebugLevelLogsEachSegmentsCount) {
  // With debug_level 1 the load logs each segment's record count as "segment: count", empty
  // segments included.
  game_state.debug_level = 1;
  const std::string log = load(std::string("ct03 5\n1\n") + record + "0\n2\n" + record + record);
  EXPECT_NE(log.find("0: 1\n"), std::string::npos);
  EXPECT_NE(log.find("1: 0\n"), std::string::npos);
  EXPECT_NE(log.find("2: 2\n"), std::string::npos);
}

// Pruning thins the first lap's segments that hold 44 lines or more.
TEST_F(LinesFile, PruneDropsTheMostCrossingLineThenTheSlowest) {
  line_record* slots = library_segment_slots(1);
  // 44 lines in first-lap segment 1, each keeping x = 3i from start to end. Slot 5 is then redrawn
  // from x 15 to 21.5, across slots 6 (x 18) and 7 (x 21).
  for (int i = 0; i < 44; i++) robot_fixture_line(&slots[i], robot_fixture_run(3.0f * i, 0, 3.0f * i, 100, 5), 1000);
  // Slot 5 crosses 6 and 7; slot 30 is the slowest.
  robot_fixture_line(&slots[5], robot_fixture_run(15, 0, 21.5f, 100, 5), 1000);
  slots[30].pass_time = 3000;
  // Segment 3 belongs to the normal lap; it holds a full 45 lines and must come through the prune
  // untouched.
  line_record* normal = library_segment_slots(3);
  for (int i = 0; i < 45; i++) robot_fixture_line(&normal[i], robot_fixture_run(3.0f * i, 0, 3.0f * i, 100, 5), 1000);
  line_library_prune();
  EXPECT_EQ(slots[5].sample_count, 0);
  EXPECT_EQ(slots[30].sample_count, 0);
  EXPECT_EQ(used(1), 42) << "44 lines: one round of two";
  EXPECT_EQ(used(3), 45) << "the normal lap is not pruned";

  // Equal counts: the later line goes when it is the faster.
  for (int i = 0; i < 45; i++) robot_fixture_line(&slots[i], robot_fixture_run(3.0f * i, 0, 3.0f * i, 100, 5), 1000);
  robot_fixture_line(&slots[10], robot_fixture_run(30, 0, 33.5f, 100, 5), 1000);  // crosses 11 only
  // Slot 11 is crossed only by slot 10, so the two tie at one crossing each, and speed and order
  // decide.
  slots[11].pass_time = 900;
  line_library_prune();
  EXPECT_EQ(slots[11].sample_count, 0);
  EXPECT_GT(slots[10].sample_count, 0);
  EXPECT_EQ(used(1), 43) << "45 lines: one round leaves 43";
}

}  // namespace
