// Listing the Video Mode choices from the display's modes.
#include "ui/video_modes.h"

#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "platform/display_mode.h"
#include "platform/log.h"

// 640 x 480 to start, the size the menus are laid out for.
int xres = 640;
int yres = 480;
// Until a list is built, the first two names are string literals. list_video_modes_from points
// them at copies in its block, and free_video_modes points them back.
const char* video_mode_names[video_mode_max] = {"Default Fullscreen", "Windowed"};
int video_mode_count = 2;
int video_mode = 0;
int window_video_mode;

// Owns the block that every listed name and size points into.
video_mode_list_record video_mode_list;

// Room for "%dx%d" of any two ints.
enum { mode_text_size = 24 };

void list_video_modes() { list_video_modes_from(display_mode_list()); }

static const char* const fixed_names[2] = {"Default Fullscreen", "Windowed"};

// The first pass counts only modes with the first mode's depth and stops at the all-zero entry.
// The second pass fills one allocation with the same selection.
void list_video_modes_from(const display_mode* modes) {
  // Frees any earlier list, so calling this again does not leak.
  free_video_modes();
  int n = 2;
  if (modes)
    for (const display_mode* m = modes; m->width || m->height || m->bits; m++)
      if (m->bits == modes[0].bits) n++;
  // For example, 300 modes of one depth give n = 302, which is cut to 256. That lists the first
  // 254 modes, the last one 353 wide.
  if (n > video_mode_max) {
    log_printf("%d display modes, only the first %d listed\n", n - 2, video_mode_max - 2);
    n = video_mode_max;
  }
  // The pairs fill the front of the block and the texts follow all of them, so size[] starts at
  // the allocation's own alignment.
  const size_t entry = sizeof(int[2]) + mode_text_size;
  char* block = static_cast<char*>(xmalloc(n * entry));
  video_mode_list.block = block;
  video_mode_list.count = n;
  video_mode_list.size = reinterpret_cast<int(*)[2]>(block);
  char* text = block + n * sizeof(int[2]);
  int i = 0;
  // The two fixed choices get size 0 x 0 and copies of their names, so every name then lives in
  // the one block.
  for (; i < 2; i++) {
    video_mode_list.size[i][0] = video_mode_list.size[i][1] = 0;
    std::snprintf(text, mode_text_size, "%s", fixed_names[i]);
    video_mode_names[i] = text;
    text += mode_text_size;
  }
  if (modes)
    for (const display_mode* m = modes; i < n && (m->width || m->height || m->bits); m++) {
      if (m->bits != modes[0].bits) continue;
      video_mode_list.size[i][0] = m->width;
      video_mode_list.size[i][1] = m->height;
      std::snprintf(text, mode_text_size, "%dx%d", m->width, m->height);
      video_mode_names[i++] = text;
      text += mode_text_size;
    }
  video_mode_count = n;
}

void free_video_modes() {
  check_free(video_mode_list.block);
  std::memset(&video_mode_list, 0, sizeof video_mode_list);
  video_mode_names[0] = fixed_names[0];
  video_mode_names[1] = fixed_names[1];
  video_mode_count = 2;
}

// The menus are laid out for 640 x 480; a screen that lists smaller modes
// may have windows that small too.
enum { window_floor_width = 640, window_floor_height = 480 };

int clamp_window_size(int* width, int* height) {
  // With only the two fixed choices there is no screen size to clamp against.
  if (video_mode_list.count <= 2) return 0;
  const int(*size)[2] = video_mode_list.size;
  // The floor starts at 640 x 480 and drops to the smallest listed width and, separately, the
  // smallest height.
  int least_width = window_floor_width, least_height = window_floor_height;
  for (int i = 2; i < video_mode_list.count; i++) {
    if (size[i][0] < least_width) least_width = size[i][0];
    if (size[i][1] < least_height) least_height = size[i][1];
  }
  // The desktop mode comes first.
  const int screen_width = size[2][0], screen_height = size[2][1];
  // A screen under the floor lowers the floor to the screen, so the floor never exceeds the
  // maximum. A screen of only 320 x 240 gives 320 x 240 to 320 x 240.
  if (least_width > screen_width) least_width = screen_width;
  if (least_height > screen_height) least_height = screen_height;
  // For example, 100 x 2000 against a 640 x 480 floor and a 1280 x 1024 screen gives 640 x 1024.
  const int w = *width < least_width ? least_width : *width > screen_width ? screen_width : *width;
  const int h = *height < least_height ? least_height : *height > screen_height ? screen_height : *height;
  if (w == *width && h == *height) return 0;
  log_printf("Window size %dx%d is outside %dx%d to %dx%d: %dx%d used\n", *width, *height, least_width,
             least_height, screen_width, screen_height, w, h);
  *width = w;
  *height = h;
  return 1;
}

// The windowed size last asked of the window; 0 x 0 before any.
static int asked_width, asked_height;

void window_size_to_open(int* width, int* height) {
  *width = xres;
  *height = yres;
  // The clamped size is opened, but xres and yres are not written.
  clamp_window_size(width, height);
  asked_width = *width;
  asked_height = *height;
}

void window_size_shown(int width, int height) {
  // A size of 0 or less (no frame yet) and the size just asked for are ignored. Any other size is
  // a hand resize. It also becomes the asked size, so later frames at that size change nothing
  // more.
  if (width <= 0 || height <= 0 || (width == asked_width && height == asked_height)) return;
  xres = asked_width = width;
  yres = asked_height = height;
}
