#pragma once
// The choices of the Video Mode setting: "Default Fullscreen" and
// "Windowed", then each full-screen display mode of the desktop's colour
// depth as "%dx%d", with the size the window is opened with (0 x 0 for the
// first two). The texts go into video_mode_names and video_mode_count,
// which the Video Mode item shows; with them, the chosen mode and the
// window's size for windowed play, which the settings items point at.
struct display_mode;

// Window size for windowed play, in pixels (1..16384).
extern int xres;
extern int yres;

// The video-mode list built at start-up: "Default Fullscreen", "Windowed",
// then the display's modes. video_mode is the chosen index.
enum { video_mode_max = 256 };
extern const char* video_mode_names[video_mode_max];
extern int video_mode_count;
extern int video_mode;
// The index of the mode the window was opened with or last switched to,
// which a Video Mode choice not yet switched to leaves as it is.
extern int window_video_mode;

struct video_mode_list_record {
  int count;
  int (*size)[2];  // count {width, height} pairs
  void* block;     // the one allocation holding the pairs and the texts
};

extern video_mode_list_record video_mode_list;

enum { video_mode_default_fullscreen = 0, video_mode_windowed = 1 };

// Builds the list from the platform's display modes (the desktop first).
// Out of memory ends the game.
void list_video_modes();
// The same from a zero-terminated list (null: none).
void list_video_modes_from(const display_mode* modes);
// Frees the list; the settings keep only the first two texts.
void free_video_modes();

// The windowed size to open or switch to now: xres x yres brought inside
// this screen by clamp_window_size. xres and yres stay as the player chose
// them (a run on a smaller screen must not shrink the size kept for a
// larger one), and the size given is remembered as the one asked for.
void window_size_to_open(int* width, int* height);
// The windowed window's size as a frame shows it. A size other than the one
// last asked for is the player's (a window resized by hand) and becomes
// xres x yres; the size asked for, shown as asked, changes nothing.
void window_size_shown(int width, int height);

// Brings a window size inside what the screen can show and the menus need:
// at least the smallest listed mode (never more than 640 x 480, so a screen
// that lists only its own mode still has smaller windows), at most the
// screen (the desktop mode, listed first). A size outside is changed with a
// log line; 1 when it was. With no modes listed the size stays.
int clamp_window_size(int* width, int* height);
