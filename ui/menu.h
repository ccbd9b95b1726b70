#pragma once
// The menu pages: which page is on show, the dispatch of drawing, keys and
// hover to the page, the navigation every page shares, the list chooser,
// the main menu and the exit page.
#include "ui/widget.h"

// The pages' layout in menu units: the gap between lines, the step from one
// item to the next, a button's width and a full row's.
constexpr float menu_line_gap = 0.125f;
constexpr float menu_item_step = 3 * menu_line_gap + 1;  // 1.375 lines
constexpr float menu_button_width = 15.0f;
constexpr float menu_row_width = 41.99667f;

enum menu_page_id {
  page_main = 0,
  page_new_race = 1,
  page_chooser = 2,
  page_playback = 3,
  page_series = 4,
  page_standings = 5,
  page_time_trial = 6,
  page_bike_setup = 7,
  page_suspension = 8,
  page_stability = 9,
  page_controls = 10,
  page_graphics = 11,
  page_advanced_graphics = 12,
  page_multiplayer = 13,
  page_console = 16,
  page_exit = 18,
  menu_page_count = 19,
};

// One page: its drawer, its key handler (one input code) and its hit list,
// the item rectangles in item order ended by a null pointer. An empty
// entry draws nothing, takes no keys or finds nothing under the mouse.
struct menu_page_entry {
  void (*draw)();
  void (*key)(int code);
  const int* const* hits;
};
extern menu_page_entry menu_pages[menu_page_count];
// What a page does each time menu_go enters it (null: nothing), before
// its first frame.
extern void (*menu_page_opened[menu_page_count])();

// The open page (a menu_page_id): -1 none, 0 the main menu, 16 the console
// page; and the selected item on it.
extern int menu_page;
extern int menu_selection;

// What the menus and the frame loop tell each other. quit_requested ends
// the frame loop: the exit page sets it, as the window's close input does.
// menu_page_changed is 1 when the page changed during this tick's input,
// so the key that changed it is not taken by the new page too.
struct menu_flags_record {
  int quit_requested;
  int menu_page_changed;
};
extern menu_flags_record menu_flags;

// 1 while any page is open. The view asks through view_front_end.
int menu_open();
// 1 while the player may still be changing the rider's settings: the bike
// setup page or the list chooser is open. The client asks through
// net_front_end before it sends them.
int menu_setup_page_open();

void draw_menu();
// One pressed input; ignored while the page changed this frame.
void menu_key(int code);
// Per frame while the left button is up: the item under the mouse becomes
// the selected one.
void menu_hover_select();
// The dim full-screen quad and the build string under every page but the
// console.
void draw_menu_backdrop();

// The column every page opens (the pen at its top-left) and a page's title
// label at the pen.
void menu_begin_column(float lines, float pen[2], float scale[2]);
// The pages' left margin in lines. The full-width rows (41.99667 wide at 32
// lines, 42.67 to the screen) and their frames then end inside the right
// edge; a margin of one line ran them a third of a line off it.
const float menu_column_margin = 0.5f;
void menu_draw_title(const char* text, const float pen[2], const float scale[2]);

// Moves to a page with its first item selected.
void menu_go(int page);

// The navigation shared by the page key handlers: "up"/"down" move the
// selection, clamped to 0..last.
void menu_move_selection(int code, int last);
// Pages with a column of list rows (first_row .. next_page - 1) of which
// only `filled` show: a selection that lands on a hidden row keeps moving
// the way it went, down to next_page, up to the last filled row.
void menu_skip_empty_rows(int code, int first_row, int filled, int next_page);
// Items that open the chooser: Enter, keypad Enter or any click, not Space.
int menu_opens_chooser(int code);
// Binding rows start a capture on Enter, keypad Enter or a click inside
// the row, not Space.
int menu_starts_capture(int code, const int rect[4]);

// The list chooser (page 2).
extern menu_option_list* chooser_list;
extern const char* chooser_title;
extern void (*chooser_callback)(int row);
extern int chooser_return_page;
extern int chooser_page_index;
extern menu_button chooser_rows[20];
void chooser_open(menu_option_list* list, const char* title, void (*callback)(int row), int return_page);
void chooser_page_key(int code);
// The callback that makes option n the chooser list's selected one.
void list_row_item(int n);

// The largest page index of a list of count rows shown 20 a page.
int list_last_page(int count);

void main_menu_key(int code);
// The alpha of the disclaimer lines at t seconds after start-up.
float disclaimer_alpha(double t);
// 1 while the exit page shows the editor's unsaved-track warning at t.
int exit_warning_shown(double t);

// Fills the pages of this file and of the race set-up pages.
void menu_pages_install();
