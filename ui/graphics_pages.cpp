// The graphics pages: detail presets, the video mode switch, drawing and
// keys.
#include "ui/graphics_pages.h"

#include <GL/gl.h>

#include "assets/font.h"
#include "assets/game_window.h"
#include "assets/gl_ext.h"
#include "assets/model_settings.h"
#include "bike/wheel_contacts.h"
#include "draw/screen_draw.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/detail_settings.h"
#include "race/race_state.h"
#include "ui/game_settings.h"
#include "ui/menu.h"
#include "ui/video_modes.h"

// Indexed by preset number, in the same order as the rows of detail_presets.
const char* const detail_preset_names[detail_preset_count] = {"Compatibility", "High FPS", "Normal", "High Detail"};

// One setting a preset sets: a slider or an option list of game_settings.
struct preset_item {
  // Exactly one of the two is set in every entry below; apply and match dereference whichever is
  // non-null.
  menu_slider* slider;
  menu_option_list* list;
};

// Entry i is the setting that column i of each detail_presets row sets, so the two orders must
// agree.
static const preset_item preset_items[detail_setting_count] = {
    {&game_settings.ground_detail, nullptr},      {&game_settings.ground_texture_detail, nullptr},
    {nullptr, &game_settings.ground_texture_dim}, {nullptr, &game_settings.ground_mipmaps},
    {nullptr, &game_settings.texture_compress},   {nullptr, &game_settings.render_texture},
    {nullptr, &game_settings.use_shader},         {&game_settings.model_detail, nullptr},
    {&game_settings.model_texture_detail, nullptr}, {nullptr, &game_settings.lens_flare},
    {nullptr, &game_settings.reflections},        {&game_settings.roost_density, nullptr},
    {&game_settings.reshade_delay, nullptr},
};

// List columns hold option indices and slider columns raw values. High FPS picks terrain method 2
// (Hardware/Direct) with shaders off; High Detail picks resolution 3 (256x256) and a reshade delay
// of 0.
const double detail_presets[detail_preset_count][detail_setting_count] = {
    // ground detail, levels, resolution, mipmaps, compress, terrain method, shaders,
    // model detail, model texture, lens flares, reflections, roost, reshade delay
    {70, 9, 1, 1, 0, 0, 1, 50, 9, 1, 1, 1000, 8},
    {50, 7, 1, 1, 1, 2, 0, 25, 7, 0, 0, 0, 10},
    {70, 9, 2, 1, 1, 4, 1, 50, 9, 1, 1, 1000, 8},
    {90, 10, 3, 1, 0, 4, 1, 75, 10, 1, 1, 1000, 0},
};

// Out-of-range presets do nothing. Values go through the items' pointers into the settings
// themselves, and list values are truncated to int.
void apply_detail_preset(int preset) {
  if (preset < 0 || preset >= detail_preset_count) return;
  for (int i = 0; i < detail_setting_count; i++) {
    const preset_item& item = preset_items[i];
    const double v = detail_presets[preset][i];
    if (item.slider)
      *item.slider->value = v;
    else
      *item.list->selected = static_cast<int>(v);
  }
}

static int preset_matches(int preset) {
  for (int i = 0; i < detail_setting_count; i++) {
    const preset_item& item = preset_items[i];
    const double v = detail_presets[preset][i];
    // Exact comparison: a slider moved to any value not in the row makes the preset fail to match.
    if (item.slider ? *item.slider->value != v : *item.list->selected != static_cast<int>(v)) return 0;
  }
  return 1;
}

// Tries every preset and keeps the last one that matches, or -1 when none does.
int current_detail_preset() {
  int found = -1;
  for (int k = 0; k < detail_preset_count; k++)
    if (preset_matches(k)) found = k;
  return found;
}

const char* current_settings_text() {
  static const char* const texts[detail_preset_count] = {
      "Current Settings: Compatibility", "Current Settings: High FPS", "Current Settings: Normal",
      "Current Settings: High Detail"};
  const int k = current_detail_preset();
  // After apply_detail_preset(1) this reads "Current Settings: High FPS" until one of those
  // settings is changed.
  return k < 0 ? "Current Settings: Custom" : texts[k];
}

