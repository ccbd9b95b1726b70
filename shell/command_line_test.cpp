/*
 * Tests the command-line parser through its public calls: match_option on a bare cursor, and
 * parse_command_line, check_command_line_words and command_line_asks_help on argument lists built
 * by argv_builder. The fixture sets every global the parser writes back to a known value, so each
 * expectation compares against those starting values. Table-driven tests call SetUp again between
 * cases, because gtest runs it only once per test. Messages are compared as whole strings, so a
 * change in a range's wording or in the cut of a long value shows up here. Clamp reports are
 * caught through captured standard error and the test log.
 */
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/model_settings.h"
#include "assets/texture_settings.h"
#include "bike/wheel_contacts.h"
#include "draw/draw_settings.h"
#include "net/net_client.h"
#include "platform/test_support_log.h"
#include "race/game_state.h"
#include "race/loop_options.h"
#include "robot/lines.h"
#include "terrain/ground_texture.h"
#include "terrain/terrain_mesh.h"
#include "terrain/terrain_settings.h"
#include "ui/race_setup_pages.h"
#include "ui/video_modes.h"

namespace {

// argv for a list of arguments, the program name first.
struct argv_builder {
  // Owns the strings that pointers points into. Those pointers stay valid because text is never
  // changed after the constructor.
  std::vector<std::string> text;
  std::vector<char*> pointers;
  explicit argv_builder(std::vector<std::string> args) : text(std::move(args)) {
    text.insert(text.begin(), "brakkan");
    // &s[0] gives the writable char* that argv's type needs. The trailing null ends the list the
    // way a real argv ends.
    for (auto& s : text) pointers.push_back(&s[0]);
    pointers.push_back(nullptr);
  }
  // The program name counts, so an empty list gives argc 1 and a cursor with nothing to walk.
  int argc() const { return static_cast<int>(text.size()); }
  char** argv() { return pointers.data(); }
};

class options_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // The parser writes these globals directly, so each one is reset here to keep one test's
    // options from reaching the next.
    game_state = game_state_record{};
    net_options = net_options_record{};
    learn_lines = 0;
    draw_options = draw_options_record{};
    rotate_lineup = 0;
    // Gives loop_options the values the tests expect when no option is given, such as show_hud 1
    // and erosion_level -1.
    loop_options = loop_options_record{1, 1, 0, 0.0, 0, 0, 0, {0, 0, 0}, nullptr, nullptr, -1};
    texture_reduction = 1;
    ground_texture_level0 = 1;
    roost_density = 1000;
    lod_error_scale = 0.5f;
    model_lod_scale = 1;
    model_lod_offset = 0;
    no_vertex_arrays = 0;
    xres = 640;
    yres = 480;
    draw_fps = draw_time = draw_speed = 0;
    draw_ping = 1;
  }
  // Puts back the two values some tests set and that SetUp leaves alone.
  void TearDown() override {
    no_vertex_arrays = 0;
    mmx_available = 0;
  }
  command_line parse(std::vector<std::string> args) {
    // Kept in the fixture because the parser stores pointers into argv (track, server, password,
    // demo_argument), and those must outlive the returned record. The next parse replaces it.
    args_ = std::make_unique<argv_builder>(std::move(args));
    command_line out;
    parse_command_line(args_->argc(), args_->argv(), &out);
    return out;
  }
  std::unique_ptr<argv_builder> args_;
};

