// The three bike setup pages: the bike, its rider and looks, the riding
// aids, the suspension and gearing, and the steering and balance values.
#include "ui/bike_setup_pages.h"

#include <cstdio>
#include <cstring>

#include "assets/font.h"
#include "assets/text_boxes.h"
#include "bike/bike_model.h"
#include "draw/screen_draw.h"
#include "race/game_state.h"
#include "race/net_values.h"
#include "race/race_state.h"
#include "race/rider_look.h"
#include "ui/bike_setup_items.h"
#include "ui/menu.h"


// Global seam record: a null field makes the module call the real function, and a set field is
// called in its place.
bike_setup_pages_seams_record bike_setup_pages_seams;

static const float right_column = 21.66f;
// Character code of '*': on the Stability slider it opens "Advanced Stability Setup" in place of
// moving the slider.
static const int star_code = 42;

// The setup goes onto the rider being ridden here, never a robot's or a
// recorded one's.
static void reapply_setup() {
  // Returns at once when the viewed slot holds no rider or its kind is not 0; the tests show
  // remote and robot slots are skipped.
  rider* r = slot_rider(game_state.viewed_slot);
  if (!r || slot_kind(game_state.viewed_slot) != 0) return;
  // The seam's return value is ignored; only the call matters here.
  if (bike_setup_pages_seams.apply_bike_setup) bike_setup_pages_seams.apply_bike_setup(r);
  else apply_bike_setup(r);
}

// The record keeps the skins by name: a new choice is stored as its
// option's text, "default" as no name.
static void store_texture_name(const menu_option_list* list, char* name) {
  // A null selection pointer counts as index 0, so a list with no selection stores an empty name,
  // the same as "default".
  const int i = list->selected ? *list->selected : 0;
  // Index 0 ("default") stores an empty string; any other index stores the option's text.
  const char* text = i > 0 ? option_list_text(list) : "";
  // The buffer is taken to hold bike_setup_texture_max characters plus the terminator, so a longer
  // option text is cut to that length.
  std::snprintf(name, bike_setup_texture_max + 1, "%s", text);
}

// Rewrites all four names from the current selections, so one call after any skin change keeps the
// record in step with the lists.
static void store_texture_names() {
  bike_setup_items& m = bike_setup_menu;
  store_texture_name(&m.rider_texture, bike_setup.rider_texture);
  store_texture_name(&m.head_texture, bike_setup.head_texture);
  store_texture_name(&m.bike_texture, bike_setup.bike_texture);
  store_texture_name(&m.wheel_texture, bike_setup.wheel_texture);
}

// A new bike brings its own graphics: the list is built again and its
// "default" chosen.
static void rebuild_bike_graphics() {
  const int row = bike_setup.bike;
  // An out-of-range bike index passes nullptr in place of a model.
  collect_bike_graphics(row >= 0 && row < BIKE_MODEL_COUNT ? &bike_models[row] : nullptr);
  const growable_array& names = rider_look_lists[rider_look_bike].names;
  // The "Bike Graphics" list is pointed at the freshly collected names, with the count narrowed to
  // int.
  option_list_set_options(&bike_setup_menu.bike_texture, static_cast<const char* const*>(names.data),
                          static_cast<int>(names.count));
  // Index 0 and an empty name are set together, so the list and the stored name both mean
  // "default" after the rebuild.
  if (bike_setup_menu.bike_texture.selected) *bike_setup_menu.bike_texture.selected = 0;
  bike_setup.bike_texture[0] = 0;
  // The network flag is raised even though only the graphics list changed.
  net_settings_changed = 1;
}

// Compares the bike before and after the row pick, so picking the bike already chosen leaves the
// graphics list, its choice and the network flag alone.
void texture_list_row_item(int n) {
  const int before = bike_setup.bike;
  list_row_item(n);
  if (bike_setup.bike != before) rebuild_bike_graphics();
}

// --- "Bike Setup" ---

enum { bike_setup_last = 24 };
// Each button's rect array is also what the page's hit table points at.
static menu_button bike_back = {"Back to Main Menu", {0, 0, 0, 0}};
static menu_button bike_suspension = {"Suspension and Gearing", {0, 0, 0, 0}};
static menu_button bike_stability = {"Advanced Stability Setup", {0, 0, 0, 0}};
// 25 selectable items (0 to 24) plus a null terminator.
static const int* bike_setup_hits[bike_setup_last + 2];

