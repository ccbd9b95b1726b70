// The time trial against real ghost demos: ghosts written in the demo
// format and played by the demo player, attempts recorded by the recorder.
#include "race/time_trial.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bike/packed_pose.h"
#include "bike/rider.h"
#include "bike/rider_build.h"
#include "bike/rider_timing.h"
#include "core/file.h"
#include "core/file_replace.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "race/demo_file.h"
#include "race/demo_playback.h"
#include "race/demo_record.h"
#include "race/gate_timing.h"
#include "race/net_values.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/robot_link.h"
#include "race/test_support_race.h"
#include "race/tick.h"
#include "terrain/height_field.h"
#include "terrain/track.h"
#include "testing/test_env.h"

namespace fs = std::filesystem;

namespace {

fs::path track_file(const char* name) {
  return fs::path(std::getenv("XDG_DATA_HOME")) / "Brakkan" / "quarrybend" / name;
}

// Own laps the pass recording completes: (slot, ticks of the timed lap).
std::vector<std::pair<int, int32_t>> lap_crossings;

// Crossings F - 1 .. F + N - 1 for a whole first lap and one more, the
// timed lap being `lap` ticks long.
void complete_lap(rider* r, int32_t lap) {
  const int f = route.first_lap_gates, n = route.normal_lap_gates;
  for (int i = 0; i < f + n; i++) rider_set_timing_tick(r, i, 1000 + (i >= f ? lap : 0) + i);
  rider_truncate_timing(r, f + n);
  rider_set_timing_tick(r, f + n - 1, 1000 + (f - 1) + lap);
}

// The rider's pose moved onto the ahead half of a gate, halfway to its far
// end; the rider is put back where it stood.
packed_pose pose_at_gate(rider* r, int gate) {
  const checkpoint& g = checkpoints[gate];
  float far[3];
  checkpoint_far_end(&g, far);
  const dReal* p = dBodyGetPosition(rider_frame_body(r));
  const float dx = (g.x + far[0]) / 2 - (float)p[0], dz = (g.z + far[2]) / 2 - (float)p[2];
  rider_translate(r, dx, 0, dz);
  packed_pose out;
  rider_pack_pose(r, &out);
  rider_translate(r, -dx, 0, -dz);
  return out;
}

// Writes a one-rider ghost demo as the recorder writes it, its rider
// numbered `number`: it stands on the gate of each crossing from F - 1 on
// for `gap` ticks, then jumps onto the next, `crossings` gates in all. So
// its timed lap (crossing F - 1 to F + N - 1) is N x gap ticks long. The
// file's bytes.
std::string write_ghost(const char* number, int32_t gap, int crossings) {
  static demo_header h;
  h = {};
  h.version = demo_version;
  h.race_length_ticks = race_clock.race_length_ticks;
  h.race_laps = race_clock.race_laps;
  h.gate_drop_tick = race_clock.gate_drop_tick;
  std::snprintf(h.track, sizeof h.track, "quarrybend");
  h.rider_count = 1;
  std::snprintf(h.riders[0].bike, sizeof h.riders[0].bike, "crf250");
  std::snprintf(h.riders[0].number, sizeof h.riders[0].number, "%s", number);
  std::snprintf(h.riders[0].name, sizeof h.riders[0].name, "Ghost");
  stream s;
  EXPECT_TRUE(stream_open_name(&s, "@quarrybend/fastlap.bkdemo", "wb"));
  EXPECT_TRUE(demo_header_write(&s, &h));
  uint32_t previous = 0;
  for (int k = 0; k < crossings; k++) {
    const packed_pose p = pose_at_gate(rider_slots[0], crossing_gate(route.first_lap_gates - 1 + k));
    for (int32_t tick : {k * gap, k * gap + gap - 1}) {
      uint8_t entry[demo_state_entry_bytes];
      entry[0] = 0;
      demo_put_u32(entry + 1, (uint32_t)tick);
      std::memcpy(entry + 5, p.bytes, packed_pose_size);
      EXPECT_TRUE(demo_chunk_write(&s, &previous, tick, demo_chunk_states, entry, sizeof entry));
    }
  }
  EXPECT_EQ(stream_close_file(&s), 0);
  return test_read_file(track_file("fastlap.bkdemo").string());
}

// The demo file's header and what its body holds.
struct demo_contents {
  int read;
  demo_header header;
  demo_summary summary;
};
demo_contents read_demo(const fs::path& path) {
  static demo_contents out;
  out = {};
  stream s;
  if (!stream_open_path(&s, path.string().c_str(), "rb")) return out;
  char reason[128];
  out.read = demo_check_stream(&s, &out.header, &out.summary, nullptr, reason, sizeof reason);
  stream_close_file(&s);
  return out;
}

struct TimeTrial : ::testing::Test {
  void SetUp() override {
    race_test_open();
    ASSERT_EQ(scan_tracks(), 1);  // the ghost's track is installed
    net_values_reset();
    lap_crossings.clear();
    fs::remove_all(track_file("").parent_path());
    ASSERT_EQ(reset_session(nullptr, 0, 0, 0, 3, 0), 1);
    ASSERT_TRUE(time_trial);
    ASSERT_GT(checkpoint_count, 0);
    ASSERT_GT(route.normal_lap_gates, 0);
    ASSERT_NE(rider_slots[0], nullptr);
    fs::create_directories(track_file("").parent_path());
    // The pass recording completes the laps the test asks for.
    race_robot.pass_before_gate_search = [](rider* r) {
      for (auto& lc : lap_crossings)
        if (lc.first == r->slot) {
          complete_lap(r, lc.second);
          lc.first = -1;
        }
    };
  }
  void TearDown() override {
    race_test_close();
    net_values_reset();
    time_trial = 0;
    best_lap_ticks = last_lap_ticks = 0;
    erosion_level = 0;  // the ghosts' erode command
  }
  // Ticks until the ghost has ridden `crossings` crossings from F - 1 on,
  // at most `limit` ticks.
  static void ride_ghost(int crossings, int limit) {
    const int want = route.first_lap_gates - 1 + crossings;
    for (int k = 0; k < limit && slot_rider(1) && rider_next_timing_index(slot_rider(1)) < want; k++)
      simulation_tick();
  }
};

// The ghost's laps are timed by the gates it is posed through: a lap it
// ends may become the best lap, a slower one keeps it.
TEST_F(TimeTrial, GhostLapSetsTheBestLap) {
  const int n = route.normal_lap_gates, f = route.first_lap_gates;
  best_lap_ticks = 0;
  const int32_t gaps[] = {40, 47};  // the second ghost is slower
  for (int32_t gap : gaps) {
    demo_close_playback();
    write_ghost("5", gap, n + 1);
    end_time_trial_attempt();  // the last attempt ended: the ghost plays beside the next
    ASSERT_NE(slot_rider(1), nullptr);
    ASSERT_TRUE(demo_player.ghost);
    ride_ghost(n + 1, (n + 2) * gap + 200);
    const rider* ghost = slot_rider(1);
    ASSERT_EQ(rider_next_timing_index(ghost), f + n) << "the ghost rode its lap through every gate";
    const int32_t lap = rider_timing_tick(ghost, f + n - 1) - rider_timing_tick(ghost, f - 1);
    if (gap == gaps[0]) {
      EXPECT_EQ(lap, gap * n);
      EXPECT_EQ(best_lap_ticks, gap * n);
    } else {
      EXPECT_GT(lap, gaps[0] * n);
      EXPECT_EQ(best_lap_ticks, gaps[0] * n) << "a slower lap keeps the best";
    }
    EXPECT_EQ(last_lap_ticks, 0) << "no lap of the rider's own";
  }
}

// An attempt's lap, played as the next attempt's ghost, is timed at the
// attempt's own ticks, from the lap gate it started at to the one it ended
// at, though it reached each gate between two of the poses a demo keeps.
TEST_F(TimeTrial, GhostOfARecordedLapKeepsTheLapsTimes) {
  const int f = route.first_lap_gates, n = route.normal_lap_gates;
  ASSERT_GE(f, 1);
  rider* own = rider_slots[0];
  // Moved, not placed: a placement starts the rider's timing afresh.
  auto stand_on = [&](int c) {
    const checkpoint& g = checkpoints[crossing_gate(c)];
    float far[3];
    checkpoint_far_end(&g, far);
    const float x = (g.x + far[0]) / 2, z = (g.z + far[2]) / 2;
    const dReal* p = dBodyGetPosition(rider_frame_body(own));
    const float rise = terrain_height(&track_field, x, z) - terrain_height(&track_field, (float)p[0], (float)p[2]);
    rider_translate(own, x - (float)p[0], rise, z - (float)p[2]);
  };
  // The attempt before ends at the lap gate, where this one starts.
  stand_on(f - 1);
  end_time_trial_attempt();
  ASSERT_NE(demo_recorder.file, nullptr);
  ASSERT_EQ(rider_next_timing_index(own), f) << "the lap gate it stands at";
  std::vector<int32_t> lap = {rider_timing_tick(own, f - 1)};
  for (int c = f; c < f + n; c++) {
    for (int k = 0; k < 8 || race_clock.current_tick % 4 != 1; k++) simulation_tick();
    stand_on(c);
    lap.push_back(race_clock.current_tick);
    simulation_tick();
    if (c + 1 < f + n) {
      ASSERT_EQ(rider_next_timing_index(own), c + 1);
      ASSERT_EQ(rider_timing_tick(own, c), lap.back());
    }
  }
  // The lap's end ended the attempt, and the lap is the ghost now.
  ASSERT_EQ(last_lap_ticks, lap.back() - lap.front());
  ASSERT_TRUE(demo_player.ghost);
  const rider* ghost = slot_rider(1);
  ASSERT_NE(ghost, nullptr);
  ride_ghost(n + 1, lap.back() - lap.front() + 400);
  ASSERT_EQ(rider_next_timing_index(ghost), f + n);
  const int64_t offset = demo_player.tick_offset;
  for (int c = f - 1; c < f + n; c++)
    EXPECT_EQ(rider_timing_tick(ghost, c) - offset, lap[(size_t)(c - f + 1)]) << "crossing " << c;
  EXPECT_EQ(best_lap_ticks, last_lap_ticks);
}

struct attempt_case {
  const char* what;
  int have_ghost;   // a fast-lap demo before the attempt
  int ghost_ahead;  // the ghost has ridden more crossings than the rider
  int keeps_fast;   // the old ghost stays (else the last lap becomes it)
  int fail_write;
};

// The end of an attempt: the recording stopped with its last states, the
// faster lap kept as the ghost, the ghost played in slot 1 cut to the lap
// start, every other rider gone, and the next attempt recording.
TEST_F(TimeTrial, EndOfAttemptKeepsTheFasterGhost) {
  const attempt_case cases[] = {
      {"no ghost yet", 0, 0, 0, 0},
      {"ahead of the ghost", 1, 0, 0, 0},
      {"behind the ghost", 1, 1, 1, 0},
      {"failing copy keeps the old ghost", 1, 0, 1, 1},
  };
  const int f = route.first_lap_gates, n = route.normal_lap_gates;
  const std::string own_number = rider_number_text(rider_slots[0]);
  for (const attempt_case& c : cases) {
    SCOPED_TRACE(c.what);
    demo_close_playback();
    demo_stop_recording();
    fs::remove(track_file("fastlap.bkdemo"));
    fs::remove(track_file("lastlap.bkdemo"));
    const std::string fast = c.have_ghost ? write_ghost("5", 4, n + 3) : "";
    // The attempt before: its ghost in slot 1, this attempt recording.
    end_time_trial_attempt();
    ASSERT_EQ(slot_rider(1) != nullptr, c.have_ghost != 0);
    ASSERT_NE(demo_recorder.file, nullptr);
    if (c.ghost_ahead) ride_ghost(n + 3, 4 * (n + 4) + 200);
    if (c.have_ghost) {
      ASSERT_EQ(rider_next_timing_index(slot_rider(1)) > f + n, c.ghost_ahead != 0);
    }
    best_lap_ticks = 0;
    rider_truncate_timing(rider_slots[0], 0);
    for (int s = 2; s < 6; s++) ASSERT_NE(race_test_recorded_rider(s), nullptr);
    lap_crossings = {{0, 2500}};
    file_replace_ops_table saved = file_replace_ops;
    if (c.fail_write) file_replace_ops.write = [](int, const void*, size_t) -> ssize_t { return -1; };
    const int first_line = message_ring.write_index;
    simulation_tick();
    file_replace_ops = saved;
    const int32_t end = race_clock.current_tick;

    // The attempt's recording, its last states written before it stopped.
    const std::string last = test_read_file(track_file("lastlap.bkdemo").string());
    const demo_contents stopped = read_demo(track_file("lastlap.bkdemo"));
    ASSERT_TRUE(stopped.read);
    EXPECT_EQ(stopped.header.rider_count, 1) << "only the rider's own states";
    EXPECT_EQ(stopped.summary.last_tick, end);
    EXPECT_GT(stopped.summary.chunks_by_type[demo_chunk_states], 0);
    EXPECT_EQ(test_read_file(track_file("fastlap.bkdemo").string()), c.keeps_fast ? fast : last);
    if (c.fail_write) {
      EXPECT_NE(race_test_console_since(first_line), "");
    }
    EXPECT_EQ(last_lap_ticks, 2500);
    EXPECT_EQ(best_lap_ticks, 2500);

    // The kept ghost plays in slot 1, cut to the lap start.
    ASSERT_NE(demo_player.file, nullptr);
    EXPECT_TRUE(demo_player.ghost);
    EXPECT_EQ(demo_player.header.rider_count, 1);
    EXPECT_EQ(demo_player.header.riders[0].slot, 1);
    ASSERT_NE(rider_slots[1], nullptr);
    EXPECT_EQ(rider_slot_kind[1], RIDER_REMOTE);
    EXPECT_EQ(rider_number_text(rider_slots[1]), c.keeps_fast ? std::string("5") : own_number);
    EXPECT_EQ(rider_next_timing_index(rider_slots[1]), f - 1) << "cut at F - 1";
    for (int s = 2; s < RIDER_SLOT_COUNT; s++) EXPECT_EQ(rider_slots[s], nullptr) << s;
    EXPECT_EQ(rider_next_timing_index(rider_slots[0]), f - 1);

    // The next attempt records from now (the states of this tick went to
    // the attempt that ended).
    ASSERT_NE(demo_recorder.file, nullptr);
    EXPECT_STREQ(demo_recorder.path, "@quarrybend/lastlap.bkdemo");
    const demo_contents next = read_demo(fs::path(demo_recorder.staged_path));
    ASSERT_TRUE(next.read);
    EXPECT_EQ(next.header.rider_count, 1);
    EXPECT_EQ(next.summary.chunks_by_type[demo_chunk_command], 1) << "its erode level";
    EXPECT_EQ(next.summary.first_tick, end);
  }
}

}  // namespace
