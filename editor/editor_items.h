#pragma once
// The side panel's items: the 16 tool buttons, the settings every tool
// shares, each tool's own items and the whole-panel catcher, in the order
// of the panel's hit-test list. Their values are the tools' settings and
// start at the tools' defaults; they live for the whole run.
#include "ui/widget.h"

enum {
  panel_tool_first = 0,  // 0-15: the tool buttons
  panel_submode = 16,
  panel_save = 17,
  panel_zoom = 18,
  panel_strength = 19,
  panel_focus = 20,
  panel_radius = 21,
  panel_billboard_spacing = 22,
  panel_billboard_height = 23,
  panel_new_gradient = 24,
  panel_copy_gradient = 25,
  panel_segment_type = 26,
  panel_granularity = 27,
  panel_set_from_terrain = 28,
  panel_flatten = 29,
  panel_set_switch_point = 30,
  panel_clear_switch_point = 31,
  panel_tile = 32,
  panel_show_collidable = 33,
  panel_snap_to_gradient = 34,
  panel_decal_spacing = 35,
  panel_orientation = 36,
  panel_hide_different = 37,
  panel_level = 38,
  panel_dummy = 39,
  panel_item_count = 40,
};

extern const char* const editor_mode_labels[16];

// The items in the panel's hit-test order: the 16 tool buttons, then one
// field an item.
struct editor_panel_items {
  menu_button tool_buttons[16];
  menu_option_list submode;
  menu_button save;
  menu_slider zoom;
  menu_slider strength;
  menu_slider focus;
  menu_slider radius;
  menu_slider billboard_spacing;
  menu_slider billboard_height;
  menu_button new_gradient;
  menu_button copy_gradient;
  menu_option_list segment_type;
  menu_slider granularity;
  menu_button set_from_terrain;
  menu_button flatten;
  menu_button set_switch_point;
  menu_button clear_switch_point;
  menu_slider tile;
  menu_option_list show_collidable;
  menu_button snap_to_gradient;
  menu_slider decal_spacing;
  menu_option_list orientation;
  menu_option_list hide_different;
  menu_option_list level;
  menu_button dummy;
};
extern editor_panel_items editor_panel;

// The values the tools read, which the panel's items set; they start at
// the tools' defaults.
struct editor_tool_settings {
  double zoom = 1;
  double strength = 3;
  double focus = 0.5;
  double radius = 64;
  double billboard_spacing = 1;
  double billboard_height = 0;
  double granularity = 0;
  double tile = 0;
  double decal_spacing = 0.75;
  int submode = 0;
  int segment_type = 0;
  int show_collidable = 0;
  int orientation = 2;
  int hide_different = 0;
  int level = 2;
};
extern editor_tool_settings editor_settings;

// The rectangles in hit-test order, ended by a null entry.
extern const int* const editor_panel_rects[panel_item_count + 1];

// Puts every item back at its default (tests; the run keeps its values).
void editor_items_reset();
