/*
 * Drives the menu only through frame_handle_event key presses, mouse positions and direct calls,
 * then checks the page, selection, chooser and demo paging and the arguments a race start hands to
 * the reset. MenuTest::SetUp installs the pages and swaps the net leave and reset_session seams
 * for recording doubles. It saves the globals the tests change, and TearDown restores them. Tests
 * rely on keys being ignored for the rest of a frame once the page has changed, so most keys go
 * through key_in_new_frame. PlaybackTest adds a 45-demo list. The last test feeds the console one
 * batch of raw events.
 */
#include "ui/menu.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/message_ring.h"
#include "platform/input.h"
#include "race/race_settings.h"
#include "ui/control_bindings.h"
#include "race/demo_playback.h"
#include "race/game_state.h"
#include "ui/menu_screen.h"
#include "race/race_state.h"
#include "race/startup_lists.h"
#include "shell/frame_loop.h"
#include "ui/binding_capture.h"
#include "ui/console.h"
#include "ui/game_settings.h"
#include "ui/net_link.h"
#include "ui/race_choices.h"
#include "ui/race_setup_pages.h"

namespace {

// What the pages handed to the reset.
struct reset_call {
  // has_line_up tells a null line-up (time trial) from a copied one; pending is
  // demo_playback_choice as it stood during the call, since the pages clear it afterwards.
  bool has_line_up;
  std::vector<int> line_up;
  int play_demo, record, length, laps, skill;
  std::string pending;
};
// Filled by reset_double and cleared in SetUp, so indexes count race starts within one test.
std::vector<reset_call> resets;

// Copies RIDER_SLOT_COUNT entries only for a non-null line-up. Returning 1 reports success;
// PendingNameIsClearedWhenTheResetFails swaps in a double returning 0.
int reset_double(const int* line_up, int play_demo, int record, int length, int laps, int skill) {
  reset_call c{line_up != nullptr, {}, play_demo, record, length, laps, skill, demo_playback_choice};
  if (line_up) c.line_up.assign(line_up, line_up + RIDER_SLOT_COUNT);
  resets.push_back(c);
  return 1;
}

// Each race start is expected to leave the server once.
int leaves;
void leave_double() { leaves++; }

// 45 names fill three chooser pages of 20 rows: 20, 20 and 5.
const char* const option_names[45] = {
    "o0",  "o1",  "o2",  "o3",  "o4",  "o5",  "o6",  "o7",  "o8",  "o9",  "o10", "o11", "o12", "o13", "o14",
    "o15", "o16", "o17", "o18", "o19", "o20", "o21", "o22", "o23", "o24", "o25", "o26", "o27", "o28", "o29",
    "o30", "o31", "o32", "o33", "o34", "o35", "o36", "o37", "o38", "o39", "o40", "o41", "o42", "o43", "o44"};

class MenuTest : public ::testing::Test {
 protected:
  // Each test starts on the main page at item 0 with three Track options and both seams pointing
  // at the doubles.
  void SetUp() override {
    menu_keys_name(nullptr);
    menu_pages_install();
    front_end_net = {};
    front_end_net.leave_server = leave_double;
    race_setup_pages_seams.reset_session = reset_double;
    resets.clear();
    binding_capture = nullptr;
    leaves = 0;
    menu_flags.quit_requested = 0;
    rotate_lineup = 0;
    game_state.track_dir = "quarrybend";
    // The tests overwrite the gates, record flag, race length, laps and playback mode; these
    // copies are written back in TearDown.
    std::memcpy(saved_gates_, line_up_choice, sizeof saved_gates_);
    saved_record_ = record_demos;
    saved_minutes_ = race_minutes;
    saved_laps_ = race_laps_choice;
    saved_mode_ = playback_mode;
    option_list_set_options(&game_settings.track, option_names, 3);
    // The second new_frame, after page 0 is set, makes the first key of a test count as a key in a
    // frame without a page change.
    new_frame();
    menu_page = 0;
    menu_selection = 0;
    new_frame();
  }
  // Zeroing the seams and the option and demo lists keeps later tests from calling the doubles or
  // reading this fixture's freed strings.
  void TearDown() override {
    std::memcpy(line_up_choice, saved_gates_, sizeof saved_gates_);
    record_demos = saved_record_;
    race_minutes = saved_minutes_;
    race_laps_choice = saved_laps_;
    playback_mode = saved_mode_;
    option_list_set_options(&game_settings.track, nullptr, 0);
    demo_list = {};
    game_state.track_dir = nullptr;
    menu_page = -1;
    front_end_net = {};
    race_setup_pages_seams = {};
  }
  // What the frame loop does as a frame begins.
  static void new_frame() {
    // The page changes these tests expect take effect only while menu_page_seen matches menu_page
    // and the change flag is clear.
    frame_loop.menu_page_seen = menu_page;
    menu_flags.menu_page_changed = 0;
  }
  // A key as the frame loop delivers it: press only.
  static void press(int code) { frame_handle_event(code, 1); }
  // Lets one key act fully; press alone stays in the current frame.
  static void key_in_new_frame(int code) {
    new_frame();
    press(code);
  }
  // Selects item `index` of the page with "down" presses, a frame each.
  static void select(int index) {
    while (menu_selection < index) key_in_new_frame(menu_keys.down);
  }

