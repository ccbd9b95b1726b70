// Support functions for the widget toolkit that need no GL: layout
// arithmetic, hit tests, setters and keys.
#include "ui/widget.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/input.h"
#include "platform/log.h"
#include "ui/menu_screen.h"

// Nine pairs of RGBA colours, in 0..1. The field order of menu_palette decides which widget state
// uses which pair.
menu_palette menu_colors = {
    {{0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0.9f, 0.9f, 0.9f, 0.8f}, {0.0f, 0.0f, 0.0f, 1.0f}},
    {{0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0.0f, 0.0f, 0.0f, 0.25f}, {0.9f, 0.9f, 0.9f, 1.0f}},
    {{0.0f, 1.0f, 0.0f, 0.3f}, {0.9f, 0.9f, 0.9f, 0.8f}},
    {{0.0f, 1.0f, 0.0f, 0.8f}, {0.9f, 0.9f, 0.9f, 1.0f}},
    {{0.0f, 1.0f, 0.0f, 0.5f}, {0.9f, 0.9f, 0.9f, 1.0f}},
    {{1.0f, 0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f, 1.0f}},
};

float menu_line_width = 0.125f;

// Until menu_keys_name runs nothing matches a navigation key.
menu_key_codes menu_keys = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Each entry names an input, the field of menu_keys it sets, and a fallback code. Only the two
// mouse buttons have a fallback.
const menu_key_name menu_key_names[menu_key_count] = {
    {"up", &menu_key_codes::up, -1},
    {"down", &menu_key_codes::down, -1},
    {"left", &menu_key_codes::left, -1},
    {"right", &menu_key_codes::right, -1},
    {"enter", &menu_key_codes::enter, -1},
    {"keypad enter", &menu_key_codes::keypad_enter, -1},
    {"esc", &menu_key_codes::esc, -1},
    {"pause", &menu_key_codes::pause, -1},
    {"cursor-left", &menu_key_codes::click, input_code_mouse_left},
    {"cursor-right", &menu_key_codes::right_click, input_code_mouse_right},
    {"page up", &menu_key_codes::page_up, -1},
    {"page down", &menu_key_codes::page_down, -1},
    {"close", &menu_key_codes::close, -1},
};

// One typed-text buffer is shared by all option lists. option_list_last_keyed says which list owns
// it, and the extra byte holds the terminator.
char option_list_typed[option_list_typed_max + 1];
const menu_option_list* option_list_last_keyed;

const char* const menu_no_yes[2] = {"No", "Yes"};

// A key with a fallback takes that fallback, without a log line, when there is no window or its
// name is unknown. Any other unknown name sets the key to -1 and logs it.
void menu_keys_name(window_state* window) {
  for (const menu_key_name& k : menu_key_names) {
    // The pointer to member picks the menu_keys field this entry writes.
    int& code = menu_keys.*k.code;
    if (k.fallback >= 0) {
      if (!window || !input_code_from_name(window, &code, k.name)) code = k.fallback;
      continue;
    }
    if (!input_code_from_name(window, &code, k.name)) {
      code = -1;
      log_printf("No input named '%s'\n", k.name);
    }
  }
}

// For example, half_w 8 and half_h 4.5 (16:9) with units_high 30 is wider than 4:3. That gives
// translate x -6, scale 0.3, and pen_x moved right by 2*30/9 (about 6.67 units) to centre the 4:3
// column.
menu_screen_layout menu_layout_screen(float units_high, float pen_x, float pen_y, float half_w,
                                      float half_h, int w_px, int h_px) {
  menu_screen_layout l;
  const float W = half_w, H = half_h;
  if (W / H > 4.0f / 3.0f) {
    // Wide: the column fills the height, centred with equal margins.
    l.translate[0] = -4.0f / 3.0f * H;
    l.translate[1] = H;
    l.scale = 2.0f * H / units_high;
    l.origin[0] = pen_x + (W - 4.0f / 3.0f * H) * units_high / (2.0f * H);
    l.origin[1] = pen_y;
    l.pixel_scale[0] = h_px / units_high;
    l.pixel_scale[1] = -h_px / units_high;
  } else {
    // 4:3 or narrower: the column fills the width, centred vertically.
    l.translate[0] = -W;
    l.translate[1] = 0.75f * W;
    l.scale = 2.0f * W * 0.75f / units_high;
    l.origin[0] = pen_x;
    // The pen is lowered by half the spare height, converted into units.
    l.origin[1] = pen_y - (H - 0.75f * W) * (4.0f / 3.0f * units_high) / (2.0f * W);
    l.pixel_scale[0] = w_px / (4.0f / 3.0f * units_high);
    l.pixel_scale[1] = -w_px / (4.0f / 3.0f * units_high);
  }
  // The drawing is pushed one unit back along z for both shapes.
  l.translate[2] = -1.0f;
  return l;
}

