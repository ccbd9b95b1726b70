// "New Race", "Time Trial" and "Playback Race": the items of the settings
// they start from, and the starts themselves.
#include "ui/race_setup_pages.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "core/message_ring.h"
#include "core/race_clock.h"
#include "draw/screen_draw.h"
#include "race/demo_playback.h"
#include "race/race_reset.h"
#include "race/race_settings.h"
#include "race/race_state.h"
#include "race/startup_lists.h"
#include "ui/game_settings.h"
#include "ui/menu.h"
#include "ui/net_link.h"
#include "ui/race_choices.h"

// When reset_session is set here, menu_reset_session calls it instead of the real session reset,
// with the same arguments.
race_setup_pages_seams_record race_setup_pages_seams;
// How many gates start_new_race shifts the line-up by for the next race; it goes through
// rotate_line_up's reduction, so any int works.
int rotate_lineup;

int menu_reset_session(const int* line_up, int play_demo, int record, int race_length_ticks, int race_laps, int skill) {
  if (race_setup_pages_seams.reset_session)
    return race_setup_pages_seams.reset_session(line_up, play_demo, record, race_length_ticks, race_laps, skill);
  return reset_session(line_up, play_demo, record, race_length_ticks, race_laps, skill);
}

// Compared with the '@'-prefixed name start_playback builds, so recording into the file being
// played is refused.
static const char* const default_demo = "@demos/default.bkdemo";

// Shared by all three pages and listed in each page's hit list, so their rectangles hold whatever
// the last drawn page put there.
static menu_button back_button = {"Back to Main Menu", {0, 0, 0, 0}};
static menu_button start_label = {"Start", {0, 0, 0, 0}};

// Start is drawn as a label in the title colours; selection swaps to the selected title pair.
static void draw_start(const float pen[2], const float scale[2], int selected) {
  const menu_color_pair& c = selected ? menu_colors.title_selected : menu_colors.title;
  draw_label(&start_label, pen, scale, menu_button_width, 0, c.text, c.fill);
}

static void leave_server() {
  if (front_end_net.leave_server) front_end_net.leave_server();
}

// The Track item opens the chooser on Enter or a click; other keys go to
// the list itself (Space included, so it never opens the chooser).
static void track_key(int code, int return_page) {
  // The chooser returns to return_page, so Track on Time Trial comes back to Time Trial.
  if (menu_opens_chooser(code))
    chooser_open(&game_settings.track, "Choose Track", list_row_item, return_page);
  else
    option_list_key(&game_settings.track, code);
}

// An empty folder name leaves race_track_choice as it was; a long one is truncated to the buffer.
static void choose_track_for_reset() {
  const char* name = selected_track_folder();
  if (name[0]) std::snprintf(race_track_choice, sizeof race_track_choice, "%s", name);
}

// A gate with no choice pointer, or a stored value outside its option count, counts as 0, an empty
// gate.
static int gate_choice(int gate) {
  const int* v = game_settings.slots[gate].selected;
  const int c = v ? *v : 0;
  return c < 0 || c >= game_settings.slots[gate].count ? 0 : c;
}

// --- New Race ---

enum { new_race_first_gate = 7, new_race_last = new_race_first_gate + line_up_gates - 1 };

// Element i lands at (k + i) mod RIDER_SLOT_COUNT. For r = −1, k becomes RIDER_SLOT_COUNT − 1, so
// element 1 moves to slot 0 and element 0 to the last slot: every entry shifts down one.
void rotate_line_up(const int* line_up, int r, int* rotated) {
  // Reduced first: a negative r, or one near the int limits, must still
  // land inside the table.
  int k = r % RIDER_SLOT_COUNT;
  if (k < 0) k += RIDER_SLOT_COUNT;
  for (int i = 0; i < RIDER_SLOT_COUNT; i++) rotated[(k + i) % RIDER_SLOT_COUNT] = line_up[i];
}

// The menu closes first, then the gates become a line-up padded with zeros past the 40 gates. The
// length in ticks is minutes × 60 × ticks_per_second, truncated, so 0 minutes gives 0; laps are
// truncated from the slider's double. The reset gets the unrotated line-up; the rotation only
// refills the gates shown for the next race.
static void start_new_race() {
  menu_go(-1);
  int line_up[RIDER_SLOT_COUNT] = {};
  for (int i = 0; i < line_up_gates; i++) line_up[i] = gate_choice(i);
  leave_server();
  choose_track_for_reset();
  const int length = static_cast<int>(race_minutes * 60 * ticks_per_second);
  menu_reset_session(line_up, 0, record_demos, length, static_cast<int>(race_laps_choice), race_skill);
  // The next race starts from the rotated line-up: the gates show it.
  int rotated[RIDER_SLOT_COUNT];
  rotate_line_up(line_up, rotate_lineup, rotated);
  for (int i = 0; i < line_up_gates; i++)
    if (game_settings.slots[i].selected) *game_settings.slots[i].selected = rotated[i];
}