  int saved_gates_[line_up_gates];
  int saved_record_;
  double saved_minutes_, saved_laps_;
  int saved_mode_;
};

// An up press at 0 stays at 0. Sixty down presses exceed the largest last index, 46, so each page
// must clamp at its last item.
TEST_F(MenuTest, SelectionClampsAtBothEndsOfEveryPage) {
  struct page_case {
    int page, last;
  } cases[] = {{page_main, 8}, {page_new_race, 46}, {page_time_trial, 4}, {page_playback, 2}};
  for (const page_case& c : cases) {
    SCOPED_TRACE(c.page);
    menu_page = c.page;
    menu_selection = 0;
    key_in_new_frame(menu_keys.up);
    EXPECT_EQ(menu_selection, 0);
    for (int i = 0; i < 60; i++) key_in_new_frame(menu_keys.down);
    // With no demos the Playback page's rows are skipped down to
    // "Next Page".
    EXPECT_EQ(menu_selection, c.page == page_playback ? 23 : c.last);
  }
}

// Item 3 of the main page opens Time Trial. The down press in the same frame is dropped, and only
// the next frame's down moves the selection to 1.
TEST_F(MenuTest, PageChangeResetsSelectionAndIgnoresTheRestOfTheFrame) {
  select(3);  // "Time Trial"
  key_in_new_frame(menu_keys.enter);
  EXPECT_EQ(menu_page, page_time_trial);
  EXPECT_EQ(menu_selection, 0);
  press(menu_keys.down);  // same frame
  EXPECT_EQ(menu_selection, 0);
  key_in_new_frame(menu_keys.down);
  EXPECT_EQ(menu_selection, 1);
  // "Back to Main Menu".
  key_in_new_frame(menu_keys.up);
  key_in_new_frame(menu_keys.enter);
  EXPECT_EQ(menu_page, page_main);
}

// Item 8 leads to page_exit. A key in that same frame is ignored because the page changed, and it
// quits only a frame later.
TEST_F(MenuTest, QuitThenAKeyQuitsOnlyInTheNextFrame) {
  select(8);
  key_in_new_frame(menu_keys.enter);
  EXPECT_EQ(menu_page, page_exit);
  press('a');
  EXPECT_EQ(menu_flags.quit_requested, 0);
  key_in_new_frame('a');
  EXPECT_EQ(menu_flags.quit_requested, 1);
}

// Selection stays at 3 on each of these pages, and draw_menu runs on each of them.
TEST_F(MenuTest, UnknownPagesDrawNothingAndTakeNoKeys) {
  for (int page : {-1, 14, 15, 17, 19, 1000}) {
    menu_page = page;
    menu_selection = 3;
    key_in_new_frame(menu_keys.down);
    draw_menu();
    EXPECT_EQ(menu_selection, 3) << page;
  }
}

// Opens the chooser on `count` options from New Race's Track item.
void open_chooser(int count) {
  // Item 2 of New Race is Track. Setting the frame fields by hand mirrors new_frame, which is a
  // protected member out of reach here.
  option_list_set_options(&game_settings.track, option_names, count);
  menu_page = page_new_race;
  menu_selection = 2;
  frame_loop.menu_page_seen = menu_page;
  menu_flags.menu_page_changed = 0;
  frame_handle_event(menu_keys.enter, 1);
}

// Chooser rows are selections 2 to 21, and 22 is "Next Page". With no labels, down from 1 skips
// every row to 22, and Next Page stays on page 0.
TEST_F(MenuTest, ChooserWithNoOptionsHidesRowsAndStaysOnPageZero) {
  open_chooser(0);
  ASSERT_EQ(menu_page, page_chooser);
  EXPECT_EQ(chooser_return_page, page_new_race);
  for (const menu_button& row : chooser_rows) EXPECT_EQ(row.label, nullptr);
  key_in_new_frame(menu_keys.down);
  EXPECT_EQ(menu_selection, 1);
  key_in_new_frame(menu_keys.down);
  EXPECT_EQ(menu_selection, 22);  // past the empty rows
  key_in_new_frame(menu_keys.enter);
  EXPECT_EQ(chooser_page_index, 0);
  key_in_new_frame(menu_keys.up);
  EXPECT_EQ(menu_selection, 1);
}

// Three Next Page presses stop at page 2, which holds o40 to o44. Selection 6 is that page's row
// 4. Selection 1 is the previous page. Selection 2 + 3 on page 1 picks 20 × 1 + 3 = 23 and returns
// to New Race at item 0. A fresh chooser opens at selection 0, where enter cancels.
TEST_F(MenuTest, ChooserPagesFortyFiveOptionsAndPicksTwentyPPlusI) {
  open_chooser(45);
  select(22);
  EXPECT_EQ(menu_selection, 22);
  key_in_new_frame(menu_keys.enter);
  key_in_new_frame(menu_keys.enter);
  key_in_new_frame(menu_keys.enter);  // clamped at the last page
  EXPECT_EQ(chooser_page_index, 2);
  EXPECT_STREQ(chooser_rows[4].label, "o44");
  EXPECT_EQ(chooser_rows[5].label, nullptr);
  // From the fifth row down reaches "Next Page", and up comes back.
  menu_selection = 6;
  key_in_new_frame(menu_keys.down);
  EXPECT_EQ(menu_selection, 22);
  key_in_new_frame(menu_keys.up);
  EXPECT_EQ(menu_selection, 6);
  // A row picks 20p + i and returns to the page that opened it.
  menu_selection = 1;
  key_in_new_frame(menu_keys.enter);  // back to page 1
  EXPECT_EQ(chooser_page_index, 1);
  menu_selection = 2 + 3;
  key_in_new_frame(menu_keys.enter);
  EXPECT_EQ(menu_page, page_new_race);
  EXPECT_EQ(menu_selection, 0);
  EXPECT_EQ(*game_settings.track.selected, 23);
  // Cancel changes nothing.
  open_chooser(45);
  key_in_new_frame(menu_keys.enter);
  EXPECT_EQ(menu_page, page_new_race);
  EXPECT_EQ(*game_settings.track.selected, 23);
}

// With 3 options, indexes 3, -1 and INT_MAX are out of range and must leave the selection in 0 to
// 2. Selection 7 is row 5, a hidden row.
TEST_F(MenuTest, RowsPastTheOptionsNeverAct) {
  open_chooser(3);
  list_row_item(3);
  list_row_item(-1);
  list_row_item(INT_MAX);
  EXPECT_LT(*game_settings.track.selected, 3);
  EXPECT_GE(*game_settings.track.selected, 0);
  const int before = *game_settings.track.selected;
  menu_selection = 2 + 5;  // hidden row, reached directly
  key_in_new_frame(' ');
  EXPECT_EQ(menu_page, page_chooser);
  EXPECT_EQ(*game_settings.track.selected, before);
}

// Selection stays 2 across the page switch, and item 2 is Track on Time Trial as well; the chooser
// remembers Time Trial as its return page.
TEST_F(MenuTest, SpaceOnTrackDoesNotOpenTheChooser) {
  menu_page = page_new_race;
  menu_selection = 2;
  key_in_new_frame(' ');
  EXPECT_EQ(menu_page, page_new_race);
  menu_page = page_time_trial;
  key_in_new_frame(menu_keys.click);  // any click opens it
  EXPECT_EQ(menu_page, page_chooser);
  EXPECT_EQ(chooser_return_page, page_time_trial);
}

// Cursor y 34 lies in item 3's rectangle, 30 to 39. Selection changes only when the mouse moves
// and no binding is being captured. The rectangles are shared page state, so they are zeroed at
// the end.
TEST_F(MenuTest, HoverSelectsOnlyVisibleItemsWhenTheMouseMoves) {
  // Rectangles as a drawer stores them: main menu items 10 px apart.
  menu_page = page_main;
  const int* const* hits = menu_pages[page_main].hits;
  for (int i = 0; hits[i]; i++) {
    int* r = const_cast<int*>(hits[i]);
    r[0] = 100, r[1] = 10 * i, r[2] = 200, r[3] = 10 * i + 9;
  }
  window_metrics.screen_width = 640, window_metrics.screen_height = 480;
  window_metrics.cursor_x = 150, window_metrics.cursor_y = 34;
  menu_hover_select();
  EXPECT_EQ(menu_selection, 3);
  // An unchanged mouse leaves a key's choice.
  menu_selection = 5;
  menu_hover_select();
  EXPECT_EQ(menu_selection, 5);
  // While a binding is captured nothing moves.
  binding_capture = &control_bindings[0];
  window_metrics.cursor_y = 74;
  menu_hover_select();
  EXPECT_EQ(menu_selection, 5);
  binding_capture = nullptr;
  menu_hover_select();
  EXPECT_EQ(menu_selection, 7);
  // Hidden rectangles never match.
  widget_hide(const_cast<int*>(hits[2]));
  window_metrics.cursor_y = 24;
  menu_hover_select();
  EXPECT_EQ(menu_selection, 7);
  for (int i = 0; hits[i]; i++) std::memset(const_cast<int*>(hits[i]), 0, 4 * sizeof(int));
}

// The input rectangle spans y 400 to 420; y 100 is outside it and leaves the selection, and y 410
// selects item 0.
TEST_F(MenuTest, HoverOnTheConsoleSelectsItsInputLine) {
  menu_page = page_console;
  int* r = console.input.rect;
  r[0] = 20, r[1] = 400, r[2] = 600, r[3] = 420;
  window_metrics.screen_width = 640, window_metrics.screen_height = 480;
  menu_selection = 3;
  window_metrics.cursor_x = 300, window_metrics.cursor_y = 100;  // over the lines
  menu_hover_select();
  EXPECT_EQ(menu_selection, 3);
  window_metrics.cursor_y = 410;
  menu_hover_select();
  EXPECT_EQ(menu_selection, 0);
  std::memset(r, 0, 4 * sizeof(int));
}

// Alpha is 1 up to 9 s and falls linearly to 0 at 10 s, so 9.5 s gives 0.5.
TEST_F(MenuTest, DisclaimerFadesOverTheTenthSecond) {
  EXPECT_FLOAT_EQ(disclaimer_alpha(0), 1.0f);
  EXPECT_FLOAT_EQ(disclaimer_alpha(9), 1.0f);
  EXPECT_FLOAT_EQ(disclaimer_alpha(9.5), 0.5f);
  EXPECT_FLOAT_EQ(disclaimer_alpha(10), 0.0f);
  EXPECT_FLOAT_EQ(disclaimer_alpha(100), 0.0f);
}

// Item 1 of New Race starts the race. The default line-up puts 1 in slot 19 and 2 in slots 17, 18
// and 20 to 22. Length ticks are minutes × 60 / tick_length truncated: 2 min gives 15360, so 128
// ticks a second, and 1.9 min gives 114 × 128 = 14592. Laps are truncated, 2.7 becoming 2.
TEST_F(MenuTest, NewRaceDefaultsAndRaceLength) {
  menu_page = page_new_race;
  menu_selection = 1;
  key_in_new_frame(menu_keys.enter);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(menu_page, -1);
  EXPECT_EQ(leaves, 1);
  const reset_call& c = resets[0];
  ASSERT_TRUE(c.has_line_up);
  for (int i = 0; i < RIDER_SLOT_COUNT; i++) {
    const int want = i == 19 ? 1 : (i == 17 || i == 18 || (i >= 20 && i <= 22)) ? 2 : 0;
    EXPECT_EQ(c.line_up[i], want) << i;
  }
  EXPECT_EQ(c.play_demo, 0);
  EXPECT_EQ(c.length, 0);
  EXPECT_EQ(c.laps, 5);

  struct length_case {
    double minutes, laps;
    int ticks, laps_passed;
  } cases[] = {{0, 5, 0, 5}, {2, 5, 15360, 5}, {1.9, 2.7, 14592, 2}};
  for (const length_case& l : cases) {
    race_minutes = l.minutes;
    race_laps_choice = l.laps;
    menu_page = page_new_race;
    menu_selection = 1;
    key_in_new_frame(menu_keys.enter);
    EXPECT_EQ(resets.back().length, l.ticks);
    EXPECT_EQ(resets.back().laps, l.laps_passed);
  }
}

// Space starts the race like enter, and empty gates pass as all zeros.
TEST_F(MenuTest, AllGatesEmptyPassZeros) {
  for (int& g : line_up_choice) g = 0;
  menu_page = page_new_race;
  menu_selection = 1;
  key_in_new_frame(' ');
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].line_up, std::vector<int>(RIDER_SLOT_COUNT, 0));
}