// Maps selections 6 to 9 onto the four skin lists; only those numbers are valid, e.g. item 8 gives
// bike_texture.
static menu_option_list* skin_list(int item) {
  bike_setup_items& m = bike_setup_menu;
  menu_option_list* lists[] = {&m.rider_texture, &m.head_texture, &m.bike_texture, &m.wheel_texture};
  return lists[item - 6];
}
// Indexed by item - 6, in the same order as skin_list's array.
static const char* const skin_titles[] = {"Choose Riding Gear", "Choose Helmet", "Choose Bike Graphics",
                                          "Choose Wheel Graphics"};

// Maps selections 10 to 14 onto the five aid sliders; item 10 is the Stability slider.
static menu_slider* aid_slider(int item) {
  bike_setup_items& m = bike_setup_menu;
  menu_slider* sliders[] = {&m.stability, &m.auto_clutch_rpms, &m.brake_torque, &m.rear_brake_torque,
                            &m.max_dab_speed};
  return sliders[item - 10];
}

// Maps selections 15 to 24 onto the ten aid lists, e.g. item 21 gives sticky_dab.
static menu_option_list* aid_list(int item) {
  bike_setup_items& m = bike_setup_menu;
  menu_option_list* lists[] = {&m.arcade,   &m.front_brake, &m.rear_brake, &m.stop_wheelies,
                               &m.auto_shift, &m.auto_dab,  &m.sticky_dab, &m.auto_align,
                               &m.reverse_steering, &m.lean_indicator};
  return lists[item - 15];
}

// The skin chooser stores the chosen name like the list's own keys do.
static void skin_row_item(int n) {
  list_row_item(n);
  store_texture_names();
}

// Selection numbers: 0 to 2 buttons, 3 the bike, 4 and 5 the text fields, 6 to 9 skins, 10 to 14
// sliders, 15 to 24 on/off lists. Navigation keys are handled first, then the key goes to the
// selected item.
void bike_setup_page_key(int code) {
  menu_move_selection(code, bike_setup_last);
  const int s = menu_selection;
  bike_setup_items& m = bike_setup_menu;
  if (s == 0) {
    if (widget_activated(bike_back.rect, code)) menu_go(page_main);
  } else if (s == 1) {
    if (widget_activated(bike_suspension.rect, code)) menu_go(page_suspension);
  } else if (s == 2) {
    if (widget_activated(bike_stability.rect, code)) menu_go(page_stability);
  } else if (s == 3) {
    // Opening the chooser returns early, so the same key is not also applied to the list.
    if (menu_opens_chooser(code)) {
      chooser_open(&m.bike, "Choose Bike", texture_list_row_item, page_bike_setup);
      return;
    }
    const int before = bike_setup.bike;
    option_list_key(&m.bike, code);
    if (bike_setup.bike != before) rebuild_bike_graphics();
  } else if (s == 4 || s == 5) {
    // The plate's font has the ten digits alone.
    if (s == 5 && code >= ' ' && code < 127 && (code < '0' || code > '9')) return;
    text_field_key(s == 4 ? &m.name : &m.number, code);
    // Flagged on every key that reaches the field, whether or not the text changed.
    net_settings_changed = 1;
  } else if (s <= 9) {
    // The chooser's row callback, skin_row_item, stores the name again once a row is picked.
    if (menu_opens_chooser(code))
      chooser_open(skin_list(s), skin_titles[s - 6], skin_row_item, page_bike_setup);
    else
      option_list_key(skin_list(s), code);
    // Runs even when the chooser was only opened or the list has no options, so the network flag
    // is raised for any key on these rows.
    store_texture_names();
    net_settings_changed = 1;
  } else if (s <= 14) {
    menu_slider* slider = aid_slider(s);
    // Checked before slider_key, so '*' moves nothing.
    if (s == 10 && code == star_code) {
      menu_go(page_stability);
      return;
    }
    const double before = *slider->value;
    slider_key(slider, code);
    // An unchanged value, such as a key at the slider's end, neither calls the preset nor
    // reapplies.
    if (*slider->value == before) return;
    const int level = static_cast<int>(*slider->value);
    // Only a change of integer part calls the preset: 100 to 99 calls it with 99, while 99.2 to
    // 99.7 stays at 99 and does not. The preset call comes before the reapply below.
    if (s == 10 && level != static_cast<int>(before)) {
      if (bike_setup_pages_seams.apply_stability) bike_setup_pages_seams.apply_stability(level);
      else apply_stability_level(level);
    }
    reapply_setup();
  } else {
    menu_option_list* list = aid_list(s);
    // The index is taken before the key so that only a real change reapplies; a null selection
    // counts as 0.
    const int before = list->selected ? *list->selected : 0;
    option_list_key(list, code);
    // Sticky sit, reversed steering and the lean indicator are read as the
    // rider rides: nothing to put on the bike.
    if (s == 21 || s == 23 || s == 24) return;
    // Items 15 to 20 and 22 reapply on change. None of the on/off lists raise the network flag.
    if ((list->selected ? *list->selected : 0) != before) reapply_setup();
  }
}

