/*
 * Tests the menu widget layer: the key table, option lists with type-ahead, sliders, text fields,
 * hit tests and the screen layout. Every widget is a plain struct pointing at a caller-owned value
 * (selected index, slider double, text buffer), so each test checks that variable after calling
 * the key function. The functions also share globals (menu_keys, the mouse position in
 * menu_screen, option_list_typed, option_list_last_keyed), which the fixture resets so typed
 * letters or a mouse position cannot leak between tests.
 */
#include "ui/widget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/input.h"
#include "ui/menu_screen.h"

namespace {

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called with nullptr before each test, so every test sees the key table that the first test
    // checks.
    menu_keys_name(nullptr);
    // Forgetting the last keyed list and emptying the typed buffer keeps letters typed in one test
    // from narrowing the next test's search.
    option_list_last_keyed = nullptr;
    option_list_typed[0] = 0;
    // Resets the shared screen state; each test then sets the mouse position it needs.
    menu_screen = {640, 480, -1, -1};
  }
};

// Two options hold a blank and one holds "Ov", which the type-ahead and Tab steps below rely on.
const char* const levels[] = {"Top", "Under Current", "Over Current", "Bottom"};

// The menus, the editor and the frame loop share this table: every field
// comes from its own name, each once, and a run with no window still clicks.
TEST_F(WidgetTest, NavigationKeysResolveEveryFieldOnceWithoutAWindow) {
  // Each entry adds the number of entries naming its field, so the sum equals menu_key_count only
  // when no field is named twice; two entries sharing a field would add 4 instead of 2.
  int fields = 0;
  for (const menu_key_name& k : menu_key_names) {
    SCOPED_TRACE(k.name);
    // A negative fallback means the code comes from the platform's name lookup; otherwise the
    // fallback itself is the code.
    int expected = k.fallback;
    if (expected < 0) {
      ASSERT_TRUE(input_key_code_from_name(k.name, &expected));
    }
    EXPECT_EQ(menu_keys.*k.code, expected);
    for (const menu_key_name& other : menu_key_names) fields += other.code == k.code;
  }
  EXPECT_EQ(fields, menu_key_count);
  EXPECT_EQ(menu_keys.click, input_code_mouse_left) << "a window-less run still clicks";
  EXPECT_EQ(menu_keys.right_click, input_code_mouse_right);
  EXPECT_EQ(menu_keys.close, input_code_close);
}

// Returns the list's display text, which can carry colour escapes around the typed match.
std::string shown(const menu_option_list* list) {
  char out[1024];
  option_list_display_text(list, out, sizeof(out));
  return out;
}

// From every starting selection, lowercase "ov" lands on "Over Current", so matching ignores case
// and does not depend on where the selection starts.
TEST_F(WidgetTest, TypeAheadFindsTheOptionAndHighlightsTheMatch) {
  for (int start = 0; start < 4; ++start) {
    int selected = start;
    menu_option_list level = {"Level", levels, 4, &selected, {0, 0, 0, 0}};
    option_list_key(&level, 'o');
    option_list_key(&level, 'v');
    EXPECT_EQ(selected, 2) << start;
    EXPECT_EQ(shown(&level), "\x1b[31mOv\x1b[0mer Current");
    // A letter that leaves no match is not kept in the buffer and does not move the selection.
    option_list_key(&level, 'q');  // no option holds "ovq"
    EXPECT_EQ(selected, 2);
    EXPECT_STREQ(option_list_typed, "ov");
    option_list_key(&level, 8);  // Backspace empties the buffer
    EXPECT_STREQ(option_list_typed, "");
    EXPECT_EQ(shown(&level), "Over Current");
  }
}

