/*
 * Tests that drive the console through its key handler and run_console_line, then check what lands
 * in the message ring and in the globals each command changes. ConsoleTest resets the console, the
 * menu key names, the message ring and the search roots before every test, and points the
 * console's clock at fake_now so spam timing depends only on what a test adds to it. The helpers
 * type and enter feed characters through console_line_key, while newest and all_lines read the
 * ring back. Tests share game-wide globals such as camera keys, the race clock, the demo recorder
 * and track data, so most of them put those back before returning.
 */
#include "ui/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "bike/rider_contacts.h"
#include "bike/wheel_contacts.h"
#include "core/console_settings.h"
#include "core/file.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "draw/draw_settings.h"
#include "draw/hud_text.h"
#include "draw/views.h"
#include "platform/input.h"
#include "race/tick.h"
#include "ui/control_bindings.h"
#include "race/demo_record.h"
#include "race/game_state.h"
#include "race/net_values.h"
#include "race/race_state.h"
#include "race/rider_look.h"
#include "terrain/height_field.h"
#include "terrain/track.h"
#include "testing/test_env.h"
#include "ui/bike_setup_items.h"
#include "ui/console_files.h"
#include "ui/game_settings.h"
#include "ui/menu.h"
#include "ui/net_link.h"
#include "ui/setup_skins.h"

