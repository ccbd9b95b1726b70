/*
 * Tests of the video-mode list and window sizing. Each test feeds list_video_modes_from a
 * display_mode array ending in an all-zero entry, then checks the global names, sizes and counts
 * it fills. names() reads the list back and also checks that the two counts agree. The clamp and
 * window-size tests loop over tables of cases, and each test ends with free_video_modes so the
 * next one starts from the two fixed choices. The window-size test also puts xres and yres back to
 * 640 x 480.
 */
#include "ui/video_modes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/display_mode.h"
#include "platform/test_support_log.h"

namespace {

std::vector<std::string> names() {
  std::vector<std::string> out;
  EXPECT_EQ(video_mode_count, video_mode_list.count);
  for (int i = 0; i < video_mode_count; i++) out.push_back(video_mode_names[i]);
  return out;
}

TEST(list_video_modes, the_desktops_depth_only) {
  // The 16-bit 800x600 differs from the first mode's 32 bits and is dropped; the rest keep their
  // order.
  const display_mode modes[] = {{1920, 1080, 32}, {800, 600, 16}, {1280, 1024, 32}, {640, 480, 32}, {0, 0, 0}};
  list_video_modes_from(modes);
  EXPECT_EQ(names(), (std::vector<std::string>{"Default Fullscreen", "Windowed", "1920x1080", "1280x1024", "640x480"}));
  EXPECT_EQ(video_mode_list.size[0][0], 0);
  EXPECT_EQ(video_mode_list.size[1][1], 0);
  // Index 3 is the second display mode, after the two fixed choices.
  EXPECT_EQ(video_mode_list.size[3][0], 1280);
  EXPECT_EQ(video_mode_list.size[3][1], 1024);
  free_video_modes();
  // After freeing, the record is all zero, while the setting still offers its two fixed choices.
  EXPECT_EQ(video_mode_list.count, 0);
  EXPECT_EQ(video_mode_count, 2);
  EXPECT_STREQ(video_mode_names[1], "Windowed");
}

TEST(list_video_modes, more_modes_than_the_setting_holds) {
  std::vector<display_mode> modes;
  // The widths run from 100 to 399. With the cap at 256, index 255 holds the 254th mode, 353 wide.
  for (int i = 0; i < 300; i++) modes.push_back({100 + i, 100, 32});
  modes.push_back({0, 0, 0});
  list_video_modes_from(modes.data());
  ASSERT_EQ(video_mode_count, static_cast<int>(video_mode_max));
  EXPECT_STREQ(video_mode_names[video_mode_max - 1], "353x100");
  EXPECT_EQ(video_mode_list.size[video_mode_max - 1][0], 353);
  free_video_modes();
}

TEST(list_video_modes, other_depths_leave_the_first_mode) {
  // The first mode's 24 bits decide, so the 32-bit 640x480 is dropped along with the 16-bit mode.
  const display_mode modes[] = {{1024, 768, 24}, {800, 600, 16}, {640, 480, 32}, {0, 0, 0}};
  list_video_modes_from(modes);
  EXPECT_EQ(names(), (std::vector<std::string>{"Default Fullscreen", "Windowed", "1024x768"}));
  free_video_modes();
}

TEST(list_video_modes, no_modes) {
  const display_mode none[] = {{0, 0, 0}};
  list_video_modes_from(none);
  EXPECT_EQ(names(), (std::vector<std::string>{"Default Fullscreen", "Windowed"}));
  // Null and a list holding only the terminator both leave just the fixed choices.
  list_video_modes_from(nullptr);
  EXPECT_EQ(names(), (std::vector<std::string>{"Default Fullscreen", "Windowed"}));
  free_video_modes();
}

}  // namespace