TEST_F(WidgetTest, OptionListKeysStepAndWrap) {
  int selected = 0;
  // Rectangles are corner pairs, as widget_store_rect below shows, so this list spans x 10 to 100
  // and y 10 to 30; the loop sets y to 20.
  menu_option_list level = {"Level", levels, 4, &selected, {10, 10, 100, 30}};
  struct step {
    int key;
    int mouse_x;
    int expect;
  };
  // Each step starts from the previous result: the blank from 3 wraps to 1, Tab moves on to 2, and
  // the next Tab wraps past "Bottom" and "Top" back to 1.
  const step steps[] = {
      {menu_keys.left, 0, 3},          // first to last
      {menu_keys.right, 0, 0},         // last to first
      {menu_keys.enter, 0, 1},         {menu_keys.keypad_enter, 0, 2},
      {menu_keys.click, 50, 3},        // inside: next
      {menu_keys.click, 150, 3},       // outside: nothing
      {menu_keys.up, 50, 3},           // other keys: nothing
      {' ', 0, 1},                     // Space is type-ahead: "Under Current" holds a blank
      {9, 0, 2},                       // Tab: next option holding " "
      {9, 0, 1},
  };
  for (const step& s : steps) {
    menu_screen.mouse_x = s.mouse_x;
    menu_screen.mouse_y = 20;
    option_list_key(&level, s.key);
    EXPECT_EQ(selected, s.expect) << "key " << s.key;
  }
  // Another list taking a key empties the buffer.
  int other_selected = 0;
  menu_option_list other = {"Other", levels, 4, &other_selected, {0, 0, 0, 0}};
  // Keying another list empties the buffer, so the first list's display loses its highlight.
  option_list_key(&other, menu_keys.up);
  EXPECT_STREQ(option_list_typed, "");
  EXPECT_EQ(shown(&level), "Under Current");
}

TEST_F(WidgetTest, EmptyOptionListShowsNothingAndIgnoresKeys) {
  int selected = 0;
  menu_option_list empty = {"Chooser", nullptr, 0, &selected, {0, 0, 0, 0}};
  for (int key : {menu_keys.right, menu_keys.left, 9, int('a'), menu_keys.enter}) option_list_key(&empty, key);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(shown(&empty), "");
  EXPECT_EQ(option_list_select(&empty, "Top"), 0);
  // Options given at run time keep the selection in range.
  selected = 7;
  // The selection is clamped into the new count: 7 becomes 3 with four options, 1 with two, and 0
  // with none.
  option_list_set_options(&empty, levels, 4);
  EXPECT_EQ(selected, 3);
  option_list_set_options(&empty, levels, 2);
  EXPECT_EQ(selected, 1);
  option_list_set_options(&empty, nullptr, 0);
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(option_list_text(&empty), std::string());
}

TEST_F(WidgetTest, SetterSelectsExactTextOnly) {
  int selected = 0;
  menu_option_list level = {"Level", levels, 4, &selected, {0, 0, 0, 0}};
  // A match returns 1 and moves the selection; a case change, a trailing blank, an empty string or
  // a prefix returns 0 and leaves it alone.
  EXPECT_EQ(option_list_select(&level, "Bottom"), 1);
  EXPECT_EQ(selected, 3);
  for (const char* text : {"bottom", "Bottom ", "", "Over"}) {
    EXPECT_EQ(option_list_select(&level, text), 0) << text;
    EXPECT_EQ(selected, 3);
  }
}

TEST_F(WidgetTest, SliderClicksAndSteps) {
  double value = 50;
  // The bar runs from x 100 to 300 across values 0 to 100, so a click at x 200 gives (200 - 100) /
  // 200 * 100 = 50.
  menu_slider s = {"Detail", &value, 1, 0, 100, {0, 0, 400, 20}, 100, 300};
  menu_screen.mouse_y = 10;
  struct click {
    int x;
    double expect;
  };
  // Clicks 10 pixels beyond an end (90, 310) clamp to that end; at 80 and 330, 20 and 30 pixels
  // out, the value stays.
  const click clicks[] = {{200, 50}, {90, 0}, {250, 75}, {80, 75}, {310, 100}, {320, 100}, {150, 25}, {330, 25}};
  for (const click& c : clicks) {
    menu_screen.mouse_x = c.x;
    slider_key(&s, menu_keys.click);
    EXPECT_DOUBLE_EQ(value, c.expect) << c.x;
  }
  menu_screen.mouse_x = 200;
  // A mouse move over the bar sets the value as a click does: x 200 gives 50 again.
  slider_key(&s, menu_key_mouse_moved);
  EXPECT_DOUBLE_EQ(value, 50);
  menu_screen.mouse_y = 30;  // outside the rectangle
  menu_screen.mouse_x = 100;
  slider_key(&s, menu_keys.click);
  EXPECT_DOUBLE_EQ(value, 50);

  // An uneven step reaches the maximum and the minimum.
  double v2 = 9;
  // A step of 3 from 9 would give 12 and from 2 would give -1; both are clamped to the range.
  menu_slider uneven = {"Uneven", &v2, 3, 0, 10, {0, 0, 0, 0}, 0, 0};
  slider_key(&uneven, menu_keys.right);
  EXPECT_DOUBLE_EQ(v2, 10);
  v2 = 2;
  slider_key(&uneven, menu_keys.left);
  EXPECT_DOUBLE_EQ(v2, 0);

  // A bar drawn with no width takes no clicks.
  double v3 = 5;
  // Both bar ends sit at x 100, so even a click exactly there leaves the value at 5.
  menu_slider flat = {"Flat", &v3, 1, 0, 10, {0, 0, 400, 20}, 100, 100};
  menu_screen.mouse_y = 10;
  menu_screen.mouse_x = 100;
  slider_key(&flat, menu_keys.click);
  EXPECT_DOUBLE_EQ(v3, 5);
}

