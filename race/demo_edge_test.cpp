// Demo playback and recording on hand-made files: the first chunk's tick,
// the time trial's offset, malformed headers and bodies, backups, forced
// writes and empty recordings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bike/rider.h"
#include "bike/rider_timing.h"
#include "bike/state_history.h"
#include "core/file.h"
#include "core/file_index.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "platform/test_support_log.h"
#include "race/demo_file.h"
#include "race/demo_playback.h"
#include "race/demo_record.h"
#include "race/demo_skip.h"
#include "race/game_state.h"
#include "race/loop_options.h"
#include "race/net_values.h"
#include "race/race_reset.h"
#include "race/race_settings.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/startup_lists.h"
#include "race/test_support_race.h"
#include "race/tick.h"
#include "terrain/erode_queue.h"
#include "terrain/ruts.h"
#include "terrain/track.h"
#include "testing/test_env.h"

namespace {

// A version-6 demo built by hand, chunk by chunk.
struct demo_bytes {
  std::string text;
  uint32_t previous = 0;
  explicit demo_bytes(int riders, const char* track = "quarrybend") {
    text = "BK06 " + std::to_string(riders) + " 0 3 1600\n" + track + "\n";
    for (int i = 0; i < riders; i++) text += "crf250||||\n" + std::to_string(i) + "\nR" + std::to_string(i) + "\n\n";
  }
  demo_bytes& chunk(int32_t tick, int type, const std::string& data, int64_t length = -1) {
    const uint32_t l = length < 0 ? (uint32_t)data.size() : (uint32_t)length;
    text += race_test_u32(l ^ previous) + race_test_u32((uint32_t)tick) + std::string(1, (char)type) + data;
    previous = l;
    return *this;
  }
  static std::string entry(int index, int32_t tick, uint8_t fill) {
    return std::string(1, (char)index) + race_test_u32((uint32_t)tick) + std::string(39, (char)fill);
  }
};

std::string rut_message(int length) {
  std::string m(length, 0);
  m[0] = 1;
  for (int i = 1; i < length; i++) m[i] = (char)(i * 37);
  return m;
}

class DemoEdge : public ::testing::Test {
 protected:
  void SetUp() override {
    race_test_open();
    ASSERT_EQ(scan_tracks(), 1);
    demo_install_hooks();
    net_values_reset();
    state_history_clear_all();
    erode_queue_reset();
    time_trial = 0;
    erosion_level = 0;
    demo_backups = 0;
    demo_playback_choice[0] = 0;
    std::snprintf(track_folder, sizeof track_folder, "quarrybend");
  }
  void TearDown() override {
    track_folder[0] = 0;
    race_test_close();
    net_send_terrain_edit = erode_queue_add_stroke;
    time_trial = 0;
    erosion_level = 0;
    loop_options.erosion_level = -1;
  }
  static void put(const char* name, const std::string& bytes) {
    char* path = home_file_path(name);
    const std::string file(path);
    check_free(path);
    std::filesystem::create_directories(file.substr(0, file.rfind('/')));
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  static std::string get(const char* name) {
    char* path = home_file_path(name);
    const std::string text = test_read_file(path);
    check_free(path);
    return text;
  }
  // Opens the bytes as a demo and maps its riders to slots 10, 11, ...
  int open(const std::string& bytes) {
    put("@demos/case.bkdemo", bytes);
    if (!demo_open_playback_file("@demos/case.bkdemo")) return 0;
    for (int i = 0; i < demo_player.header.rider_count; i++) demo_map_rider(i, 10 + i);
    return 1;
  }
  static int entries(int slot) {
    int n = 0;
    for (int32_t t : state_histories[slot].ticks) n += t >= 0;
    return n;
  }
};

TEST_F(DemoEdge, FirstStatesChunkSetsTheClockOrTheGhostsOffset) {
  demo_bytes d(1);
  d.chunk(0, demo_chunk_command, "erode 2048").chunk(500, demo_chunk_states, demo_bytes::entry(0, 500, 7));
  d.chunk(504, demo_chunk_states, demo_bytes::entry(0, 504, 8));
  race_clock.current_tick = 0;
  ASSERT_EQ(open(d.text), 1);
  demo_read_ahead();
  EXPECT_EQ(race_clock.current_tick, 500);
  EXPECT_EQ(erosion_level, 2048);
  EXPECT_EQ(state_histories[10].ticks[state_histories[10].head], 504);
  EXPECT_EQ(demo_player.first_chunk_tick, 500);

  state_history_clear_all();
  time_trial = 1;
  race_clock.current_tick = 40000;
  ASSERT_EQ(open(d.text), 1);
  demo_read_ahead();
  EXPECT_EQ(race_clock.current_tick, 40000);
  EXPECT_EQ(demo_player.tick_offset, 39500);
  EXPECT_EQ(state_histories[10].ticks[state_histories[10].head], 40004);
}

TEST_F(DemoEdge, MalformedHeadersAreRefusedWithTheirReason) {
  const struct {
    std::string bytes;
    const char* reason;
  } rows[] = {
      {"BK06 161 0 0\nquarrybend\n", "rider count outside 0..160"},
      {"BK06 0 -1 0\nquarrybend\n", "negative"},
      {"BK06 0 0 0\nelsewhere\n", "track is not installed"},
      {"BK06 1 0 0\nquarrybend\ncrf250\n", "rider's lines"},
      {"BK08 0 0 0\nquarrybend\n", "version 8"},
  };
  for (const auto& c : rows) {
    race_clock.race_laps = 77;
    const int first = message_ring.write_index;
    EXPECT_EQ(open(c.bytes), 0) << c.reason;
    const std::string said = race_test_console_since(first);
    EXPECT_NE(said.find("Can't play demo \"@demos/case.bkdemo\": "), std::string::npos) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    EXPECT_EQ(demo_player.file, nullptr);
    EXPECT_EQ(race_clock.race_laps, 77) << "the race clock is left alone";
  }
  EXPECT_EQ(demo_open_playback_file("@demos/none.bkdemo"), 0) << "a missing demo";
}

// A demo the player named that is not there is said like a damaged one; a
// missing default demo or ghost is not news.
TEST_F(DemoEdge, AMissingDemoThePlayerNamedIsSaid) {
  char* home_default = home_file_path("@demos/default.bkdemo");
  std::remove(home_default);
  check_free(home_default);
  const std::string long_name = "/" + std::string(100 * 1024, 'x') + ".bkdemo";
  const std::string folder = std::string(test_root()) + "/a-folder.bkdemo";
  std::filesystem::create_directories(folder);
  const struct {
    const char* argument;
    const char* said;
  } rows[] = {
      {"/nonexistent.bkdemo", "Can't play demo \"/nonexistent.bkdemo\": No such file or directory"},
      {long_name.c_str(), ": File name too long"},
      {folder.c_str(), "a-folder.bkdemo\": Is a directory"},
      {nullptr, nullptr},
  };
  for (const auto& c : rows) {
    game_state.demo_argument = c.argument;
    const int first = message_ring.write_index;
    EXPECT_EQ(demo_open_playback(), 0);
    const std::string said = race_test_console_since(first);
    if (c.said) EXPECT_NE(said.find(c.said), std::string::npos) << said.substr(0, 300);
    else EXPECT_EQ(said.find("Can't play demo"), std::string::npos) << said;
  }
  game_state.demo_argument = nullptr;
}

TEST_F(DemoEdge, MalformedBodiesAreReadAsFarAsTheyHold) {
  const std::string sneaky = "%s%s%n%d\n";
  demo_bytes d(2);
  d.chunk(0, demo_chunk_text, sneaky)
      .chunk(0, demo_chunk_command, "erode 999999")
      .chunk(10, demo_chunk_states, demo_bytes::entry(0, 10, 1) + demo_bytes::entry(5, 10, 2))  // index 5: no rider
      .chunk(14, demo_chunk_states, demo_bytes::entry(1, -3, 3))                               // negative tick
      .chunk(16, demo_chunk_states, std::string(43, 0))                                        // not a multiple of 44
      .chunk(18, demo_chunk_terrain, rut_message(16))                                          // too short
      .chunk(18, demo_chunk_terrain, rut_message(270))                                         // too long
      .chunk(20, demo_chunk_terrain, rut_message(21))                                          // two points
      .chunk(22, 9, "unknown type")
      .chunk(24, demo_chunk_states, demo_bytes::entry(1, 24, 4));
  const size_t cut_at = d.text.size();
  d.chunk(28, demo_chunk_states, demo_bytes::entry(0, 28, 5), 44 * 1000);  // data past the end
  race_clock.current_tick = 0;
  ASSERT_EQ(open(d.text), 1);
  const int first = message_ring.write_index;
  test_log_begin();
  demo_read_ahead();
  demo_read_ahead();
  const std::string log = test_log_text();
  test_log_end();
  EXPECT_NE(race_test_console_since(first).find(sneaky.substr(0, sneaky.size() - 1)), std::string::npos);
  EXPECT_EQ(erosion_level, 102400) << "clamped as --erode is";
  EXPECT_EQ(entries(10), 1);
  EXPECT_EQ(entries(11), 1) << "the negative tick dropped, tick 24 kept";
  EXPECT_EQ(state_histories[11].ticks[state_histories[11].head], 24);
  EXPECT_EQ(erode_queue.count, 2) << "only the rut message of a sound length";
  const std::string line = "Demo ends at byte " + std::to_string(cut_at);
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line), log.rfind(line)) << "said once";