// The reset always gets the unrotated line-up, while the gates afterwards hold it turned forward
// by r mod RIDER_SLOT_COUNT. INT_MAX and INT_MIN check that the modulo does not overflow.
TEST_F(MenuTest, RotationMovesTheGatesNotTheResetsLineUp) {
  for (int r : {0, 1, -1, 160, -161, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(r);
    for (int i = 0; i < line_up_gates; i++) line_up_choice[i] = i % 5;
    line_up_choice[19] = 1;
    line_up_choice[20] = 1;  // two humans stay two
    std::vector<int> built(RIDER_SLOT_COUNT, 0);
    for (int i = 0; i < line_up_gates; i++) built[i] = line_up_choice[i];
    rotate_lineup = r;
    resets.clear();
    menu_page = page_new_race;
    menu_selection = 1;
    key_in_new_frame(menu_keys.enter);
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].line_up, built);
    // C++ % keeps the sign of r, so a negative remainder is moved into 0 to RIDER_SLOT_COUNT - 1.
    long long k = r % RIDER_SLOT_COUNT;
    if (k < 0) k += RIDER_SLOT_COUNT;
    for (int i = 0; i < line_up_gates; i++)
      EXPECT_EQ(line_up_choice[i], built[(i - k + RIDER_SLOT_COUNT) % RIDER_SLOT_COUNT]) << i;
  }
  // r = 1 with Gate 20 Human: Human at Gate 21, Gate 1 Empty.
  for (int& g : line_up_choice) g = 2;
  line_up_choice[19] = 1;
  rotate_lineup = 1;
  menu_page = page_new_race;
  menu_selection = 1;
  key_in_new_frame(menu_keys.enter);
  EXPECT_EQ(line_up_choice[20], 1);
  EXPECT_EQ(line_up_choice[0], 0);
}