TEST_F(WidgetTest, SliderParseClampsAndRefusesNonNumbers) {
  double value = 110;
  menu_slider fov = {"Field of View", &value, 1, 10, 170, {0, 0, 0, 0}, 0, 0};
  // Out-of-range numbers are accepted and clamped, while NaN, infinities, empty text and letters
  // return 0 and leave the value untouched.
  EXPECT_EQ(slider_parse_value(&fov, "500"), 1);
  EXPECT_DOUBLE_EQ(value, 170);
  EXPECT_EQ(slider_parse_value(&fov, "-3"), 1);
  EXPECT_DOUBLE_EQ(value, 10);
  for (const char* bad : {"nan", "inf", "-inf", "", "abc"}) {
    value = 95;
    EXPECT_EQ(slider_parse_value(&fov, bad), 0) << bad;
    EXPECT_DOUBLE_EQ(value, 95);
  }
}

TEST_F(WidgetTest, TextFieldKeysInBothModes) {
  char text[4] = "abc";
  // Max length 3, cursor 1, insert mode on; the buffer holds max_length plus the terminator.
  menu_text_field f = {"Number", 3, text, 1, 1, {0, 0, 0, 0}};
  text_field_key(&f, 'x');  // insert: the last character falls off
  EXPECT_STREQ(text, "axb");
  EXPECT_EQ(f.cursor, 2);
  f.cursor = 3;
  text_field_key(&f, 'y');  // at max_length: refused
  EXPECT_STREQ(text, "axb");
  // Overwrite mode is refused at max_length too, since the cursor sits past the last character.
  f.insert = 0;
  text_field_key(&f, 'y');
  EXPECT_STREQ(text, "axb");
  f.cursor = 0;
  text_field_key(&f, '1');
  EXPECT_STREQ(text, "1xb");
  EXPECT_EQ(f.cursor, 1);
  text_field_key(&f, 127);  // Delete at the cursor
  EXPECT_STREQ(text, "1b");
  f.cursor = 2;
  text_field_key(&f, 127);  // Delete at the end: nothing
  EXPECT_STREQ(text, "1b");
  text_field_key(&f, 'z');  // overwrite at the end extends
  EXPECT_STREQ(text, "1bz");
  f.cursor = 0;
  text_field_key(&f, 8);  // Backspace at 0: nothing
  EXPECT_STREQ(text, "1bz");
  f.cursor = 2;
  text_field_key(&f, 8);
  EXPECT_STREQ(text, "1z");
  EXPECT_EQ(f.cursor, 1);
  text_field_key(&f, menu_keys.left);
  text_field_key(&f, menu_keys.left);
  EXPECT_EQ(f.cursor, 0);
  text_field_key(&f, 0x1234);  // not a character
  EXPECT_STREQ(text, "1z");

  // A cursor left past a shorter text is brought back before the key.
  char name[8] = "";
  // The cursor starts at 6, past any text shorter than six characters.
  menu_text_field g = {"Name", 7, name, 6, 1, {0, 0, 0, 0}};
  // text_field_set returns 1 and replaces the text; a text longer than max_length returns 0 and
  // keeps the old text whole.
  EXPECT_EQ(text_field_set(&g, "ab"), 1);
  text_field_key(&g, 127);
  text_field_key(&g, 'c');
  EXPECT_STREQ(name, "abc");
  EXPECT_EQ(text_field_set(&g, "12345678"), 0);  // never cut
  EXPECT_STREQ(name, "abc");
  EXPECT_EQ(text_field_set(&g, "1234567"), 1);
  EXPECT_STREQ(name, "1234567");
}