namespace {

// The time the console reads through console.now. The history test adds 3 seconds per line so no
// line is refused as spam, and the refusal test shows that 2.5 more seconds lets a refused chat
// line through.
double fake_now;
double fake_clock() { return fake_now; }

class ConsoleTest : public ::testing::Test {
 protected:
  // console.now is set after console_reset, and the history test does the same again after its own
  // reset.
  void SetUp() override {
    menu_keys_name(nullptr);
    console_reset();
    console.now = fake_clock;
    fake_now = 100;
    message_ring_clear();
    search_roots_free();
  }
  static std::string newest() { return message_ring_line(1); }
  // Walks ring lines from message_ring_size down to 1, which puts the oldest first and the newest
  // last. Empty slots are skipped, and each kept line ends with a newline.
  static std::string all_lines() {
    std::string out;
    for (int k = message_ring_size; k >= 1; --k)
      if (*message_ring_line(k)) out += std::string(message_ring_line(k)) + "\n";
    return out;
  }
  // Each char is widened through unsigned char so bytes above 127 reach the handler as positive
  // key codes.
  static void type(const char* text) {
    for (const char* c = text; *c; ++c) console_line_key(static_cast<unsigned char>(*c));
  }
  static void enter(const char* text) {
    type(text);
    console_line_key(menu_keys.enter);
  }
};

// Up recalls "/togglefps" with the cursor at its end (10, its length). Up again stays put because
// only one earlier line exists, and down returns to the empty field.
TEST_F(ConsoleTest, HistoryKeepsTheFirstLineAndTheNewest99) {
  enter("/togglefps");
  console_line_key(menu_keys.up);
  EXPECT_STREQ(console.input_text, "/togglefps");
  EXPECT_EQ(console.input.cursor, 10);
  console_line_key(menu_keys.up);  // only one earlier line
  EXPECT_STREQ(console.input_text, "/togglefps");
  console_line_key(menu_keys.down);
  EXPECT_STREQ(console.input_text, "");

  console_reset();
  console.now = fake_clock;
  for (int i = 0; i < 150; ++i) {
    fake_now += 3;
    char line[32];
    std::snprintf(line, sizeof line, "line %d", i);
    enter(line);
  }
  EXPECT_EQ(console.history.count, console_history_max);
  EXPECT_STREQ(console.history.entries[1], "line 149");
  EXPECT_STREQ(console.history.entries[99], "line 51");
  // The text being edited survives a walk up and back down.
  type("draft");
  // 200 presses go past both ends. Up stops at the oldest kept line, and down comes back to the
  // unsent "draft".
  for (int i = 0; i < 200; ++i) console_line_key(menu_keys.up);
  EXPECT_STREQ(console.input_text, "line 51");
  for (int i = 0; i < 200; ++i) console_line_key(menu_keys.down);
  EXPECT_STREQ(console.input_text, "draft");
}

// The first offline chat is answered with "Not connected to server", and a second line sent at
// once is refused as spam. A refused line stays in the field, and the history count stays at 2
// until a line is taken.
TEST_F(ConsoleTest, RefusedLinesStayInTheFieldAndOutOfTheHistory) {
  enter("hello");
  EXPECT_EQ(newest(), "Not connected to server");  // the first chat is never spam
  enter("again");
  EXPECT_EQ(newest(), "No one likes a spammer");
  EXPECT_STREQ(console.input_text, "again");
  EXPECT_EQ(console.history.count, 2);
  console_line_key(menu_keys.enter);
  EXPECT_STREQ(console.input_text, "again");
  fake_now += 2.5;
  console_line_key(menu_keys.enter);
  EXPECT_STREQ(console.input_text, "");
  EXPECT_EQ(console.history.count, 3);

  console_reset();
  // The ring is not cleared by console_reset, so all_lines still shows the earlier replies. The
  // two spam refusals merged into one "(repeated 2 times)" line, and the unknown command added no
  // line of its own.
  enter("/nosuchcommand");
  EXPECT_STREQ(console.input_text, "/nosuchcommand");
  // The same line again at once counts up on its own line.
  EXPECT_EQ(all_lines(),
            "Not connected to server\nNo one likes a spammer (repeated 2 times)\nNot connected to server\n");
}

// Record what the console hands to the front_end_net hooks, so a test can check the text and file
// name sent.
std::string handed_text, handed_file;
void take_text(const char* text) { handed_text = text; }
void take_file(const char* name) { handed_file = name; }

// Online, chat and uploads go to the multiplayer client.
TEST_F(ConsoleTest, ChatAndUploadsGoToTheClient) {
  front_end_net.send_text = take_text;
  front_end_net.send_file = take_file;
  handed_text.clear();
  handed_file.clear();
  enter("hello riders");
  EXPECT_EQ(handed_text, "hello riders");
  // The blanks between the command and the file name are dropped.
  enter("/sendfile   lap.txt");
  EXPECT_EQ(handed_file, "lap.txt");
  // With the hooks back to null the console acts offline again, as the later tests expect.
  front_end_net.send_text = nullptr;
  front_end_net.send_file = nullptr;
  enter("/sendfile lap.txt");
  EXPECT_EQ(newest(), "Not connected to server");
}

// Page down at the bottom keeps scroll at 0, and 1200 page ups clamp it at console_scroll_max.
TEST_F(ConsoleTest, PageKeysScrollWithinTheRing) {
  console_line_key(menu_keys.page_down);
  EXPECT_EQ(console.scroll, 0);
  for (int i = 0; i < 1200; ++i) console_line_key(menu_keys.page_up);
  EXPECT_EQ(console.scroll, console_scroll_max);
}

// Each case gives run_console_line's return value and the newest ring line. The table shows the
// parsing rules: an extra word after /togglefps refuses the line, and "\\" works like "/". Blanks
// may follow the slash, "/bboptx" is taken and reports the window, but "/messagelinesx 5" is not.
// mapscale 0 is clamped to 0.125, while nan, inf and negative values get usage lines.
TEST_F(ConsoleTest, MatchingWholePrefixAndWord) {
  draw_fps = 0;
  billboard_optimize_lookahead = 5;
  message_lines = 4;
  struct line_case {
    const char* line;
    int taken;
    const char* printed;  // null: nothing
  } cases[] = {
      {"/togglefps x", 0, nullptr},
      {"/togglefps", 1, "FPS display ON"},
      {"\\togglefps", 1, "FPS display OFF"},
      {"/bbopt 12", 1, "Billboard optimization window is now 12"},
      {"/bboptx", 1, "Billboard optimization window is now 12"},
      {"/bbopt", 1, "Billboard optimization window is now 12"},
      {"/bbopt -3", 1, "Billboard optimization window cannot be negative"},
      {"/  messagelines 3", 1, "Maximum showing messages is now 3"},
      {"/messagelines 1001", 1, "Usage: messagelines <0..1000>"},
      {"/messagelinesx 5", 0, nullptr},
      {"\\", 0, nullptr},
      {"/", 0, nullptr},
      {"/fov", 1, "Usage: fov <degrees>"},
      {"/fov nan", 1, "Usage: fov <degrees>"},
      {"/mapscale 0", 1, "Map scale set to 0.125000"},
      {"/mapscale inf", 1, "Usage: mapscale <0.125..8>"},
      {"/reportstutter -1", 1, "Usage: reportstutter <seconds>"},
      {"/log e 5", 1, "Logging 0x1, spacing 5.000000"},
      {"/log x", 1, "Logging 0x0, spacing 10.000000"},
      {"/togglespam", 1, "Hide spam OFF"},
      {"/togglespam", 1, "Hide spam ON"},
      {"/writekeys", 1, "Error saving camera keys"},  // bare: an empty name
  };
  // The ring is cleared per case so a silent command reads back as "" and equal replies do not
  // merge into a repeat count.
  for (const line_case& c : cases) {
    message_ring_clear();
    EXPECT_EQ(run_console_line(c.line), c.taken) << c.line;
    EXPECT_EQ(newest(), c.printed ? c.printed : "") << c.line;
  }
  // Two FPS toggles leave draw_fps at 0. The last valid values stick: window 12 and 3 message
  // lines, while "/log x" put the flags back to 0 and the spacing to 10.
  EXPECT_EQ(draw_fps, 0);
  EXPECT_EQ(billboard_optimize_lookahead, 12);
  EXPECT_EQ(message_lines, 3);
  EXPECT_EQ(debug_flags, 0);
  EXPECT_FLOAT_EQ(debug_label_spacing, 10.0f);

  *game_settings.fov.value = 60;
  EXPECT_EQ(run_console_line("/fov 95"), 1);
  EXPECT_EQ(*game_settings.fov.value, 95);
  EXPECT_EQ(newest(), "fov set");
  EXPECT_EQ(run_console_line("/fov 500"), 1);
  EXPECT_EQ(*game_settings.fov.value, game_settings.fov.maximum);
  EXPECT_EQ(newest(), "fov 500: out of range (10 to 170), 170 taken");
  EXPECT_EQ(run_console_line("/fov 95.6"), 1);
  EXPECT_EQ(*game_settings.fov.value, 96);
  EXPECT_EQ(newest(), "fov 95.6: not on a step (10 to 170 by 1), 96 taken");
}

TEST_F(ConsoleTest, HistogramClearLogAndSetups) {
  // Bucket i holds i+1, and the print goes from bucket 0, labelled 128, down to bucket 7, labelled
  // 1. Bucket 7 reading 0 afterwards shows the histogram is zeroed once printed.
  for (int i = 0; i < frame_time_buckets; ++i) console_sources.frame_time_histogram[i] = i + 1;
  run_console_line("/fpshist");
  EXPECT_EQ(newest(), "128=1 64=2 32=3 16=4 8=5 4=6 2=7 1=8 ");
  EXPECT_EQ(console_sources.frame_time_histogram[7], 0);

  // clearlog empties every ring line and rewinds the write index to 0.
  run_console_line("/clearlog");
  EXPECT_EQ(all_lines(), "");
  EXPECT_EQ(message_ring.write_index, 0);

  const double saved = *game_settings.fov.value;
  game_state.viewed_slot = RIDER_NO_SLOT;  // no rider: the setup is read, never applied
  // The blanks around "e2e" are trimmed, and the file under setups/ holds exactly what
  // write_bike_setup produces.
  ASSERT_EQ(run_console_line("/writesetup  e2e  "), 1);
  EXPECT_EQ(newest(), "Setup written");
  std::string written;
  write_bike_setup(&written);
  EXPECT_EQ(test_read_file(std::string(search_root(0)) + "setups/e2e"), written);
  run_console_line("/readsetup e2e");
  EXPECT_EQ(newest(), "Setup updated");
  run_console_line("/readsetup nosuch");
  EXPECT_NE(newest().find("Error reading setup"), std::string::npos);
  // Neither a good read nor a failed read touches the fov setting.
  EXPECT_EQ(*game_settings.fov.value, saved);
}

TEST_F(ConsoleTest, ReadSetupSelectsItsSkinsAndTellsTheServer) {
  game_state.viewed_slot = RIDER_NO_SLOT;
  // The gear list gets one variant, "blue", taken from "rider_body-blue.png" with the prefix given
  // to collect_texture_variants_from.
  texture_variant_list& gear = rider_look_lists[rider_look_gear];
  const char* const files[] = {"rider_body-blue.png", nullptr};
  collect_texture_variants_from(files, &gear.paths, &gear.names, "rider_body-");
  std::snprintf(bike_setup.rider_texture, sizeof bike_setup.rider_texture, "blue");
  ASSERT_EQ(run_console_line("/writesetup skins"), 1);
  bike_setup.rider_texture[0] = 0;
  net_settings_changed = 0;
  // Reading the setup back selects the saved skin in the menu's option list and flags the net
  // settings as changed.
  run_console_line("/readsetup skins");
  EXPECT_EQ(newest(), "Setup updated");
  EXPECT_STREQ(option_list_text(&bike_setup_menu.rider_texture), "blue");
  EXPECT_EQ(net_settings_changed, 1);
  net_settings_changed = 0;
  run_console_line("/readsetup nosuch");
  // A read that fails still flags the net settings as changed.
  EXPECT_EQ(net_settings_changed, 1);
  net_settings_changed = 0;
  forget_setup_skin_options();
  free_rider_look();
}

// Without a viewed rider, camangle and pipe are not taken and print nothing. Without terrain,
// toggledecals and hfvol are taken but only report "No track loaded", and the second report merges
// as a repeat.
TEST_F(ConsoleTest, CommandsNeedingARiderOrTrackRefuseWithoutOne) {
  game_state.viewed_slot = RIDER_NO_SLOT;
  EXPECT_EQ(run_console_line("/camangle 90 0"), 0);
  EXPECT_EQ(run_console_line("/pipe 1 2 3"), 0);
  EXPECT_EQ(newest(), "");
  height_field* saved = console_sources.terrain;
  console_sources.terrain = nullptr;
  EXPECT_EQ(run_console_line("/toggledecals"), 1);
  EXPECT_EQ(newest(), "No track loaded");
  EXPECT_EQ(run_console_line("/hfvol"), 1);
  EXPECT_EQ(newest(), "No track loaded (repeated 2 times)");
  static height_field field;  // no decals, no grid: only the flag changes
  console_sources.terrain = &field;
  run_console_line("/toggledecals");
  EXPECT_EQ(newest(), "Hide decals ON");
  EXPECT_EQ(field.hide_decals, 1);
  console_sources.terrain = saved;
}

TEST_F(ConsoleTest, KeyListAndKeyCamera) {
  key_camera_on = 0;
  run_console_line("/togglekeycam");
  EXPECT_EQ(newest(), "Keycam mode ON");
  camera_key_count = 1;
  // The rotation (0, 0.7071, 0, 0.7071) prints at two decimals. The time is the tick times
  // tick_length: 256 ticks.
  camera_keys[0] = camera_key{{1, 2, 3}, {0, 0.7071f, 0, 0.7071f}, 60, 256};
  run_console_line("/listkeys");
  char expected[160];
  std::snprintf(expected, sizeof expected,
                "pos = { 1.00, 2.00, 3.00 }, rot = { 0.00, 0.71, 0.00, 0.71 }, time = %.2f", 256 * tick_length);
  EXPECT_EQ(newest(), expected);
  run_console_line("/clearkeys");
  EXPECT_EQ(camera_key_count, 0u);
  EXPECT_EQ(newest(), "Keyframes cleared");
  key_camera_on = 0;
}

// For every write slot, every 50th scroll step and every row, the index stays inside the ring and
// matches write + row - scroll - console_page_rows modulo the ring size.
TEST(ConsolePage, RingIndexStaysInTheRing) {
  for (int write = 0; write < message_ring_size; ++write)
    for (int scroll = 0; scroll <= console_scroll_max; scroll += 50)
      for (int row = 0; row < console_page_rows; ++row) {
        const int i = console_page_ring_index(write, row, scroll);
        ASSERT_GE(i, 0);
        ASSERT_LT(i, message_ring_size);
        ASSERT_EQ((i - (write + row - scroll - console_page_rows)) % message_ring_size, 0);
      }
  // The newest line sits on the last row.
  EXPECT_EQ(console_page_ring_index(10, console_page_rows - 1, 0), 9);
  // Write 0, row 0 at full scroll gives 0 - console_scroll_max - console_page_rows, and this
  // equals 0 only because that sum is a multiple of the ring size.
  EXPECT_EQ(console_page_ring_index(0, 0, console_scroll_max), 0);
}

TEST_F(ConsoleTest, AddAndDeleteKeysByTick) {
  camera_key_count = 0;
  // Yaw 90° with no pitch gives the quaternion (0, 0.7071, 0, 0.7071), the sine and cosine of 45°
  // about the second axis.
  free_camera.yaw = 90 * 0.017453292519943295f;
  free_camera.pitch = 0;
  auto add_at = [](int tick, float x) {
    race_clock.current_tick = tick;
    free_camera.x = x;
    run_console_line("/addkey");
  };
  // Keys are kept sorted by tick: 200, then 100 goes before it, and the second 100 goes after the
  // first.
  add_at(200, 1);
  add_at(100, 2);
  add_at(100, 3);  // equal ticks keep their order
  ASSERT_EQ(camera_key_count, 3u);
  EXPECT_EQ(camera_keys[0].position[0], 2);
  EXPECT_EQ(camera_keys[1].position[0], 3);
  EXPECT_EQ(camera_keys[2].tick, 200);
  EXPECT_NEAR(camera_keys[0].quaternion[1], 0.7071, 1e-4);
  EXPECT_NEAR(camera_keys[0].quaternion[3], 0.7071, 1e-4);
  EXPECT_EQ(newest(), "Keyframe added (repeated 3 times)");

  struct delete_case {
    int tick;
    int gone_tick;
  } cases[] = {{180, 200}, {120, 100}, {50, 100}, {300, 200}};
  for (const delete_case& c : cases) {
    camera_key_count = 2;
    camera_keys[0].tick = 100;
    camera_keys[1].tick = 200;
    race_clock.current_tick = c.tick;
    run_console_line("/deletekey");
    ASSERT_EQ(camera_key_count, 1u) << c.tick;
    EXPECT_NE(camera_keys[0].tick, c.gone_tick) << c.tick;
  }
  // rmkey does the same as deletekey. The four deletes in the loop and this one merge into
  // "repeated 5 times".
  run_console_line("/rmkey");  // a single key: the list empties
  EXPECT_EQ(camera_key_count, 0u);
  EXPECT_EQ(newest(), "Keyframe deleted (repeated 5 times)");
  race_clock.current_tick = 0;
}

TEST_F(ConsoleTest, GraphToggleAndRenderStatisticsRestart) {
  telemetry_graph_on = 0;
  run_console_line("/togglegraph");
  EXPECT_EQ(newest(), "Suspension graph ON");
  EXPECT_EQ(telemetry_graph_on, 1);
  run_console_line("/togglegraph");
  EXPECT_EQ(newest(), "Suspension graph OFF");
  EXPECT_EQ(telemetry_graph_on, 0);

  draw_options.draw_render_stats = 0;
  render_stats_max.model_polygons = 900;
  render_stats_max.billboards = 12;
  EXPECT_EQ(run_console_line("/renderstats"), 1);
  EXPECT_EQ(draw_options.draw_render_stats, 1);
  EXPECT_EQ(render_stats_max.model_polygons, 0);
  EXPECT_EQ(render_stats_max.billboards, 0);
  draw_options.draw_render_stats = 0;
}

// Paths under search root 0, where the console's file commands write.
std::string home_file(const std::string& name) { return std::string(search_root(0)) + name; }

// Makes the parent folders first so a nested name such as "keycam/bad" can be opened. Writes in
// binary so the text's bytes land unchanged.
void put_home_file(const std::string& name, const std::string& text) {
  make_parent_folders(home_file(name).c_str());
  FILE* f = std::fopen(home_file(name).c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

TEST_F(ConsoleTest, KeyFilesRoundTripAndABadFileKeepsTheKeys) {
  camera_key_count = 0;
  free_camera.x = 1.5f;
  free_camera.y = 2;
  free_camera.z = -3;
  free_camera.yaw = 90 * 0.017453292519943295f;
  free_camera.pitch = 0;
  race_clock.current_tick = 640;
  run_console_line("/addkey");
  race_clock.current_tick = 100;
  free_camera.pitch = 10 * 0.017453292519943295f;
  run_console_line("/addkey");
  // The blanks around "k1" are trimmed. The file is the two keys in list order, tick 100 before
  // tick 640, one camera_keyframe_line each.
  ASSERT_EQ(run_console_line("/writekeys  k1 "), 1);
  EXPECT_EQ(newest(), "Camera keys saved");
  const std::string text = test_read_file(home_file("keycam/k1"));
  std::string expected;
  camera_keyframe_line(camera_keys[0], &expected);
  camera_keyframe_line(camera_keys[1], &expected);
  EXPECT_EQ(text, expected);
  // The yaw-90, pitch-0 key's position and rotation at four decimals.
  EXPECT_NE(text.find("1.5000 2.0000 -3.0000 0.0000 0.7071 -0.0000 0.7071"), std::string::npos) << text;

  camera_key_count = 0;
  // The read puts the keys back with their ticks and positions.
  ASSERT_EQ(run_console_line("/readkeys k1"), 1);
  EXPECT_EQ(newest(), "Camera keys updated");
  ASSERT_EQ(camera_key_count, 2u);
  EXPECT_EQ(camera_keys[0].tick, 100);
  EXPECT_EQ(camera_keys[1].tick, 640);
  EXPECT_FLOAT_EQ(camera_keys[1].position[0], 1.5f);

  // The third line is short: the two keys before it are the list now, in
  // the file's order.
  put_home_file("keycam/bad", "1 2 3 0 0 0 1 60 300\n1 2 3 0 0 0 1 60 200\n1 2 3 0 0 0 1 60\n");
  run_console_line("/readkeys bad");
  EXPECT_NE(newest().find("Error reading camera keys"), std::string::npos);
  EXPECT_NE(newest().find("line 3"), std::string::npos) << newest();
  // The keys read before the bad line replace the list unsorted, 300 before 200, as the file had
  // them.
  ASSERT_EQ(camera_key_count, 2u);
  EXPECT_EQ(camera_keys[0].tick, 300);
  EXPECT_EQ(camera_keys[1].tick, 200);

  // A missing file and an empty name both fail with the same error. The list keeps the two keys
  // from the bad file.
  run_console_line("/readkeys nosuch");
  EXPECT_NE(newest().find("Error reading camera keys"), std::string::npos);
  run_console_line("/readkeys");
  EXPECT_EQ(newest(), "Error reading camera keys");
  run_console_line("/writekeys   ");
  EXPECT_EQ(newest(), "Error saving camera keys");
  EXPECT_EQ(camera_key_count, 2u);
  camera_key_count = 0;
  race_clock.current_tick = 0;
}

// Each case gives the text, the result, the 1-based bad line and the ticks taken. An empty text
// succeeds and sets count to 0 even though it starts at 99. The last line needs no newline, and
// trailing words and "\r\n" are accepted. An empty line is bad, and so are a nan position, an inf
// value, a tick past int range and a tick that is not a number.
TEST(CameraKeyFile, LinesAreReadInFileOrderUpToTheFirstBadOne) {
  struct read_case {
    const char* text;
    int ok;
    int bad_line;
    std::vector<int> ticks;  // of the keys taken, in order
  } cases[] = {
      {"", 1, 0, {}},
      {"0 0 0 0 0 0 1 60 5\n0 0 0 0 0 0 1 61 2\n0 0 0 0 0 0 1 62 5", 1, 0, {5, 2, 5}},
      {"0 0 0 0 0 0 1 60 5 trailing words\r\n", 1, 0, {5}},
      {"0 0 0 0 0 0 1 60 5\n\n0 0 0 0 0 0 1 60 6\n", 0, 2, {5}},
      {"0 0 0 0 0 0 1 60 7\n0 0 nan 0 0 0 1 60 5\n", 0, 2, {7}},
      {"0 0 0 0 0 0 1 inf 5\n", 0, 1, {}},
      {"0 0 0 0 0 0 1 60 99999999999\n", 0, 1, {}},
      {"0 0 0 0 0 0 1 60 x\n", 0, 1, {}},
  };
  for (const read_case& c : cases) {
    camera_key keys[8];
    size_t count = 99;
    int bad_line = -1;
    const char* reason = nullptr;
    const int ok = parse_camera_keyframes(c.text, std::strlen(c.text), keys, 8, &count, &bad_line, &reason);
    EXPECT_EQ(ok, c.ok) << c.text;
    EXPECT_EQ(bad_line, c.bad_line) << c.text;
    EXPECT_EQ(reason != nullptr, !c.ok) << c.text;
    ASSERT_EQ(count, c.ticks.size()) << c.text;
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(keys[i].tick, c.ticks[i]) << c.text;
  }
  // One key more than the list holds, and a line past 1024 characters.
  const char* three = "1 0 0 0 0 0 1 60 5\n2 0 0 0 0 0 1 60 5\n3 0 0 0 0 0 1 60 1\n";
  camera_key keys[3];
  size_t count = 0;
  int bad_line = 0;
  const char* reason = nullptr;
  // With room for two keys, the third line is reported bad, and both keys before it are kept.
  EXPECT_EQ(parse_camera_keyframes(three, std::strlen(three), keys, 2, &count, &bad_line, &reason), 0);
  EXPECT_EQ(bad_line, 3);
  EXPECT_EQ(count, 2u);
  const std::string long_line = "0 0 0 0 0 0 1 60 5" + std::string(1100, ' ') + "\n";
  EXPECT_EQ(parse_camera_keyframes(long_line.data(), long_line.size(), keys, 3, &count, &bad_line, &reason), 0);
}

// Without a recorder file the name is refused and stays empty.
TEST_F(ConsoleTest, NamingTheDemoBeingRecorded) {
  demo_save_name[0] = 0;
  demo_recorder.file = nullptr;
  run_console_line("/namedemo best");
  EXPECT_EQ(newest(), "Not currently recording a demo");
  EXPECT_STREQ(demo_save_name, "");

  static stream recording;  // only its presence matters here
  demo_recorder.file = &recording;
  // 1016 characters plus ".bkdemo" is accepted, while 1017 is refused as too long. Names with
  // "..", "/" or "\\" leave the kept name unchanged, and a bare command prints its usage.
  const std::string longest(1016, 'a');
  struct name_case {
    std::string line;
    const char* message;
    std::string name;  // "" : unchanged from "kept.bkdemo"
  } cases[] = {
      {"/namedemo best", "Demo name updated", "best.bkdemo"},
      {"/namedemo   lap.bkdemo more words", "Demo name updated", "lap.bkdemo"},
      {"/namedemo " + longest, "Demo name updated", longest + ".bkdemo"},
      {"/namedemo " + longest + "a", "Name too long", ""},
      {"/namedemo ../up", nullptr, ""},
      {"/namedemo a/b", nullptr, ""},
      {"/namedemo a\\b", nullptr, ""},
      {"/namedemo", "Usage: namedemo <name>", ""},
  };
  for (const name_case& c : cases) {
    std::snprintf(demo_save_name, sizeof demo_save_name, "kept.bkdemo");
    // The console's line is at most 119 characters; the name reaches the
    // command whole when it comes another way.
    const char* argument = c.line.c_str() + std::strlen("/namedemo");
    // Skips the one blank after the command so the argument reaches name_demo as the console would
    // pass it.
    if (*argument == ' ') ++argument;
    message_ring_clear();
    name_demo(argument);
    if (c.message) {
      EXPECT_EQ(newest(), c.message) << c.line.substr(0, 40);
    }
    EXPECT_EQ(demo_save_name, c.name.empty() ? std::string("kept.bkdemo") : c.name) << c.line.substr(0, 40);
  }
  // A short name also works through the console line itself.
  EXPECT_EQ(run_console_line("/namedemo short"), 1);
  EXPECT_STREQ(demo_save_name, "short.bkdemo");
  demo_recorder.file = nullptr;
  demo_save_name[0] = 0;
}

TEST_F(ConsoleTest, TrackInfoHasSixLinesAndTheLoadedHash) {
  const std::string saved_folder = track_folder;
  // With an empty track folder there is no track, so nothing is written.
  track_folder[0] = 0;
  run_console_line("/savetrackinfo");
  EXPECT_EQ(newest(), "No track loaded");

  std::snprintf(track_folder, sizeof track_folder, "infotrack");
  std::snprintf(track_long_name, sizeof track_long_name, "Info Track");
  const route_block saved_route = route;
  route.first_lap_gates = 7;
  route.normal_lap_gates = 5;
  const int32_t saved_count = checkpoint_count;
  checkpoint_count = 6;
  // Hash byte i is i*13+1, written as two hex digits each: byte 1 is 14, giving "0e". The six
  // lines are the folder, long name, first-lap gates, normal-lap gates, gate count and hash.
  for (int i = 0; i < digest_bytes; ++i) track_hash[i] = static_cast<uint8_t>(i * 13 + 1);
  ASSERT_EQ(run_console_line("/savetrackinfo"), 1);
  EXPECT_EQ(newest(), "Track info saved to infotrack.trackinfo");
  EXPECT_EQ(test_read_file(home_file("infotrack.trackinfo")),
            "dir=infotrack\nlongname=Info Track\nfirstlap=7\nnormallap=5\ngatecount=6\n"
            "hash=010e1b2835424f5c697683909daab7c4d1deebf8\n");
  route = saved_route;
  checkpoint_count = saved_count;
  std::snprintf(track_folder, sizeof track_folder, "%s", saved_folder.c_str());
}

}  // namespace