void draw_bike_setup_page() {
  draw_menu_backdrop();
  bike_setup_items& m = bike_setup_menu;
  float pen[2], scale[2];
  const int s = menu_selection;
  // Opens a 32-line column transform that is popped at the end of the function.
  menu_begin_column(32, pen, scale);
  menu_translate(pen, menu_column_margin, -2);
  menu_draw_title("Bike Setup", pen, scale);
  menu_translate(pen, 0, -2);
  draw_button(&bike_back, s == 0, pen, scale, menu_button_width, 0);
  // In line with the right-hand column of lists below: 21.99 units in ran
  // these 20.33-wide items off the screen's right edge.
  menu_translate(pen, right_column, 0);
  // The bike list sits in the right-hand column on the same row as "Back", then the pen returns to
  // the left and moves down a row; the name and number fields pair with the next two buttons the
  // same way.
  draw_option_list(&m.bike, s == 3, pen, scale, 20.33f, 0, 0.33f);
  menu_translate(pen, -right_column, -menu_item_step);
  draw_button(&bike_suspension, s == 1, pen, scale, menu_button_width, 0);
  menu_translate(pen, right_column, 0);
  draw_text_field(&m.name, s == 4, pen, scale, 20.33f, 0, 0.33f);
  menu_translate(pen, -right_column, -menu_item_step);
  draw_button(&bike_stability, s == 2, pen, scale, menu_button_width, 0);
  menu_translate(pen, right_column, 0);
  draw_text_field(&m.number, s == 5, pen, scale, 20.33f, 0, 0.33f);
  menu_translate(pen, -right_column, 0);
  // Each row moves down before drawing, so the first skin row lands one step below the button and
  // number row.
  for (int i = 6; i <= 9; i++) {
    menu_translate(pen, 0, -menu_item_step);
    draw_option_list(skin_list(i), s == i, pen, scale, menu_row_width, 0, 0.33f);
  }
  for (int i = 10; i <= 14; i++) {
    menu_translate(pen, 0, -menu_item_step);
    draw_slider(aid_slider(i), s == i, pen, scale, menu_row_width, 0, 0.5f);
  }
  // One more step down so the on/off block starts below the last slider, because that loop's first
  // offset is zero.
  menu_translate(pen, 0, -menu_item_step);
  for (int i = 15; i <= 24; i++) {
    // Two columns of five: items 15 to 19 on the left and 20 to 24 on the right. For example, i =
    // 22 gives (22 - 15) % 5 = 2, so two rows down on the right, level with item 17.
    const float x = i < 20 ? 0.0f : right_column;
    const float y = -((i - 15) % 5) * menu_item_step;
    menu_translate(pen, x, y);
    draw_option_list(aid_list(i), s == i, pen, scale, 20.33f, 0, 0.67f);
    // The pen is restored after each item, so every offset is measured from the block's first row.
    menu_translate(pen, -x, -y);
  }
  menu_pop_transform();
}

// --- "Suspension and Gearing" ---

enum { suspension_last = 20, stability_last = 15 };
static menu_button suspension_back = {"Back to Bike Setup Menu", {0, 0, 0, 0}};
static menu_button stability_back = {"Back to Bike Setup Menu", {0, 0, 0, 0}};
// Back button plus one entry per slider, plus a null terminator.
static const int* suspension_hits[suspension_last + 2];
static const int* stability_hits[stability_last + 2];

// Selection 0 is the back button, so items 1 to 20 map to index item - 1: fork 1 to 7, shock 8 to
// 13, sprockets 14 and 15, rider 16 to 20.
static menu_slider* suspension_slider(int item) {
  bike_setup_items& m = bike_setup_menu;
  menu_slider* sliders[] = {&m.fork_compression_adjustment,
                            &m.fork_slow_compression_adjustment,
                            &m.fork_rebound_adjustment,
                            &m.fork_slow_rebound_adjustment,
                            &m.fork_spring_rate_adjustment,
                            &m.fork_preload_adjustment,
                            &m.fork_oil_level_adjustment,
                            &m.shock_compression_adjustment,
                            &m.shock_slow_compression_adjustment,
                            &m.shock_rebound_adjustment,
                            &m.shock_slow_rebound_adjustment,
                            &m.shock_spring_rate_adjustment,
                            &m.shock_preload_adjustment,
                            &m.front_sprocket_adjustment,
                            &m.rear_sprocket_adjustment,
                            &m.rider_yspring,
                            &m.rider_ydamping,
                            &m.rider_zspring,
                            &m.rider_zdamping,
                            &m.rider_mass_distribution};
  return sliders[item - 1];
}