// The rect is left, top, right, bottom in pixels, truncated toward zero. With a negative y scale,
// as menu_layout_screen gives, pen y 5 and scale -10 give top -60 and bottom -50.
void widget_store_rect(int rect[4], const float pen[2], const float scale[2], float width) {
  rect[0] = static_cast<int>(pen[0] * scale[0]);
  rect[1] = static_cast<int>((pen[1] + 1.0f) * scale[1]);
  rect[2] = static_cast<int>(scale[0] * (pen[0] + width));
  rect[3] = static_cast<int>(pen[1] * scale[1]);
}

// The test -1 < x < -1 can never hold, so a hidden widget is never under the mouse.
void widget_hide(int rect[4]) { rect[0] = rect[1] = rect[2] = rect[3] = -1; }

int widget_under_mouse(const int rect[4]) {
  const int x = menu_screen.mouse_x, y = menu_screen.mouse_y;
  // The comparisons are strict, so a mouse exactly on an edge misses.
  return rect[0] < x && x < rect[2] && rect[1] < y && y < rect[3];
}

// The array ends with a null pointer. The first rect hit wins, and a null array or no hit gives
// -1.
int widget_list_under_mouse(const int* const* rects) {
  if (!rects) return -1;
  for (int i = 0; rects[i]; ++i)
    if (widget_under_mouse(rects[i])) return i;
  return -1;
}

int widget_activated(const int rect[4], int key) {
  // Enter and space activate the widget wherever the mouse is, but a click does so only over its
  // rect.
  if (key == menu_keys.enter || key == menu_keys.keypad_enter || key == ' ') return 1;
  if (key == menu_keys.click) return widget_under_mouse(rect);
  return 0;
}

// The first exact match is selected and null options are skipped. A null text or no match leaves
// the selection and returns 0.
int option_list_select(menu_option_list* list, const char* text) {
  if (!text) return 0;
  for (int i = 0; i < list->count; ++i)
    if (list->options[i] && std::strcmp(list->options[i], text) == 0) {
      *list->selected = i;
      return 1;
    }
  return 0;
}

// The result is null on success, and out is written only then. Leading and trailing blanks are
// allowed.
const char* decimal_number_refusal(const char* text, double* out) {
  if (!text) return "not a number";
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  const char* digits = p + (*p == '+' || *p == '-');
  // Hex is refused here because strtod would accept "0x10" and "-0X1".
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return "not a decimal number";
  char* end = nullptr;
  const double v = std::strtod(p, &end);
  if (end == p) return "not a number";
  // "nan" and "inf" read as numbers and would pass any clamping.
  if (!std::isfinite(v)) return "not a finite number";
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return "text after the number";
  *out = v;
  return nullptr;
}

// The value nearest v that the slider's keys and clicks can give: a whole
// number of steps from the minimum, or the maximum itself (a step need not
// divide the range).
static double nearest_step(const menu_slider* slider, double v) {
  // A step of zero, below zero or NaN leaves v as it is.
  if (!(slider->step > 0.0)) return v;
  // With min 0, max 1 and step 0.3, v 0.97 rounds to 3 steps, 0.9. The maximum is nearer (0.03
  // against 0.07), so the result is 1.
  const double steps = std::floor((v - slider->minimum) / slider->step + 0.5);
  double on_step = slider->minimum + steps * slider->step;
  if (on_step > slider->maximum || std::fabs(slider->maximum - v) < std::fabs(on_step - v)) on_step = slider->maximum;
  return on_step;
}

// A refused text returns 0 with its reason and stores nothing. Otherwise the value is clamped, or
// snapped to a step unless between_steps is set. An empty changed text means the value was taken
// as written.
int slider_parse_value(menu_slider* slider, const char* text, char* changed, size_t changed_size,
                       const char** reason, int between_steps) {
  if (changed && changed_size > 0) changed[0] = 0;
  double v = 0;
  const char* why = decimal_number_refusal(text, &v);
  if (why) {
    if (reason) *reason = why;
    return 0;
  }
  double stored = v;
  if (stored < slider->minimum) stored = slider->minimum;
  if (stored > slider->maximum) stored = slider->maximum;
  if (stored != v) {
    if (changed && changed_size > 0)
      std::snprintf(changed, changed_size, "out of range (%g to %g), %g taken", slider->minimum, slider->maximum,
                    stored);
  } else if (!between_steps) {
    // A file holds six decimals: a step like 0.01 written that way reads
    // back a hair off its step, and is taken as it reads.
    const double on_step = nearest_step(slider, v);
    // 5e-7 is half the last of six decimals.
    if (std::fabs(on_step - v) > 5e-7) {
      stored = on_step;
      if (changed && changed_size > 0)
        std::snprintf(changed, changed_size, "not on a step (%g to %g by %g), %g taken", slider->minimum,
                      slider->maximum, slider->step, stored);
    }
  }
  *slider->value = stored;
  return 1;
}

