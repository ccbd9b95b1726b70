// The editor's record, its message, the view transform and the cell writer.
#include "editor/editor.h"

#include <cmath>
#include <cstdio>

#include "editor/editor_items.h"
#include "ui/menu_screen.h"
#include "terrain/height_field.h"
#include "terrain/terrain_edit.h"

// The single editor record shared by the editor's files.
editor_state editor;

// Longer text is cut to fit the buffer, which always ends in a terminator.
void editor_set_message(const char* text) { std::snprintf(editor.message, sizeof editor.message, "%s", text); }

int editor_set_height(height_field* field, int column, int row, float height) {
  return terrain_set_height(field, column, row, height);
}

float editor_height_at(const height_field* field, float x, float z) { return terrain_height(field, x, z); }

// E / 2^Zoom: the world size the window's height shows.
static float shown_extent() {
  // Without a terrain the extent is 0, so the pixel size is 0 and every screen point maps to the
  // view's centre.
  const float extent = editor.terrain ? editor.terrain->extent : 0.0f;
  return extent / (float)std::exp2(editor_settings.zoom);
}

float editor_pixel_size() {
  const int h = menu_screen.height;
  return h > 0 ? shown_extent() / (float)h : 0.0f;
}

void editor_screen_to_world(float out[2], const float screen[2]) {
  const int w = menu_screen.width;
  const int h = menu_screen.height;
  if (h <= 0) {
    out[0] = editor.centre_x;
    out[1] = editor.centre_z;
    return;
  }
  const float shown = shown_extent();
  // Both axes divide by the height, so pixels are square. With w = 640, h = 480 and 48 units
  // shown, screen x 400 lands 80 / 480 x 48 = 8 right of centre_x.
  out[0] = (screen[0] - (float)(w / 2)) / (float)h * shown + editor.centre_x;
  out[1] = (screen[1] - (float)(h / 2)) / (float)h * shown + editor.centre_z;
}

float editor_icon_scale() {
  // Icons grow with the shown area but never below 1: 400 shown gives 4, and 50 gives 1.
  const float s = shown_extent() * 0.01f;
  return s > 1.0f ? s : 1.0f;
}

void editor_mouse_world(float out[2]) {
  const float screen[2] = {(float)menu_screen.mouse_x, (float)menu_screen.mouse_y};
  editor_screen_to_world(out, screen);
}
