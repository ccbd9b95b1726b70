/*
 * Exercises reading and writing the config text and file against the real settings table, bindings
 * and per-user folder. Each test starts from the defaults text captured in SetUp, with bindings
 * reset, the message ring cleared and any config and config~ removed from the first search root.
 * TearDown reads that text back so the global settings do not leak into the next test. Checks
 * compare config_text output, console lines gathered from the message ring, refused-line counts
 * from read_config_text and the files on disk; read passes the shown name "config", so every
 * expected message begins "config line N".
 */
#include "ui/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "assets/view_settings.h"
#include "core/console_settings.h"
#include "core/file.h"
#include "core/file_replace.h"
#include "core/message_ring.h"
#include "draw/draw_settings.h"
#include "ui/control_bindings.h"
#include "ui/game_settings.h"
#include "ui/video_modes.h"
#include "terrain/track.h"
#include "testing/test_env.h"

namespace {

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bindings are reset before the defaults are captured, so defaults holds the table's own
    // bindings rather than whatever an earlier test left.
    control_bindings_reset();
    defaults = config_text();
    message_ring_clear();
    // The search roots are rebuilt and the first one is the folder the config file lives in; paths
    // below are made by appending the file name directly to it.
    search_roots_free();
    home = search_root(0);
    std::filesystem::create_directories(home);
    // Without these removals MissingFileLeavesDefaults could find a file, and the backup checks
    // could see a config~ from an earlier test.
    std::filesystem::remove(home + "config");
    std::filesystem::remove(home + "config~");
  }
  void TearDown() override {
    // Puts back the real write, fsync and close in case a test replaced write with limited_write.
    file_replace_ops = {::write, ::fsync, ::close};
    // The settings are globals, so reading the defaults text back restores every value and binding
    // a test changed.
    read_config_text(defaults.data(), defaults.size(), "defaults");
    control_bindings_reset();
    // The defaults carry no track line, so reading them cannot clear a track name a test stored.
    config_track_name = nullptr;
  }
  // Console lines since the last clear, oldest first.
  std::string console() {
    std::string out;
    // Counting down from message_ring_size yields the oldest line first; a cleared ring gives an
    // empty string, which MissingFileLeavesDefaults relies on.
    for (int k = message_ring_size; k >= 1; --k) out += message_ring_line(k);
    return out;
  }
  int read(const std::string& text) { return read_config_text(text.data(), text.size(), "config"); }
  std::string defaults;
  std::string home;
};

// Moves every setting and binding away from its default.
void change_everything(int seed) {
  int count = 0;
  const settings_entry* all = settings_entries(&count);
  for (int i = 0; i < count; ++i) {
    const settings_entry& e = all[i];
    switch (e.kind) {
      case setting_int:
      {
        // An int lands at its minimum (or 0) plus 3, the seed and its index, so neighbouring
        // entries differ; one that would pass its maximum takes maximum minus seed, so seeds 0 and
        // 1 still differ.
        const double v = (e.minimum > 0 ? e.minimum : 0) + 3 + seed + i;
        *static_cast<int*>(e.item) = static_cast<int>(v <= e.maximum ? v : e.maximum - seed);
      }
        break;
      case setting_float:
        *static_cast<double*>(e.item) = 2.5 + seed;
        break;
      case setting_slider: {
        menu_slider* s = static_cast<menu_slider*>(e.item);
        *s->value = s->minimum + s->step * std::floor((s->maximum - s->minimum) * (0.1234567 + 0.01 * seed) / s->step);
        break;
      }
      case setting_list: {
        menu_option_list* l = static_cast<menu_option_list*>(e.item);
        *l->selected = (*l->selected + 1 + seed) % l->count;
        break;
      }
      case setting_text: {
        menu_text_field* f = static_cast<menu_text_field*>(e.item);
        // The size given includes the terminator, so the text always fits its field; entry 5 with
        // seed 0 reads "host0-5.example".
        std::snprintf(f->text, static_cast<size_t>(f->max_length) + 1, "host%d-%d.example", seed, i);
        break;
      }
      // The track is set by reading a track line in the tests instead.
      case setting_track:
        break;
    }
  }
  // Seed 0 gives an axis throttle, f11 pause and an unbound screenshot, while seed 1 gives keys
  // for all three, so a round trip has to switch each kind of binding.
  parse_binding(&control_bindings[binding_throttle], seed ? "(k)q" : "(-1,1)Pad.axis[1]");
  // Both seeds give left a reversed range, its minimum above its maximum, which must survive
  // writing and reading.
  parse_binding(&control_bindings[binding_left], "(0.25,-0.75)Pad axis 0");
  parse_binding(&control_bindings[binding_pause], seed ? "f12" : "f11");
  parse_binding(&control_bindings[binding_screenshot], seed ? "(k)p" : "(k)");
}

