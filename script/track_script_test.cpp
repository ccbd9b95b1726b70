#include "script/track_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/message_ring.h"
#include "core/race_clock.h"
#include "bike/running_order.h"
#include "platform/os/os.h"
#include "platform/test_support_log.h"
#include "script/script_host.h"
#include "terrain/track.h"
#include "testing/test_env.h"

namespace {

std::string console_text() {
  std::string text;
  for (int i = 0; i < message_ring_size; i++) text += message_ring.lines[(message_ring.write_index + i) % message_ring_size];
  return text;
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

struct TrackScriptTest : testing::Test {
  std::string path = std::string(test_root()) + "/frills.js";
  void SetUp() override {
    message_ring_clear();
    race_clock = {};
    running_order = {};
    route.first_lap_gates = 0;
    route.normal_lap_gates = 0;
    script_load_budget_ms = 2000;
    script_hook_budget_ms = 50;
  }
  void TearDown() override {
    free_track_script();
    std::remove(path.c_str());
    script_load_budget_ms = 2000;
    script_hook_budget_ms = 50;
  }
  void write(const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // A global of the script, as text.
  std::string global(const char* expression) {
    duk_context* c = track_script->context;
    if (duk_peval_string(c, expression) != 0) return "error";
    std::string value = duk_safe_to_string(c, -1);
    duk_pop(c);
    return value;
  }
};

TEST_F(TrackScriptTest, WithoutAFileThereIsNoHostAndTheHooksReturnAtOnce) {
  EXPECT_EQ(load_track_script(path.c_str()), 0);
  EXPECT_EQ(track_script, nullptr);
  call_tic_handler();
  call_frame_handler();
  EXPECT_EQ(console_text(), "");
}

TEST_F(TrackScriptTest, PreludeAndHooksHandTheScriptSeconds) {
  route.first_lap_gates = 4;
  route.normal_lap_gates = 0;
  running_order.count = 2;
  running_order.entries[0] = {3, 5, 640};
  running_order.entries[1] = {1, 4, 512};
  write("var tics = [], frames = [];\n"
        "bk.tic_handler = function (s) { tics.push(s); };\n"
        "bk.frame_handler = function (s) { frames.push(s); };\n");
  ASSERT_EQ(load_track_script(path.c_str()), 1);
  EXPECT_EQ(global("[bk.index_to_lap(3), bk.index_to_lap(100), bk.lap_to_index(0), bk.lap_to_index(2)].join()"),
            "0,0,0,3");
  EXPECT_EQ(global("JSON.stringify(bk.get_running_order())"),
            "[{\"slot\":3,\"position\":5,\"time\":5},{\"slot\":1,\"position\":4,\"time\":4}]");
  EXPECT_EQ(global("[bk.max_slots, bk.tics_per_second, bk.seconds_per_tic].join()"), "160,128,0.0078125");

  race_clock.current_tick = 256;
  race_clock.network_display_delay = 64;
  call_tic_handler();
  call_frame_handler();
  race_clock.network_display_delay = 1000;  // the shown tick never goes below 0
  call_tic_handler();
  EXPECT_EQ(global("tics.join()"), "1.5,0");
  EXPECT_EQ(global("frames.join()"), "1.5");
  // Without a handler the wrapper skips the call.
  ASSERT_EQ(global("delete bk.tic_handler"), "true");
  call_tic_handler();
  EXPECT_STREQ(script_last_error(track_script), "");
  EXPECT_EQ(global("tics.length"), "2");
}

TEST_F(TrackScriptTest, ErrorsAtLoadArePrintedAndTheFirstHookErrorIsLogged) {
  write("bk.message('loaded');\nbk.tic_handler = function () { undefined_thing(); };\nthrow new Error('late');\n");
  test_log_begin();
  ASSERT_EQ(load_track_script(path.c_str()), 1);
  call_tic_handler();
  call_tic_handler();
  const std::string log = test_log_text();
  test_log_end();
  const std::string console = console_text();
  EXPECT_EQ(count_of(console, "loaded"), 1);
  EXPECT_EQ(count_of(console, "javascript error: " + path + ":3: Error: late"), 1) << console;
  EXPECT_EQ(count_of(console, "javascript error in"), 0);
  EXPECT_EQ(count_of(log, "javascript error in tic hook: " + path + ":2: ReferenceError"), 1) << log;
}

// A modder reads the file and the line where the script went wrong: the
// line of the track's own file even when the error came from deeper down
// (the prelude, a native), and the file alone for a thrown value that
// carries no place.
TEST_F(TrackScriptTest, ErrorsNameTheScriptFileAndItsLine) {
  struct row {
    const char* name;
    const char* source;
    void (*hook)();
    const char* expected;  // after the path
  } rows[] = {
      {"syntax", "var a = 1;\nvar b = ;\n", nullptr, ":2: SyntaxError: "},
      {"thrown at load", "var a = 1;\n\nthrow new Error('late');\n", nullptr, ":3: Error: late"},
      {"tick hook", "var a = 1;\nbk.tic_handler = function () {\n  undefined_thing();\n};\n", call_tic_handler,
       ":3: ReferenceError: identifier 'undefined_thing' undefined"},
      {"through the prelude",
       "bk.frame_handler = function () {\n  bk.get_running_count = null;\n  bk.get_running_order();\n};\n",
       call_frame_handler, ":3: TypeError: "},
      {"a native's refusal", "bk.tic_handler = function () {\n\n  [].reduce(bk.message);\n};\n", call_tic_handler,
       ":3: TypeError: "},
      {"thrown words", "bk.tic_handler = function () { throw 'just words'; };\n", call_tic_handler, ": just words"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    message_ring_clear();
    write(r.source);
    test_log_begin();
    ASSERT_EQ(load_track_script(path.c_str()), 1);
    if (r.hook) r.hook();
    const std::string log = test_log_text();
    test_log_end();
    const std::string prefix = r.hook == call_tic_handler     ? "javascript error in tic hook: "
                               : r.hook == call_frame_handler ? "javascript error in frame hook: "
                                                              : "javascript error: ";
    EXPECT_EQ(count_of(r.hook ? log : console_text(), prefix + path + r.expected), 1) << console_text() << log;
    free_track_script();
  }
}

// A NUL byte would end the text the engine sees without a word, and the
// engine puts bytes it can't decode on the line its look-ahead had reached:
// both are refused whole, on the line they stand on, and nothing of the
// script runs. NULs with nothing but NULs after them only end the file.
TEST_F(TrackScriptTest, ANulByteOrBytesThatAreNoUtf8AreRefusedOnTheirLine) {
  std::string ten;
  for (int k = 1; k <= 10; k++) ten += "bk.message('line " + std::to_string(k) + "');\n";
  const struct row {
    const char* name;
    std::string source;
    const char* expected;  // after the path
  } rows[] = {
      {"NUL at the start of line 11", ten + std::string("\0", 1) + "bk.tic_handler = function () {};\n",
       ":11: SyntaxError: NUL byte in source (line 11)"},
      {"NUL inside line 4's array", "var a = 1;\n\n\nvar b = [1, 2" + std::string("\0", 1) + ", 3];\n",
       ":4: SyntaxError: NUL byte in source (line 4)"},
      {"NULs then a line end", ten + std::string("\0\0\n", 3), ":11: SyntaxError: NUL byte in source (line 11)"},
      {"a NUL, a blank and NULs", ten + std::string("\0 \0", 3), ":11: SyntaxError: NUL byte in source (line 11)"},
      {"no UTF-8 on line 1", "var a = '\xff';\n", ":1: SyntaxError: source decode failed (line 1)"},
      {"no UTF-8 on line 4", "var a = 1;\nvar b = 2;\nvar c = 3;\n// caf\xe9\n", ":4: SyntaxError: source decode failed (line 4)"},
      {"a lead byte cut short on line 11, CR LF lines", "// a\r\n// b\r\n// c\r\n// d\r\n// e\r\n// f\r\n// g\r\n// h\r\n// i\r\n// j\r\n// \xe2\x82",
       ":11: SyntaxError: source decode failed (line 11)"},
      {"a lone CR ends a line", "var a = 1;\rvar b = '\xc3';\n", ":2: SyntaxError: source decode failed (line 2)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    message_ring_clear();
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(r.source.data(), 1, r.source.size(), f);
    std::fclose(f);
    ASSERT_EQ(load_track_script(path.c_str()), 1);
    const std::string console = console_text();
    EXPECT_EQ(count_of(console, "javascript error: " + path + r.expected), 1) << console;
    // The error is all there is: no line of the script said its word.
    EXPECT_EQ(console, "javascript error: " + path + r.expected + "\n") << "a part of the script ran";
    free_track_script();
  }
  // NULs that only end the file (padding, a writer's terminator) end the
  // text: all of it runs, and a note names the line they start on.
  const struct {
    const char* name;
    std::string source;
    const char* note;  // after the path
    const char* last;  // the script's last word
  } ends[] = {
      {"one NUL after the last line end", ten + std::string("\0", 1),
       ":11: the script ends at a NUL byte; the 1 NUL bytes from there to the end of the file are not read",
       "line 10"},
      {"NULs ending the last line", ten + "bk.message('line 11');" + std::string(4, '\0'),
       ":11: the script ends at a NUL byte; the 4 NUL bytes from there to the end of the file are not read",
       "line 11"},
  };
  for (const auto& r : ends) {
    SCOPED_TRACE(r.name);
    message_ring_clear();
    write(r.source);
    ASSERT_EQ(load_track_script(path.c_str()), 1);
    const std::string console = console_text();
    EXPECT_EQ(count_of(console, "Note: " + path + r.note + "\n"), 1) << console;
    EXPECT_EQ(count_of(console, "javascript error"), 0) << console;
    EXPECT_EQ(count_of(console, r.last), 1) << "the script did not run whole: " << console;
    free_track_script();
  }
  // Text the engine takes (UTF-8 of two to four bytes, an overlong form it
  // decodes) is not refused.
  write("var s = 'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8f\x81 \xc0\xaf';\nbk.message(s.length);\n");
  message_ring_clear();
  ASSERT_EQ(load_track_script(path.c_str()), 1);
  EXPECT_EQ(count_of(console_text(), "javascript error"), 0) << console_text();
}

TEST_F(TrackScriptTest, AScriptOverItsBudgetIsStoppedOnceAndRunsAgainAfterTheNextLoad) {
  struct row {
    const char* name;
    const char* source;
    void (*hook)();
  } rows[] = {
      {"top level", "bk.message('start'); var n = 0;\nfor (;;) { n++; }\n", nullptr},
      {"tick hook", "bk.message('start');\nbk.tic_handler = function () { for (;;) {} };\n", call_tic_handler},
      {"frame hook", "bk.message('start');\nbk.frame_handler = function () { for (;;) {} };\n", call_frame_handler},
  };
  script_load_budget_ms = 200;
  script_hook_budget_ms = 30;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    message_ring_clear();
    write(r.source);
    ASSERT_EQ(load_track_script(path.c_str()), 1);
    for (int i = 0; i < 3; i++) {
      if (r.hook) r.hook();
      call_tic_handler();
      call_frame_handler();
    }
    const std::string line = "Track script \"" + path + "\" stopped: it ran over " +
                             std::to_string(r.hook ? script_hook_budget_ms : script_load_budget_ms) +
                             " ms at line 2\n";
    EXPECT_EQ(count_of(console_text(), line), 1) << console_text();
    EXPECT_EQ(count_of(console_text(), "javascript error"), 0);
    EXPECT_EQ(track_script_hooks_off, 1);
    // The next race loads it afresh.
    free_track_script();
    ASSERT_EQ(load_track_script(path.c_str()), 1);
    EXPECT_EQ(count_of(console_text(), "start"), 2);
    EXPECT_EQ(track_script_hooks_off, r.hook ? 0 : 1);
    free_track_script();
  }
}

// A modder goes to the line the runaway loop is on, however the loop is
// written. Where in a longer loop the engine notices the time depends on
// what ran before, so any line of the loop will do.
TEST_F(TrackScriptTest, AStoppedHookNamesALineOfItsLoop) {
  struct row {
    const char* loop;
    int first, last;
  } rows[] = {
      {"  while (1) {}\n", 10, 10},
      {"  for (;;) {}\n", 10, 10},
      {"  do {} while (true);\n", 10, 10},
      {"  while (1) { n++; }\n", 10, 10},
      {"  while (1) {\n    n++;\n  }\n", 10, 12},
      {"  for (;;)\n    n++;\n", 10, 11},
  };
  script_hook_budget_ms = 30;
  for (const row& r : rows) {
    SCOPED_TRACE(r.loop);
    message_ring_clear();
    // Lines 1 to 9 lead up to the loop, which starts on line 10.
    write(std::string("// frills\nvar a = 1;\nvar n = 0;\n\nbk.tic_handler = function (seconds) {\n"
                      "  var c = a + n;\n  if (c < 0) return;\n  a = a + 1;\n\n") +
          r.loop + "};\n");
    ASSERT_EQ(load_track_script(path.c_str()), 1);
    call_tic_handler();
    const std::string console = console_text();
    const std::string said = "stopped: it ran over 30 ms at line ";
    const size_t at = console.find(said);
    ASSERT_NE(at, std::string::npos) << console;
    const int line = std::atoi(console.c_str() + at + said.size());
    EXPECT_GE(line, r.first) << console;
    EXPECT_LE(line, r.last) << console;
    free_track_script();
  }
}

// Time that is not the script's own work never stops it. A busy machine
// keeps the game's thread off the processor for as long as it likes (the
// wall clock); under a virtual machine the time its host takes the
// processor away is charged to the running thread, whose clock has also
// been seen to jump ahead of the wall clock (the CPU clock). Each call of
// `lose` here moves one clock on by an hour, and the hook then runs on long
// enough for the engine to look at its clocks before it returns. A runaway
// is still stopped, on its line.
double clock_offset = 0;
double offset_wall_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() + clock_offset;
}
double offset_cpu_seconds() { return os_thread_cpu_seconds() + clock_offset; }
duk_ret_t native_lose(duk_context*) {
  clock_offset += 3600;
  return 0;
}

TEST_F(TrackScriptTest, TimeThatIsNotTheScriptsWorkDoesNotStopIt) {
  struct row {
    const char* clock;
    double (*wall)();
    double (*cpu)();
  } rows[] = {
      {"wall clock", offset_wall_seconds, nullptr},
      {"thread's CPU clock", nullptr, offset_cpu_seconds},
  };
  script_hook_budget_ms = 20;
  for (const row& r : rows) {
    SCOPED_TRACE(r.clock);
    message_ring_clear();
    clock_offset = 0;
    script_host_seams.wall_seconds = r.wall;
    script_host_seams.cpu_seconds = r.cpu;
    write("var calls = 0;\n"
          "bk.tic_handler = function () {\n"
          "  lose(); for (var j = 0; j < 2000; j++) {} calls++;\n"
          "};\n"
          "bk.frame_handler = function () {\n"
          "  lose();\n"
          "  for (;;) {}\n"
          "};\n");
    ASSERT_EQ(load_track_script(path.c_str()), 1);
    duk_push_c_function(track_script->context, native_lose, 0);
    duk_put_global_string(track_script->context, "lose");
    for (int i = 0; i < 3; i++) call_tic_handler();
    EXPECT_EQ(global("calls"), "3");
    EXPECT_EQ(track_script_hooks_off, 0);
    EXPECT_EQ(count_of(console_text(), "stopped"), 0) << console_text();
    call_frame_handler();
    script_host_seams.wall_seconds = nullptr;
    script_host_seams.cpu_seconds = nullptr;
    EXPECT_EQ(track_script_hooks_off, 1);
    EXPECT_EQ(count_of(console_text(), "stopped: it ran over 20 ms at line 7\n"), 1) << console_text();
    free_track_script();
  }
}

TEST_F(TrackScriptTest, AHookThatRunsOutOfMemoryLeavesAnErrorAndTheNextCallWorks) {
  write("var calls = 0;\n"
        "bk.tic_handler = function () { if (calls++ == 0) { var s = 'x'; for (;;) s = s + s; } };\n");
  ASSERT_EQ(load_track_script(path.c_str()), 1);
  call_tic_handler();
  EXPECT_NE(std::string(script_last_error(track_script)), "");
  call_tic_handler();
  EXPECT_STREQ(script_last_error(track_script), "");
  EXPECT_EQ(global("calls"), "2");
}

TEST_F(TrackScriptTest, ResetsFreeEveryHeap) {
  write("var big = []; for (var i = 0; i < 1000; i++) big.push({ i: i, s: 'entry ' + i });\n");
  for (int i = 0; i < 3; i++) {
    free_track_script();
    ASSERT_EQ(load_track_script(path.c_str()), 1);
  }
  // The leak check at exit sees anything the three heaps left behind.
}

}  // namespace