  // A rewind passes the terrain chunk again without digging it twice.
  race_clock.current_tick = 30;
  demo_skip(-1.0);
  EXPECT_EQ(race_clock.current_tick, 1) << "tick 0 and one tick run";
  EXPECT_EQ(erode_queue.count, 2);

  // The ghost's terrain is dug in a time trial as in any playback.
  erode_queue_reset();
  time_trial = 1;
  ASSERT_EQ(open(d.text), 1);
  demo_read_ahead();
  EXPECT_EQ(erode_queue.count, 2);
}

TEST_F(DemoEdge, ARewindPastACrossingOpensTheResultsAgain) {
  demo_bytes d(1);
  for (int32_t t = 10; t <= 400; t += 10) d.chunk(t, demo_chunk_states, demo_bytes::entry(0, t, 1));
  race_clock.current_tick = 0;
  ASSERT_EQ(open(d.text), 1);
  rider* r = race_test_recorded_rider(10);
  ASSERT_NE(r, nullptr);
  demo_read_ahead();
  race_clock.current_tick = 300;
  demo_read_ahead();
  rider_set_timing_tick(r, 0, 100);
  rider_set_timing_tick(r, 1, 250);
  rider_truncate_timing(r, 2);
  results_finished = 1;  // as a race played to its end leaves it
  demo_skip(-1.0);
  EXPECT_EQ(rider_next_timing_index(r), 1) << "the crossing after the target went";
  EXPECT_EQ(results_finished, 0);
}