// Passes the front-end values in the field order detail_settings_input expects;
// derive_detail_settings computes the derived detail from them.
void derive_graphics_settings() {
  const front_end_settings& v = front_end_values;
  const detail_settings_input in = {v.ground_detail,         v.ground_texture_detail, v.ground_texture_dim,
                                    v.model_detail,          v.model_texture_detail,  v.texture_compress,
                                    v.roost_density,         v.reflections};
  derive_detail_settings(&in);
}

// Index 2 of the render methods, Hardware/Direct.
enum { render_hardware_direct = 2 };

int render_method_available(int choice, const gl_capabilities& caps) {
  // Only Hardware/Direct depends on framebuffer objects here; every other choice reports
  // available.
  return !(choice == render_hardware_direct && !caps.framebuffer_object);
}

int shader_programs_available(const gl_capabilities& caps) {
  // Shaders need fragment shader support and at least 4 texture units.
  return caps.fragment_shader && caps.texture_units > 3;
}

graphics_pages_seams_record graphics_pages_seams;

static int request_mode(window_state* window, int width, int height, int flags) {
  // A hook set in graphics_pages_seams takes the request in place of the window layer.
  if (graphics_pages_seams.request_mode) return graphics_pages_seams.request_mode(window, width, height, flags);
  return window_request_mode(window, width, height, flags);
}

// Windowed asks for the size window_size_to_open gives, with no flags; a full-screen mode asks for
// its listed size. window_video_mode records the mode whether or not the window takes it, and
// keep_video_mode_as_shown compares against that record.
void switch_to_selected_mode() {
  const int mode = video_mode;
  if (mode == video_mode_windowed) {
    int width = 0, height = 0;
    window_size_to_open(&width, &height);
    request_mode(game_window, width, height, 0);
  } else {
    int width = 0, height = 0;
    // A mode outside the list sends 0 x 0 with the full-screen flag.
    if (mode > video_mode_windowed && mode < video_mode_list.count) {
      width = video_mode_list.size[mode][0];
      height = video_mode_list.size[mode][1];
    }
    request_mode(game_window, width, height, window_open_fullscreen);
  }
  window_video_mode = mode;
}

// Acts only when the shown mode is the one last asked for and is a listed full-screen mode. If the
// window came up another size, the setting drops to windowed at that size. Asking for 1024 x 768
// and getting 800 x 600 leaves video_mode windowed, xres 800 and yres 600.
void keep_video_mode_as_shown(int width, int height) {
  const int mode = window_video_mode;
  if (video_mode != mode || mode <= video_mode_windowed || mode >= video_mode_list.count) return;
  if (width <= 0 || height <= 0) return;
  if (video_mode_list.size[mode][0] == width && video_mode_list.size[mode][1] == height) return;
  log_printf("The window is %dx%d, not full screen at %s: kept as a window of that size\n", width, height,
             video_mode_names[mode]);
  video_mode = video_mode_windowed;
  xres = width;
  yres = height;
}

void mode_switch_note(char* out, size_t size) {
  if (size == 0) return;
  // Cleared first so that with no window the caller sees an empty note.
  out[0] = 0;
  if (game_window) window_mode_switch_note(game_window, out, size);
}

// --- Layout ---


// --- Graphics/Sound Setup ---

static menu_button back_to_main = {"Back to Main Menu", {0, 0, 0, 0}};
static menu_button advanced_button = {"Advanced Graphics Setup", {0, 0, 0, 0}};
menu_button graphics_preset_buttons[detail_preset_count] = {
    {"Use Compatibility Settings", {0, 0, 0, 0}},
    {"Use High FPS Settings", {0, 0, 0, 0}},
    {"Use Normal Settings", {0, 0, 0, 0}},
    {"Use High Detail Settings", {0, 0, 0, 0}},
};
static menu_button switch_button = {"Switch To Selected Mode Now", {0, 0, 0, 0}};