// Time trial passes a null line-up, 1000 laps and the current race_skill.
TEST_F(MenuTest, TimeTrialStartsWithNoLineUp) {
  menu_page = page_time_trial;
  menu_selection = 1;
  key_in_new_frame(menu_keys.enter);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_FALSE(resets[0].has_line_up);
  EXPECT_EQ(resets[0].play_demo, 0);
  EXPECT_EQ(resets[0].record, 0);
  EXPECT_EQ(resets[0].length, 0);
  EXPECT_EQ(resets[0].laps, 1000);
  EXPECT_EQ(resets[0].skill, race_skill);
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(menu_page, -1);
}

// Demo 7 is named default so the record guard can be tested. The pointers stay valid because the
// strings live as long as the fixture.
class PlaybackTest : public MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    for (int i = 0; i < 45; i++) {
      names_[i] = "demos/d" + std::to_string(i) + ".bkdemo";
      shown_[i] = "d" + std::to_string(i);
    }
    names_[7] = "demos/default.bkdemo";
    shown_[7] = "default";
    for (int i = 0; i < 45; i++) {
      name_ptrs_[i] = &names_[i][0];
      shown_ptrs_[i] = &shown_[i][0];
    }
    demo_list = {name_ptrs_, shown_ptrs_, 45};
    demo_page_index = 0;
    fill_list_page(shown_ptrs_, 45, 0, demo_page_rows);
    menu_page = page_playback;
    menu_selection = 0;
    new_frame();
  }
  std::string names_[45], shown_[45];
  char* name_ptrs_[45];
  char* shown_ptrs_[45];
};