TEST_F(DemoEdge, BackupsRotate) {
  for (int backups : {0, 1, 3, 150}) {
    SCOPED_TRACE(backups);
    for (const char* n : {"@demos/default.bkdemo", "@demos/default00.bkdemo", "@demos/default01.bkdemo",
                          "@demos/default02.bkdemo", "@demos/default99.bkdemo"}) {
      char* p = home_file_path(n);
      std::remove(p);
      check_free(p);
    }
    put("@demos/default.bkdemo", "D");
    put("@demos/default00.bkdemo", "0");
    put("@demos/default01.bkdemo", "1");
    demo_backups = backups;
    demo_start_recording();
    ASSERT_NE(demo_recorder.file, nullptr);
    demo_stop_recording();
    EXPECT_EQ(get("@demos/default.bkdemo").compare(0, 5, "BK06 "), 0);
    if (backups == 0) {
      EXPECT_EQ(get("@demos/default00.bkdemo"), "0");
    } else if (backups == 1) {
      EXPECT_EQ(get("@demos/default00.bkdemo"), "D");
      EXPECT_EQ(get("@demos/default01.bkdemo"), "1");
    } else {
      EXPECT_EQ(get("@demos/default00.bkdemo"), "D");
      EXPECT_EQ(get("@demos/default01.bkdemo"), "0");
      EXPECT_EQ(get("@demos/default02.bkdemo"), "1");
    }
  }
}