void new_race_page_key(int code) {
  // Indices 0–6 are the fixed items in new_race_hits order; 7 to new_race_last map to gates 0–39
  // in the default case.
  menu_move_selection(code, new_race_last);
  const int s = menu_selection;
  switch (s) {
    case 0:
      if (widget_activated(back_button.rect, code)) menu_go(page_main);
      break;
    case 1:
      if (widget_activated(start_label.rect, code)) start_new_race();
      break;
    case 2:
      track_key(code, page_new_race);
      break;
    case 3:
      option_list_key(&game_settings.record, code);
      break;
    case 4:
      option_list_key(&game_settings.skill, code);
      break;
    case 5:
      slider_key(&game_settings.minutes, code);
      break;
    case 6:
      slider_key(&game_settings.laps, code);
      break;
    default:
      option_list_key(&game_settings.slots[s - new_race_first_gate], code);
  }
}

// The 47 items plus a terminating nullptr.
static const int* new_race_hits[new_race_last + 2];

void draw_new_race_page() {
  draw_menu_backdrop();
  float pen[2], scale[2];
  const int s = menu_selection;
  menu_begin_column(32, pen, scale);
  menu_translate(pen, menu_column_margin, -2);
  menu_draw_title("New Race", pen, scale);
  menu_translate(pen, 0, -2);
  draw_button(&back_button, s == 0, pen, scale, menu_button_width, 0);
  menu_translate(pen, 0, -menu_item_step);
  draw_start(pen, scale, s == 1);
  // Back up one item step and across past the button, so Track sits level with Back, Record with
  // Start, and so on down the second column.
  menu_translate(pen, menu_button_width + 0.5f, menu_item_step);
  const float width = 26.0f;
  draw_option_list(&game_settings.track, s == 2, pen, scale, width, 0, 0.375f);
  menu_translate(pen, 0, -menu_item_step);
  draw_option_list(&game_settings.record, s == 3, pen, scale, width, 0, 0.375f);
  menu_translate(pen, 0, -menu_item_step);
  draw_option_list(&game_settings.skill, s == 4, pen, scale, width, 0, 0.375f);
  menu_translate(pen, 0, -menu_item_step);
  draw_slider(&game_settings.minutes, s == 5, pen, scale, width, 0, 0.375f);
  menu_translate(pen, 0, -menu_item_step);
  draw_slider(&game_settings.laps, s == 6, pen, scale, width, 0, 0.375f);
  menu_pop_transform();

  // The gates, smaller, below the sliders: two columns of twenty.
  menu_begin_column(42, pen, scale);
  menu_translate(pen, menu_column_margin, -15.0f);
  for (int i = 0; i < line_up_gates; i++) {
    const float x = i < 20 ? 0.0f : 28.0f;
    const float y = -(i % 20) * (2 * menu_line_gap + 1);
    // Each gate translates out and straight back, so the pen returns to the column origin. For
    // example, gate 23 sits at x 28, three row steps down.
    menu_translate(pen, x, y);
    draw_option_list(&game_settings.slots[i], s == new_race_first_gate + i, pen, scale, 18.67f, 0, 0.33f);
    menu_translate(pen, -x, -y);
  }
  menu_pop_transform();
}

// --- Time Trial ---

enum { time_trial_last = 4 };
// Five items plus a terminating nullptr.
static const int* time_trial_hits[time_trial_last + 2];

void time_trial_page_key(int code) {
  menu_move_selection(code, time_trial_last);
  switch (menu_selection) {
    case 0:
      if (widget_activated(back_button.rect, code)) menu_go(page_main);
      break;
    case 1:
      if (!widget_activated(start_label.rect, code)) break;
      menu_go(-1);
      leave_server();
      choose_track_for_reset();
      // No line-up: the lone rider of a time trial, up to 1000 laps.
      menu_reset_session(nullptr, 0, 0, 0, 1000, race_skill);
      break;
    case 2:
      track_key(code, page_time_trial);
      break;
    case 3:
      slider_key(&game_settings.ghost_fade_distance, code);
      break;
    case 4:
      option_list_key(&game_settings.time_trial_abort, code);
      break;
  }
}