TEST_F(ConfigTest, EverySettingWritesAndReadsBack) {
  change_everything(0);
  // Starting with no track name, the track line read below is the only source of the one written.
  config_track_name = nullptr;
  ASSERT_EQ(read("track=quarrybend\n"), 0);
  const std::string first = config_text();
  EXPECT_NE(first, defaults);
  EXPECT_NE(first.find("fov=29.000000\n"), std::string::npos);  // 10 + 160 x 0.1234567, on its step
  EXPECT_NE(first.find("track=quarrybend\n"), std::string::npos);
  EXPECT_NE(first.find("throttle_key=(-1.000000,1.000000)Pad.axis[1]\n"), std::string::npos);
  EXPECT_NE(first.find("pause_key=(k)f11\n"), std::string::npos);
  EXPECT_NE(first.find("screenshot_key=(k)\n"), std::string::npos);
  // The writer uses bare line feeds.
  EXPECT_EQ(first.find('\r'), std::string::npos);

  // Moving everything again means only reading first can bring its values back.
  change_everything(1);
  ASSERT_NE(config_text(), first);
  // Every line of the text just written must be taken with no refusals.
  EXPECT_EQ(read(first), 0) << console();
  EXPECT_EQ(config_text(), first);
  EXPECT_DOUBLE_EQ(fov, 29);
  EXPECT_STREQ(control_bindings[binding_throttle].axis_name, "Pad.axis[1]");
  EXPECT_EQ(control_bindings[binding_throttle].key_name, nullptr);
  EXPECT_FLOAT_EQ(control_bindings[binding_left].axis_minimum, 0.25f);
  EXPECT_FLOAT_EQ(control_bindings[binding_left].axis_maximum, -0.75f);
  // An unbound key reads back as an empty name, not null, and that is what writes "(k)" again.
  EXPECT_STREQ(control_bindings[binding_screenshot].key_name, "");

  // The file itself: written, read back, written again byte for byte.
  ASSERT_EQ(write_config(), 1);
  const std::string on_disk = test_read_file(home + "config");
  EXPECT_EQ(on_disk, first);
  change_everything(1);
  read_config();
  ASSERT_EQ(write_config(), 1);
  // With identical contents, the second write leaves config~ as a copy of the first file.
  EXPECT_EQ(test_read_file(home + "config"), on_disk);
  EXPECT_EQ(test_read_file(home + "config~"), on_disk);
}

TEST_F(ConfigTest, DefaultsAreTheTablesOwn) {
  const std::string t = defaults;
  for (const char* line :
       {"xres=640\n", "draw_ping=1\n", "record=No\n", "skill=Novice\n", "laps=5.000000\n", "slot17=Robot\n",
        "slot19=Human\n", "slot23=Empty\n", "time_trial_abort=Yes\n", "video_mode=Default Fullscreen\n",
        "ground_texture_dim=128x128\n", "render_texture=Hardware/Direct\n", "roost_density=250.000000\n",
        "fov=110.000000\n", "first_person_height=0.000000\n", "playback_mode=Playback Only\n",
        "billboard_optimize_lookahead=8\n", "map_scale=1.000000\n", "throttle_key=(k)x\n",
        "dab_key=(k)right ctrl\n", "rewind_key=(k)\\\n", "screenshot_key=(k)s\n"})
    EXPECT_NE(t.find(line), std::string::npos) << line;
  EXPECT_EQ(t.find("track="), std::string::npos);  // no track list, nothing read
  // Settings come in table order with the bike setup lines after time_trial_abort, and every
  // binding follows the last setting.
  EXPECT_LT(t.find("time_trial_abort="), t.find("video_mode="));
  EXPECT_LT(t.find("server_name_hist15="), t.find("ground_detail="));
  EXPECT_LT(t.find("map_scale="), t.find("throttle_key="));
}