// A window too small to use or larger than the screen is neither opened nor
// saved: the size is brought inside and the log says so.
TEST(clamp_window_size, inside_the_smallest_mode_and_the_screen) {
  // Floor 640 x 480, screen 1280 x 1024.
  const display_mode desktop_first[] = {{1280, 1024, 32}, {1024, 768, 32}, {800, 600, 32}, {640, 480, 32}, {0, 0, 0}};
  // The only mode is larger than 640 x 480, so the floor stays there and 400 x 300 is raised.
  const display_mode only_the_screen[] = {{1280, 1024, 24}, {0, 0, 0}};
  // Here the floor drops to 320 x 200 and the screen is 1024 x 768.
  const display_mode small_modes[] = {{1024, 768, 32}, {320, 200, 32}, {0, 0, 0}};
  // The 640 x 480 floor is above this screen, so both bounds become 320 x 240.
  const display_mode small_screen[] = {{320, 240, 32}, {0, 0, 0}};
  const display_mode none[] = {{0, 0, 0}};
  struct clamp_case {
    const display_mode* modes;
    int width, height, want_width, want_height;
    const char* line;  // the log line, or null when the size stays
  } cases[] = {
      {desktop_first, 5, 480, 640, 480, "Window size 5x480 is outside 640x480 to 1280x1024: 640x480 used\n"},
      {desktop_first, 2000, 1500, 1280, 1024, "Window size 2000x1500 is outside 640x480 to 1280x1024: 1280x1024 used\n"},
      {desktop_first, 100, 2000, 640, 1024, "Window size 100x2000 is outside 640x480 to 1280x1024: 640x1024 used\n"},
      {desktop_first, 800, 600, 800, 600, nullptr},
      {desktop_first, 640, 480, 640, 480, nullptr},
      {desktop_first, 1280, 1024, 1280, 1024, nullptr},
      // Xvfb and many virtual machines list the screen's mode alone.
      {only_the_screen, 800, 600, 800, 600, nullptr},
      {only_the_screen, 400, 300, 640, 480, "Window size 400x300 is outside 640x480 to 1280x1024: 640x480 used\n"},
      {small_modes, 400, 300, 400, 300, nullptr},
      {small_modes, 160, 120, 320, 200, "Window size 160x120 is outside 320x200 to 1024x768: 320x200 used\n"},
      {small_screen, 640, 480, 320, 240, "Window size 640x480 is outside 320x240 to 320x240: 320x240 used\n"},
      {none, 5, 5, 5, 5, nullptr},
  };
  for (const clamp_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Each case rebuilds the list, which frees the previous one.
    list_video_modes_from(c.modes);
    int width = c.width, height = c.height;
    // The log is captured only around the clamp, so lines from the listing do not count.
    test_log_begin();
    const int changed = clamp_window_size(&width, &height);
    const std::string log = test_log_text();
    test_log_end();
    EXPECT_EQ(width, c.want_width);
    EXPECT_EQ(height, c.want_height);
    EXPECT_EQ(changed, c.line != nullptr);
    if (c.line)
      EXPECT_NE(log.find(std::string("] ") + c.line), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("Window size"), std::string::npos) << log;
  }
  free_video_modes();
}

// The window opens inside this run's screen, but the size kept is the
// player's: only a window the player sized by hand changes it.
TEST(window_size_to_open, keeps_the_players_size_whatever_this_screen_shows) {
  const display_mode laptop[] = {{1280, 1024, 32}, {1024, 768, 32}, {0, 0, 0}};
  struct shown_case {
    const char* name;
    int saved_width, saved_height;
    int open_width, open_height;  // what the window is asked to be
    int shown_width, shown_height;  // what a frame then shows
    int kept_width, kept_height;
  } cases[] = {
      {"larger than the screen", 2560, 1440, 1280, 1024, 1280, 1024, 2560, 1440},
      {"inside the screen", 800, 600, 800, 600, 800, 600, 800, 600},
      {"below the menus' floor", 400, 300, 640, 480, 640, 480, 400, 300},
      {"resized by hand", 2560, 1440, 1280, 1024, 1000, 700, 1000, 700},
      {"no frame size yet", 2560, 1440, 1280, 1024, 0, 0, 2560, 1440},
  };
  // Floor 640 x 480 and screen 1280 x 1024 for every case.
  list_video_modes_from(laptop);
  for (const shown_case& c : cases) {
    SCOPED_TRACE(c.name);
    xres = c.saved_width;
    yres = c.saved_height;
    int width = 0, height = 0;
    // Each call resets the asked size, so nothing carries over from the previous case.
    window_size_to_open(&width, &height);
    EXPECT_EQ(width, c.open_width);
    EXPECT_EQ(height, c.open_height);
    // Three frames show that repeats change nothing. A hand-resized 1000 x 700 is taken on the
    // first frame, then matches the asked size.
    for (int frame = 0; frame < 3; frame++) window_size_shown(c.shown_width, c.shown_height);
    EXPECT_EQ(xres, c.kept_width);
    EXPECT_EQ(yres, c.kept_height);
  }
  free_video_modes();
  xres = 640;
  yres = 480;
}