TEST_F(DemoEdge, EmptyRecordingForcedWritesAndRenames) {
  // No riders: count 0, the erode command, the empty chunk that says the
  // race's crossings follow, and nothing else.
  erosion_level = 3072;
  race_clock.current_tick = 7;
  demo_start_recording();
  demo_write_states(1);
  demo_write_states(0);
  std::snprintf(demo_save_name, sizeof demo_save_name, "kept.bkdemo");
  demo_stop_recording();
  EXPECT_EQ(demo_save_name[0], 0);
  EXPECT_EQ(get("@demos/default.bkdemo"), "");
  const std::string text = get("@demos/kept.bkdemo");
  const std::string head = "BK06 0 ";
  ASSERT_EQ(text.compare(0, head.size(), head), 0);
  const size_t body = text.find("quarrybend\n") + 11;
  const std::string command = "erode 3072";
  EXPECT_EQ(text.substr(body), race_test_u32((uint32_t)command.size()) + race_test_u32(7) + "\x03" + command +
                                   race_test_u32((uint32_t)command.size()) + race_test_u32(7) + "\x06");

  // A robot raced: a forced write mid-period takes the tick of the call.
  int line_up[RIDER_SLOT_COUNT] = {};
  line_up[0] = line_up_robot;
  ASSERT_EQ(reset_session(line_up, 0, 1, 0, 3, 0), 1);
  while (race_clock.current_tick < 21) simulation_tick();
  const std::string recording = demo_recorder.staged_path;
  ASSERT_NE(recording, "");
  const int64_t before = (int64_t)test_read_file(recording).size();
  demo_write_states(1);
  const std::string after = test_read_file(recording);
  ASSERT_EQ((int64_t)after.size(), before + 9 + 2 * 44) << "ticks 20 and 21";
  const uint8_t* c = reinterpret_cast<const uint8_t*>(after.data()) + before;
  EXPECT_EQ(demo_read_u32(c + 4), 21u);
  EXPECT_EQ(c[8], demo_chunk_states);
  EXPECT_EQ(demo_read_u32(c + 9 + 1), 20u);
  EXPECT_EQ(demo_read_u32(c + 9 + 44 + 1), 21u);
  // Stopping keeps what is still pending: ticks 24 and 28 of a stop at 30.
  while (race_clock.current_tick < 30) simulation_tick();
  const int64_t at_stop = (int64_t)test_read_file(recording).size();
  demo_stop_recording();
  EXPECT_EQ((int64_t)get("@demos/default.bkdemo").size(), at_stop + 9 + 2 * 44);
}

TEST_F(DemoEdge, RecordingThatCannotOpenSaysSo) {
  // A file where the demos folder should be.
  char* p = home_file_path("@demos");
  const std::string blocked = p;
  check_free(p);
  std::filesystem::remove_all(blocked);
  std::filesystem::create_directories(std::filesystem::path(blocked).parent_path());
  { std::ofstream(blocked) << "x"; }
  ASSERT_TRUE(std::filesystem::is_regular_file(blocked));
  const int first = message_ring.write_index;
  // The console closes with the game: the line goes to standard error too.
  testing::internal::CaptureStderr();
  demo_start_recording();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(demo_recorder.file, nullptr);
  const char* said = "Can't record demo \"@demos/default.bkdemo\": Not a directory\n";
  EXPECT_NE(race_test_console_since(first).find(said), std::string::npos) << race_test_console_since(first);
  EXPECT_NE(err.find(said), std::string::npos) << err;
  demo_write_states(1);
  demo_write_chunk(demo_chunk_text, "x", 1);
  std::filesystem::remove(blocked);
}