TEST_F(WidgetTest, HitTestsNeverFindHiddenOrUndrawnItems) {
  int drawn[4] = {10, 10, 50, 30};
  int undrawn[4] = {0, 0, 0, 0};
  int hidden[4] = {10, 10, 50, 30};
  widget_hide(hidden);
  // The list ends at nullptr, and the result is an index into it or -1.
  const int* list[] = {undrawn, hidden, drawn, nullptr};
  struct probe {
    int x, y, expect;
  };
  // Only (20,20) hits: x 10, x 50 and y 10 lie on edges of the drawn rectangle and count as
  // outside.
  const probe probes[] = {{20, 20, 2}, {10, 20, -1}, {50, 20, -1}, {20, 10, -1}, {0, 0, -1}, {-1, -1, -1}};
  for (const probe& p : probes) {
    menu_screen.mouse_x = p.x;
    menu_screen.mouse_y = p.y;
    EXPECT_EQ(widget_list_under_mouse(list), p.expect) << p.x << "," << p.y;
  }
  const int* none[] = {nullptr};
  EXPECT_EQ(widget_list_under_mouse(none), -1);
  menu_screen.mouse_x = 20;
  menu_screen.mouse_y = 20;
  // A click needs a shown rectangle under the mouse, while Enter and Space activate even a hidden
  // one; other keys never do.
  EXPECT_EQ(widget_activated(drawn, menu_keys.click), 1);
  EXPECT_EQ(widget_activated(hidden, menu_keys.click), 0);
  EXPECT_EQ(widget_activated(hidden, menu_keys.enter), 1);
  EXPECT_EQ(widget_activated(hidden, ' '), 1);
  EXPECT_EQ(widget_activated(drawn, menu_keys.right), 0);
}

TEST_F(WidgetTest, ScreenColumnAtFourByThreeAndSixteenByNine) {
  // Exactly 4:3 takes the narrow branch and fills the window.
  menu_screen_layout l = menu_layout_screen(30, 0, 0, 4.0f / 3.0f, 1.0f, 640, 480);
  EXPECT_FLOAT_EQ(l.translate[0], -4.0f / 3.0f);
  EXPECT_FLOAT_EQ(l.translate[1], 1.0f);
  // Thirty units fill 480 pixels, so one unit is 16 pixels, and y is negated because it grows
  // upward.
  EXPECT_FLOAT_EQ(l.scale, 2.0f / 30.0f);
  EXPECT_FLOAT_EQ(l.origin[0], 0.0f);
  EXPECT_NEAR(l.origin[1], 0.0f, 1e-6);
  EXPECT_FLOAT_EQ(l.pixel_scale[0], 16.0f);
  EXPECT_FLOAT_EQ(l.pixel_scale[1], -16.0f);
  // 16:9: the column is centred with a margin of (W - 4/3 H) each side:
  // 160 pixels of 1280.
  l = menu_layout_screen(30, 2, -3, 16.0f / 9.0f, 1.0f, 1280, 720);
  EXPECT_FLOAT_EQ(l.scale, 2.0f / 30.0f);
  EXPECT_FLOAT_EQ(l.pixel_scale[0], 24.0f);
  // Height limits the column: 720 / 30 gives 24 pixels a unit and a 960-pixel column, leaving 160
  // pixels left of origin 2.
  EXPECT_NEAR((l.origin[0] - 2) * l.pixel_scale[0], 160.0f, 1e-3);
  EXPECT_FLOAT_EQ(l.origin[1], -3.0f);
  // Taller than 4:3 (5:4): centred vertically.
  l = menu_layout_screen(30, 0, 0, 1.25f, 1.0f, 1280, 1024);
  // Width limits it here: the 40-unit column across 1280 pixels gives 32, so the 960-pixel column
  // leaves 32 pixels above it.
  EXPECT_FLOAT_EQ(l.pixel_scale[0], 32.0f);
  EXPECT_NEAR(l.origin[1] * l.pixel_scale[1], (1024 - 960) / 2.0f, 1e-3);

  int rect[4];
  const float pen[2] = {2.0f, -5.0f}, scale[2] = {16.0f, -16.0f};
  // x runs from 2 * 16 = 32 to (2 + 10) * 16 = 192; y ends at -5 * -16 = 80 and starts one
  // 16-pixel unit above, at 64.
  widget_store_rect(rect, pen, scale, 10.0f);
  EXPECT_EQ(rect[0], 32);
  EXPECT_EQ(rect[1], 64);
  EXPECT_EQ(rect[2], 192);
  EXPECT_EQ(rect[3], 80);
}

}  // namespace