TEST_F(ConfigTest, RefusedLinesSayWhyAndKeepTheValue) {
  const std::string long_name(128, 'h');
  struct row {
    std::string line;
    std::string message;
  };
  // Keys are compared as written, so "fov =95" is unknown; a server name of 128 characters is one
  // more than the field takes.
  const row rows[] = {
      {"fov=nan", "config line 1: fov=nan: not a finite number, value kept"},
      {"fov=inf", "fov=inf: not a finite number"},
      {"map_scale=nan", "map_scale=nan: not a finite number"},
      {"skill=expert", "skill=expert: names no option"},
      {"video_mode=1024x768", "video_mode=1024x768: names no option"},
      {"xres=12abc", "xres=12abc: not a whole number"},
      {"xres=", "xres=: not a whole number"},
      {"server_name=" + long_name, "server_name=hhh"},
      {"server_name_hist03=" + long_name, ": too long, value kept"},
      {"throttle_key=(0.5,0.5)Pad", "throttle_key=(0.5,0.5)Pad: axis range is empty"},
      {"throttle_key=(0,1)", "throttle_key=(0,1): no axis name"},
      {"throttle_key=(nan,1)Pad", "axis range is not finite"},
      {"use_fbo=maybe", "use_fbo=maybe: names no option"},
      // A binding that names nothing leaves the control as it was; one to a
      // device that is not here today is taken (below).
      {"throttle_key=(k)nosuchkey",
       "config line 1: throttle_key=(k)nosuchkey: no key, mouse button or device button has that name; the control "
       "keeps (k)x\n"},
      {"front_brake_key=garbage", "front_brake_key=garbage: no key, mouse button or device button has that name; "
                                  "the control keeps (k)c\n"},
      {"left_key=(-1,1)Pad.axis[999]",
       "left_key=(-1,1)Pad.axis[999]: axis 999 is outside the 0 to 99 a device can have; the control keeps (k)left\n"},
      {"left_key=(-1,1)Pad", "left_key=(-1,1)Pad: not an axis name (DEVICE.axis[N] or DEVICE axis N)"},
      {"right_key=Pad button 256", "button 256 is outside the 0 to 255 a binding can name; the control keeps (k)right"},
      {"model_detail=0x10", "config line 1: model_detail=0x10: not a decimal number, value kept\n"},
      {"map_scale=-0X1", "map_scale=-0X1: not a decimal number"},
      {"laps=5 trailing junk", "config line 1: laps=5 trailing junk: text after the number, value kept\n"},
      {"map_scale=2x", "map_scale=2x: text after the number"},
      {"number=abc", "config line 1: number=abc: not digits 0-9 (the plate shows no other), value kept\n"},
      {"number=1234", "config line 1: number=1234: too long, value kept\n"},
      {"xres=1e3", "config line 1: xres=1e3: not a whole number, value kept\n"},
      {"fov =95", "config line 1: unknown key \"fov \", skipped"},
      {"no_such_key=1", "unknown key \"no_such_key\""},
      {"just text", "config line 1: \"just text\": no '=', skipped"},
      {"fov=" + std::string(1100, '1'), "config line 1: longer than 1024 bytes, skipped"},
  };
  // Each row is read alone: one refused line, its message in the console, and a config text
  // identical to the defaults, which shows the setting kept its value.
  for (const row& r : rows) {
    message_ring_clear();
    EXPECT_EQ(read(r.line + "\n"), 1) << r.line;
    EXPECT_NE(console().find(r.message), std::string::npos) << r.line << "\n" << console();
    EXPECT_EQ(config_text(), defaults) << r.line;
  }
  // Text at the field's length is taken whole.
  EXPECT_EQ(read("server_name=" + std::string(127, 'k') + "\n"), 0);
  EXPECT_EQ(std::string(front_end_values.server_name), std::string(127, 'k'));
  // A history entry is kept only below that length.
  message_ring_clear();
  // The history check refuses 127 characters, one more than the 126 taken below.
  EXPECT_EQ(read("server_name_hist02=" + std::string(127, 'k') + "\n"), 1);
  EXPECT_NE(console().find("server_name_hist02=kkk"), std::string::npos) << console();
  // The refused entry leaves the history slot at its default, which is empty.
  EXPECT_EQ(std::string(front_end_values.server_name_hist[2]), std::string());
  EXPECT_EQ(read("server_name_hist02=" + std::string(126, 'k') + "\n"), 0);
  EXPECT_EQ(std::string(front_end_values.server_name_hist[2]), std::string(126, 'k'));
}