// A full disk: the new recording is dropped with the reason, and the demo
// already there (and its backups) stay as they were.
TEST_F(DemoEdge, AFullDiskKeepsThePreviousDemo) {
  for (int backups : {0, 2}) {
    SCOPED_TRACE(backups);
    put("@demos/default.bkdemo", "previous");
    put("@demos/default00.bkdemo", "0");
    demo_backups = backups;
    // The same line as the round before would only count up its repeats.
    message_ring_clear();
    const int first = message_ring.write_index;
    demo_start_recording();
    ASSERT_NE(demo_recorder.file, nullptr);
    const std::string recording = demo_recorder.staged_path;
    // From here on every write meets a full disk.
    stream_close_file(demo_recorder.file);
    ASSERT_EQ(stream_open_path(demo_recorder.file, "/dev/full", "wb"), 1);
    testing::internal::CaptureStderr();
    demo_write_chunk(demo_chunk_text, "a line of the race", 18);
    demo_write_states(1);
    demo_stop_recording();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(get("@demos/default.bkdemo"), "previous");
    EXPECT_EQ(get("@demos/default00.bkdemo"), "0");
    const char* said = "\"@demos/default.bkdemo\": No space left on device\n";
    EXPECT_NE(race_test_console_since(first).find(said), std::string::npos) << race_test_console_since(first);
    EXPECT_NE(err.find(said), std::string::npos) << "standard error: " << err;
    EXPECT_FALSE(std::filesystem::exists(recording)) << "the broken recording is dropped";
  }
  demo_backups = 0;
  for (const char* n : {"@demos/default.bkdemo", "@demos/default00.bkdemo"}) {
    char* p = home_file_path(n);
    std::remove(p);
    check_free(p);
  }
}

// A race recorded since start-up shows on the demo list as soon as the
// Playback Race page lists it again: the names and their order are those
// a start after the recording was put in place shows, the backups it
// moves along and a "namedemo" name included.
TEST_F(DemoEdge, TheDemoListShowsTheRecordingAsTheNextStartWould) {
  const struct {
    int backups;
    const char* save_name;
    bool had_default;  // a demo of an earlier race is there
  } cases[] = {
      {0, "", false}, {0, "", true}, {2, "", true}, {3, "", false}, {2, "Kept.bkdemo", true}, {0, "kept.bkdemo", false},
      // "namedemo default": the recording keeps the default's own name.
      {0, "default.bkdemo", true}, {2, "default.bkdemo", false},
  };
  char* home = home_file_path("@demos");
  const std::string demos = home;
  check_free(home);
  const auto names = [] { return std::vector<std::string>(demo_list.names, demo_list.names + demo_list.count); };
  // The game data's demos among them, one under a name the per-user
  // folder also has in other letters (the per-user folder's wins).
  const std::filesystem::path data_demos = std::filesystem::path(std::getenv("BK_HOME")) / "demos";
  std::filesystem::create_directories(data_demos);
  for (const char* n : {"data.bkdemo", "older.bkdemo"}) std::ofstream(data_demos / n) << "x";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.backups) + " " + c.save_name + (c.had_default ? " had default" : ""));
    std::filesystem::remove_all(demos);
    if (c.had_default) put("@demos/default.bkdemo", "D");
    put("@demos/default00.bkdemo", "0");
    put("@demos/Older.bkdemo", "o");
    free_file_index();
    file_index_build();
    build_demo_list();
    const std::vector<std::string> at_start = names();
    demo_backups = c.backups;
    demo_start_recording();
    ASSERT_NE(demo_recorder.file, nullptr);
    std::snprintf(demo_save_name, sizeof demo_save_name, "%s", c.save_name);
    refresh_demo_list();
    const std::vector<std::string> listed = names();
    const std::vector<std::string> rows(demo_page_rows, demo_page_rows + std::min(demo_list.count, 20));
    EXPECT_EQ(rows, std::vector<std::string>(demo_list.display_names,
                                             demo_list.display_names + std::min(demo_list.count, 20)));
    demo_stop_recording();
    free_file_index();
    file_index_build();
    build_demo_list();
    EXPECT_EQ(listed, names());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "demos/data.bkdemo"), listed.end());
    const std::string recorded = c.save_name[0] ? std::string("demos/") + c.save_name : "demos/default.bkdemo";
    EXPECT_NE(std::find(listed.begin(), listed.end(), recorded), listed.end());
    if (!c.had_default) {
      EXPECT_EQ(std::find(at_start.begin(), at_start.end(), recorded), at_start.end()) << "listed before the race";
    }
    // Listed again with nothing recording: as the disk is.
    refresh_demo_list();
    EXPECT_EQ(listed, names());
  }
  demo_backups = 0;
  std::filesystem::remove_all(demos);
  for (const char* n : {"data.bkdemo", "older.bkdemo"}) std::filesystem::remove(data_demos / n);
  free_demo_list();
  free_file_index();
}