// Demo rows start at selection 3, and 23 is Next Page. Row 2 on page 1 is demo 20 + 2 = 22, so the
// pending name is its file with "@". The name is cleared after the reset.
TEST_F(PlaybackTest, PagesLikeTheChooser) {
  menu_selection = 23;
  key_in_new_frame(menu_keys.enter);
  key_in_new_frame(menu_keys.enter);
  key_in_new_frame(menu_keys.enter);
  EXPECT_EQ(demo_page_index, 2);
  EXPECT_STREQ(demo_page_rows[4], "d44");
  menu_selection = 7;
  key_in_new_frame(menu_keys.down);
  EXPECT_EQ(menu_selection, 23);
  key_in_new_frame(menu_keys.up);
  EXPECT_EQ(menu_selection, 7);
  menu_selection = 2;
  key_in_new_frame(menu_keys.enter);
  EXPECT_EQ(demo_page_index, 1);
  menu_selection = 3 + 2;
  key_in_new_frame(menu_keys.enter);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].pending, "@demos/d22.bkdemo");
  EXPECT_EQ(demo_playback_choice[0], 0);
  EXPECT_EQ(resets[0].play_demo, 1);
  EXPECT_EQ(resets[0].length, 0);
  EXPECT_EQ(resets[0].laps, 10);
  EXPECT_EQ(resets[0].line_up, std::vector<int>(RIDER_SLOT_COUNT, 0));
  EXPECT_EQ(menu_page, -1);
}