int text_field_set(menu_text_field* field, const char* text) {
  // The limit is max_length characters before the terminator. The cursor is left as it is, and
  // text_field_key clamps it later.
  if (!text || std::strlen(text) > static_cast<size_t>(field->max_length)) return 0;
  std::strcpy(field->text, text);
  return 1;
}

const char* option_list_text(const menu_option_list* list) {
  // Any list without a valid selected option shows "".
  if (list->count <= 0 || !list->selected) return "";
  const int i = *list->selected;
  if (i < 0 || i >= list->count || !list->options[i]) return "";
  return list->options[i];
}

// A null list counts as empty. The selection is clamped into range, or set to 0 when the list is
// empty.
void option_list_set_options(menu_option_list* list, const char* const* options, int count) {
  list->options = options;
  list->count = options && count > 0 ? count : 0;
  if (!list->selected) return;
  if (list->count == 0 || *list->selected < 0) *list->selected = 0;
  else if (*list->selected >= list->count) *list->selected = list->count - 1;
}

// Case-insensitive search for needle in hay from the right; -1 if absent.
static int find_last_folded(const char* hay, const char* needle) {
  const int h = static_cast<int>(std::strlen(hay)), n = static_cast<int>(std::strlen(needle));
  // The search runs from the rightmost start, so the last match wins; with an empty needle it
  // returns the hay's length.
  for (int at = h - n; at >= 0; --at) {
    int k = 0;
    while (k < n && std::tolower(static_cast<unsigned char>(hay[at + k])) ==
                        std::tolower(static_cast<unsigned char>(needle[k])))
      ++k;
    if (k == n) return at;
  }
  return -1;
}

static int contains_folded(const char* hay, const char* needle) {
  // A null hay reads as "", and an empty needle matches every option.
  return !needle[0] || find_last_folded(hay ? hay : "", needle) >= 0;
}

// Space, 33..126 and 128..255 count as printable. 127 and control codes do not.
static int is_printable(int key) { return key == ' ' || (key > 32 && key < 127) || (key >= 128 && key <= 255); }

void option_list_key(menu_option_list* list, int key) {
  // Typed text belongs to one list, so keying another list starts it afresh.
  if (option_list_last_keyed != list) {
    option_list_last_keyed = list;
    option_list_typed[0] = 0;
  }
  // An empty chooser has nothing to select.
  if (list->count <= 0 || !list->selected) return;
  int& sel = *list->selected;
  if (sel < 0 || sel >= list->count) sel = 0;
  const int count = list->count;
  // Backspace clears all the typed text, not one character.
  if (key == 8) {
    option_list_typed[0] = 0;
    return;
  }
  // Tab moves to the next option holding the typed text, wrapping. With no such option, it ends
  // one past where it started.
  if (key == 9) {
    sel = (sel + 1) % count;
    for (int tries = 0; tries < count; ++tries) {
      if (contains_folded(list->options[sel], option_list_typed)) return;
      sel = (sel + 1) % count;
    }
    return;
  }
  // A typed character is kept only if some option, searching from the current one, holds the
  // longer text.
  if (is_printable(key)) {
    const size_t len = std::strlen(option_list_typed);
    if (len >= option_list_typed_max) return;
    option_list_typed[len] = static_cast<char>(key);
    option_list_typed[len + 1] = 0;
    const int start = sel;
    for (int tries = 0; tries < count; ++tries) {
      if (contains_folded(list->options[sel], option_list_typed)) return;
      sel = (sel + 1) % count;
    }
    // No option holds it: the character is refused.
    sel = start;
    option_list_typed[len] = 0;
    return;
  }
  // Enter, right and a click on the list go forward, and left goes back. Both ends wrap, and any
  // other key leaves the selection as it is.
  if (key == menu_keys.enter || key == menu_keys.keypad_enter || key == menu_keys.right ||
      (key == menu_keys.click && widget_under_mouse(list->rect))) {
    option_list_typed[0] = 0;
    ++sel;
  } else if (key == menu_keys.left) {
    option_list_typed[0] = 0;
    --sel;
  }
  if (sel < 0) sel = count - 1;
  if (sel >= count) sel = 0;
}