// A game killed mid-race leaves its recording in a staging file. The next
// start keeps every one that holds a header under a name the demo list
// shows, never over a demo already there, and says so; one that never got
// its header goes; a recording of a game still running stays.
TEST_F(DemoEdge, StartUpKeepsTheRecordingsOfRacesCutShort) {
  const std::string cut = demo_bytes(1).chunk(16, demo_chunk_states, demo_bytes::entry(0, 16, 7)).text;
  const std::string live = "@demos/default.bkdemo." + std::to_string(getppid()) + "-0.new";
  put("@demos/default.bkdemo", "previous");
  put("@demos/unfinished00.bkdemo", "an earlier one");
  put("@demos/default.bkdemo.new", cut + "older build");
  put("@demos/default.bkdemo.999999998-3.new", "");
  put("@demos/default.bkdemo.999999999-0.new", cut);
  put(live.c_str(), cut);
  const int first = message_ring.write_index;
  demo_keep_stranded_recordings();
  const std::string said = race_test_console_since(first);
  EXPECT_EQ(get("@demos/default.bkdemo"), "previous");
  EXPECT_EQ(get("@demos/unfinished00.bkdemo"), "an earlier one");
  EXPECT_EQ(get("@demos/unfinished01.bkdemo"), cut + "older build");
  EXPECT_EQ(get("@demos/unfinished02.bkdemo"), cut);
  EXPECT_EQ(get(live.c_str()), cut) << "its game still runs";
  for (const char* gone : {"@demos/default.bkdemo.new", "@demos/default.bkdemo.999999998-3.new",
                           "@demos/default.bkdemo.999999999-0.new"}) {
    char* p = home_file_path(gone);
    EXPECT_FALSE(std::filesystem::exists(p)) << gone;
    check_free(p);
  }
  EXPECT_NE(said.find("Kept the recording of a race cut short as \"demos/unfinished01.bkdemo\""), std::string::npos)
      << said;
  EXPECT_NE(said.find("Kept the recording of a race cut short as \"demos/unfinished02.bkdemo\""), std::string::npos)
      << said;
  EXPECT_NE(said.find("Removed the recording of a race cut short before its header was written: \""),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("default.bkdemo.999999998-3.new\""), std::string::npos) << said;
  for (const char* n : {"@demos/default.bkdemo", "@demos/unfinished00.bkdemo", "@demos/unfinished01.bkdemo",
                        "@demos/unfinished02.bkdemo", live.c_str()}) {
    char* q = home_file_path(n);
    std::remove(q);
    check_free(q);
  }
}

}  // namespace