// A value the setting can't hold is taken at the nearest one it can, where
// there is one (a number past its range at that end, a slider value at its
// nearest step, a rider number at the digits the plate shows): the line is
// read, but what the file will say next time differs, so the player is
// told the file, the line and the value taken.
TEST_F(ConfigTest, AValueTakenOtherwiseIsNamed) {
  const struct {
    const char* line;
    const char* said;  // "" when the value is taken as it reads
    const char* written;
  } rows[] = {
      {"laps=-99999999999", "config line 1: laps=-99999999999: out of range (0 to 50), 0 taken", "laps=0.000000"},
      {"laps=51", "config line 1: laps=51: out of range (0 to 50), 50 taken", "laps=50.000000"},
      {"fov=500", "config line 1: fov=500: out of range (10 to 170), 170 taken", "fov=170.000000"},
      {"map_scale=0", "config line 1: map_scale=0: out of range (0.125 to 8), 0.125 taken", "map_scale=0.125000"},
      {"leveling=1e9", "config line 1: leveling=1e9: out of range (0 to 100), 100 taken", "leveling=100.000000"},
      // Older builds took what this one can't hold.
      {"demo_backups=150", "config line 1: demo_backups=150: out of range (0 to 100), 100 taken", "demo_backups=100"},
      {"demo_backups=99999999999999999999999",
       "config line 1: demo_backups=99999999999999999999999: out of range (0 to 100), 100 taken", "demo_backups=100"},
      {"demo_backups=-3", "config line 1: demo_backups=-3: out of range (0 to 100), 0 taken", "demo_backups=0"},
      {"xres=-640", "config line 1: xres=-640: out of range (1 to 16384), 1 taken", "xres=1"},
      {"yres=16385", "config line 1: yres=16385: out of range (1 to 16384), 16384 taken", "yres=16384"},
      {"message_lines=1001", "config line 1: message_lines=1001: out of range (0 to 1000), 1000 taken",
       "message_lines=1000"},
      {"billboard_optimize_lookahead=-1",
       "config line 1: billboard_optimize_lookahead=-1: out of range (0 to 2147483647), 0 taken",
       "billboard_optimize_lookahead=0"},
      {"draw_fps=99999999999",
       "config line 1: draw_fps=99999999999: out of range (-2147483648 to 2147483647), 2147483647 taken",
       "draw_fps=2147483647"},
      {"laps=2.7", "config line 1: laps=2.7: not on a step (0 to 50 by 1), 3 taken", "laps=3.000000"},
      {"laps=7.5", "config line 1: laps=7.5: not on a step (0 to 50 by 1), 8 taken", "laps=8.000000"},
      {"roost_density=254", "config line 1: roost_density=254: not on a step (0 to 1000 by 10), 250 taken",
       "roost_density=250.000000"},
      {"first_person_height=0.1",
       "config line 1: first_person_height=0.1: not on a step (0 to 1 by 0.03125), 0.09375 taken",
       "first_person_height=0.093750"},
      {"brake_torque=255", "config line 1: brake_torque=255: not on a step (0 to 500 by 10), 260 taken",
       "brake_torque=260.000000"},
      {"number=-5", "config line 1: number=-5: the plate shows digits 0-9 alone, 5 taken", "number=5"},
      {"number=#12", "config line 1: number=#12: the plate shows digits 0-9 alone, 12 taken", "number=12"},
      {"laps=50", "", "laps=50.000000"},
      {"first_person_height=0.09375", "", "first_person_height=0.093750"},
      // A step of 0.01 written with six decimals reads back a hair off it.
      {"rider_mass_distribution=0.340000", "", "rider_mass_distribution=0.340000"},
      // The stability preset fills these between their steps.
      {"leveling=43.5", "", "leveling=43.500000"},
      {"map_scale=8", "", "map_scale=8.000000"},
      {"laps= 7 ", "", "laps=7.000000"},
      {"number=007", "", "number=007"},
      {"throttle_key=(k)Pad button 3", "", "throttle_key=(k)Pad button 3"},
      {"throttle_key=joystick-a-1", "", "throttle_key=(k)joystick-a-1"},
      {"throttle_key=(-1,1)joystick-a-x", "", "throttle_key=(-1.000000,1.000000)joystick-a-x"},
      // No input at all unbinds the control, as meant or not: a note.
      {"throttle_key=", "Note: config line 1: throttle_key=: no input: unbound", "throttle_key=(k)"},
      {"screenshot_key=(k)", "Note: config line 1: screenshot_key=(k): no input: unbound", "screenshot_key=(k)"},
      {"dab_key=  ", "Note: config line 1: dab_key=  : no input: unbound", "dab_key=(k)"},
  };
  // Every row must be taken with no refusal, and a row with an empty said must print nothing at
  // all.
  for (const auto& r : rows) {
    message_ring_clear();
    EXPECT_EQ(read(std::string(r.line) + "\n"), 0) << r.line << ": taken, not refused";
    const std::string c = console();
    if (r.said[0])
      EXPECT_NE(c.find(std::string(r.said) + "\n"), std::string::npos) << r.line << "\n" << c;
    else
      EXPECT_EQ(c, "") << r.line;
    // Prefixing a line feed lets the first line match too, and searching for a whole line keeps
    // one key from matching the tail of another.
    EXPECT_NE(("\n" + config_text()).find(std::string("\n") + r.written + "\n"), std::string::npos) << r.line;
  }
}

