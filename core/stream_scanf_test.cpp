/*
 * Tests stream_scanf, a scanf-style reader over a stream, with tables giving input, format,
 * expected return, stored value and the text left unread, plus stream_skip_comment_lines and
 * stream_read_int. text_stream writes the text to a file under the test root and attaches a stream
 * to it; rest drains what is left, so each case pins exactly how many bytes a conversion consumed.
 * The expected returns mostly follow C scanf, the number of stored conversions or -1 when input
 * ends before the first, with the differences fixed by single cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/stream.h"
#include "testing/test_env.h"

namespace {

// A stream over a temporary file holding text.
struct text_stream {
  stream s;
  explicit text_stream(const std::string& text) {
    // Every text_stream writes the same file, so each case starts with a fresh copy of its own
    // text.
    const std::string path = std::string(test_root()) + "/scan.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // The file is closed after writing and opened again for reading, so the text is on disk before
    // the stream attaches; the attach must return 1.
    EXPECT_EQ(stream_attach(&s, std::fopen(path.c_str(), "rb"), 0, 2147483647u, 0, 0), 1);
  }
  ~text_stream() { stream_close_file(&s); }
  std::string rest() {
    std::string r;
    // Reads byte by byte until getc gives a negative value at the end.
    for (int c; (c = stream_getc(&s)) >= 0;) r += static_cast<char>(c);
    return r;
  }
};

struct int_case {
  const char* input;
  const char* format;
  // What stream_scanf returns; value is what it stored, and rest is the text left after the call.
  int result;
  int value;
  const char* rest;
};

TEST(StreamScanf, IntegerConversions) {
  // Worked cases: '-12345' with %3d stores -12, the sign taking one of the three; an overlong
  // decimal stops at INT_MAX or INT_MIN while an overlong hex number stores -1; %x on '0x1f' stops
  // after the 0, where %i takes the prefix.
  const int_case cases[] = {
      {"  42 x", "%d", 1, 42, " x"},
      {"-17", "%d", 1, -17, ""},
      {"+8", "%d", 1, 8, ""},
      {"-", "%d", 0, 0, ""},            // the sign is consumed, then no digit
      {"abc", "%d", 0, 0, "abc"},
      {"", "%d", -1, 0, ""},
      {"   ", "%d", -1, 0, ""},
      {"12345", "%3d", 1, 123, "45"},
      {"-12345", "%3d", 1, -12, "345"}, // the width counts the sign
      {"0x1f", "%i", 1, 31, ""},
      {"017", "%i", 1, 15, ""},
      {"0", "%i", 1, 0, ""},
      {"09", "%i", 1, 0, "9"},          // octal stops at 9
      {"-0X10", "%i", 1, -16, ""},
      {"0x1f", "%x", 1, 0, "x1f"},
      {"ff", "%X", 1, 255, ""},
      {"ffffffff", "%x", 1, -1, ""},
      {"777", "%o", 1, 511, ""},
      {"8", "%o", 0, 0, "8"},
      {"99999999999999999999", "%d", 1, 2147483647, ""},
      {"-99999999999999999999", "%d", 1, -2147483647 - 1, ""},
      {"123456789abcdef0123", "%x", 1, -1, ""},
      {"12 34", "%*d %d", 1, 34, ""},
      {"7", "%ld", 1, 7, ""},
  };
  for (const int_case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " on '" + c.input + "'");
    text_stream t(c.input);
    // v starts at 0, so a failing case that expects 0 shows nothing was stored.
    int v = 0;
    EXPECT_EQ(stream_scanf(&t.s, c.format, &v), c.result);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(t.rest(), c.rest);
  }
}

TEST(StreamScanf, ShortStores) {
  text_stream t("70000 12");
  short a = 0, n = 0;
  // %hd stores 70000 cut to a short; %hn then stores 6, the five digits and the space the blank in
  // the format skipped, and is not counted in the return of 1.
  EXPECT_EQ(stream_scanf(&t.s, "%hd %hn", &a, &n), 1);
  EXPECT_EQ(a, static_cast<short>(70000));
  EXPECT_EQ(n, 6);
}

struct float_case {
  const char* input;
  const char* format;
  int result;
  // Compared with EXPECT_DOUBLE_EQ, so it is matched within a few units in the last place rather
  // than bit for bit.
  double value;
  const char* rest;
};

TEST(StreamScanf, FloatConversions) {
  // Worked: '-12345' with %3lf gives -123, so here the sign lies outside the width, unlike %3d;
  // '.' alone converts to 0, and '1e400' overflows to HUGE_VAL.
  const float_case cases[] = {
      {"1.5e-3", "%lf", 1, 0.0015, ""},
      {".", "%lf", 1, 0.0, ""},
      {"-2.25 ", "%lf", 1, -2.25, " "},
      {"3e", "%lf", 1, 3.0, ""},       // "e" is taken even without digits
      {"1E+2x", "%lf", 1, 100.0, "x"},
      {"1.2.3", "%lf", 1, 1.2, ".3"},
      {"12345", "%3lf", 1, 123.0, "45"},
      {"-12345", "%3lf", 1, -123.0, "45"}, // the sign is outside the width
      {"x", "%lf", 0, 0.0, "x"},
      {"-x", "%lf", 0, 0.0, "x"},
      {"", "%lf", -1, 0.0, ""},
      {"1e400", "%lf", 1, HUGE_VAL, ""},
      {"25e-1", "%lf", 1, 2.5, ""},
      {"0.000000000000000000000000000001e30", "%lf", 1, 1.0, ""},
  };
  for (const float_case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " on '" + c.input + "'");
    text_stream t(c.input);
    double v = 0;
    EXPECT_EQ(stream_scanf(&t.s, c.format, &v), c.result);
    EXPECT_DOUBLE_EQ(v, c.value);
    EXPECT_EQ(t.rest(), c.rest);
  }
}

TEST(StreamScanf, FloatSizes) {
  text_stream t("[ 0.1 2.5 -3 ] 4 0.1");
  float x = 0, y = 0, z = 0;
  long double w = 0, q = 0;
  // %f stores a float and %Lf and %llf a long double; the brackets are literals and the blanks
  // skip any run of whitespace.
  EXPECT_EQ(stream_scanf(&t.s, "[ %f %f %f ] %Lf %llf", &x, &y, &z, &w, &q), 5);
  EXPECT_EQ(x, 0.1f);
  EXPECT_EQ(y, 2.5f);
  EXPECT_EQ(z, -3.0f);
  EXPECT_EQ(w, 4.0L);
  EXPECT_NEAR(static_cast<double>(q), 0.1, 1e-18);
}

TEST(StreamScanf, StringsCharsAndSets) {
  {
    text_stream t("  hello world");
    char a[16], b[4];
    // %15s stops at the space; %3s takes only 'wor' of 'world', leaving 'ld'.
    EXPECT_EQ(stream_scanf(&t.s, "%15s %3s", a, b), 2);
    EXPECT_STREQ(a, "hello");
    EXPECT_STREQ(b, "wor");
    EXPECT_EQ(t.rest(), "ld");
  }
  {
    text_stream t(" ab");
    char c[3] = {'x', 'x', 'x'};
    // %c skips no leading blanks, so the space is the first of the two bytes taken.
    EXPECT_EQ(stream_scanf(&t.s, "%2c", c), 1);
    EXPECT_EQ(c[0], ' ');
    EXPECT_EQ(c[1], 'a');
    EXPECT_EQ(c[2], 'x');  // no terminator
  }
  {
    text_stream t("a");
    char c[2];
    // Input shorter than the %c width gives -1.
    EXPECT_EQ(stream_scanf(&t.s, "%2c", c), -1);
  }
  {
    text_stream t("word");
    char a[8];
    EXPECT_EQ(stream_scanf(&t.s, "%7s", a), 1);  // the end of input ends the word
    EXPECT_STREQ(a, "word");
  }
  {
    text_stream t("]a-b-zq");
    char a[16];
    // A ] right after [ is a member of the set, a-c is a range and a - at the end stands for
    // itself, so 'z' ends the run.
    EXPECT_EQ(stream_scanf(&t.s, "%[]a-c-]", a), 1);
    EXPECT_STREQ(a, "]a-b-");
    EXPECT_EQ(t.rest(), "zq");
  }
  {
    text_stream t("key=value\n");
    char k[16], v[16];
    // %[^=] reads up to the =, which the format's literal = then matches; the second set stops
    // before the newline.
    EXPECT_EQ(stream_scanf(&t.s, "%15[^=]=%15[^\n]", k, v), 2);
    EXPECT_STREQ(k, "key");
    EXPECT_STREQ(v, "value");
    EXPECT_EQ(t.rest(), "\n");
  }
  {
    text_stream t("=x");
    char k[16] = "untouched";
    EXPECT_EQ(stream_scanf(&t.s, "%15[^=]", k), 0);  // an empty run fails
    EXPECT_STREQ(k, "untouched");
  }
}

TEST(StreamScanf, StoredStringWithoutWidthIsBounded) {
  std::string word(3000, 'w');
  text_stream t(word + " tail");
  char buffer[stream_scan_default_width + 1];
  // With no width, a stored %s stops after stream_scan_default_width bytes, so the buffer needs
  // only that plus one for the terminator.
  EXPECT_EQ(stream_scanf(&t.s, "%s", buffer), 1);
  EXPECT_EQ(std::string(buffer), std::string(stream_scan_default_width, 'w'));
  char set[stream_scan_default_width + 1];
  // Starts where the capped %s stopped, so the same long word feeds both conversions.
  EXPECT_EQ(stream_scanf(&t.s, "%[w]", set), 1);
  EXPECT_EQ(std::string(set), std::string(stream_scan_default_width, 'w'));
  EXPECT_EQ(stream_scanf(&t.s, "%*s %s", buffer), 1);  // suppressed runs are not capped
  EXPECT_STREQ(buffer, "tail");
}

TEST(StreamScanf, LiteralsCountsAndEnd) {
  {
    text_stream t("ct03 5 ");
    int v = 0;
    // Literal text must match byte for byte, and the trailing blank consumes the trailing space.
    EXPECT_EQ(stream_scanf(&t.s, "ct03 %d ", &v), 1);
    EXPECT_EQ(v, 5);
  }
  {
    // A mismatch after a stored conversion still gives -1, and the byte
    // that failed to match is left for the next read.
    text_stream t("5 Q");
    int v = 0;
    EXPECT_EQ(stream_scanf(&t.s, "%d X", &v), -1);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(t.rest(), "Q");
  }
  {
    text_stream t("7");
    int a = 0, b = 0;
    // Input ends after one store: the result is 1, not -1.
    EXPECT_EQ(stream_scanf(&t.s, "%d %d", &a, &b), 1);
  }
  {
    text_stream t("");
    int a = 0, b = 0;
    // Input ends before any store: -1.
    EXPECT_EQ(stream_scanf(&t.s, "%d %d", &a, &b), -1);
  }
  {
    text_stream t("100% 3");
    int a = 0, b = 0;
    // %% matches the percent sign in the input.
    EXPECT_EQ(stream_scanf(&t.s, "%d%% %d", &a, &b), 2);
    EXPECT_EQ(b, 3);
  }
  {
    text_stream t("1x");
    int a = 0;
    // 'x' fails to match the %% after one store, and as in the 'X' case the result is -1.
    EXPECT_EQ(stream_scanf(&t.s, "%d%%", &a), -1);
  }
  {
    char word[8], set[8];
    int a = 0;
    text_stream empty("");
    EXPECT_EQ(stream_scanf(&empty.s, "%7s", word), -1);
    EXPECT_EQ(stream_scanf(&empty.s, "%7[a-z]", set), -1);
    text_stream one("4  ");
    // '4' is stored, then the blank skips the spaces and %7s meets the end: the result stays 1.
    EXPECT_EQ(stream_scanf(&one.s, "%d %7s", &a, word), 1);
  }
  {
    // The byte that ended the number waits pushed back and is not counted.
    text_stream t("  12x");
    int a = 0, n = 0;
    EXPECT_EQ(stream_scanf(&t.s, " %d%n", &a, &n), 1);
    // Worked: the two blanks and the two digits make 4.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(stream_getc(&t.s), 'x');
  }
  {
    text_stream t("JM3");
    int v = 0;
    EXPECT_EQ(stream_scanf(&t.s, "JM%d", &v), 1);
    EXPECT_EQ(v, 3);
  }
  {
    text_stream t("5 6");
    int a = 0, n = -1;
    EXPECT_EQ(stream_scanf(&t.s, "%d%n%y", &a, &n), 1);  // unknown conversion ends the call
    // %n before the unknown %y still stores 1, the one digit read.
    EXPECT_EQ(n, 1);
  }
}

TEST(StreamScanf, CommentLinesAndCrlf) {
  text_stream t("# first\r\n#second\nP5 3\r\n");
  char hash[2];
  int loops = 0;
  // ' %1[#]' skips blanks, the previous line's end included, and takes the '#'; %*[^\n] then drops
  // the rest of the line, its '\r' included.
  while (stream_scanf(&t.s, " %1[#]%*[^\n]", hash) == 1) {
    ++loops;
    EXPECT_EQ(stream_peekc(&t.s), '\n');  // the line end stays unread
  }
  EXPECT_EQ(loops, 2);
  char magic[4];
  int v = 0;
  // After the comments, 'P5' and 3; the trailing blank eats the last '\r\n', leaving the stream at
  // its end.
  EXPECT_EQ(stream_scanf(&t.s, " %3s %d ", magic, &v), 2);
  EXPECT_STREQ(magic, "P5");
  EXPECT_EQ(v, 3);
  EXPECT_EQ(stream_getc(&t.s), -1);
}

TEST(StreamScanf, SkipCommentLinesAndReadInt) {
  text_stream t("  # a\n # b\n 12 x");
  EXPECT_EQ(stream_skip_comment_lines(&t.s), 0);
  EXPECT_EQ(stream_read_int(&t.s), 12);
  // With 'x' next there is no number, and stream_read_int returns INT_MIN.
  EXPECT_EQ(stream_read_int(&t.s), -2147483647 - 1);
}

}  // namespace