// Selection indices: 0 back, 1 advanced, 2-5 presets, 6 video mode, 7 switch, 8 hide rider, 9
// rigid camera, and 10-17 the eight sliders.
enum { graphics_last = 17, graphics_first_slider = 10 };
// In selection order 10..17; graphics_last - graphics_first_slider + 1 must equal these eight
// entries.
static menu_slider* const graphics_sliders[] = {
    &game_settings.fov,                 &game_settings.first_person_height, &game_settings.first_person_angle,
    &game_settings.first_person_gimbal, &game_settings.third_person_height, &game_settings.third_person_distance,
    &game_settings.volume,              &game_settings.comp_volume};
// Eighteen rects plus a null end marker.
static const int* graphics_hits[graphics_last + 2];

void graphics_page_key(int code) {
  menu_move_selection(code, graphics_last);
  const int s = menu_selection;
  if (s == 0) {
    if (widget_activated(back_to_main.rect, code)) menu_go(page_main);
  } else if (s == 1) {
    if (widget_activated(advanced_button.rect, code)) menu_go(page_advanced_graphics);
  } else if (s >= 2 && s <= 5) {
    // Preset buttons 2..5 map to presets 0..3.
    if (widget_activated(graphics_preset_buttons[s - 2].rect, code)) apply_detail_preset(s - 2);
  } else if (s == 6) {
    option_list_key(&game_settings.video_mode, code);
  } else if (s == 7) {
    if (widget_activated(switch_button.rect, code)) switch_to_selected_mode();
  } else if (s == 8) {
    option_list_key(&game_settings.hide_rider, code);
  } else if (s == 9) {
    option_list_key(&game_settings.rigid_camera, code);
  } else {
    // The remaining selections, 10..17, map to graphics_sliders[s - 10].
    slider_key(graphics_sliders[s - graphics_first_slider], code);
  }
}

// The driver strings may be null; they show as NULL.
static const char* driver_text(const char* s) { return s ? s : "NULL"; }

