// The frame loop's captures: screenshots, the video stream of frames and
// the mixed sound of each tick written to a file.
#include "shell/frame_capture.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/image.h"
#include "core/file.h"
#include "core/file_index.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "platform/audio.h"
#include "draw/frame_state.h"
#include "race/loop_options.h"
#include "shell/frame_io.h"
#include "shell/shell_state.h"
#include "sound/sound_output.h"
#include "ui/menu_screen.h"

namespace {

// Stops the video capture after a failed write; the game runs on.
void stop_video(const char* why) {
  loop_options.record_video = 0;
  frame_loop.record_video_failed = 1;
  console_printf("Video recording stopped (%s)\n", why);
}

}  // namespace

void capture_video_frame(int width, int height) {
  if (width <= 0 || height <= 0) return;
  const size_t row = (size_t)width * 3;
  uint8_t* rgb = (uint8_t*)std::malloc(row * (size_t)height);
  if (!rgb) return;  // no memory: this frame is not captured
  if (frame_io_read_pixels(rgb, width, height)) {
    char header[64];
    const int n = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", width, height);
    int ok = frame_io_write_video(header, (size_t)n) == (size_t)n;
    for (int y = height - 1; ok && y >= 0; y--) ok = frame_io_write_video(rgb + row * (size_t)y, row) == row;
    if (!ok) stop_video("standard output refused the frame");
  }
  std::free(rgb);
}

namespace {

// The last two blocks written, oldest first, for the fade at the end.
const int kept_blocks = 2;
uint8_t kept[kept_blocks][2 * 2048];
int kept_count;

}  // namespace

void audio_record_tick() {
  std::FILE* f = loop_options.record_audio_file;
  if (!f || !sound_output.audio) return;
  const uint8_t* block = audio_readback(sound_output.audio);
  const size_t n = 2 * (size_t)samples_per_tick;
  if (block && std::fwrite(block, 1, n, f) == n) {
    if (n <= sizeof kept[0]) {
      std::memmove(kept[0], kept[1], sizeof kept[0]);
      std::memcpy(kept[1], block, n);
      if (kept_count < kept_blocks) kept_count++;
    }
    return;
  }
  console_printf("Audio recording stopped (can't write %.100s)\n",
                 loop_options.record_audio_name ? loop_options.record_audio_name : "the file");
  std::fclose(f);
  loop_options.record_audio_file = nullptr;
}

// The recording keeps one block a tick, so the fade is written over the
// last blocks rather than after them.
void audio_record_end() {
  std::FILE* f = loop_options.record_audio_file;
  const size_t n = 2 * (size_t)samples_per_tick;
  if (!f || kept_count < kept_blocks || n > sizeof kept[0]) return;
  if (std::fseek(f, -(long)(kept_blocks * n), SEEK_CUR) != 0) return;  // a pipe: left as it is
  const int frames = kept_blocks * samples_per_tick;
  for (int k = 0; k < kept_blocks; k++) {
    for (size_t i = 0; i < n; i++) {
      const double left = (double)(frames - (k * samples_per_tick + (int)(i / 2)) - 1) / frames;
      kept[k][i] = (uint8_t)(128 + (int)std::lround((kept[k][i] - 128) * left));
    }
    if (std::fwrite(kept[k], 1, n, f) != n) break;
  }
  std::fflush(f);
  kept_count = 0;
}

void take_screenshot() {
  int number;
  if (shell_state.screenshot_counter < 1) {
    unsigned largest = 0;
    const int n = file_index_count(&game_file_index);
    for (int i = 0; i < n; i++) {
      const file_index_entry* e = file_index_at(&game_file_index, i);
      const char* name = e->relative ? e->relative : e->name;
      unsigned k;
      if (name && std::sscanf(name, "screenshot%u", &k) == 1 && k > largest && k < 1000000) largest = k;
    }
    number = (int)largest + 1;
    shell_state.screenshot_counter = number + 1;
  } else {
    number = shell_state.screenshot_counter++;
  }
  char name[32];
  std::snprintf(name, sizeof name, "@screenshot%03d.png", number);
  const int width = window_metrics.screen_width, height = window_metrics.screen_height;
  int saved = 0;
  const char* why = nullptr;
  int said = 0;
  uint8_t* rgb = width > 0 && height > 0 ? (uint8_t*)std::malloc((size_t)width * 3 * (size_t)height) : nullptr;
  if (!rgb) why = "no memory for the frame";
  else if (!frame_io_read_pixels(rgb, width, height)) why = "the frame's pixels could not be read";
  else if (!(saved = image_write_screenshot(name, rgb, width, height))) {
    why = image_last_refusal();
    said = image_last_refusal_said();
  }
  std::free(rgb);
  if (saved) {
    console_printf("Saved \"screenshot%03d.png\"", number);
    return;
  }
  // A file that could not be written has been named whole, path and
  // reason, by the file layer; anything else is said here.
  if (said) return;
  char* path = home_file_path_or_copy(name, name + 1);
  console_printf("Couldn't save '%s': %s", path, why);
  check_free(path);
}
