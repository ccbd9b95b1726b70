// Input devices on a real window: virtual controllers stand in for pads, and
// the pointer is warped on the virtual display. The tests need the keyboard
// focus; each runs on an X server of its own (the test entry point's), so
// no other window can take it.
#include "platform/input_device.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/options.h"
#include "platform/os/os.h"
#include "platform/os/os_joystick.h"
#include "platform/os/os_mouse.h"
#include "platform/test_support_input.h"
#include "platform/window.h"
#include "testing/test_env.h"

namespace {

// Closes the axis and then frees the handle, the order axis_close's declaration asks for. A null
// handle, from a failed open or one a test has already closed and cleared, is skipped, so a test
// can build this first and ASSERT on handle afterwards.
struct opened_axis {
  axis_handle* handle;
  explicit opened_axis(axis_handle* h) : handle(h) {}
  ~opened_axis() {
    if (!handle) return;
    axis_close(handle);
    std::free(handle);
  }
  int read() { return axis_read(handle); }
};

// Virtual controllers attached before the window opens (devices are found at
// open), with handles to drive them.
class InputDeviceTest : public ::testing::Test {
 protected:
  // Each test logs to its own file under the test root, named after the test, so logged() sees
  // only this test's lines. Options are emptied before every test, so a test that sets
  // "[threaded:yes]" or "[dinput:no]" does not reach the next one. The joystick layer must be up
  // before add_pad can attach virtual pads.
  void SetUp() override {
    log_path_ = std::string(test_root()) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    setenv("PAVO_LOGFILE", log_path_.c_str(), 1);
    log_reset_for_tests();
    options_set_string("");
    window_reset_options_for_tests();
    ASSERT_EQ(os_joystick_init(), 1);
  }
  // The window is closed first because it holds devices built on the pads. After that come the
  // test's own pad handles, then the virtual pads, removed last-added first, and last the joystick
  // layer itself.
  void TearDown() override {
    if (window_) gl_window_close(window_);
    for (os_joystick* j : pads_) os_joystick_close(j);
    for (auto it = pad_indices_.rbegin(); it != pad_indices_.rend(); ++it) os_joystick_remove_virtual(*it);
    os_joystick_quit();
    options_set_string(nullptr);
    log_reset_for_tests();
    unsetenv("PAVO_LOGFILE");
  }

  // Must run before open_window, since devices are found when the window opens. The index is kept
  // so TearDown can remove the pad, and the returned handle is what a test drives axes and buttons
  // through.
  os_joystick* add_pad(const char* name, int axes, int buttons) {
    const int index = os_joystick_add_virtual(name, axes, buttons);
    EXPECT_GE(index, 0);
    pad_indices_.push_back(index);
    pads_.push_back(os_joystick_open(index));
    return pads_.back();
  }

  // Opens the window and waits until it has the keyboard focus.
  void open_window() {
    // The 320x240 client size is what the refused full-screen test later compares the client area
    // against.
    window_ = gl_window_open("Devices", 320, 240, 24, 0, 16, 0, 0);
    ASSERT_NE(window_, nullptr);
    focus(window_->handle);
  }
  // Asks again until it holds: a window that is not yet mapped cannot take
  // the focus.
  void focus(os_window* which) {
    // Each round that finds no focus asks for it again and reports false, so the next round checks
    // once more. The ASSERT fails the test if the focus never arrives.
    ASSERT_TRUE(eventually(window_, [&] {
      if (os_window_has_focus(which)) return true;
      os_window_take_focus(which);
      return false;
    }));
  }

  // The lookup is by exact name, so a twin must be asked for with its suffix ("Pad#2").
  input_device* device(const char* name) { return input_device_by_name(window_, name); }
  // The log is closed first so every line written so far is in the file before it is read.
  std::string logged() {
    log_close();
    return test_read_file(log_path_);
  }