void draw_graphics_page() {
  draw_menu_backdrop();
  float pen[2], scale[2];
  const int s = menu_selection;
  menu_begin_column(36, pen, scale);
  menu_translate(pen, menu_column_margin, -2);
  menu_draw_title("Graphics/Sound Setup", pen, scale);
  menu_translate(pen, 0, -2);
  draw_button(&back_to_main, s == 0, pen, scale, menu_button_width, 0);
  menu_translate(pen, 0, -menu_item_step);
  draw_button(&advanced_button, s == 1, pen, scale, menu_button_width, 0);

  // The presets beside the buttons, the current-settings line on top.
  const float preset_x = menu_button_width + 12 - menu_button_width / 2;
  // Moves right and back up by 2 plus a step, so the presets column starts beside the two buttons.
  menu_translate(pen, preset_x, 2 + menu_item_step);
  const float preset_width = 23.33f;
  menu_button current = {current_settings_text(), {0, 0, 0, 0}};
  draw_label(&current, pen, scale, preset_width, 0, menu_colors.item_label.text, menu_colors.item_label.fill);
  for (int i = 0; i < detail_preset_count; i++) {
    menu_translate(pen, 0, -menu_item_step);
    draw_button(&graphics_preset_buttons[i], s == 2 + i, pen, scale, preset_width, 0);
  }

  const float width = 47.33f;
  // Undoes the preset column's x offset, plus half a unit, and steps below the last preset.
  menu_translate(pen, -preset_x - 0.5f, -menu_item_step - 0.5f);
  menu_translate(pen, 0, -menu_item_step);
  draw_option_list(&game_settings.video_mode, s == 6, pen, scale, width, 0, 0.5f);
  menu_translate(pen, 0, -menu_item_step);
  draw_button(&switch_button, s == 7, pen, scale, width, 0);
  menu_translate(pen, 0, -menu_item_step);
  draw_option_list(&game_settings.hide_rider, s == 8, pen, scale, width, 0, 0.5f);
  menu_translate(pen, 0, -menu_item_step);
  draw_option_list(&game_settings.rigid_camera, s == 9, pen, scale, width, 0, 0.5f);
  for (int i = 0; i <= graphics_last - graphics_first_slider; i++) {
    menu_translate(pen, 0, -menu_item_step);
    draw_slider(graphics_sliders[i], s == graphics_first_slider + i, pen, scale, width, 0, 0.5f);
  }

  menu_translate(pen, 0, -1.5f - 1);
  const char* restart = "Some settings will not take effect until next restart";
  // The note is centred under the items; the driver lines start from the
  // same point, which keeps them clear of the pit board in the bottom
  // left corner.
  glTranslatef(23.67f, 0, 0);
  // A light red, shadowed on a dark band: red alone was dark red on the
  // backdrop's brown.
  const menu_color band = {0, 0, 0, 0.6f};
  // Centres a note on the current x: it shifts left by half the text width, fills the band behind
  // it and draws the text shadowed.
  const auto draw_note = [&band](const char* text) {
    glPushMatrix();
    glTranslatef(-text_width(text) / 2, 0, 0);
    fill_rect_color(band, -0.5f, 1, text_width(text) + 0.5f, 0);
    draw_text_shadowed(1, 0.35f, 0.35f, 1, text);
    glPopMatrix();
  };
  draw_note(restart);
  // A switch the window did not take is said where it was asked for; the
  // window is still the one it was.
  char refused[sizeof game_window->mode_switch_note];
  // Sized as the window's own note field.
  mode_switch_note(refused, sizeof refused);
  // A second note appears a line and a quarter lower only when the window refused a switch.
  if (refused[0]) {
    glTranslatef(0, -1.25f, 0);
    draw_note(refused);
  }
  // The driver's lines at 0.8 of the page's rows (10.7 pixels at 640 x
  // 480; at 0.75 they were 10), shadowed as the race's lines are.
  glScalef(0.8f, 0.8f, 1.0f);
  const char* lines[4] = {"Driver info:", driver_text(gl_caps.vendor), driver_text(gl_caps.renderer),
                          driver_text(gl_caps.version)};
  // Each line steps one scaled row down before drawing.
  for (const char* line : lines) {
    glTranslatef(0, -1.0f, 0);
    draw_text_shadowed(1, 1, 1, 1, line);
  }
  menu_pop_transform();
}

// --- Advanced Graphics Setup ---

static menu_button back_to_graphics = {"Back to Graphics/Sound Menu", {0, 0, 0, 0}};
// Thirteen items follow the back button, as selections 1..13.
enum { advanced_last = 13 };

// Items 1..13 in page order: a slider or a list each.
static const preset_item advanced_items[advanced_last] = {
    {&game_settings.ground_detail, nullptr},        {&game_settings.ground_texture_detail, nullptr},
    {nullptr, &game_settings.ground_texture_dim},   {nullptr, &game_settings.ground_mipmaps},
    {nullptr, &game_settings.texture_compress},     {nullptr, &game_settings.render_texture},
    {nullptr, &game_settings.use_shader},           {&game_settings.model_detail, nullptr},
    {&game_settings.model_texture_detail, nullptr}, {&game_settings.roost_density, nullptr},
    {&game_settings.reshade_delay, nullptr},        {nullptr, &game_settings.lens_flare},
    {nullptr, &game_settings.reflections},
};
// Page positions, 1-based: render method 6, shaders 7, roost 10, reflections 13. The advanced
// order puts roost and reshade before lens flares, unlike the preset order.
enum { item_render = 6, item_shaders = 7, item_roost = 10, item_reflections = 13 };
// Fourteen rects plus a null end marker.
static const int* advanced_hits[advanced_last + 2];