void option_list_display_text(const menu_option_list* list, char* out, int size) {
  if (size <= 0) return;
  const char* option = option_list_text(list);
  // The highlight appears only when this list owns the typed text, and it marks the last match.
  const int at = option_list_last_keyed == list && option_list_typed[0]
                     ? find_last_folded(option, option_list_typed)
                     : -1;
  int n = 0;
  // Copies are cut at size-1, which leaves room for the terminator.
  auto put = [&](const char* s, size_t len) {
    for (size_t i = 0; i < len && n < size - 1; ++i) out[n++] = s[i];
  };
  if (at < 0) {
    put(option, std::strlen(option));
  } else {
    // The match is shown in the option's own letters, so the highlight
    // never changes how the option is spelt.
    const size_t typed = std::strlen(option_list_typed);
    put(option, static_cast<size_t>(at));
    // Escape sequences wrap the matched part.
    put("\x1b[31m", 5);
    put(option + at, typed);
    put("\x1b[0m", 4);
    const char* rest = option + at + typed;
    put(rest, std::strlen(rest));
  }
  out[n] = 0;
}

// The fraction is clamped to 0..1, and a NaN value or an empty range gives 0.
double slider_fraction(const menu_slider* slider) {
  const double range = slider->maximum - slider->minimum;
  if (!(range > 0.0)) return 0.0;
  double f = (*slider->value - slider->minimum) / range;
  if (!(f > 0.0)) f = 0.0;
  if (f > 1.0) f = 1.0;
  return f;
}

// Left and right move one step. A click or mouse move over the rect maps x onto the bar, snapped
// to a step: bar 100..300, x 250, range 0..10 step 1 gives 7.5 steps, rounded to 8.
void slider_key(menu_slider* slider, int key) {
  double v;
  if (key == menu_keys.left) {
    v = *slider->value - slider->step;
  } else if (key == menu_keys.right) {
    v = *slider->value + slider->step;
  } else {
    if (key != menu_keys.click && key != menu_key_mouse_moved) return;
    if (!widget_under_mouse(slider->rect)) return;
    const int x = menu_screen.mouse_x;
    // x may be up to 15 pixels past either end of the bar. The fraction then leaves 0..1, and the
    // clamp below brings it back.
    if (x < slider->bar_x0 - 15 || x > slider->bar_x1 + 15) return;
    // A bar drawn too narrow to show has no fraction to point at.
    if (slider->bar_x1 <= slider->bar_x0) return;
    const double fraction = static_cast<double>(x - slider->bar_x0) / (slider->bar_x1 - slider->bar_x0);
    const double range = slider->maximum - slider->minimum;
    if (slider->step > 0.0)
      v = slider->minimum + slider->step * std::floor(fraction * range / slider->step + 0.5);
    else
      v = slider->minimum + fraction * range;
  }
  // The bounds are compared after rounding to float, so a v past a bound by less than float
  // precision is kept.
  if (static_cast<float>(v) < static_cast<float>(slider->minimum)) v = slider->minimum;
  if (static_cast<float>(v) > static_cast<float>(slider->maximum)) v = slider->maximum;
  *slider->value = v;
}

// Left and right move the cursor. Backspace deletes before the cursor and 127 deletes at it, while
// printable keys insert or overwrite.
void text_field_key(menu_text_field* field, int key) {
  char* text = field->text;
  const int length = static_cast<int>(std::strlen(text));
  // text_field_set may have left the cursor past a shorter text.
  if (field->cursor > length) field->cursor = length;
  if (field->cursor < 0) field->cursor = 0;
  int& cursor = field->cursor;
  if (key == menu_keys.left) {
    if (cursor > 0) --cursor;
    return;
  }
  if (key == menu_keys.right) {
    if (cursor < length) ++cursor;
    return;
  }
  if (key == 8) {
    if (cursor > 0) {
      --cursor;
      // The count length-cursor includes the terminator. "abc" with the cursor at 2 becomes "ac",
      // with the cursor at 1.
      std::memmove(text + cursor, text + cursor + 1, static_cast<size_t>(length - cursor));
    }
    return;
  }
  if (key == 127) {
    if (cursor < length) std::memmove(text + cursor, text + cursor + 1, static_cast<size_t>(length - cursor));
    return;
  }
  if (key > 255 || !is_printable(key)) return;
  // A cursor at max_length has no room left for a character.
  if (cursor >= field->max_length) return;
  if (field->insert) {
    // The last character falls off at max_length.
    int end = length < field->max_length ? length : field->max_length - 1;
    std::memmove(text + cursor + 1, text + cursor, static_cast<size_t>(end - cursor));
    text[end + 1] = 0;
    text[cursor] = static_cast<char>(key);
  } else {
    text[cursor] = static_cast<char>(key);
    // Overwriting at the end of the text extends it, so it needs a new terminator.
    if (cursor == length) text[cursor + 1] = 0;
  }
  ++cursor;
}
