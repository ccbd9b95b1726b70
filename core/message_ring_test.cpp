/*
 * Tests the console message ring against its shared global record and the log. SetUp fills the
 * ring with junk, then resets its indices and clears it. It then sets five on-screen lines, the
 * spam filter on and the game clock to 0, so each test counts slots, repeats and expiry times from
 * a known start. The log is captured around each test, so tests can check that the log gets every
 * line whole while the ring cuts, merges or drops them.
 */
#include "core/message_ring.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/console_settings.h"
#include "core/game_clock.h"
#include "platform/log.h"
#include "platform/test_support_log.h"
#include "testing/test_env.h"

namespace {

class MessageRingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_log_begin();
    // Filling the ring with 0x55 first means an empty line afterwards proves message_ring_clear
    // wrote it.
    std::memset(&message_ring, 0x55, sizeof message_ring);
    message_ring.write_index = 0;
    message_ring.on_screen = 0;
    message_ring.expiry = 0;
    message_ring_clear();
    // TearDown puts these two settings back, since they are globals shared with other tests.
    message_lines = 5;
    spam_filter = 1;
    game_clock = 0;
  }
  void TearDown() override {
    test_log_end();
    spam_filter = 1;
    message_lines = 5;
  }
  std::string log_text() {
    return test_log_text();
  }
};

TEST_F(MessageRingTest, ClearEmptiesEveryLine) {
  for (int k = 1; k <= message_ring_size; k++) ASSERT_STREQ(message_ring_line(k), "");
}

TEST_F(MessageRingTest, RingWrapsPast1000Lines) {
  for (int i = 1; i <= 1001; i++) console_printf("line %d", i);
  EXPECT_EQ(message_ring.write_index, 1);
  EXPECT_STREQ(message_ring.lines[0], "line 1001");
  EXPECT_STREQ(message_ring.lines[1], "line 2");
  EXPECT_STREQ(message_ring_line(1), "line 1001");
  EXPECT_STREQ(message_ring_line(2), "line 1000");
  // message_ring_line(1000) reads slot ((1 - 1000) mod 1000 + 1000) mod 1000 = 1.
  EXPECT_STREQ(message_ring_line(1000), "line 2");
}

// A flood of one line keeps one slot with its count, so the lines before
// it stay in the ring.
TEST_F(MessageRingTest, ALineThatComesAgainAtOnceIsShownOnceWithItsCount) {
  console_print("my own line");
  for (int i = 0; i < 5000; i++) console_print("Server is full\n");
  // All 5000 copies shared one slot, so only two slots were written.
  EXPECT_EQ(message_ring.write_index, 2);
  EXPECT_STREQ(message_ring_line(1), "Server is full (repeated 5000 times)\n");
  EXPECT_STREQ(message_ring_line(2), "my own line");
  // A long line keeps its count in the ring.
  const std::string long_line(300, 'j');
  const struct {
    const char* text;
    int times;
    const char* shown;
  } cases[] = {
      {"Disconnecting\n", 1, "Disconnecting\n"},
      {"Disconnecting\n", 2, "Disconnecting (repeated 2 times)\n"},
      {"no line end", 3, "no line end (repeated 3 times)"},
  };
  for (const auto& c : cases) {
    // A different line before each case breaks the run, so its count starts again from 1.
    console_print("something else");
    for (int i = 0; i < c.times; i++) console_print(c.text);
    EXPECT_STREQ(message_ring_line(1), c.shown);
    EXPECT_STREQ(message_ring_line(2), "something else");
  }
  // Lines too long for the ring are each kept as they come.
  for (int i = 0; i < 2; i++) console_print(long_line.c_str());
  EXPECT_EQ(std::string(message_ring_line(1)), long_line.substr(0, 255));
  EXPECT_EQ(std::string(message_ring_line(2)), long_line.substr(0, 255));
}