TEST_F(ConfigTest, ClampsOldKeysAndLineNumbers) {
  // The text mixes a CRLF ending, a blank line, two retired keys, an over-long line and a line
  // with no '='; only the last two are refused, so the count is 2.
  const std::string text =
      "fov=500\r\n"
      "map_scale=0\n"
      "\n"
      "ground_texture_distance=3\n"
      "use_fbo=No\n"
      "xres=" + std::string(1200, '9') + "\n"
      "yres=600\n"
      "skill=Expert\n"
      "laps=7\n"
      "throttle_key=  (k)q\n"
      "slot19=Robot (4 stroke)\n"
      "bogus\n";
  EXPECT_EQ(read(text), 2);
  EXPECT_DOUBLE_EQ(fov, 170);
  EXPECT_DOUBLE_EQ(map_scale, 0.125);
  // use_fbo=No selects render_texture option 1, and Yes selects 2 below.
  EXPECT_EQ(*game_settings.render_texture.selected, 1);
  EXPECT_EQ(xres, 640);  // the long line is skipped whole...
  EXPECT_EQ(yres, 600);  // ...and the next one still read
  EXPECT_EQ(race_skill, 2);
  EXPECT_DOUBLE_EQ(race_laps_choice, 7);
  // Blanks before the value are skipped.
  EXPECT_STREQ(control_bindings[binding_throttle].key_name, "q");
  EXPECT_EQ(line_up_choice[19], 4);
  const std::string c = console();
  EXPECT_NE(c.find("config line 6: longer than 1024 bytes"), std::string::npos) << c;
  EXPECT_NE(c.find("config line 12: \"bogus\""), std::string::npos) << c;
  EXPECT_NE(c.find("config line 1: fov=500: out of range (10 to 170), 170 taken"), std::string::npos) << c;
  EXPECT_NE(c.find("config line 2: map_scale=0: out of range (0.125 to 8), 0.125 taken"), std::string::npos) << c;
  EXPECT_EQ(read("use_fbo=Yes\n"), 0);
  EXPECT_EQ(*game_settings.render_texture.selected, 2);
}

// The game's own file cut short: whatever is left of its last line is not
// taken as a value, and the file written back holds only whole lines.
TEST_F(ConfigTest, ALastLineCutShortIsSkippedNotTaken) {
  const std::string whole = config_text();
  // last is the first byte of the final line, because the search starts before the trailing line
  // feed.
  const size_t last = whole.rfind('\n', whole.size() - 2) + 1;
  // last_line holds that line without its line feed.
  const std::string last_line = whole.substr(last, whole.size() - 1 - last);
  // Cut 1, 3 and all but one byte short of its line end.
  for (size_t cut : {size_t(1), size_t(3), last_line.size() - 1}) {
    SCOPED_TRACE(cut);
    // Cutting c bytes removes the line feed and c - 1 characters, leaving last_line.size() + 1 - c
    // of them, the prefix the message must show.
    const std::string text = whole.substr(0, whole.size() - cut);
    message_ring_clear();
    EXPECT_EQ(read(text), 1);
    const std::string c = console();
    // The count of line feeds is the number of lines, so it is also the last line's number.
    const int line_number = static_cast<int>(std::count(whole.begin(), whole.end(), '\n'));
    EXPECT_NE(c.find("config line " + std::to_string(line_number) + ": \"" +
                     last_line.substr(0, last_line.size() + 1 - cut)),
              std::string::npos)
        << c;
    EXPECT_NE(c.find("no line end, the file was cut short here; skipped"), std::string::npos) << c;
    // The partial line is skipped, so every value, including the one that line would set, is still
    // as whole wrote it.
    EXPECT_EQ(config_text(), whole);
  }
  // A binding cut inside its key name, as a file ends after a kill.
  for (const char* cut : {"right_key=(k)r", "screenshot_key=(k", "screenshot_key=(k)"}) {
    SCOPED_TRACE(cut);
    message_ring_clear();
    // The whole line before the cut one is still taken.
    EXPECT_EQ(read(std::string("fov=95\n") + cut), 1);
    EXPECT_DOUBLE_EQ(fov, 95);
    // The cut text does not come back as a whole line, so it never reached the binding.
    EXPECT_EQ(config_text().find(std::string(cut) + "\n"), std::string::npos) << config_text();
    EXPECT_NE(config_text().find("fov=95"), std::string::npos);
    EXPECT_NE(console().find("config line 2: \"" + std::string(cut) + "\": no line end"), std::string::npos)
        << console();
  }
}

