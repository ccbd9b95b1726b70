#include "core/text_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/stream.h"
#include "testing/test_env.h"

namespace {

// A file of the given bytes, its path.
std::string lines_fixture(const std::string& bytes, const char* name = "lines.txt") {
  const std::string path = std::string(test_root()) + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// The lines of bytes as the stream reader gives them, each as
// "number:text:ended" with a NUL shown as '0' and damage after a '!'.
std::vector<std::string> stream_lines(const std::string& bytes, size_t room = 8) {
  stream* s = stream_open(lines_fixture(bytes).c_str(), "rb");
  EXPECT_NE(s, nullptr);
  text_line_reader r;
  text_line_reader_open(&r, s, room);
  std::vector<std::string> out;
  while (text_line_read(&r)) {
    std::string text(r.text, r.length);
    for (char& c : text)
      if (!c) c = '0';
    out.push_back(std::to_string(r.number) + ":" + text + ":" + std::to_string(r.ended) +
                  (text_line_damaged(&r) ? std::string("!") + text_line_damage(&r) : ""));
  }
  text_line_reader_close(&r);
  stream_close(s);
  return out;
}

std::vector<std::string> memory_lines(const std::string& bytes) {
  std::vector<std::string> out;
  size_t at = 0;
  text_line l = {};
  while (next_text_line(bytes.data(), bytes.size(), &at, &l))
    out.push_back(std::to_string(l.number) + ":" + std::string(l.start, l.length) + ":" + std::to_string(l.ended));
  return out;
}

// One rule for every line end, in memory and from a stream alike: "\n",
// "\r\n" and a lone "\r" each end one line; a last line without its end is
// a line that says so.
TEST(TextLines, EveryLineEndEndsOneLine) {
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\nb\n", {"1:a:1", "2:b:1"}},
      {"a\r\nb\r\n", {"1:a:1", "2:b:1"}},
      {"a\rb\r", {"1:a:1", "2:b:1"}},
      {"a\r\rb", {"1:a:1", "2::1", "3:b:0"}},
      {"a\r\r\nb\n", {"1:a:1", "2::1", "3:b:1"}},
      {"\n\n", {"1::1", "2::1"}},
      {"a\nb", {"1:a:1", "2:b:0"}},
      {"a b\tc", {"1:a b\tc:0"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(memory_lines(c.bytes), c.lines) << c.bytes;
    EXPECT_EQ(stream_lines(c.bytes), c.lines) << c.bytes;
  }
}

TEST(TextLines, ANulByteOrALineOverTheRoomIsDamageTheReaderNames) {
  EXPECT_EQ(stream_lines(std::string("ab\0c\nd\n", 7)),
            (std::vector<std::string>{"1:ab0c:1!holds a NUL byte", "2:d:1"}));
  // A long line keeps its first bytes and is read past whole: the next
  // line is the next line of the file.
  EXPECT_EQ(stream_lines("0123456789abc\nd", 8),
            (std::vector<std::string>{"1:01234567:1!is longer than 8 bytes", "2:d:0"}));
  EXPECT_EQ(stream_lines("01234567\n", 8), (std::vector<std::string>{"1:01234567:1"}));
}

// A byte after a lone "\r" is the next line's first: a reader that goes
// on with the scanner after a line (binary data, a token) finds it there.
TEST(TextLines, TheStreamStandsRightAfterTheLineEnd) {
  stream* s = stream_open(lines_fixture("ab\rcd\r\nef").c_str(), "rb");
  ASSERT_NE(s, nullptr);
  text_line_reader r;
  text_line_reader_open(&r, s, 16);
  ASSERT_TRUE(text_line_read(&r));
  EXPECT_EQ(r.start, 0u);
  EXPECT_EQ(stream_getc(s), 'c');
  ASSERT_TRUE(text_line_read(&r));
  EXPECT_EQ(std::string(r.text), "d");
  EXPECT_EQ(text_stream_offset(s), 7u);
  ASSERT_TRUE(text_line_read(&r));
  EXPECT_EQ(r.start, 7u);
  EXPECT_FALSE(text_line_read(&r));
  text_line_reader_close(&r);
  stream_close(s);
}

TEST(TextLines, AMapNamesTheLineOfEveryByteAndTheFirstDamage) {
  text_map map;
  ASSERT_TRUE(text_map_read(&map, lines_fixture(std::string("ab\r\ncd\rx\0y\nlast   ", 18)).c_str(), 16));
  ASSERT_EQ(map.starts.size(), 4u);
  const int want[18] = {1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4};
  for (uint32_t k = 0; k < 18; k++) EXPECT_EQ(text_map_line_at(&map, k), want[k]) << k;
  EXPECT_EQ(map.damaged_line, 3);
  EXPECT_EQ(map.damaged_at, 7u);
  EXPECT_STREQ(text_map_damage(&map), "holds a NUL byte");
  EXPECT_FALSE(map.last_ended);
  EXPECT_EQ(std::string(map.last_text, map.last_length), "last   ");
  // A last line of blanks alone has lost nothing a reader could tell.
  ASSERT_TRUE(text_map_read(&map, lines_fixture("a\n  \t").c_str()));
  EXPECT_TRUE(map.last_ended);
  EXPECT_EQ(map.damaged_line, 0);
  EXPECT_EQ(text_line_of(lines_fixture("a\rb\r\nc\nd").c_str(), 7), 4);
  EXPECT_FALSE(text_map_read(&map, (std::string(test_root()) + "/none.txt").c_str()));
}

// A line's numbers are read one way: a number ends at a blank, a bracket
// or the line's end, and whatever stands in a number's place or after the
// numbers is named.
TEST(TextLines, ALinesNumbersSayWhatElseTheLineHolds) {
  const struct {
    const char* text;
    int want;
    int got;
    const char* why;
  } cases[] = {
      {"1 2", 2, 2, ""},
      {" 1\t2 ", 2, 2, ""},
      {"1", 2, 1, "holds 1 of its 2 numbers"},
      {"", 1, 0, "holds 0 of its 1 number"},
      {"1 x", 2, 1, "has 'x' where its number 2 belongs"},
      {"1x 2", 2, 0, "has '1x' where its number 1 belongs"},
      {"nan 2", 2, 0, "has 'nan' where its number 1 belongs"},
      {"1e39", 1, 0, "has '1e39' where its number 1 belongs"},
      {"1 2 junk", 2, 2, "has 'junk' after its 2 numbers"},
      {"1 2 3", 2, 2, "has more than its 2 numbers"},
      {"1 junk and more", 1, 1, "has 'junk and more' after its 1 number"},
  };
  for (const auto& c : cases) {
    const char* p = c.text;
    double v[4];
    EXPECT_EQ(text_take_numbers(&p, v, c.want), c.got) << c.text;
    char why[100];
    text_numbers_fault(p, c.got, c.want, why, sizeof why);
    EXPECT_STREQ(why, c.why) << c.text;
  }
  // Whole numbers alike, their size kept.
  const char* q = " -12 99999999999999999999999 3x";
  int64_t whole;
  ASSERT_EQ(text_take_integer(&q, &whole), text_number_ok);
  EXPECT_EQ(whole, -12);
  ASSERT_EQ(text_take_integer(&q, &whole), text_number_ok);
  EXPECT_GT(whole, (int64_t)1 << 58);
  EXPECT_EQ(text_take_integer(&q, &whole), text_number_junk);
  EXPECT_STREQ(q, "3x");
  const char* p = "[1.5 -2]x";
  double v[2];
  ASSERT_TRUE(text_take_char(&p, '['));
  ASSERT_EQ(text_take_numbers(&p, v, 2), 2);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], -2.0);
  EXPECT_TRUE(text_take_char(&p, ']'));
  EXPECT_FALSE(text_at_end(&p));
}

// An entry of a freely laid out file is read field by field as its whole
// pattern would read it, and a fault names the field and what stands there.
TEST(TextLines, AnEntrySaysWhichFieldItLacksAndWhatStandsThere) {
  static const char* const names[5] = {"x", "y", "size", "count", "name"};
  const struct {
    std::string bytes;
    int result;
    int fields;
    const char* why;
  } cases[] = {
      {"[1 2]\n 3\n4 tree.png", 1, 5, ""},
      {"[1\n2] 3 4 tree.png next", 1, 5, ""},
      {"  \n", 0, 0, ""},
      {"(1 2] 3 4 a", 0, 0, ""},
      {"[1 2] 3", -1, 3, "is cut short: the file ends after its size"},
      {"[", -1, 0, "is cut short: the file ends after its '['"},
      {"[1 q] 3 4 a", -1, 1, "has 'q' where its y belongs"},
      {"[1 2 3 4 a", -1, 2, "has '3' where ']' belongs"},
      {"[1 2] 3junk 4 a", -1, 3, "has 'junk' right after its size"},
      {"[1 2] 3 4.5 a", -1, 4, "has '.5' right after its count"},
      {std::string("[1 2] 3\0 4 a", 12), -1, 3, "has a NUL byte right after its size"},
      {std::string("[1 2] \0 4 a", 11), -1, 2, "has a NUL byte where its size belongs"},
      {"[1 2] 3 4 " + std::string(1100, 'n'), -1, 5, "has a name longer than 1023 bytes"},
  };
  for (const auto& c : cases) {
    stream* s = stream_open(lines_fixture(c.bytes).c_str(), "rb");
    ASSERT_NE(s, nullptr);
    float x = 0, y = 0, size = 0;
    int count = 0;
    char name[text_word_room];
    void* const out[5] = {&x, &y, &size, &count, name};
    uint32_t at[5] = {};
    const text_entry e = {"[ff]fds", names, out, at};
    int fields = -1;
    char why[200];
    EXPECT_EQ(text_scan_entry(s, &e, &fields, why, sizeof why), c.result) << c.bytes;
    EXPECT_EQ(fields, c.fields) << c.bytes;
    EXPECT_STREQ(why, c.why) << c.bytes;
    if (c.result == 1) {
      EXPECT_EQ(size, 3.0f);
      EXPECT_EQ(count, 4);
      EXPECT_STREQ(name, "tree.png");
      EXPECT_EQ(at[2], c.bytes.find('3'));
    }
    stream_close(s);
  }
}

std::vector<std::pair<int, std::string>> reported;
void keep_report(int level, const char* sentence) { reported.emplace_back(level, sentence); }

// The readers' one way out: a warning as its words stand, a note behind
// "Note: " in the game's log; a hook takes both with their level.
TEST(TextLines, NotesAndWarningsGoOutThroughOneHook) {
  void (*const saved)(int, const char*) = text_report_hook;
  text_report_hook = keep_report;
  reported.clear();
  text_report(text_warning, "Warning: cameras line %d: holds a NUL byte", 3);
  text_note_unended("cameras", 16, "addcamera 1 2\x01", 14);
  text_report_hook = saved;
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], std::make_pair((int)text_warning, std::string("Warning: cameras line 3: holds a NUL byte")));
  EXPECT_EQ(reported[1], std::make_pair((int)text_note, std::string("cameras line 16: 'addcamera 1 2\\x01' has no line "
                                                                     "end: the file may be cut short")));
  EXPECT_STREQ(text_quote("a\0b\n", 4).text, "a\\x00b\\x0a");
  EXPECT_STREQ(text_quote("abcdef", 6, 3).text, "abc...");
}

}  // namespace