TEST(match_option, cases) {
  struct test_case {
    std::vector<std::string> args;
    const char* name;
    bool valued;
    int result;
    const char* value;  // expected value (valued options); "(null)" = none
    int consumed;
    int end_of_options;
  };
  // "--trackx" checks the '=' rule, and "--lod-bias -2" a value starting with '-'. "--" with a
  // flag name gives 0 and leaves end_of_options unset, because only valued matching reads "--".
  const test_case cases[] = {
      {{"--track=quarrybend"}, "--track", true, 1, "quarrybend", 1, 0},
      {{"--track", "quarrybend"}, "--track", true, 1, "quarrybend", 2, 0},
      {{"--track"}, "--track", true, 1, "(null)", 1, 0},
      {{"--track="}, "--track", true, 1, "", 1, 0},
      {{"--trackx"}, "--track", true, 0, "(null)", 0, 0},
      {{"--lod-bias", "-2"}, "--lod-bias", true, 1, "-2", 2, 0},
      {{"--", "--track"}, "--track", true, 0, "(null)", 1, 1},
      {{"--editor"}, "--editor", false, 1, nullptr, 1, 0},
      {{"--editor=1"}, "--editor", false, 0, nullptr, 0, 0},
      {{"--editor", "x"}, "--editor", false, 1, nullptr, 1, 0},
      {{"--"}, "--editor", false, 0, nullptr, 0, 0},
      {{}, "--editor", false, 0, nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    argv_builder a(c.args);
    arg_cursor cursor;
    arg_cursor_init(&cursor, a.argc(), a.argv());
    const int before = cursor.remaining;
    // A marker value: a matching valued case must overwrite it, with null where nothing followed,
    // so a value left unset fails the compare.
    const char* value = "(untouched)";
    const int result = match_option(&cursor, c.name, c.valued ? &value : nullptr);
    const std::string where = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(result, c.result) << where;
    // The number consumed is read off remaining: 2 for "name value", and 1 for "name=value", a
    // lone name or "--".
    EXPECT_EQ(before - cursor.remaining, c.consumed) << where;
    EXPECT_EQ(cursor.end_of_options, c.end_of_options) << where;
    if (c.valued && c.result) {
      EXPECT_STREQ(value ? value : "(null)", c.value) << where;
    }
  }
}

TEST(match_option, nothing_matches_after_the_end_of_options) {
  argv_builder a({"--", "--track", "x"});
  arg_cursor cursor;
  arg_cursor_init(&cursor, a.argc(), a.argv());
  const char* value = nullptr;
  // The first call consumes "--" and gives 0. The second finds end_of_options set and gives 0
  // without consuming anything.
  EXPECT_EQ(match_option(&cursor, "--track", &value), 0);
  EXPECT_EQ(match_option(&cursor, "--track", &value), 0);
  EXPECT_EQ(match_option(&cursor, "--nosound", nullptr), 0);
  // Only "--" was consumed, so two of the three arguments remain.
  EXPECT_EQ(cursor.remaining, 2);
}

TEST_F(options_test, flags_and_values_reach_their_targets) {
  // One command line holds every flag and a value of each kind, in both "name value" and
  // "name=value" forms. "--rotate-lineup -3" and "--lod-bias -2" show that a value beginning with
  // '-' is taken as the value.
  command_line c = parse({"--fugly", "--nosound", "--novertexarrays", "--learn", "--super-debug", "--practice",
                          "--warp", "--record-video", "--editor", "--hidden-pause", "--hidden-hud",
                          "--accurate-skip", "--glfinish", "--print-orientation", "--rotate-lineup", "-3",
                          "--width", "400", "--height=300", "--depth", "24", "--zdepth=32", "--draw-fps", "1",
                          "--draw-time=2", "--draw-ping", "3", "--draw-speed", "4", "--draw-render-stats", "5",
                          "--track=quarrybend", "--password", "pw", "--record-audio", "a.raw",
                          "--chase-center", "1.5,-2,3e2", "--fake-loss", "150", "--roostfrequency", "-7",
                          "--lod-bias", "-2", "--detail", "0.25", "--max-detail-distance", "9"});
  ASSERT_EQ(c.status, command_line_ok) << c.message;
  EXPECT_EQ(draw_options.fugly, 1);
  EXPECT_EQ(c.nosound, 1);
  EXPECT_EQ(no_vertex_arrays, 1);
  EXPECT_EQ(learn_lines, 1);
  // --super-debug gives level 2.
  EXPECT_EQ(game_state.debug_level, 2);
  EXPECT_EQ(game_state.practice, 1);
  EXPECT_EQ(loop_options.warp, 1);
  EXPECT_EQ(loop_options.record_video, 1);
  EXPECT_EQ(game_state.editor_enabled, 1);
  EXPECT_EQ(loop_options.show_pause_text, 0);
  EXPECT_EQ(loop_options.show_hud, 0);
  EXPECT_EQ(game_state.accurate_skip, 1);
  EXPECT_EQ(loop_options.gl_finish, 1);
  EXPECT_EQ(draw_options.print_orientation, 1);
  EXPECT_EQ(rotate_lineup, -3);
  EXPECT_EQ(xres, 400);
  EXPECT_EQ(yres, 300);
  EXPECT_EQ(c.window_size, 1);  // a window of that size this run
  EXPECT_EQ(c.depth, 24);
  EXPECT_EQ(c.zdepth, 32);
  EXPECT_EQ(draw_fps, 1);
  EXPECT_EQ(draw_time, 2);
  EXPECT_EQ(draw_ping, 3);
  EXPECT_EQ(draw_speed, 4);
  EXPECT_EQ(draw_options.draw_render_stats, 5);
  EXPECT_STREQ(c.track, "quarrybend");
  EXPECT_STREQ(game_state.track_dir, "quarrybend");
  EXPECT_STREQ(net_options.net_password, "pw");
  EXPECT_STREQ(loop_options.record_audio_name, "a.raw");
  EXPECT_EQ(loop_options.chase_center_set, 1);
  EXPECT_FLOAT_EQ(loop_options.chase_center[0], 1.5f);
  EXPECT_FLOAT_EQ(loop_options.chase_center[1], -2.0f);
  EXPECT_FLOAT_EQ(loop_options.chase_center[2], 300.0f);
  // Clamped, not refused: fake-loss 150 becomes 100 and roostfrequency -7 becomes 0.
  EXPECT_EQ(net_options.fake_loss, 100);
  EXPECT_EQ(roost_density, 0);
  EXPECT_FLOAT_EQ(model_lod_offset, -2.0f);
  EXPECT_FLOAT_EQ(lod_error_scale, 0.25f);
  EXPECT_EQ(game_state.demo_argument, nullptr);
  // No --bikes was given, so notice stays the empty string left by the zeroed record.
  EXPECT_STREQ(c.notice, "");
}

TEST_F(options_test, defaults_when_nothing_is_given) {
  command_line c = parse({});
  EXPECT_EQ(c.status, command_line_ok);
  EXPECT_EQ(c.depth, 16);
  EXPECT_EQ(c.zdepth, 16);
  EXPECT_EQ(xres, 640);
  EXPECT_EQ(c.window_size, 0);  // the saved Video Mode
  // A second parse in the same test: a height alone also sets window_size.
  EXPECT_EQ(parse({"--height", "600"}).window_size, 1);
  EXPECT_EQ(draw_ping, 1);
  EXPECT_EQ(c.track, nullptr);
  EXPECT_EQ(loop_options.show_hud, 1);
  // SetUp's -1 is still there, so erosion_level is untouched when --erode is not given.
  EXPECT_EQ(loop_options.erosion_level, -1);
  EXPECT_EQ(texture_reduction, 1);
}

TEST_F(options_test, clamped_and_derived_values) {
  struct test_case {
    std::vector<std::string> args;
    int texture_skip, ground_skip;
    double fake_lag;
    int erode;
    float lod_scale;
    double lock_fps;
  };
  // The columns are the expected texture_reduction, ground_texture_level0, fake_lag in seconds,
  // erosion_level, model_lod_scale and lock_fps. Values a case does not touch keep SetUp's 1, 1,
  // 0, -1, 1 and 0.
  const test_case cases[] = {
      {{"--texture-detail", "9"}, 4, 4, 0, -1, 1, 0},
      {{"--texture-detail=-3"}, 0, 0, 0, -1, 1, 0},
      {{"--ground-texture-detail", "2"}, 1, 2, 0, -1, 1, 0},
      {{"--fake-lag", "250"}, 1, 1, 0.25, -1, 1, 0},
      {{"--fake-lag", "5000"}, 1, 1, 1.0, -1, 1, 0},
      {{"--fake-lag", "-5"}, 1, 1, 0, -1, 1, 0},
      {{"--erode", "0.5"}, 1, 1, 0, 512, 1, 0},
      {{"--erode", "1000"}, 1, 1, 0, 102400, 1, 0},
      {{"--erode", "-1"}, 1, 1, 0, 0, 1, 0},
      {{"--lod-scale", "0"}, 1, 1, 0, -1, 0.000001f, 0},
      {{"--lod-scale", "1e9"}, 1, 1, 0, -1, 1000000.0f, 0},
      {{"--lod-scale", "2.5"}, 1, 1, 0, -1, 2.5f, 0},
      {{"--lock-fps", "0"}, 1, 1, 0, -1, 1, 0},
      {{"--lock-fps", "0.2"}, 1, 1, 0, -1, 1, 1},
      {{"--lock-fps", "60"}, 1, 1, 0, -1, 1, 60},
      {{"--lock-fps", "5000"}, 1, 1, 0, -1, 1, 1000},
  };
  for (const auto& c : cases) {
    // TEST_F runs SetUp once per test, so it is called for each case to undo the previous case's
    // option.
    SetUp();
    const command_line out = parse(c.args);
    const std::string where = c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
    ASSERT_EQ(out.status, command_line_ok) << where << ": " << out.message;
    EXPECT_EQ(texture_reduction, c.texture_skip) << where;
    EXPECT_EQ(ground_texture_level0, c.ground_skip) << where;
    EXPECT_DOUBLE_EQ(net_options.fake_lag, c.fake_lag) << where;
    EXPECT_EQ(loop_options.erosion_level, c.erode) << where;
    EXPECT_FLOAT_EQ(model_lod_scale, c.lod_scale) << where;
    EXPECT_DOUBLE_EQ(loop_options.lock_fps, c.lock_fps) << where;
  }
}

// A refused number says what its option takes; the other values name the
// option alone.
TEST_F(options_test, bad_values_are_refused_with_what_the_option_takes) {
  // The text value_range gives for --connect.
  const std::string connect_takes =
      "HOST or HOST:PORT (PORT a whole number from 1 to 65535), at most 126 characters";
  struct test_case {
    std::vector<std::string> args;
    std::string message;
  };
  // Fifty 9s are shown as forty and "...". For the 127 a's, the 12-character prefix plus 28 a's
  // make the 40 shown. "--editor=1" is an unknown option because flags match only their exact
  // text.
  const test_case cases[] = {
      {{"--texture-detail", "x"}, "Bad arg for --texture-detail: takes a whole number from 0 to 4, not 'x'\n"},
      {{"--texture-detail", "3x"}, "Bad arg for --texture-detail: takes a whole number from 0 to 4, not '3x'\n"},
      {{"--ground-texture-detail="}, "Bad arg for --ground-texture-detail: takes a whole number from 0 to 4, not ''\n"},
      {{"--roostfrequency", "1.5"}, "Bad arg for --roostfrequency: takes a whole number from 0 to 1000, not '1.5'\n"},
      {{"--erode", "nan"}, "Bad arg for --erode: takes a number from 0 to 100, not 'nan'\n"},
      {{"--detail", "0"}, "Bad arg for --detail: takes a number above 0, up to 3e38, not '0'\n"},
      {{"--detail", "-1"}, "Bad arg for --detail: takes a number above 0, up to 3e38, not '-1'\n"},
      {{"--max-detail-distance", "far"}, "Bad arg for --max-detail-distance: takes a number, not 'far'\n"},
      {{"--lod-scale", "inf"}, "Bad arg for --lod-scale: takes a number from 0.000001 to 1000000, not 'inf'\n"},
      {{"--lod-bias", "1e400"}, "Bad arg for --lod-bias: takes a number from -3e38 to 3e38, not '1e400'\n"},
      {{"--lock-fps", "nan"}, "Bad arg for --lock-fps: takes 0 (no cap) or a number from 1 to 1000, not 'nan'\n"},
      {{"--lock-fps", "-1"}, "Bad arg for --lock-fps: takes 0 (no cap) or a number from 1 to 1000, not '-1'\n"},
      {{"--fake-lag", " 5"}, "Bad arg for --fake-lag: takes a number of milliseconds from 0 to 1000, not ' 5'\n"},
      {{"--fake-loss", "ten"}, "Bad arg for --fake-loss: takes a whole number from 0 to 100, not 'ten'\n"},
      {{"--rotate-lineup", "1.0"},
       "Bad arg for --rotate-lineup: takes a whole number from -2147483648 to 2147483647, not '1.0'\n"},
      {{"--width", "-5"}, "Bad arg for --width: takes a whole number from 1 to 16384, not '-5'\n"},
      {{"--width", "0"}, "Bad arg for --width: takes a whole number from 1 to 16384, not '0'\n"},
      {{"--height", "99999"}, "Bad arg for --height: takes a whole number from 1 to 16384, not '99999'\n"},
      {{"--height"}, "Bad arg for --height: takes a whole number from 1 to 16384, none given\n"},
      {{"--width", std::string(50, '9')},
       "Bad arg for --width: takes a whole number from 1 to 16384, not '" + std::string(40, '9') + "...'\n"},
      {{"--depth", "15"}, "Bad arg for --depth: takes 16, 24 or 32, not '15'\n"},
      {{"--zdepth=abc"}, "Bad arg for --zdepth: takes 16, 24 or 32, not 'abc'\n"},
      {{"--draw-fps", "-1"}, "Bad arg for --draw-fps: takes a whole number from 0 to 2147483647, not '-1'\n"},
      {{"--draw-render-stats", "1x"},
       "Bad arg for --draw-render-stats: takes a whole number from 0 to 2147483647, not '1x'\n"},
      {{"--chase-center", "1,2"}, "Bad arg for --chase-center: takes three numbers, X,Y,Z, not '1,2'\n"},
      {{"--chase-center", "1,2,3,4"}, "Bad arg for --chase-center: takes three numbers, X,Y,Z, not '1,2,3,4'\n"},
      {{"--chase-center", "1,nan,3"}, "Bad arg for --chase-center: takes three numbers, X,Y,Z, not '1,nan,3'\n"},
      {{"--track"}, "Bad arg for --track\n"},
      {{"--track="}, "Bad arg for --track\n"},
      {{"--record-audio"}, "Bad arg for --record-audio\n"},
      {{"--password"}, "Bad arg for --password\n"},
      {{"--bikes"}, "Bad arg for --bikes\n"},
      {{"--connect", "brakkanware:"}, "Bad arg for --connect: takes " + connect_takes + ", not 'brakkanware:'\n"},
      {{"--connect", "brakkanware:" + std::string(127, 'a')},
       "Bad arg for --connect: takes " + connect_takes + ", not 'brakkanware:" + std::string(28, 'a') + "...'\n"},
      {{"--connect", "127.0.0.1:-1"}, "Bad arg for --connect: takes " + connect_takes + ", not '127.0.0.1:-1'\n"},
      {{"--connect=race.example.org:99999999"},
       "Bad arg for --connect: takes " + connect_takes + ", not 'race.example.org:99999999'\n"},
      {{"--connect", "brakkanware:10.0.0.1:0"},
       "Bad arg for --connect: takes " + connect_takes + ", not 'brakkanware:10.0.0.1:0'\n"},
      {{"--connect", "10.0.0.1:65536"}, "Bad arg for --connect: takes " + connect_takes + ", not '10.0.0.1:65536'\n"},
      {{"--connect", "10.0.0.1:80x"}, "Bad arg for --connect: takes " + connect_takes + ", not '10.0.0.1:80x'\n"},
      {{"--editor=1"}, "bad option '--editor=1' (brakkan --help lists the options)\n"},
      {{"-x"}, "bad option '-x' (brakkan --help lists the options)\n"},
      {{"a.bkdemo", "b.bkdemo"}, "Too many files!\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    const command_line out = parse(c.args);
    // Each case starts from SetUp's values and expects a stop with this exact line.
    EXPECT_EQ(out.status, command_line_error) << c.args[0];
    EXPECT_EQ(std::string(out.message), c.message) << c.args[0];
  }
}

// A number clamped into its option's range is taken, and the value taken
// is said on standard error and in the log.
TEST_F(options_test, a_clamped_value_is_said_with_the_value_taken) {
  const struct {
    std::vector<std::string> args;
    const char* said;  // "" when the value is taken as it reads
  } cases[] = {
      {{"--erode", "1e20"}, "--erode 1e20: takes a number from 0 to 100, 100 taken\n"},
      {{"--fake-lag", "1e20"}, "--fake-lag 1e20: takes a number of milliseconds from 0 to 1000, 1000 taken\n"},
      {{"--texture-detail", "-5"}, "--texture-detail -5: takes a whole number from 0 to 4, 0 taken\n"},
      {{"--texture-detail", "99999999999999999999999"},
       "--texture-detail 99999999999999999999999: takes a whole number from 0 to 4, 4 taken\n"},
      {{"--roostfrequency", "-5"}, "--roostfrequency -5: takes a whole number from 0 to 1000, 0 taken\n"},
      {{"--fake-loss=150"}, "--fake-loss 150: takes a whole number from 0 to 100, 100 taken\n"},
      {{"--lod-scale", "0"}, "--lod-scale 0: takes a number from 0.000001 to 1000000, 1e-06 taken\n"},
      {{"--lock-fps", "0.2"}, "--lock-fps 0.2: takes 0 (no cap) or a number from 1 to 1000, 1 taken\n"},
      {{"--lock-fps", "0"}, ""},
      {{"--fake-lag", "1000"}, ""},
      {{"--erode", "0"}, ""},
  };
  for (const auto& c : cases) {
    SetUp();
    // Begins a captured log for this case, read back by test_log_text and closed by test_log_end.
    test_log_begin();
    testing::internal::CaptureStderr();
    const command_line out = parse(c.args);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string log = test_log_text();
    test_log_end();
    EXPECT_EQ(out.status, command_line_ok) << c.args[0] << ": " << out.message;
    // Standard error must hold exactly the one line, or nothing for a value already in range, such
    // as "--lock-fps 0", which skips the clamp.
    EXPECT_EQ(err, c.said) << c.args[0];
    if (c.said[0]) {
      // Each log entry carries a prefix ending in "] ", so the line is searched for right after
      // one.
      EXPECT_NE(log.find(std::string("] ") + c.said), std::string::npos) << log;
    }
  }
}

// "--help" counts only where an option stands: not as an option's value,
// not after "--", and not glued to a value.
TEST(command_line_help, only_where_an_option_stands) {
  const struct {
    std::vector<std::string> args;
    int asks;
  } cases[] = {
      {{"--help"}, 1},
      {{"--nosound", "--width", "5", "--help", "demo.bkdemo"}, 1},
      {{"--bad", "--help"}, 1},
      {{"--track", "--help"}, 0},
      {{"--password=--help"}, 0},
      {{"--", "--help"}, 0},
      {{"--help=1"}, 0},
      {{}, 0},
  };
  // "--track --help" and "--password=--help" make it a value, "--" makes it a file, and "--help=1"
  // is no exact match. An unknown word before it is stepped over.
  for (const auto& c : cases) {
    argv_builder a(c.args);
    EXPECT_EQ(command_line_asks_help(a.argc(), a.argv()), c.asks) << (c.args.empty() ? "" : c.args.back());
  }
}

// The check made before the log is begun: every word and value judged as
// the parse judges it, and nothing set or said.
TEST_F(options_test, the_words_check_refuses_as_the_parse_does_and_sets_nothing) {
  const struct {
    std::vector<std::string> args;
    const char* message;  // null: passes the check
  } cases[] = {
      {{"--bogus"}, "bad option '--bogus' (brakkan --help lists the options)\n"},
      {{"--width", "800", "-x"}, "bad option '-x' (brakkan --help lists the options)\n"},
      {{"--nosound", "--track"}, "Bad arg for --track\n"},
      {{"a.bkdemo", "b.bkdemo"}, "Too many files!\n"},
      {{"--width", "0"}, "Bad arg for --width: takes a whole number from 1 to 16384, not '0'\n"},
      {{"--height", "600", "--lock-fps", "-1"},
       "Bad arg for --lock-fps: takes 0 (no cap) or a number from 1 to 1000, not '-1'\n"},
      {{"--width", "800", "--erode", "1e20", "--", "--bogus"}, nullptr},  // clamped, not refused; "--bogus" a file
      {{"--open-home", "--bogus"}, nullptr},                              // the parse ends at --open-home
  };
  for (const auto& c : cases) {
    SetUp();
    argv_builder a(c.args);
    command_line out;
    testing::internal::CaptureStderr();
    check_command_line_words(a.argc(), a.argv(), &out);
    // Judging says nothing, not even the clamp line for --erode 1e20.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.args[0];
    EXPECT_EQ(out.status == command_line_error, c.message != nullptr) << c.args[0];
    // The globals keep SetUp's values whatever the case holds.
    EXPECT_EQ(loop_options.erosion_level, -1) << c.args[0];
    EXPECT_EQ(xres, 640) << c.args[0];
    EXPECT_EQ(game_state.demo_argument, nullptr) << c.args[0];
    if (c.message) {
      EXPECT_STREQ(out.message, c.message) << c.args[0];
      // The applying parse on the same words gives the same message, so both walks refuse alike.
      EXPECT_STREQ(parse(c.args).message, c.message) << c.args[0];
    }
  }
}

TEST_F(options_test, an_unchecked_bad_value_leaves_its_target) {
  // Options apply left to right: 2 is written before the second value is refused, and the refusal
  // writes nothing.
  const command_line c = parse({"--texture-detail", "2", "--texture-detail", "x"});
  EXPECT_EQ(c.status, command_line_error);
  EXPECT_EQ(texture_reduction, 2);
}

TEST_F(options_test, demo_argument_and_end_of_options) {
  command_line c = parse({"race.bkdemo"});
  EXPECT_EQ(c.status, command_line_ok);
  EXPECT_STREQ(game_state.demo_argument, "race.bkdemo");

  SetUp();
  // "--" ends the options, so "-odd.bkdemo" is taken as a file, not reported as a bad option.
  c = parse({"--nosound", "--", "-odd.bkdemo"});
  EXPECT_EQ(c.status, command_line_ok) << c.message;
  EXPECT_EQ(c.nosound, 1);
  EXPECT_STREQ(game_state.demo_argument, "-odd.bkdemo");

  SetUp();
  // After "--", an option's name is only a file name.
  c = parse({"--", "--nosound"});
  EXPECT_EQ(c.status, command_line_ok) << c.message;
  EXPECT_EQ(c.nosound, 0);
  EXPECT_STREQ(game_state.demo_argument, "--nosound");

  SetUp();
  // A trailing "--" leaves no file.
  c = parse({"--fugly", "--"});
  EXPECT_EQ(c.status, command_line_ok) << c.message;
  EXPECT_EQ(game_state.demo_argument, nullptr);

  SetUp();
  // Two files are too many, even after "--".
  c = parse({"--", "a.bkdemo", "b.bkdemo"});
  EXPECT_STREQ(c.message, "Too many files!\n");
}

TEST_F(options_test, bikes_leaves_a_notice_and_parsing_goes_on) {
  // "4" is the value of --bikes, so "--nosound" is matched next and the parse goes on.
  const command_line c = parse({"--bikes", "4", "--nosound"});
  EXPECT_EQ(c.status, command_line_ok);
  EXPECT_STREQ(c.notice, "--bikes doesn't do anything anymore\n");
  EXPECT_EQ(c.nosound, 1);
}

TEST_F(options_test, open_home_ends_the_parse_at_once) {
  // --open-home stops the walk before "--width -5" is judged. In the second parse the bad width
  // comes first, and the error ends the walk.
  command_line c = parse({"--nosound", "--open-home", "--width", "-5"});
  EXPECT_EQ(c.status, command_line_open_home);
  c = parse({"--width", "-5", "--open-home"});
  EXPECT_EQ(c.status, command_line_error);
}

TEST_F(options_test, connect_drops_the_link_prefix) {
  command_line c = parse({"--connect", "brakkanware:race.example.org:19800"});
  ASSERT_EQ(c.status, command_line_ok);
  EXPECT_STREQ(c.server, "race.example.org:19800");
  EXPECT_STREQ(game_state.connect_target, "race.example.org:19800");

  SetUp();
  c = parse({"--connect=10.0.0.1"});
  EXPECT_STREQ(game_state.connect_target, "10.0.0.1");

  SetUp();
  // 126 characters after the prefix is the longest name taken.
  const std::string longest(connect_name_max, 'n');
  c = parse({"--connect", "brakkanware:" + longest});
  ASSERT_EQ(c.status, command_line_ok);
  EXPECT_EQ(std::strlen(game_state.connect_target), static_cast<size_t>(connect_name_max));

  // The ports at both ends are taken; letters after the colon make the
  // whole text a host name, which the lookup names if it fails.
  for (const char* server : {"10.0.0.1:1", "10.0.0.1:65535", "race.example.org:abc"}) {
    SetUp();
    c = parse({"--connect", server});
    EXPECT_EQ(c.status, command_line_ok) << server << ": " << c.message;
    EXPECT_STREQ(game_state.connect_target, server);
  }
}

TEST_F(options_test, nommx_clears_the_flag) {
  // Set first so the test shows that --nommx clears it; TearDown sets it back to 0.
  mmx_available = 1;
  EXPECT_EQ(parse({"--nommx"}).status, command_line_ok);
  EXPECT_EQ(mmx_available, 0);
}

}  // namespace
