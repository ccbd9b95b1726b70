/*
 * Tests that need no real window: the event queue's order, size limit and stamp cutoff, key and
 * code names, loose name comparison, interning, and aliases. Device button codes are checked
 * through a bare window_state that holds one fake joystick. SDL events are also run through the
 * translator and window_proc, and the queue that results is compared in order.
 */
#include "platform/input.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/input_device.h"
#include "platform/log.h"
#include "platform/mutex.h"
#include "platform/test_support_input.h"
#include "platform/test_support_log.h"
#include "platform/window.h"
#include "testing/test_env.h"

namespace {

// The queue keeps arrival order, not stamp order, and hands back each event's stamp as it was
// pushed.
TEST(EventQueue, FirstInFirstOutWithStampsCarried) {
  event_queue q{};
  event_queue_push(&q, 0x1010, 1, 5, 900);
  event_queue_push(&q, 0x1010, 0, 3, 100);  // earlier stamp, later arrival
  event_queue_push(&q, 'a', 1, 7, 0);
  int code, pressed, s, us;
  ASSERT_EQ(event_queue_pop(&q, &code, &pressed, &s, &us), 1);
  EXPECT_EQ(code, 0x1010);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(us, 900);
  ASSERT_EQ(event_queue_pop(&q, &code, &pressed, &s, &us), 1);
  EXPECT_EQ(pressed, 0);
  EXPECT_EQ(s, 3);
  ASSERT_EQ(event_queue_pop(&q, &code, &pressed, &s, &us), 1);
  EXPECT_EQ(code, 'a');
  EXPECT_EQ(event_queue_pop(&q, &code, &pressed, &s, &us), 0);
}

// One push and pop first move the head off slot 0, so the full queue does not start at slot 0. Of
// 257 pushes, the last is dropped, the count stays at 256, and the first 256 come out in order.
TEST(EventQueue, DropsThe257thEvent) {
  event_queue q{};
  event_queue_push(&q, 1, 1, 0, 0);
  int code, pressed, s, us;
  event_queue_pop(&q, &code, &pressed, &s, &us);  // head away from slot 0
  for (int i = 0; i < 257; ++i) event_queue_push(&q, 0x1000 + i, i % 2, i, 0);
  EXPECT_EQ(q.count, 256);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(event_queue_pop(&q, &code, &pressed, &s, &us), 1);
    EXPECT_EQ(code, 0x1000 + i);
    EXPECT_EQ(pressed, i % 2);
  }
  EXPECT_EQ(event_queue_pop(&q, &code, &pressed, &s, &us), 0);
}

// Only the head is taken, and only if its stamp (seconds, then microseconds) is not later than the
// limit. After event 10 is taken, event 11 at (3, 0) is past (2, 999999), so it stays until the
// limit reaches it.
TEST(EventQueue, PopBeforeTakesStampsNotLaterThanTheLimit) {
  event_queue q{};
  event_queue_push(&q, 10, 1, 2, 500);
  event_queue_push(&q, 11, 1, 3, 0);
  int code, pressed;
  EXPECT_EQ(event_queue_pop_before(&q, &code, &pressed, 2, 499), 0);
  EXPECT_EQ(event_queue_pop_before(&q, &code, &pressed, 1, 999999), 0);
  ASSERT_EQ(event_queue_pop_before(&q, &code, &pressed, 2, 500), 1);  // equal stamp pops
  EXPECT_EQ(code, 10);
  EXPECT_EQ(event_queue_pop_before(&q, &code, &pressed, 2, 999999), 0);
  EXPECT_EQ(event_queue_pop_before(&q, &code, &pressed, 3, 0), 1);
}

// Names match exactly or loosely (any case, '_' or whitespace for a space). A hex name up to 0x1FF
// gives 0x1000 plus its value, so "0x1d" gives 0x101D, and 0x200 is refused. A prefix ("Spac") or
// a longer name ("Spacebar") is no match. The code starts at -1, so a matched row must overwrite
// it.
TEST(InputNames, KeyNamesExactLooseAndHex) {
  struct row {
    const char* name;
    int code;  // 0: no match
  } rows[] = {
      {"Space", 0x1039},       {"space", 0x1039},      {"SPACE", 0x1039},     {" ", 0x1039},
      {"left_ctrl", 0x101D},   {"Left Ctrl", 0x101D},  {"left\tctrl", 0x101D}, {"Right Ctrl", 0x111D},
      {"0x1d", 0x101D},        {"0x1FF", 0x11FF},      {"0x200", 0},          {"", 0},
      {"Close", 0xDEAD},       {"close", 0xDEAD},      {"mouse_left", 0x2000}, {"Keypad Enter", 0x111C},
      {"esc", 0x1001},         {"page up", 0x1149},    {"pause", 0x1045},     {"Num Lock", 0x1145},
      {"\\", 0x102B},          {"F12", 0x1058},        {"Spacebar", 0},       {"Spac", 0},
  };
  for (const row& r : rows) {
    int code = -1;
    EXPECT_EQ(input_key_code_from_name(r.name, &code), r.code != 0) << '"' << r.name << '"';
    if (r.code) {
      EXPECT_EQ(code, r.code) << '"' << r.name << '"';
    }
  }
}