  std::string log_path_;
  window_state* window_ = nullptr;
  std::vector<int> pad_indices_;
  std::vector<os_joystick*> pads_;
};

// Two pads share the instance name "Pad": the first keeps it, the second becomes "Pad#2", and each
// gets its own id. The cursor joins the list after the pads, so it heads the newest-first list.
TEST_F(InputDeviceTest, TwinPadsEnumerateAndTheirAxesReadBack) {
  os_joystick* first = add_pad("Pad", 2, 4);
  os_joystick* second = add_pad("Pad", 3, 2);
  open_window();

  input_device* a = device("Pad");
  input_device* b = device("Pad#2");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(a->axis_count, 2);
  EXPECT_EQ(a->button_count, 4);
  EXPECT_EQ(b->axis_count, 3);
  ASSERT_NE(device("cursor"), nullptr);
  EXPECT_EQ(window_->devices, device("cursor"));  // the newest first

  std::vector<std::string> names;
  // The name list ends with a null entry. Each axis appears in it once, which the count of "Pad
  // axis 0" checks.
  for (const char** n = input_device_names(window_); *n; ++n) names.push_back(*n);
  for (const char* want : {"Pad axis 0", "Pad axis 1", "Pad#2 axis 0", "Pad#2 axis 1", "Pad#2 axis 2"})
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  EXPECT_EQ(std::count(names.begin(), names.end(), "Pad axis 0"), 1);

  // -32768 is the one value below -axis_range (-32767), so it reads back clamped to -32767. 32767
  // equals axis_range and passes unchanged, and 12345 is inside the range.
  os_joystick_set_virtual_axis(first, 1, 12345);
  os_joystick_set_virtual_axis(second, 0, -32768);
  os_joystick_set_virtual_axis(second, 2, 32767);
  // Both name forms resolve, the dotted "axis[n]" form and the spaced "axis n" form.
  opened_axis a1(axis_open(window_, "Pad.axis[1]"));
  opened_axis b0(axis_open(window_, "Pad#2 axis 0"));
  opened_axis b2(axis_open(window_, "Pad#2.axis[2]"));
  ASSERT_TRUE(a1.handle && b0.handle && b2.handle);
  EXPECT_EQ(a1.read(), 12345);
  EXPECT_EQ(b0.read(), -axis_range);  // the one value beyond the range is clamped
  EXPECT_EQ(b2.read(), axis_range);
  // Only b0 and b2 belong to Pad#2, so its count of open axes is 2. a1 counts toward Pad, not
  // Pad#2.
  EXPECT_EQ(b->open_axes, 2);

  // Each line checked is written while the devices are enumerated as the window opens: the device,
  // its counts, the absolute axis, and the name of every axis added.
  const std::string log = logged();
  for (const char* line : {"DirectInput roll call...\n", "] Pad (", "2 axes, 4 keys\n", "3 axes, 2 keys\n",
                           "axis 1 is absolute\n", "Adding axis \"Pad#2 axis 2\"\n", "End of DirectInput roll call\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

// The option is set before the window opens, and the flag check proves the window came up
// threaded.
TEST_F(InputDeviceTest, ThreadedWindowReadsAndClosesItsDevices) {
  os_joystick* pad = add_pad("Pad", 1, 1);
  options_set_string("[threaded:yes]");
  window_reset_options_for_tests();
  open_window();
  ASSERT_NE(window_->flags & window_threaded, 0);
  opened_axis axis(axis_open(window_, "Pad axis 0"));
  ASSERT_NE(axis.handle, nullptr);
  os_joystick_set_virtual_axis(pad, 0, 4321);
  EXPECT_EQ(axis.read(), 4321);
  // The axis is closed, freed and cleared by hand before the window closes, because closing the
  // window destroys its devices. If the destructor ran at the end of scope, axis_close would reach
  // a device that no longer exists.
  axis_close(axis.handle);
  std::free(axis.handle);
  axis.handle = nullptr;
  gl_window_close(window_);
  window_ = nullptr;
  // Closing the window destroyed the pad's device, which the log records.
  EXPECT_NE(logged().find("Killing Pad\n"), std::string::npos);
}

// Rejected in order: an index past a 2-axis pad, a negative index, a missing index, an unknown
// device, wrong case (device names match exactly), the button form, a bare device name, an empty
// name, and the cursor's third axis (the cursor has only axes 0 and 1).
TEST_F(InputDeviceTest, AxisNamesThatDoNotResolveOpenNothing) {
  add_pad("Pad", 2, 1);
  open_window();
  for (const char* name : {"Pad.axis[2]", "Pad.axis[-1]", "Pad axis", "Nope.axis[0]", "pad.axis[0]", "Pad.key[0]",
                           "Pad", "", "cursor.axis[2]"})
    EXPECT_EQ(axis_open(window_, name), nullptr) << name;
  // Aliases are process-wide and the first alias for a name wins, so the name carries a "test-"
  // prefix to keep it apart from aliases made by other tests.
  alias_add("test-steer", "Pad axis 1");  // aliases live as long as the process
  opened_axis steer(axis_open(window_, "test-steer"));
  ASSERT_NE(steer.handle, nullptr);
  EXPECT_EQ(steer.handle->index, 1);
}

// Two pads called "Joystick1" make the second one "Joystick1#2". Its events stay off until one of
// its buttons is named through input_code_from_name.
TEST_F(InputDeviceTest, ButtonsArriveAsEventsWithTheirCodes) {
  add_pad("Joystick1", 1, 2);
  os_joystick* pad = add_pad("Joystick1", 1, 4);
  open_window();
  input_device* d = device("Joystick1#2");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->events_enabled, 0);

  int by_key = 0, by_button = 0;
  ASSERT_EQ(input_code_from_name(window_, &by_key, "Joystick1#2.key[3]"), 1);
  ASSERT_EQ(input_code_from_name(window_, &by_button, "Joystick1#2 button 3"), 1);
  EXPECT_EQ(by_key, by_button);
  // A button's code is the device id with the button number in its low bits, here id | 3.
  EXPECT_EQ(static_cast<unsigned>(by_key), d->id | 3);
  EXPECT_STREQ(input_code_name(window_, by_key), "Joystick1#2 button 3");
  EXPECT_EQ(d->events_enabled, 1);
  // The pad has 4 buttons, 0 to 3, so key[4] does not resolve.
  EXPECT_EQ(input_code_from_name(window_, &by_key, "Joystick1#2.key[4]"), 0);

  int code = 0, pressed = 0;
  EXPECT_EQ(window_get_event(window_, &code, &pressed), 0);
  // An event is raised only when a button changes: one on press, none while held, one on release.
  os_joystick_set_virtual_button(pad, 3, 1);
  ASSERT_EQ(window_get_event(window_, &code, &pressed), 1);
  EXPECT_EQ(code, by_key);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(window_get_event(window_, &code, &pressed), 0);  // held: no new event
  os_joystick_set_virtual_button(pad, 3, 0);
  ASSERT_EQ(window_get_event(window_, &code, &pressed), 1);
  EXPECT_EQ(code, by_key);
  EXPECT_EQ(pressed, 0);
  // The first pad was never named, so its buttons raise nothing.
  os_joystick_set_virtual_button(pads_[0], 0, 1);
  EXPECT_EQ(window_get_event(window_, &code, &pressed), 0);
}

// A 70-character instance name is cut to device_name_max (60) characters. The twin's suffix goes
// after the cut, giving 62 characters, under the 63 the name parsers read, so both devices' axes
// and buttons still resolve.
TEST_F(InputDeviceTest, LongNamesAreCutSoTheirAxesAndButtonsResolve) {
  const std::string instance(70, 'W');
  os_joystick* pad = add_pad(instance.c_str(), 1, 1);
  add_pad(instance.c_str(), 1, 1);
  open_window();
  const std::string name(device_name_max, 'W');
  ASSERT_NE(device(name.c_str()), nullptr);
  ASSERT_NE(device((name + "#2").c_str()), nullptr);
  os_joystick_set_virtual_axis(pad, 0, -200);
  opened_axis axis(axis_open(window_, (name + ".axis[0]").c_str()));
  ASSERT_NE(axis.handle, nullptr);
  EXPECT_EQ(axis.read(), -200);
  opened_axis twin(axis_open(window_, (name + "#2 axis 0").c_str()));
  EXPECT_NE(twin.handle, nullptr);
  int code = 0;
  EXPECT_EQ(input_code_from_name(window_, &code, (name + "#2.key[0]").c_str()), 1);
}

// Once a second window takes the focus, axis reads keep the last value (500) and a button press
// raises no event. Both catch up as soon as the game window has the focus again.
TEST_F(InputDeviceTest, NothingIsReadWhileTheWindowIsInTheBackground) {
  os_joystick* pad = add_pad("Pad", 1, 1);
  open_window();
  int code = 0, pressed = 0;
  ASSERT_EQ(input_code_from_name(window_, &code, "Pad.key[0]"), 1);
  opened_axis axis(axis_open(window_, "Pad.axis[0]"));
  ASSERT_NE(axis.handle, nullptr);
  os_joystick_set_virtual_axis(pad, 0, 500);
  EXPECT_EQ(axis.read(), 500);

  os_window* other = os_window_create("Other", 64, 64);
  ASSERT_NE(other, nullptr);
  os_window_show(other);
  focus(other);
  os_joystick_set_virtual_axis(pad, 0, -900);
  os_joystick_set_virtual_button(pad, 0, 1);
  EXPECT_EQ(axis.read(), 500);
  EXPECT_EQ(window_get_event(window_, &code, &pressed), 0);

  focus(window_->handle);
  EXPECT_EQ(axis.read(), -900);
  ASSERT_EQ(window_get_event(window_, &code, &pressed), 1);  // reading the axis polled the button
  EXPECT_EQ(pressed, 1);
  os_window_destroy(other);
}

// Pushes a relative motion event, then a wheel event with the given number of notches, onto SDL's
// queue. Each event is zeroed first, so every field not set here is 0.
void push_mouse_motion(int dx, int dy, int wheel_notches) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  SDL_PushEvent(&e);
  SDL_zero(e);
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = wheel_notches;
  SDL_PushEvent(&e);
}

// With "[dinputsticksonly:no]" the mouse becomes a device: axes 0 and 1 for motion and axis 2 for
// the wheel, plus 5 buttons. None of its axes appear in the name list, which the loop checks by
// prefix.
TEST_F(InputDeviceTest, MouseDeviceReportsMotionOnceWithoutLosingAnyAxis) {
  options_set_string("[dinputsticksonly:no]");
  open_window();
  input_device* mouse = device("Mouse");
  ASSERT_NE(mouse, nullptr);
  EXPECT_EQ(mouse->axis_count, 3);
  EXPECT_EQ(mouse->button_count, 5);
  for (const char** n = input_device_names(window_); *n; ++n) EXPECT_NE(std::string(*n).rfind("Mouse", 0), 0u) << *n;

  {
    opened_axis x(axis_open(window_, "mouse-x"));
    opened_axis y(axis_open(window_, "mouse-y"));
    opened_axis wheel(axis_open(window_, "Mouse axis 2"));
    ASSERT_TRUE(x.handle && y.handle && wheel.handle);
    // Opening an axis takes the mouse, and that puts SDL in relative mode.
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    x.read(), y.read(), wheel.read();  // whatever taking the pointer caused

    // The two pushes add up: x = 7 + 2 = 9, y = -3 - 1 = -4, and the wheel gets 2 notches times
    // os_mouse_wheel_step. Each read empties what its own axis gathered, so the second round reads
    // 0. Reading x first does not drop y's share.
    push_mouse_motion(7, -3, 1);
    push_mouse_motion(2, -1, 1);
    EXPECT_EQ(x.read(), 9);
    EXPECT_EQ(y.read(), -4);  // read after x, and still all there
    EXPECT_EQ(wheel.read(), 2 * os_mouse_wheel_step);
    EXPECT_EQ(x.read(), 0);
    EXPECT_EQ(y.read(), 0);
    EXPECT_EQ(wheel.read(), 0);
  }
  // With its last axis closed the mouse is let go.
  EXPECT_FALSE(SDL_GetRelativeMouseMode());

  // Its buttons are device buttons too, numbered left, right, middle.
  int right = 0;
  // "mouse-right" is the stock alias for Mouse.key[1], so its code is the mouse id | 1.
  ASSERT_EQ(input_code_from_name(window_, &right, "mouse-right"), 1);
  EXPECT_EQ(static_cast<unsigned>(right), mouse->id | 1);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  // The event carries the id of the focused window, so it is taken as the game window's. The loop
  // drains every queued event because other events may come before the button's.
  e.button.windowID = SDL_GetWindowID(SDL_GetKeyboardFocus());
  SDL_PushEvent(&e);
  std::vector<int> codes;
  int code = 0, pressed = 0;
  while (window_get_event(window_, &code, &pressed)) codes.push_back(code);
  EXPECT_NE(std::find(codes.begin(), codes.end(), right), codes.end());
  EXPECT_NE(logged().find("axis 2 is relative\n"), std::string::npos);
}

// Every open axis holds the mouse: closing one leaves relative mode on, and closing the last turns
// it off. axis_close does not free a handle, so all three handles are freed at the end.
TEST_F(InputDeviceTest, DeviceStaysAcquiredUntilItsLastAxisCloses) {
  options_set_string("[dinputsticksonly:no]");
  open_window();
  axis_handle* x = axis_open(window_, "mouse-x");
  axis_handle* y = axis_open(window_, "mouse-y");
  ASSERT_TRUE(x && y);
  axis_close(x);
  EXPECT_TRUE(SDL_GetRelativeMouseMode());
  axis_close(y);
  EXPECT_FALSE(SDL_GetRelativeMouseMode());
  // Naming a button keeps the mouse taken even with no axis open.
  int code = 0;
  // Naming a button enables the mouse's events and takes it again. After that, closing an axis no
  // longer lets it go.
  ASSERT_EQ(input_code_from_name(window_, &code, "mouse-left"), 1);
  EXPECT_TRUE(SDL_GetRelativeMouseMode());
  axis_handle* again = axis_open(window_, "mouse-y");
  ASSERT_NE(again, nullptr);
  axis_close(again);
  EXPECT_TRUE(SDL_GetRelativeMouseMode());
  std::free(x);
  std::free(y);
  std::free(again);
}

// The pointer is warped in screen pixels to the client origin plus p, and the axes must read p
// itself. That holds even at negative values and past the 320x240 client area (330, 250), so the
// axes are not clamped to the window.
TEST_F(InputDeviceTest, CursorAxesFollowTheWarpedPointerInClientPixels) {
  open_window();
  int left = 0, top = 0;
  os_window_client_origin(window_->handle, &left, &top);
  opened_axis x(axis_open(window_, "cursor-x"));
  opened_axis y(axis_open(window_, "cursor.axis[1]"));
  ASSERT_TRUE(x.handle && y.handle);
  struct point {
    int x, y;
  };
  // Inside, left of and above the window, and past its far corner.
  for (const point p : {point{30, 40}, point{-10, 5}, point{12, -7}, point{330, 250}}) {
    os_mouse_warp_global(left + p.x, top + p.y);
    EXPECT_EQ(x.read(), p.x);
    EXPECT_EQ(y.read(), p.y);
    // Read as a pair, in either order, each axis keeps its own value.
    int pair[2] = {0, 0}, swapped[2] = {0, 0};
    axis_read_pair(x.handle, y.handle, &pair[0], &pair[1]);
    // Here y is passed first and the outputs are swapped to match, so swapped[0] still receives x.
    // This checks that a pair read does not mix up its two axes.
    axis_read_pair(y.handle, x.handle, &swapped[1], &swapped[0]);
    EXPECT_EQ(pair[0], p.x);
    EXPECT_EQ(pair[1], p.y);
    EXPECT_EQ(swapped[0], p.x);
    EXPECT_EQ(swapped[1], p.y);
  }
}

// A full-screen switch that no window manager grants leaves the window
// where it was, away from the screen's corner: the pointer is still read
// against the window as it stands, so a click lands on what is under it.
TEST_F(InputDeviceTest, CursorAxesKeepToTheWindowAfterARefusedFullScreenSwitch) {
  // The window is moved away from the screen's corner, and the test waits until its client origin
  // is actually at 240,212 before asking for full screen.
  open_window();
  // The window's os handle is used directly as the SDL window here.
  SDL_Window* sdl_window = reinterpret_cast<SDL_Window*>(window_->handle);
  SDL_SetWindowPosition(sdl_window, 240, 212);
  ASSERT_TRUE(eventually(window_, [&] {
    int left = 0, top = 0;
    os_window_client_origin(window_->handle, &left, &top);
    return left == 240 && top == 212;
  }));
  window_request_mode(window_, 0, 0, window_open_fullscreen);
  ASSERT_TRUE(eventually(window_, [&] { return (window_->flags & window_is_fullscreen) != 0; }));
  int width = 0, height = 0;
  ASSERT_TRUE(os_window_client_size(window_->handle, &width, &height));
  // If the client area changed size, the display did grant the switch, and the refused case this
  // test needs cannot be set up.
  if (width != 320 || height != 240) GTEST_SKIP() << "this display granted the switch";
  char expected[96], note[96], cut[8];
  std::snprintf(expected, sizeof expected, "Full-screen switch to %ux%u: the window is 320x240",
                window_->fullscreen_width, window_->fullscreen_height);
  window_mode_switch_note(window_, note, sizeof note);
  EXPECT_STREQ(note, expected);
  // A buffer of 8 bytes holds the first 7 characters and the terminator.
  window_mode_switch_note(window_, cut, sizeof cut);
  EXPECT_STREQ(cut, "Full-sc");
  opened_axis x(axis_open(window_, "cursor-x"));
  opened_axis y(axis_open(window_, "cursor-y"));
  ASSERT_TRUE(x.handle && y.handle);
  struct point {
    int x, y;
  };
  // The warp is the X server's, to a place in the window itself.
  for (const point p : {point{30, 40}, point{300, 10}, point{5, 230}}) {
    // The warp happens on the X server, so each point is polled until the single reads and the
    // pair read all agree with it.
    SDL_WarpMouseInWindow(sdl_window, p.x, p.y);
    int pair[2] = {0, 0};
    EXPECT_TRUE(eventually(window_, [&] {
      axis_read_pair(x.handle, y.handle, &pair[0], &pair[1]);
      return x.read() == p.x && y.read() == p.y && pair[0] == p.x && pair[1] == p.y;
    })) << "at " << p.x << "," << p.y << " the axes read " << x.read() << "," << y.read() << " and as a pair "
        << pair[0] << "," << pair[1];
  }
}

// With both options off, the cursor is the only device, even though a "Joystick1" pad is attached.
// The name list is empty, the mouse and joystick aliases resolve to nothing, and the log shows no
// enumeration at all.
TEST_F(InputDeviceTest, WithDinputOffOnlyTheCursorExists) {
  add_pad("Joystick1", 2, 2);
  options_set_string("[dinput:no][dinputsticksonly:no]");
  open_window();
  ASSERT_NE(window_->devices, nullptr);
  EXPECT_STREQ(window_->devices->name, "cursor");
  EXPECT_EQ(window_->devices->next, nullptr);
  EXPECT_EQ(input_device_names(window_)[0], nullptr);
  EXPECT_EQ(axis_open(window_, "mouse-x"), nullptr);
  EXPECT_EQ(axis_open(window_, "joystick-a-x"), nullptr);
  int code = 0;
  EXPECT_EQ(input_code_from_name(window_, &code, "joystick-a-1"), 0);
  const std::string log = logged();
  EXPECT_NE(log.find("DirectInput disabled\n"), std::string::npos);
  EXPECT_EQ(log.find("roll call"), std::string::npos);
}

// A pad with no axes and no buttons gets no device. A pad with 101 axes and 501 buttons is capped
// at device_axes_max (100) and device_buttons_max (500), so axis 100 does not resolve. Button 255
// is the highest one whose code can be bound, and its code is id | 255.
TEST_F(InputDeviceTest, OddDevicesAreIgnoredOrCapped) {
  add_pad("Empty", 0, 0);
  os_joystick* cockpit = add_pad("Cockpit", 101, 501);
  open_window();
  EXPECT_EQ(device("Empty"), nullptr);
  input_device* d = device("Cockpit");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->axis_count, 100);
  EXPECT_EQ(d->button_count, 500);
  EXPECT_EQ(axis_open(window_, "Cockpit axis 100"), nullptr);
  int code = 0, pressed = 0;
  ASSERT_EQ(input_code_from_name(window_, &code, "Cockpit button 255"), 1);
  os_joystick_set_virtual_button(cockpit, 255, 1);
  ASSERT_EQ(window_get_event(window_, &code, &pressed), 1);
  EXPECT_EQ(static_cast<unsigned>(code), d->id | 255);
  // The window is closed inside the test so the closing and killing lines are in the log before it
  // is read.
  gl_window_close(window_);
  window_ = nullptr;
  const std::string log = logged();
  for (const char* line : {"Ignoring Dunsel device\n", "101 axes, 501 keys\n",
                           "Wow! This thing has a lot of axes!\nThe first ignored axis is called \"Axis 100\"\n",
                           "Axis count (101) doesn't match actual number of axes (100)\n",
                           "Button count (501) doesn't match actual number of buttons (500)\n",
                           "Closing input devices\n", "Killing Cockpit\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

}  // namespace