// Items 1 to 15 map to the fifteen stability sliders, index item - 1.
static menu_slider* stability_slider(int item) {
  bike_setup_items& m = bike_setup_menu;
  menu_slider* sliders[] = {&m.leveling,           &m.roll_damping,        &m.roll_limit_angle,
                            &m.roll_limit_factor,  &m.steering_damping,    &m.steering_strength,
                            &m.max_steering_force, &m.direct_steering,     &m.slow_damping_speed,
                            &m.slow_damping_factor, &m.land_damping_falloff, &m.land_damping_factor,
                            &m.full_lock_speed,    &m.restricted_lock_speed, &m.restricted_lock};
  return sliders[item - 1];
}

// Shared by both slider pages. They reapply on a real change only and never raise the network
// flag.
static void slider_page_key(int code, menu_slider* slider) {
  const double before = *slider->value;
  slider_key(slider, code);
  if (*slider->value != before) reapply_setup();
}

void suspension_page_key(int code) {
  menu_move_selection(code, suspension_last);
  const int s = menu_selection;
  // Selection 0 is the back button and returns; every other selection is one of the 20 sliders.
  if (s == 0) {
    if (widget_activated(suspension_back.rect, code)) menu_go(page_bike_setup);
    return;
  }
  slider_page_key(code, suspension_slider(s));
}

void stability_page_key(int code) {
  menu_move_selection(code, stability_last);
  const int s = menu_selection;
  // Same layout as the suspension page: 0 is back, 1 to 15 are sliders.
  if (s == 0) {
    if (widget_activated(stability_back.rect, code)) menu_go(page_bike_setup);
    return;
  }
  slider_page_key(code, stability_slider(s));
}

int suspension_readout(int item, char* out, size_t size) {
  const int row = bike_setup.bike;
  // The model is found by the row's name, so a row whose name bike_model_find does not know gives
  // no readout.
  const bike_model* bike =
      row >= 0 && row < BIKE_MODEL_COUNT ? bike_model_find(bike_models[row].name) : nullptr;
  // out is left untouched whenever 0 is returned.
  if (!bike || item < 1 || item > suspension_last) return 0;
  // Percentage sliders pass v * 0.01 to the model, so 0, 50 and 100 become 0, 0.5 and 1.
  const float v = static_cast<float>(*suspension_slider(item)->value);
  switch (item) {
    case 5: std::snprintf(out, size, "%.3f kg/mm", bike_model_fork_spring_rate(bike, v * 0.01f)); return 1;
    case 6: std::snprintf(out, size, "%.2f mm", bike_model_fork_preload_mm(bike, v * 0.01f)); return 1;
    case 7: std::snprintf(out, size, "%.2f mm", bike_model_fork_oil_level_mm(bike, v * 0.01f)); return 1;
    case 12: std::snprintf(out, size, "%.2f kg/mm", bike_model_shock_spring_rate(bike, v * 0.01f)); return 1;
    case 13: std::snprintf(out, size, "%.2f mm", bike_model_shock_preload_mm(bike, v * 0.01f)); return 1;
    // Sprocket readouts add the slider's offset to the stock teeth: an offset of -2 on the stock
    // front sprocket shows two teeth fewer.
    case 14: std::snprintf(out, size, "%.2f teeth", bike_model_front_sprocket(bike) + v); return 1;
    case 15: std::snprintf(out, size, "%.2f teeth", bike_model_rear_sprocket(bike) + v); return 1;
    // Items with no readout of their own, such as the damping sliders, return 0.
    default: return 0;
  }
}

// Colour of the tag drawn behind each readout.
static const menu_color readout_tag = {0, 0, 0, 0.7f};