// With playback_mode 1 and no human in the gates, slot 0 gets the human; an existing human at 19
// stays, leaving slot 0 at 0. Row 7 is the default demo, so recording is turned off and one
// message is written at the ring's previous write index.
TEST_F(PlaybackTest, RaceAgainstPlacesTheHumanAndGuardsTheDefaultDemo) {
  playback_mode = 1;
  record_demos = 1;
  for (int& g : line_up_choice) g = 2;
  menu_selection = 3;
  key_in_new_frame(menu_keys.enter);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].line_up[0], 1);
  EXPECT_EQ(resets[0].record, 1);

  line_up_choice[19] = 1;
  menu_page = page_playback;
  menu_selection = 3;
  key_in_new_frame(menu_keys.enter);
  EXPECT_EQ(resets[1].line_up[19], 1);
  EXPECT_EQ(resets[1].line_up[0], 0);

  const int first = message_ring.write_index;
  menu_page = page_playback;
  menu_selection = 3 + 7;
  key_in_new_frame(menu_keys.enter);
  EXPECT_EQ(resets[2].pending, "@demos/default.bkdemo");
  EXPECT_EQ(resets[2].record, 0);
  ASSERT_NE(message_ring.write_index, first);
  EXPECT_NE(std::strstr(message_ring.lines[first], "Can't record and play from same file - recording disabled"),
            nullptr);
}

// Selection 4 is row 1, demo d1. The pending name is set during the failing reset and cleared
// after it.
TEST_F(PlaybackTest, PendingNameIsClearedWhenTheResetFails) {
  race_setup_pages_seams.reset_session = [](const int*, int, int, int, int, int) {
    resets.push_back({});
    resets.back().pending = demo_playback_choice;
    return 0;
  };
  menu_selection = 4;
  key_in_new_frame(menu_keys.enter);
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_EQ(resets[0].pending, "@demos/d1.bkdemo");
  EXPECT_EQ(demo_playback_choice[0], 0);
}

}  // namespace

namespace {


// The chat key and a quick "/" reach the game in one batch of events: the
// chat key's own character stays out of the line, the "/" goes in.
TEST(ConsoleKeys, ASlashTypedWithTheChatKeyStartsACommand) {
  // The events interleave each key's code with its character as the platform delivers them. With
  // view_race the chat key opens page 16 without typing its 't', and the later '/' and 'f' go into
  // the line. console.now is fixed so the test does not depend on time.
  menu_keys_name(nullptr);
  console_reset();
  console.now = [] { return 100.0; };
  message_ring_clear();
  const int chat_key = input_code_key + 0x14, slash_key = input_code_key + 0x35, f_key = input_code_key + 0x21;
  menu_pages_install();
  control_bindings_reset();
  control_bindings[binding_console].key_code = chat_key;
  menu_page = -1;
  frame_loop_start(0.0);
  frame_loop.view_mode = view_race;
  const int events[][2] = {{chat_key, 1}, {'t', 1}, {chat_key, 0}, {slash_key, 1}, {'/', 1},
                           {slash_key, 0}, {f_key, 1}, {'f', 1}};
  for (const auto& e : events) frame_handle_event(e[0], e[1]);
  EXPECT_EQ(menu_page, 16);
  EXPECT_STREQ(console.input_text, "/f");
  menu_page = -1;
}

}  // namespace