void advanced_graphics_page_key(int code) {
  menu_move_selection(code, advanced_last);
  const int s = menu_selection;
  if (s == 0) {
    if (widget_activated(back_to_graphics.rect, code)) menu_go(page_graphics);
    return;
  }
  // Selection s above 0 is item s - 1, either a slider or a list.
  const preset_item& item = advanced_items[s - 1];
  if (item.slider)
    slider_key(item.slider, code);
  else
    option_list_key(item.list, code);
  // The roost emitter and the reflections read copies taken at start-up;
  // only these two items move them at once.
  if (s == item_roost) roost_density = static_cast<int>(front_end_values.roost_density);
  if (s == item_reflections) model_reflections = front_end_values.reflections;
}

// pen and scale are unused; the tag is drawn x units right of the current transform, which is then
// restored.
static void draw_tag(int available, const float pen[2], const float scale[2], float x, float width) {
  (void)pen;
  (void)scale;
  const menu_color_pair& c = available ? menu_colors.good : menu_colors.bad;
  glPushMatrix();
  glTranslatef(x, 0, 0);
  draw_text_box(available ? "Available" : "Not Available", c.text, c.fill, width, 0.5f);
  glPopMatrix();
}

void draw_advanced_graphics_page() {
  draw_menu_backdrop();
  float pen[2], scale[2];
  const int s = menu_selection;
  menu_begin_column(32, pen, scale);
  menu_translate(pen, menu_column_margin, -2);
  menu_draw_title("Advanced Graphics Setup", pen, scale);
  menu_translate(pen, 0, -2);
  draw_button(&back_to_graphics, s == 0, pen, scale, menu_button_width, 0);
  const float width = menu_row_width;
  const float short_width = 31.67f;
  for (int i = 1; i <= advanced_last; i++) {
    menu_translate(pen, 0, -menu_item_step);
    const preset_item& item = advanced_items[i - 1];
    // The render and shader rows are drawn narrower, with 0.663 in place of 0.5, to leave room for
    // their tag.
    const int tagged = i == item_render || i == item_shaders;
    const float w = tagged ? short_width : width;
    const float f = tagged ? 0.663f : 0.5f;
    if (item.slider)
      draw_slider(item.slider, s == i, pen, scale, w, 0, f);
    else
      draw_option_list(item.list, s == i, pen, scale, w, 0, f);
    // Tags start two line widths past the short rows and run to the full row width.
    const float tag_x = short_width + 2 * menu_line_width;
    const float tag_width = width - tag_x;
    if (i == item_render)
      draw_tag(render_method_available(front_end_values.render_texture, gl_caps), pen, scale, tag_x, tag_width);
    if (i == item_shaders) draw_tag(shader_programs_available(gl_caps), pen, scale, tag_x, tag_width);
  }
  menu_pop_transform();
}

// Each hit list follows its page's selection order and ends in null; the graphics list takes 18
// rects and the advanced list 14.
void graphics_pages_install() {
  int n = 0;
  graphics_hits[n++] = back_to_main.rect;
  graphics_hits[n++] = advanced_button.rect;
  for (menu_button& b : graphics_preset_buttons) graphics_hits[n++] = b.rect;
  graphics_hits[n++] = game_settings.video_mode.rect;
  graphics_hits[n++] = switch_button.rect;
  graphics_hits[n++] = game_settings.hide_rider.rect;
  graphics_hits[n++] = game_settings.rigid_camera.rect;
  for (menu_slider* slider : graphics_sliders) graphics_hits[n++] = slider->rect;
  graphics_hits[n] = nullptr;

  n = 0;
  advanced_hits[n++] = back_to_graphics.rect;
  for (const preset_item& item : advanced_items) advanced_hits[n++] = item.slider ? item.slider->rect : item.list->rect;
  advanced_hits[n] = nullptr;

  // Registers each page's draw and key handlers with its hit list.
  menu_pages[page_graphics] = {draw_graphics_page, graphics_page_key, graphics_hits};
  menu_pages[page_advanced_graphics] = {draw_advanced_graphics_page, advanced_graphics_page_key, advanced_hits};
}