TEST(InputNames, LooseCompare) {
  EXPECT_EQ(input_name_compare("Left Ctrl", "LEFT_CTRL"), 0);
  EXPECT_EQ(input_name_compare("a b", "a\nb"), 0);
  EXPECT_LT(input_name_compare("Up", "Upper"), 0);
  EXPECT_GT(input_name_compare("b", "A"), 0);
  EXPECT_EQ(input_name_compare("", "x"), -'x');
}

// The stored copy is a new buffer, not the caller's. A second call with an equal string from
// another buffer returns that first copy.
TEST(InputNames, InternKeepsOneCopy) {
  const std::string a = "interned-name";
  const char* first = input_name_intern(a.c_str());
  EXPECT_NE(first, a.c_str());
  EXPECT_EQ(input_name_intern("interned-name"), first);
  EXPECT_STREQ(first, "interned-name");
}

// A device with 4 buttons and no axes, as a joystick would be.
int enable_ok(input_device*) { return 1; }
int open_ok(input_device*) { return 1; }
void nothing(input_device*) {}
int no_axis(input_device*, int) { return 0; }
// Every operation succeeds and does nothing, and every axis reads 0.
const input_device_ops kFakeOps = {enable_ok, open_ok, nothing, no_axis, nothing, nothing};

// The device has id 0x12340000, 4 buttons and no axes, so its button codes are 0x12340000 | n.
struct bare_window {
  window_state state{};
  input_device joystick{};
  bare_window() {
    state.event_queue_mutex = mutex_create();
    joystick = input_device{nullptr, &state, "Joystick1", 0x12340000u, 0, 0, 4, 0, &kFakeOps};
    state.devices = &joystick;
  }
  ~bare_window() { mutex_close(state.event_queue_mutex); }
};

// Naming a button enables the device's events. Both name forms give 0x12340003, and the code's
// name comes back in the "button" form. Index 4 of a 4-button device, index -1, an unknown device
// and an empty name all fail.
TEST(InputNames, DeviceButtonsByEitherForm) {
  bare_window w;
  int a = 0, b = 0;
  ASSERT_EQ(input_code_from_name(&w.state, &a, "Joystick1.key[3]"), 1);
  EXPECT_EQ(w.joystick.events_enabled, 1);
  ASSERT_EQ(input_code_from_name(&w.state, &b, "Joystick1 button 3"), 1);
  EXPECT_EQ(a, 0x12340003);
  EXPECT_EQ(a, b);
  EXPECT_STREQ(input_code_name(&w.state, a), "Joystick1 button 3");
  int c;
  EXPECT_EQ(input_code_from_name(&w.state, &c, "Joystick1.key[4]"), 0);  // 4 buttons
  EXPECT_EQ(input_code_from_name(&w.state, &c, "Joystick1.key[-1]"), 0);
  EXPECT_EQ(input_code_from_name(&w.state, &c, "Joystick2 button 0"), 0);
  EXPECT_EQ(input_code_from_name(&w.state, &c, ""), 0);
}

TEST(InputNames, CodeNames) {
  bare_window w;
  EXPECT_STREQ(input_code_name(&w.state, 0x1039), "Space");
  EXPECT_STREQ(input_code_name(&w.state, 0x111C), "Keypad Enter");
  EXPECT_STREQ(input_code_name(&w.state, 0x1038), "0x38");  // Left Alt has no table name
  // A code without a table name gets a hex name, and the same pointer is returned on every call.
  EXPECT_EQ(input_code_name(&w.state, 0x1038), input_code_name(&w.state, 0x1038));
  EXPECT_STREQ(input_code_name(&w.state, 0xDEAD), "Close");
  EXPECT_STREQ(input_code_name(&w.state, 0x2002), "Mouse Right");
  // A plain character code and a code for a device not in the list both have no name.
  EXPECT_EQ(input_code_name(&w.state, 'a'), nullptr);
  EXPECT_EQ(input_code_name(&w.state, 0x56780001), nullptr);
}