void draw_suspension_page() {
  draw_menu_backdrop();
  float pen[2], scale[2];
  const int s = menu_selection;
  // The title and button use the 32-line column, which is popped before the sliders switch to a
  // 40-line one.
  menu_begin_column(32, pen, scale);
  menu_translate(pen, menu_column_margin, -2);
  menu_draw_title("Suspension and Gearing", pen, scale);
  menu_translate(pen, 0, -2);
  draw_button(&suspension_back, s == 0, pen, scale, menu_button_width, 0);
  menu_pop_transform();
  // The sliders are smaller: 40 lines to the screen, starting below the
  // button.
  menu_begin_column(40, pen, scale);
  // 1.25 is 40 / 32, so offsets measured on the 32-line grid land in the same place on the 40-line
  // one. 4 + menu_item_step places the pen below the button; one more step is needed because the
  // loop does not move the pen for the first slider.
  menu_translate(pen, menu_column_margin * 1.25f, -(4 + menu_item_step) * 1.25f - menu_item_step);
  for (int i = 1; i <= suspension_last; i++) {
    if (i > 1) menu_translate(pen, 0, -menu_item_step);
    // Half-unit gaps before items 8, 14, 16, 18 and 20 separate shock from fork, the sprockets,
    // and the rider groups.
    if (i == 8 || i == 14 || i == 16 || i == 18 || i == 20) menu_translate(pen, 0, -0.5f);
    draw_slider(suspension_slider(i), s == i, pen, scale, 52.66f, 0, 0.5f);
    // 64 bytes holds every readout format with room to spare.
    char text[64];
    if (suspension_readout(i, text, sizeof text)) {
      // The readout is written on the slider's bar: the bar is its box.
      text_boxes_begin_box("slider readout", 0.5f * 52.66f + menu_line_width, 0, 52.66f, 1);
      // On a dark tag of its own: the bar is pale where it is filled and
      // clear where it is not, and grey on it did not read.
      const float middle = (21.0f + 52.66f) / 2, half = text_width(text) / 2 + 0.3f;
      fill_rect_color(readout_tag, middle - half, 0.9f, middle + half, 0.1f);
      draw_text_centered(1, 1, 1, 1, 21.0f, 52.66f, text);
      text_boxes_end_box();
    }
  }
  menu_pop_transform();
}

void draw_stability_page() {
  draw_menu_backdrop();
  float pen[2], scale[2];
  const int s = menu_selection;
  menu_begin_column(32, pen, scale);
  menu_translate(pen, menu_column_margin, -2);
  menu_draw_title("Advanced Stability Setup", pen, scale);
  menu_translate(pen, 0, -2);
  draw_button(&stability_back, s == 0, pen, scale, menu_button_width, 0);
  // The sliders start 1.5 units plus a row below the button; this page keeps one 32-line column
  // throughout.
  menu_translate(pen, 0, -(1.5f + menu_item_step));
  for (int i = 1; i <= stability_last; i++) {
    if (i > 1) menu_translate(pen, 0, -menu_item_step);
    draw_slider(stability_slider(i), s == i, pen, scale, menu_row_width, 0, 0.5f);
  }
  menu_pop_transform();
}

// Must run before the three pages are drawn or keyed. Each hit table is filled in selection order,
// so entry n is item n's rect; for example, bike_setup_hits[3] is the bike list's. The entries
// point at the widgets' own rect arrays, so later changes to a rect show through the table.
void bike_setup_pages_install() {
  bike_setup_items& m = bike_setup_menu;
  int n = 0;
  bike_setup_hits[n++] = bike_back.rect;
  bike_setup_hits[n++] = bike_suspension.rect;
  bike_setup_hits[n++] = bike_stability.rect;
  bike_setup_hits[n++] = m.bike.rect;
  bike_setup_hits[n++] = m.name.rect;
  bike_setup_hits[n++] = m.number.rect;
  for (int i = 6; i <= 9; i++) bike_setup_hits[n++] = skin_list(i)->rect;
  for (int i = 10; i <= 14; i++) bike_setup_hits[n++] = aid_slider(i)->rect;
  for (int i = 15; i <= 24; i++) bike_setup_hits[n++] = aid_list(i)->rect;
  // Null terminator after entry 24; the array is sized for it.
  bike_setup_hits[n] = nullptr;

  n = 0;
  suspension_hits[n++] = suspension_back.rect;
  for (int i = 1; i <= suspension_last; i++) suspension_hits[n++] = suspension_slider(i)->rect;
  suspension_hits[n] = nullptr;

  n = 0;
  stability_hits[n++] = stability_back.rect;
  for (int i = 1; i <= stability_last; i++) stability_hits[n++] = stability_slider(i)->rect;
  stability_hits[n] = nullptr;

  // Each page entry pairs a draw function, a key handler and a hit table.
  menu_pages[page_bike_setup] = {draw_bike_setup_page, bike_setup_page_key, bike_setup_hits};
  menu_pages[page_suspension] = {draw_suspension_page, suspension_page_key, suspension_hits};
  menu_pages[page_stability] = {draw_stability_page, stability_page_key, stability_hits};
}