TEST_F(MessageRingTest, LongLineIsCutInTheRingButLoggedWhole) {
  const std::string text(300, 'x');
  console_print(text.c_str());
  EXPECT_EQ(std::strlen(message_ring_line(1)), 255u);
  EXPECT_EQ(std::string(message_ring_line(1)), text.substr(0, 255));
  // The formatting path must not cut it either.
  console_printf("%s!", std::string(2000, 'y').c_str());
  EXPECT_EQ(std::strlen(message_ring_line(1)), 255u);
  const std::string log = log_text();
  EXPECT_NE(log.find("] " + text + "\n"), std::string::npos);
  EXPECT_NE(log.find("] " + std::string(2000, 'y') + "!\n"), std::string::npos);
}

TEST_F(MessageRingTest, NewlinesAndColoursInTheLog) {
  console_print("ends in newline\n");
  console_print("no newline");
  console_print("\033[31mred");
  EXPECT_STREQ(message_ring_line(3), "ends in newline\n");
  EXPECT_STREQ(message_ring_line(1), "\033[31mred");
  const std::string log = log_text();
  // The "[" right after the newline starts the next log line, so no second line end was added.
  EXPECT_NE(log.find("] ends in newline\n["), std::string::npos);
  EXPECT_NE(log.find("] no newline\n["), std::string::npos);
  // Only the coloured line gets the reset code, placed before the added newline.
  EXPECT_NE(log.find("] \033[31mred\033[0m\n"), std::string::npos);
}

TEST_F(MessageRingTest, SpamFilterToggles) {
  console_print("[SPAM] Setup change ---");
  console_print("before [SPAM] after");
  // Both lines were dropped wherever the marker sits, taking neither a slot nor a place on screen.
  EXPECT_EQ(message_ring.write_index, 0);
  EXPECT_EQ(message_ring.on_screen, 0);

  spam_filter = !spam_filter;  // what "togglespam" does
  console_print("[SPAM] shown now");
  EXPECT_EQ(message_ring.write_index, 1);
  EXPECT_STREQ(message_ring_line(1), "[SPAM] shown now");

  spam_filter = !spam_filter;
  console_print("[SPAM] hidden again");
  // The marker is case-sensitive, so this line is kept.
  console_print("[spam] is not the marker");
  EXPECT_EQ(message_ring.write_index, 2);

  const std::string log = log_text();
  EXPECT_EQ(log.find("Setup change"), std::string::npos);
  EXPECT_EQ(log.find("before"), std::string::npos);
  EXPECT_EQ(log.find("hidden again"), std::string::npos);
  EXPECT_NE(log.find("[SPAM] shown now"), std::string::npos);
}

TEST_F(MessageRingTest, OnScreenLinesExpire) {
  game_clock = 10.0;
  // Seven lines at clock 10: the on-screen count stops at 5 and the expiry is 12.
  for (int i = 0; i < 7; i++) console_printf("burst %d", i);
  EXPECT_EQ(message_ring.on_screen, 5);

  struct {
    double now;
    int on_screen;
  } steps[] = {{11.0, 5}, {12.0, 5}, {12.01, 4}, {17.0, 4}, {17.02, 3}, {22.03, 2}, {27.04, 1}, {32.05, 0}, {99.0, 0}};
  for (const auto& s : steps) {
    game_clock = s.now;
    message_ring_expire();
    EXPECT_EQ(message_ring.on_screen, s.on_screen) << "at " << s.now;
  }

  // Lowering the setting stops growth but keeps what is shown.
  for (int i = 0; i < 4; i++) console_printf("again %d", i);
  EXPECT_EQ(message_ring.on_screen, 4);
  message_lines = 2;
  console_print("more");
  // 4 is not below 2, so the count neither grows nor drops, while the new line still moves the
  // expiry to 99 + 2.
  EXPECT_EQ(message_ring.on_screen, 4);
  EXPECT_DOUBLE_EQ(message_ring.expiry, 99.0 + 2.0);
}

}  // namespace
