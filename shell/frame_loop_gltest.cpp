// The frame loop's captures on a real window: video frames as PPM on the
// video output, top row first, and the recordings stopping, with one line
// each, when their output refuses a write.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "assets/game_window.h"
#include "assets/gl_ext.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "platform/audio.h"
#include "platform/window.h"
#include "race/game_state.h"
#include "race/loop_options.h"
#include "race/race_state.h"
#include "race/test_support_race.h"
#include "shell/frame_capture.h"
#include "shell/frame_loop.h"
#include "sound/sound_output.h"
#include "ui/menu.h"

namespace {

double clock_now;
std::string video;
int video_refuses;

double now_fn() { return clock_now; }
void sleep_fn(double s) { clock_now += s; }
size_t write_fn(const void* bytes, size_t size) {
  if (video_refuses) return 0;
  video.append((const char*)bytes, size);
  return size;
}

// Top half red, bottom half blue.
void draw_halves(int) {
  // Clears everything blue, then clears only rows 24 to 47 red; the scissor's origin is the
  // bottom-left, so red lands on the upper half of the window.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 24, 64, 24);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
}

class FrameCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 64 by 48 size is what the PPM header below expects.
    window_ = gl_window_open("Frame loop test", 64, 48, 0, 0, 16, 0, 0);
    ASSERT_NE(window_, nullptr);
    game_window = window_;
    gl_load_extensions();
    io_ = frame_loop_io{};
    io_.now = now_fn;
    io_.sleep = sleep_fn;
    io_.write_video = write_fn;
    // Sends the loop's clock, sleep and video writes to the fakes above.
    frame_state_seams.io = &io_;
    clock_now = 0;
    video.clear();
    video_refuses = 0;
    frame_loop_seams.draw_view = draw_halves;
    loop_options = {};
    loop_options.record_video = 1;
    game_state.track_dir = "fake";
    menu_page = -1;
    game_state.viewed_slot = RIDER_NO_SLOT;  // no rider: the race view
    // Started after the seams are in place, so the loop's clock begins at the fake time 0.
    frame_loop_start(0);
  }
  void TearDown() override {
    // Undoes what the refusal test opens, and resets the globals that later tests read.
    if (sound_output.audio) audio_close(sound_output.audio);
    sound_output.audio = nullptr;
    if (loop_options.record_audio_file) std::fclose(loop_options.record_audio_file);
    loop_options = {};
    game_state.track_dir = nullptr;
    frame_loop_seams.draw_view = nullptr;
    frame_state_seams.io = nullptr;
    game_window = nullptr;
    gl_window_close(window_);
  }
  // Passes until the window gives a frame (it may take a moment to map).
  void pass_with_frame() {
    // Each pass advances four ticks so that steps run. The loop stops at the first written frame,
    // or once a refused write has cleared record_video.
    for (int i = 0; i < 100 && video.empty() && loop_options.record_video; i++) {
      clock_now += 4 * tick_length;
      frame_loop_pass();
    }
  }
  window_state* window_ = nullptr;
  frame_loop_io io_;
};

TEST_F(FrameCapture, FramesArePpmTopRowFirst) {
  pass_with_frame();
  const std::string header = "P6\n64 48\n255\n";
  // Each frame is the 13-byte header plus 64*48*3 = 9216 bytes, so the output must be a whole
  // number of 9229-byte frames.
  ASSERT_EQ(video.size() % (header.size() + 64 * 48 * 3), 0u);
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(video.substr(0, header.size()), header);
  const unsigned char* top = (const unsigned char*)video.data() + header.size();
  // Row 47 begins 47*64*3 = 9024 bytes after the top row. Red on top and blue at the bottom means
  // the rows were flipped from OpenGL's bottom-up order.
  const unsigned char* bottom = top + 47 * 64 * 3;
  EXPECT_EQ(top[0], 255);
  EXPECT_EQ(top[2], 0);
  EXPECT_EQ(bottom[0], 0);
  EXPECT_EQ(bottom[2], 255);
}

TEST_F(FrameCapture, RefusedWritesStopTheRecordingsWithOneLineEach) {
  // Only console lines written after this index are checked.
  const int first = message_ring.write_index;
  video_refuses = 1;
  sound_output.audio = audio_open_readback(window_, audio_mix_rate, samples_per_tick);
  ASSERT_NE(sound_output.audio, nullptr);
  // /dev/full refuses every write. Turning buffering off makes the first audio write fail at once,
  // not at a later flush.
  loop_options.record_audio_name = "/dev/full";
  loop_options.record_audio_file = std::fopen("/dev/full", "wb");
  ASSERT_NE(loop_options.record_audio_file, nullptr);
  std::setvbuf(loop_options.record_audio_file, nullptr, _IONBF, 0);
  pass_with_frame();
  // Three more passes after the refusals: the loop keeps running and must not log the stop lines
  // again.
  for (int i = 0; i < 3; i++) {
    clock_now += 4 * tick_length;
    EXPECT_EQ(frame_loop_pass(), 1);
  }
  EXPECT_EQ(loop_options.record_video, 0);
  EXPECT_EQ(loop_options.record_audio_file, nullptr);
  const std::string console = race_test_console_since(first);
  // Equal find and rfind allow at most one such line; the next check requires at least one.
  EXPECT_EQ(console.find("Video recording stopped"), console.rfind("Video recording stopped")) << console;
  EXPECT_NE(console.find("Video recording stopped"), std::string::npos) << console;
  EXPECT_NE(console.find("Audio recording stopped"), std::string::npos) << console;
  EXPECT_EQ(console.find("Audio recording stopped"), console.rfind("Audio recording stopped")) << console;
}

}  // namespace