// The second alias for the same name is refused, the lookup still gives the first target, and a
// name with no alias comes back as the same pointer.
TEST(InputNames, FirstAliasWinsAndTheSecondIsLogged) {
  test_log_begin();
  EXPECT_EQ(alias_add("test-mouse-x", "Mouse.axis[0]"), 1);
  EXPECT_EQ(alias_add("test-mouse-x", "Mouse.axis[1]"), 0);
  EXPECT_STREQ(alias_lookup("test-mouse-x"), "Mouse.axis[0]");
  const char* other = "not-an-alias";
  EXPECT_EQ(alias_lookup(other), other);
  EXPECT_NE(test_log_text().find("Second alias for 'test-mouse-x' ('Mouse.axis[1]') ignored\n"), std::string::npos);
  test_log_end();
}

// Lookup follows one alias only: "test-chain" leads to the name "test-fire", which is not looked
// up again, so it resolves to nothing.
TEST(InputNames, AliasesLeadToKeysAndDeviceButtons) {
  bare_window w;
  alias_add("test-fire", "Joystick1.key[1]");
  alias_add("test-chain", "test-fire");  // one level only
  alias_add("test-left", "Mouse Left");
  int code;
  ASSERT_EQ(input_code_from_name(&w.state, &code, "test-fire"), 1);
  EXPECT_EQ(code, 0x12340001);
  EXPECT_EQ(input_code_from_name(&w.state, &code, "test-chain"), 0);
  ASSERT_EQ(input_code_from_name(&w.state, &code, "test-left"), 1);
  EXPECT_EQ(code, 0x2000);
}

// Every input case through the translator and the window procedure.
TEST(InputTranslation, SdlEventsBecomeGameEvents) {
  // Each case gets a fresh window and a reset translator. Every SDL step becomes up to
  // os_max_messages_per_event messages, each passed to window_proc, and the queue is then drained
  // and compared event by event.
  for (const input_case& c : input_cases()) {
    SCOPED_TRACE(c.name);
    bare_window w;
    os_translate_reset();
    for (const sdl_step& step : c.steps) {
      const SDL_Event e = make_sdl_event(step, 0);
      os_message messages[os_max_messages_per_event];
      const int n = os_translate_event(&e, messages, os_max_messages_per_event);
      for (int i = 0; i < n; ++i) window_proc(&w.state, messages[i]);
    }
    std::vector<game_event> got;
    int code, pressed;
    while (window_get_event(&w.state, &code, &pressed)) got.push_back({code, pressed});
    ASSERT_EQ(got.size(), c.events.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, c.events[i].code) << "event " << i;
      EXPECT_EQ(got[i].pressed, c.events[i].pressed) << "event " << i;
    }
  }
}

TEST(InputTranslation, KeyMessagesCarryScanCodeAndExtendedBit) {
  os_translate_reset();
  SDL_Event e = make_sdl_event({sdl_step::key_down, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, nullptr, 0}, 0);
  os_message m[4];
  // A keypad Enter press gives a key-down message followed by a character message with 13. The
  // release gives one message, whose lparam differs from the press only in the top two bits.
  ASSERT_EQ(os_translate_event(&e, m, 4), 2);
  EXPECT_EQ(m[0].message, static_cast<uint32_t>(os_msg_key_down));
  EXPECT_EQ(m[0].lparam, 0x011C0001u);
  EXPECT_EQ(m[1].message, static_cast<uint32_t>(os_msg_char));
  EXPECT_EQ(m[1].wparam, 13u);
  e = make_sdl_event({sdl_step::key_up, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, nullptr, 0}, 0);
  ASSERT_EQ(os_translate_event(&e, m, 4), 1);
  EXPECT_EQ(m[0].lparam, 0xC11C0001u);
}

// ASCII and 0xFF come back unchanged, and some code points above 0xFF map into 0x80–0x9F. A C1
// control, or a character with no cp1252 form, becomes '?'.
TEST(InputTranslation, Cp1252) {
  EXPECT_EQ(os_codepoint_to_cp1252('A'), 'A');
  EXPECT_EQ(os_codepoint_to_cp1252(0xFF), 0xFF);
  EXPECT_EQ(os_codepoint_to_cp1252(0x20AC), 0x80);
  EXPECT_EQ(os_codepoint_to_cp1252(0x0178), 0x9F);
  EXPECT_EQ(os_codepoint_to_cp1252(0x2122), 0x99);
  EXPECT_EQ(os_codepoint_to_cp1252(0x85), '?');  // a C1 control, not a cp1252 character
  EXPECT_EQ(os_codepoint_to_cp1252(0x4E2D), '?');
}

}  // namespace