TEST_F(ConfigTest, TrackNameIsKeptWithoutAListAndChosenWithOne) {
  // With no track list any name is kept and written back.
  EXPECT_EQ(read("track=faraway\n"), 0);
  EXPECT_NE(config_text().find("track=faraway\n"), std::string::npos);
  // The item shows display names; the file keeps the folder.
  char folders[3][16] = {"quarrybend", "faraway", "dunes"};
  char* folder_list[] = {folders[0], folders[1], folders[2]};
  const char* const shown[] = {"Quarry Bend", "Far Away", "The Dunes"};
  // The folder and display lists are set together, three each, so index 2 is both "dunes" and "The
  // Dunes".
  track_folders = folder_list;
  track_count = 3;
  option_list_set_options(&game_settings.track, shown, 3);
  // dunes is found at index 2 among the folders and selected in the item.
  EXPECT_EQ(read("track=dunes\n"), 0);
  EXPECT_STREQ(option_list_text(&game_settings.track), "The Dunes");
  EXPECT_NE(config_text().find("track=dunes\n"), std::string::npos);
  // Restores the globals so later tests see no track list.
  option_list_set_options(&game_settings.track, nullptr, 0);
  track_folders = nullptr;
  track_count = 0;
}

// The writer fails at each byte; "config" stays as it was each time.
long budget;
// Accepts at most the bytes left in budget, so the writer first sees a short write and then
// failures.
ssize_t limited_write(int fd, const void* bytes, size_t n) {
  // Once the budget is spent every call fails with the errno of a full disk.
  if (budget <= 0) {
    errno = ENOSPC;
    return -1;
  }
  const size_t take = n < static_cast<size_t>(budget) ? n : static_cast<size_t>(budget);
  budget -= static_cast<long>(take);
  return ::write(fd, bytes, take);
}

TEST_F(ConfigTest, FailedWriteAtAnyOffsetLeavesConfig) {
  // The old file holds a key this build does not know; it is never read here and must survive byte
  // for byte.
  const std::string old_text = "fov=95.000000\nunknown=kept here\n";
  std::ofstream(home + "config", std::ios::binary) << old_text;
  change_everything(0);
  const std::string new_text = config_text();
  file_replace_ops.write = limited_write;
  // Offsets run in steps of 7 past both texts' lengths, so failures land before, inside and after
  // the new text.
  for (long offset = 0; offset < static_cast<long>(new_text.size() + old_text.size()); offset += 7) {
    budget = offset;
    message_ring_clear();
    EXPECT_EQ(write_config(), 0);
    // ASSERT stops at the first offset that leaves config changed.
    ASSERT_EQ(test_read_file(home + "config"), old_text) << offset;
    // The failure's errno text reaches the console.
    EXPECT_NE(console().find("No space left on device"), std::string::npos) << console();
  }
  // A budget of 1 << 30 bytes is far beyond the text, so this write succeeds.
  budget = 1 << 30;
  EXPECT_EQ(write_config(), 1);
  EXPECT_EQ(test_read_file(home + "config"), new_text);
  // The replaced file is kept as config~.
  EXPECT_EQ(test_read_file(home + "config~"), old_text);
}

TEST_F(ConfigTest, MissingFileLeavesDefaults) {
  // SetUp removed config, so this finds no file.
  read_config();
  EXPECT_EQ(config_text(), defaults);
  // A missing file prints nothing.
  EXPECT_EQ(console(), "");
}

}  // namespace
