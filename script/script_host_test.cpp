/*
 * Tests of the script host through its public entries, reading back the last error and the host's
 * fields. The fixture makes a fresh host for each test and destroys it after, so globals, heap use
 * and budget state never carry over between tests. Each evaluation is one entry, so budget tests
 * set the budget again before each one. The clock seam is swapped in only around the wall-clock
 * case and put back to null, so later tests read the real CPU clock.
 */
#include "script/script_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/os/os.h"
#include "script/script_natives.h"

namespace {

struct ScriptHostTest : testing::Test {
  script_host* host = nullptr;
  void SetUp() override {
    host = script_host_create();
    ASSERT_NE(host, nullptr);
  }
  void TearDown() override { script_host_destroy(host); }
};

TEST_F(ScriptHostTest, CallFollowsDottedPathsAndReportsWhereItStopped) {
  ASSERT_EQ(script_eval(host, "var bk = { n: 7, f: function (a, b) { return a.length * 10 + b.length; },"
                              " nan: function () { return NaN; }, big: function () { return 1e300; },"
                              " text: function () { return '12'; }, boom: function () { throw new Error('boom'); } };"),
            1);
  // 'abc' has length 3 and 'de' length 2, so 3 * 10 + 2 = 32; a success also empties the last
  // error.
  EXPECT_EQ(script_call(host, "bk.f", "abc", "de", nullptr), 32);
  EXPECT_STREQ(script_last_error(host), "");
  // NaN saturates to 0 and 1e300 to INT_MAX; '12' is a string, not a number, so its call gives 0.
  EXPECT_EQ(script_call(host, "bk.nan", nullptr), 0);
  EXPECT_EQ(script_call(host, "bk.big", nullptr), 2147483647);
  EXPECT_EQ(script_call(host, "bk.text", nullptr), 0);

  struct row {
    const char* path;
    const char* error;
  } rows[] = {
      {"bk.nothing.deeper", "can't find deeper"},
      {"bk.nothing", "nothing is not a function"},
      {"bk.n", "n is not a function"},
      {"bk.n.x.y", "can't find x.y"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(script_call(host, r.path, nullptr), 0) << r.path;
    EXPECT_STREQ(script_last_error(host), r.error) << r.path;
  }
  // A part over 1023 bytes is refused before any lookup, and the message keeps only 800 of its
  // bytes.
  const std::string long_part = "bk." + std::string(1024, 'q') + ".f";
  EXPECT_EQ(script_call(host, long_part.c_str(), nullptr), 0);
  EXPECT_EQ(std::string(script_last_error(host)), "can't find " + std::string(800, 'q'));

  // A thrown error returns the engine's code rather than a call result, with the error's string as
  // the last error.
  EXPECT_EQ(script_call(host, "bk.boom", nullptr), DUK_EXEC_ERROR);
  EXPECT_STREQ(script_last_error(host), "Error: boom");
  // A getter on the path that throws is an error of the call, not of the game.
  ASSERT_EQ(script_eval(host, "Object.defineProperty(bk, 'trap', { get: function () { throw 'trapped'; } });"), 1);
  // The getter throws a bare string, so the last error is that string with no error name before
  // it.
  EXPECT_EQ(script_call(host, "bk.trap.f", nullptr), DUK_EXEC_ERROR);
  EXPECT_STREQ(script_last_error(host), "trapped");
}

TEST_F(ScriptHostTest, EvalErrorsAreKeptToTheirFirst1023Characters) {
  EXPECT_EQ(script_eval(host, "syntax error here"), 0);
  EXPECT_NE(std::string(script_last_error(host)).find("SyntaxError"), std::string::npos);
  // Joining 3000 empty elements gives 2999 x's, cut to the 1023 that last_error holds.
  EXPECT_EQ(script_eval(host, "throw new Array(3000).join('x');"), 0);
  EXPECT_EQ(std::string(script_last_error(host)), std::string(1023, 'x'));
  EXPECT_EQ(script_eval(host, "1 + 1"), 1);
  EXPECT_STREQ(script_last_error(host), "");
}

TEST_F(ScriptHostTest, NativesJoinTheirObjectAndNothingElseJoinsTheGlobal) {
  ASSERT_EQ(script_eval(host, "var before = Object.getOwnPropertyNames(this).length;"), 1);
  // Registering under "bk" adds exactly one global; the counts 50 and 160 come from the tables in
  // script_natives.
  ASSERT_EQ(script_register_natives(host, "bk", script_native_names, script_native_functions,
                                    script_native_arg_counts),
            1);
  ASSERT_EQ(script_eval(host, "if (Object.getOwnPropertyNames(this).length != before + 1) throw 'global grew';"
                              "if (Object.keys(bk).length != 50) throw 'natives ' + Object.keys(bk).length;"
                              "if (bk.paste_custom_frame.length != 8 || bk.get_max_slots() != 160) throw 'table';"),
            1)
      << script_last_error(host);
}

TEST_F(ScriptHostTest, AScriptThatAllocatesForeverGetsTheEnginesErrorAndTheHeapGoesOn) {
  // Doubling the string soon asks for more than script_heap_limit; the allocator returns null and
  // the engine throws an error that eval catches.
  EXPECT_EQ(script_eval(host, "var s = 'x'; for (;;) s = s + s;"), 0);
  EXPECT_NE(std::string(script_last_error(host)), "");
  EXPECT_LE(host->heap_bytes, (size_t)script_heap_limit);
  EXPECT_EQ(script_eval(host, "s = null; var t = [1, 2, 3].join('-');"), 1);
  script_collect_garbage(host);
  EXPECT_LT(host->heap_bytes, (size_t)(4 << 20));
}

TEST_F(ScriptHostTest, ABudgetStopsALoopThatCatchesItsOwnTimeout) {
  // The catch starts the inner loop again, but once spent the check keeps firing, so the outer
  // loop is stopped too.
  script_set_budget(host, 100);
  EXPECT_EQ(script_eval(host, "for (;;) { try { for (;;) {} } catch (e) {} }"), 0);
  EXPECT_EQ(host->budget_spent, 1);
  EXPECT_NE(std::string(script_last_error(host)).find("RangeError"), std::string::npos);
  // Instructions that copy long strings are stopped as well.
  script_set_budget(host, 100);
  EXPECT_EQ(script_eval(host, "var a = []; for (;;) a.push({ s: 'x' + a });"), 0);
  EXPECT_EQ(host->budget_spent, 1);
  // So is a regular expression that backtracks without end.
  script_set_budget(host, 100);
  EXPECT_EQ(script_eval(host, "/(a+)+b/.exec('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac');"), 0);
  EXPECT_NE(std::string(script_last_error(host)).find("RangeError"), std::string::npos);
  // A budget of 0 clears the spent flag, so the next eval runs without a limit.
  script_set_budget(host, 0);
  EXPECT_EQ(script_eval(host, "a = null; var after = 1;"), 1);
}

TEST_F(ScriptHostTest, TheBudgetIsTheThreadsCPUTimeAndTheWallClockStandsInOnlyWithoutIt) {
  // Work of its own spends it.
  script_set_budget(host, 20);
  // Spins 30 ms of the thread's own CPU past a 20 ms budget, then calls the check directly:
  // script_budget_confirm_checks calls return 0, the next returns 1.
  const double start = os_thread_cpu_seconds();
  volatile double sink = 0;
  while (os_thread_cpu_seconds() - start < 0.03) sink = sink + 1;
  // It is spent once the entry goes on running past it.
  for (int i = 0; i < script_budget_confirm_checks; i++) EXPECT_EQ(script_budget_spent(host), 0);
  EXPECT_EQ(script_budget_spent(host), 1);
  // A thread whose CPU clock can't be read still stops a runaway, by the
  // wall clock, and not before the backstop.
  script_host_seams.cpu_seconds = [] { return -1.0; };
  script_set_budget(host, 2);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(script_eval(host, "for (;;) {}"), 0);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  script_host_seams.cpu_seconds = nullptr;
  EXPECT_EQ(host->budget_spent, 1);
  EXPECT_GE(waited, script_wall_backstop_factor * 0.002);
  script_set_budget(host, 0);
  EXPECT_EQ(script_budget_spent(host), 0);
}

TEST(ScriptHost, SaturatesDoublesIntoInts) {
  EXPECT_EQ(script_saturate_int(NAN), 0);
  // -1e300 saturates to INT_MIN, and -2.9 truncates toward zero to -2.
  EXPECT_EQ(script_saturate_int(-1e300), -2147483647 - 1);
  EXPECT_EQ(script_saturate_int(INFINITY), 2147483647);
  EXPECT_EQ(script_saturate_int(-2.9), -2);
}

TEST(ScriptHost, CompileCheckNamesTheLine) {
  char error[script_error_bytes];
  const std::string bad = "var a = 1;\nvar b = ;\n";
  EXPECT_EQ(script_compile_check(bad.data(), bad.size(), "frills.js", error), 0);
  EXPECT_NE(std::string(error).find("line 2"), std::string::npos) << error;
  const std::string good = "for (;;) {}";
  EXPECT_EQ(script_compile_check(good.data(), good.size(), "frills.js", error), 1);
  // Every byte is looked at, not the text up to its first NUL.
  const std::string nul("var a = 1;\nvar b = 2;\0\n", 23);
  EXPECT_EQ(script_compile_check(nul.data(), nul.size(), "frills.js", error), 0);
  EXPECT_STREQ(error, "SyntaxError: NUL byte in source (line 2)");
  // NULs that only end the text end it; what stands before them is compiled.
  const std::string padded("var a = 1;\nvar b = 2;\0\0", 23);
  EXPECT_EQ(script_compile_check(padded.data(), padded.size(), "frills.js", error), 1) << error;
  const std::string cut("var a = 1;\nvar b = \0\0", 21);
  EXPECT_EQ(script_compile_check(cut.data(), cut.size(), "frills.js", error), 0);
  EXPECT_NE(std::string(error).find("line 2"), std::string::npos) << error;
}

using ScriptHostDeathTest = ScriptHostTest;
TEST_F(ScriptHostDeathTest, AThrowOutsideAnyProtectedCallEndsTheGameWithItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A throw with no protected call around it reaches heap_fatal, which writes the message to
  // stderr and exits with 1.
  EXPECT_EXIT(
      {
        duk_push_error_object(host->context, DUK_ERR_ERROR, "nobody catches this");
        duk_throw(host->context);
      },
      testing::ExitedWithCode(1), "Script engine fatal error: .*nobody catches this");
}

}  // namespace