void draw_time_trial_page() {
  draw_menu_backdrop();
  float pen[2], scale[2];
  const int s = menu_selection;
  menu_begin_column(32, pen, scale);
  menu_translate(pen, menu_column_margin, -2);
  menu_draw_title("Time Trial", pen, scale);
  menu_translate(pen, 0, -2);
  draw_button(&back_button, s == 0, pen, scale, menu_button_width, 0);
  menu_translate(pen, 0, -menu_item_step);
  draw_start(pen, scale, s == 1);
  // Time Trial stacks every item in one column at menu_row_width, unlike New Race's side column.
  const float width = menu_row_width;
  menu_translate(pen, 0, -menu_item_step);
  draw_option_list(&game_settings.track, s == 2, pen, scale, width, 0, 0.4f);
  menu_translate(pen, 0, -menu_item_step);
  draw_slider(&game_settings.ghost_fade_distance, s == 3, pen, scale, width, 0, 0.4f);
  menu_translate(pen, 0, -menu_item_step);
  draw_option_list(&game_settings.time_trial_abort, s == 4, pen, scale, width, 0, 0.4f);
  menu_pop_transform();
}

// --- Playback Race ---

enum { playback_first_row = 3, playback_next_page = 23 };
// Kept between visits; show_demo_page clamps it to the pages that exist now.
int demo_page_index;
static menu_button playback_prev = {"Prev Page", {0, 0, 0, 0}};
static menu_button playback_next = {"Next Page", {0, 0, 0, 0}};
// Row labels point into demo_page_rows; a null label marks a row with no demo.
static menu_button playback_rows[list_page_rows];
// Back, Mode, Prev, the rows at 3 to 22, Next at 23, then nullptr.
static const int* playback_hits[playback_next_page + 2];

// The demos on the current page, clamped to 0..list_page_rows; for example, 45 demos at 20 rows a
// page leave 5 on page 2.
static int demo_rows_filled() {
  const int n = demo_list.count - list_page_rows * demo_page_index;
  return n < 0 ? 0 : n > list_page_rows ? list_page_rows : n;
}

// Shows page `page` of the demos, held to the pages there are.
static void show_demo_page(int page) {
  const int last = list_last_page(demo_list.count);
  // Out-of-range pages clamp to the nearest end, so Prev on page 0 and Next on the last page
  // redraw the same page.
  demo_page_index = page > last ? last : page < 0 ? 0 : page;
  fill_list_page(demo_list.display_names, demo_list.count, demo_page_index, demo_page_rows);
}

// The list start-up built misses what the player has recorded since: each
// visit lists the demos as they are, the recording open now under the
// name it takes when the next reset puts it in place.
static void open_playback_page() {
  // Registered in menu_page_opened by install, so it runs on each opening of the page rather than
  // only at start-up.
  refresh_demo_list();
  show_demo_page(demo_page_index);
}

static void start_playback(int demo) {
  if (demo < 0 || demo >= demo_list.count) return;
  char name[sizeof demo_playback_choice];
  const int n = std::snprintf(name, sizeof name, "@%s", demo_list.names[demo]);
  // A negative result or one at least the buffer size means the '@' name did not fit; the demo is
  // refused rather than played under a cut name.
  if (n < 0 || n >= static_cast<int>(sizeof name)) {
    console_printf("Demo name too long: %s\n", demo_list.names[demo]);
    return;
  }
  int line_up[RIDER_SLOT_COUNT] = {};
  int record = 0;
  if (playback_mode == 1) {
    // Race Against puts the human at the first gate chosen as human, or at gate 0 when none is,
    // and records only if record_demos allows it.
    int k = 0;
    while (k < line_up_gates && gate_choice(k) != 1) k++;
    if (k == line_up_gates) k = 0;
    line_up[k] = 1;
    record = record_demos;
    if (std::strcmp(name, default_demo) == 0) {
      console_printf("Can't record and play from same file - recording disabled\n");
      record = 0;
    }
  }
  std::memcpy(demo_playback_choice, name, sizeof name);
  menu_go(-1);
  leave_server();
  // play_demo 1, length 0, 10 laps.
  menu_reset_session(line_up, 1, record, 0, 10, race_skill);
  // Cleared whatever the reset made of it, so a later reset plays nothing
  // it was not asked to.
  demo_playback_choice[0] = 0;
}

