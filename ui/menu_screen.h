#pragma once
// The screen metrics the menus and the editor panel lay out and hit-test
// against: the window size and the mouse position in pixels from the
// window's top-left. The main loop keeps them; the view's half extents are
// in assets/view_extent.h.
struct menu_screen_metrics {
  int width;
  int height;
  int mouse_x;
  int mouse_y;
};
extern menu_screen_metrics menu_screen;

// What menu_screen is taken from: the window's client size in pixels and
// the values of the "cursor-x" and "cursor-y" axes, which the frame loop
// reads every frame and start-up sets to the settings' window size.
struct window_metrics_record {
  int screen_width, screen_height;
  int cursor_x, cursor_y;
};
extern window_metrics_record window_metrics;