void playback_page_key(int code) {
  menu_move_selection(code, playback_next_page);
  // Run after the move, so up and down keys pass over rows that hold no demo.
  menu_skip_empty_rows(code, playback_first_row, demo_rows_filled(), playback_next_page);
  const int s = menu_selection;
  if (s == 0) {
    if (widget_activated(back_button.rect, code)) menu_go(page_main);
  } else if (s == 1) {
    option_list_key(&game_settings.playback_mode, code);
  } else if (s == 2 || s == playback_next_page) {
    if (!widget_activated(s == 2 ? playback_prev.rect : playback_next.rect, code)) return;
    show_demo_page(demo_page_index + (s == 2 ? -1 : 1));
  } else {
    const int i = s - playback_first_row;
    // A selection on an empty row does nothing; the demo index is page × rows + row.
    if (i >= demo_rows_filled() || !widget_activated(playback_rows[i].rect, code)) return;
    start_playback(list_page_rows * demo_page_index + i);
  }
}

void draw_playback_page() {
  draw_menu_backdrop();
  float pen[2], scale[2];
  const int s = menu_selection;
  menu_begin_column(32, pen, scale);
  menu_translate(pen, menu_column_margin, -2);
  menu_draw_title("Playback Race", pen, scale);
  menu_translate(pen, 0, -2);
  draw_button(&back_button, s == 0, pen, scale, menu_button_width, 0);
  menu_translate(pen, menu_button_width + 0.5f, 0);
  // The mode list sits beside Back on the same line.
  draw_option_list(&game_settings.playback_mode, s == 1, pen, scale, 20.33f, 0, 0.5f);
  // Prev Page one item step down, as in the chooser: two lines put Next
  // Page below the screen's foot.
  menu_translate(pen, -(menu_button_width + 0.5f), -menu_item_step);
  const float width = menu_row_width;
  draw_button(&playback_prev, s == 2, pen, scale, width, 0);
  const int filled = demo_rows_filled();
  for (int i = 0; i < list_page_rows; i++) {
    // Each row is one line plus two gaps below the one before.
    menu_translate(pen, 0, -(2 * menu_line_gap + 1));
    playback_rows[i].label = i < filled ? demo_page_rows[i] : nullptr;
    if (playback_rows[i].label)
      draw_list_row(&playback_rows[i], s == playback_first_row + i, pen, scale, width, 0, 0);
    else
      widget_hide(playback_rows[i].rect);
  }
  menu_translate(pen, 0, -menu_item_step);
  draw_button(&playback_next, s == playback_next_page, pen, scale, width, 0);
  menu_pop_transform();
}

// Each hit list is built in the same order as its page's selection indices, so a hover's index and
// a key's index name the same item.
void race_setup_pages_install() {
  int n = 0;
  new_race_hits[n++] = back_button.rect;
  new_race_hits[n++] = start_label.rect;
  new_race_hits[n++] = game_settings.track.rect;
  new_race_hits[n++] = game_settings.record.rect;
  new_race_hits[n++] = game_settings.skill.rect;
  new_race_hits[n++] = game_settings.minutes.rect;
  new_race_hits[n++] = game_settings.laps.rect;
  for (int i = 0; i < line_up_gates; i++) new_race_hits[n++] = game_settings.slots[i].rect;
  new_race_hits[n] = nullptr;

  n = 0;
  time_trial_hits[n++] = back_button.rect;
  time_trial_hits[n++] = start_label.rect;
  time_trial_hits[n++] = game_settings.track.rect;
  time_trial_hits[n++] = game_settings.ghost_fade_distance.rect;
  time_trial_hits[n++] = game_settings.time_trial_abort.rect;
  time_trial_hits[n] = nullptr;

  n = 0;
  playback_hits[n++] = back_button.rect;
  playback_hits[n++] = game_settings.playback_mode.rect;
  playback_hits[n++] = playback_prev.rect;
  for (int i = 0; i < list_page_rows; i++) {
    // Hidden from the start, so rows no draw has filled yet take no hover.
    widget_hide(playback_rows[i].rect);
    playback_hits[n++] = playback_rows[i].rect;
  }
  playback_hits[n++] = playback_next.rect;
  playback_hits[n] = nullptr;

  menu_pages[page_new_race] = {draw_new_race_page, new_race_page_key, new_race_hits};
  menu_pages[page_time_trial] = {draw_time_trial_page, time_trial_page_key, time_trial_hits};
  menu_pages[page_playback] = {draw_playback_page, playback_page_key, playback_hits};
  menu_page_opened[page_playback] = open_playback_page;
}
