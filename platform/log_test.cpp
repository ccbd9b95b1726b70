/*
 * Exercises the process-wide log only through its public calls, writing to a file named after each
 * test beneath test_root(). The fixture clears PAVO_LOGFILE and PAVO_LOGFILE_FLAGS and resets the
 * log on both sides of every test, because set-up reads both variables on the first message after
 * a reset. Each test reads the file back only after log_close or a reset has closed it. Two scoped
 * helpers route standard error into a pipe and lower the file-size limit, so the notices a full
 * disk produces can be checked.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/test_env.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string line;
  while (std::getline(ss, line)) out.push_back(line);
  return out;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::string(test_root()) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    unsetenv("PAVO_LOGFILE");
    unsetenv("PAVO_LOGFILE_FLAGS");
    // The environment is cleared first because the reset makes the next message run set-up again,
    // and set-up reads both variables.
    log_reset_for_tests();
  }
  void TearDown() override {
    log_reset_for_tests();
    unsetenv("PAVO_LOGFILE");
    unsetenv("PAVO_LOGFILE_FLAGS");
  }
  std::string path_;
};

TEST_F(LogTest, LinesCarryTimePrefixAndSetUpHeader) {
  setenv("PAVO_LOGFILE", path_.c_str(), 1);
  // Three lines are expected: the two set-up header lines, then this one. The message led by the
  // 0x13 byte and the one after log_close leave nothing.
  log_printf("hello %d\n", 42);
  log_printf("\x13hidden\n");
  log_close();
  log_printf("after close\n");
  const auto lines = lines_of(read_file(path_));
  ASSERT_EQ(lines.size(), 3u);
  // Hours are not padded, and the fraction is hundredths of a second taken from the microseconds.
  const std::regex prefix(R"(^\[\d+:\d\d:\d\d\.\d\d\] (.*)$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, prefix));
  EXPECT_EQ(m[1], "Logfile \"" + path_ + "\" opened");
  ASSERT_TRUE(std::regex_match(lines[1], m, prefix));
  EXPECT_EQ(m[1], "PAVO 0.31");
  ASSERT_TRUE(std::regex_match(lines[2], m, prefix));
  EXPECT_EQ(m[1], "hello 42");
}

// Bytes from files and servers reach the log: it stays text.
TEST_F(LogTest, UnprintableBytesAreWrittenEscaped) {
  setenv("PAVO_LOGFILE", path_.c_str(), 1);
  log_printf("Unknown identifier '%s'\n", "\xc2");
  // ESC [2J ends in J, not m, so it is no colour sequence and its ESC is escaped. BEL, CR and DEL
  // become \x07, \x0d and \x7f, while the tab and both ESC [..m sequences pass as they are.
  log_printf("server says %s|\n", "\x1b[2J\x07\r\x7f tab\tok \x1b[31mred\x1b[0m");
  // 3000 bytes overflow the writer's 1024-byte buffer, so this line goes through its second,
  // full-length formatting.
  log_printf("%s\n", std::string(3000, '\x01').c_str());
  log_close();
  const std::string text = read_file(path_);
  EXPECT_NE(text.find("Unknown identifier '\\xc2'\n"), std::string::npos) << text;
  EXPECT_NE(text.find("server says \\x1b[2J\\x07\\x0d\\x7f tab\tok \x1b[31mred\x1b[0m|\n"), std::string::npos) << text;
  std::string long_line;
  for (int i = 0; i < 3000; i++) long_line += "\\x01";
  EXPECT_NE(text.find(long_line + "\n"), std::string::npos) << "long lines escaped whole";
}

TEST_F(LogTest, AppendAndTruncatePrefixes) {
  {
    std::ofstream(path_) << "old line\n";
  }
  // ">>" opens in append mode, so the old line stays first and each run, separated by a reset,
  // adds after it.
  setenv("PAVO_LOGFILE", (">>" + path_).c_str(), 1);
  log_printf("one\n");
  log_reset_for_tests();
  log_printf("two\n");
  log_reset_for_tests();
  std::string text = read_file(path_);
  EXPECT_EQ(text.rfind("old line\n", 0), 0u);
  EXPECT_NE(text.find("one\n"), std::string::npos);
  EXPECT_NE(text.find("two\n"), std::string::npos);

  // A single ">" is stripped and leaves mode "w", so the regular file is replaced whole by the new
  // log.
  setenv("PAVO_LOGFILE", (">" + path_).c_str(), 1);
  log_printf("three\n");
  log_reset_for_tests();
  text = read_file(path_);
  EXPECT_EQ(text.find("old line"), std::string::npos);
  EXPECT_EQ(text.find("one\n"), std::string::npos);
  EXPECT_NE(text.find("three\n"), std::string::npos);
}

TEST_F(LogTest, FlagsOverrideMode) {
  {
    std::ofstream(path_) << "kept\n";
  }
  setenv("PAVO_LOGFILE", (">" + path_).c_str(), 1);
  // The flags replace the mode outright. "a" does not start with w, so the file is opened in place
  // and the old text stays.
  setenv("PAVO_LOGFILE_FLAGS", "a", 1);
  log_printf("added\n");
  log_reset_for_tests();
  const std::string text = read_file(path_);
  EXPECT_EQ(text.rfind("kept\n", 0), 0u);
  EXPECT_NE(text.find("added\n"), std::string::npos);
}

TEST_F(LogTest, SetUpMessageOpensItsFileAndIsNotWritten) {
  // There is no newline, because everything after the prefix becomes the path.
  log_printf("PAVO_LOGFILE=%s", path_.c_str());
  log_printf("next\n");
  log_reset_for_tests();
  const std::string text = read_file(path_);
  EXPECT_EQ(text.find("PAVO_LOGFILE="), std::string::npos);
  EXPECT_NE(text.find("next\n"), std::string::npos);
}

TEST_F(LogTest, EnvironmentWinsOverSetUpMessage) {
  const std::string other = path_ + ".other";
  setenv("PAVO_LOGFILE", path_.c_str(), 1);
  // With PAVO_LOGFILE set, the message's path is ignored, yet the message is still consumed, and
  // no file of that name is created.
  log_printf("PAVO_LOGFILE=%s", other.c_str());
  log_printf("next\n");
  log_reset_for_tests();
  EXPECT_NE(read_file(path_).find("next\n"), std::string::npos);
  EXPECT_FALSE(std::ifstream(other).good());
}

TEST_F(LogTest, UnopenableFileDropsMessagesQuietly) {
  // The missing directory fails the staged open with a code that allows no retry at the final
  // name, so no file is ever opened.
  setenv("PAVO_LOGFILE", (std::string(test_root()) + "/no/such/dir/x.log").c_str(), 1);
  EXPECT_EQ(log_printf("dropped\n"), 0);
  log_error("boom");
  EXPECT_STREQ(log_last_error(), "boom");
}

// Standard error goes into a pipe while it lives: no file, so a limit on
// the size of files written does not touch what the log says there.
class stderr_pipe {
 public:
  // Flushing first sends text that is already buffered to the real standard error. The read end is
  // made non-blocking so text() stops at an empty pipe instead of waiting.
  stderr_pipe() {
    std::fflush(stderr);
    saved_ = dup(2);
    if (pipe(fds_) == 0) {
      fcntl(fds_[0], F_SETFL, O_NONBLOCK);
      dup2(fds_[1], 2);
    }
  }
  ~stderr_pipe() { restore(); }
  std::string text() {
    // Restoring points fd 2 back and closes this side's write end, so the reads below end once the
    // pipe is drained.
    restore();
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds_[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    close(fds_[1]);
    saved_ = -1;
  }
  int fds_[2] = {-1, -1};
  int saved_ = -1;
};

// Files written past `bytes` fail as on a full disk, while it lives.
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignoring SIGXFSZ turns a write past the limit into a failing call with EFBIG, "File too
    // large", instead of ending the process.
    signal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, signal_);
  }

 private:
  rlimit saved_;
  void (*signal_)(int);
};

// A log that can't be written (a full disk, a folder that takes no file)
// leaves the previous one as it was, and the game says once, on standard
// error, that it runs without one. One that fills up part way keeps what
// it holds and says so once too.
TEST_F(LogTest, ALogThatCantBeWrittenLeavesThePreviousOne) {
  const std::string folder = path_ + ".d";
  const std::string log = folder + "/lastlog.txt";
  // With room 0 or 40, the staged file's first header line fails. The writer stays quiet, and the
  // opener removes the staged file and names the previous log as kept. With room for both headers,
  // the rename happens and a later line fails, so the writer gives its own notice once. A missing
  // folder fails the staged open with ENOENT, and since no file stands at that path, no "kept"
  // note is added.
  const struct {
    const char* what;
    std::string path;
    rlim_t room;  // bytes a file may hold
    bool replaced;  // the new log stands in the previous one's place
    std::string said;
  } cases[] = {
      {"no room at all", log, 0, false,
       "Brakkan: can't write the log '" + log + "': File too large; the game runs without a log (the previous one "
       "is kept)\n"},
      {"room for the first line only", log, 40, false,
       "Brakkan: can't write the log '" + log + "': File too large; the game runs without a log (the previous one "
       "is kept)\n"},
      // The two set-up lines, about 60 bytes besides the path, and some
      // of this run's lines, but not all.
      {"room for the first lines", log, static_cast<rlim_t>(log.size() + 160), true,
       "Brakkan: can't write the log '" + log + "' any more: File too large; the game goes on without a log\n"},
      {"no folder to hold it", folder + "/none/lastlog.txt", RLIM_INFINITY, false,
       "Brakkan: can't write the log '" + folder + "/none/lastlog.txt': No such file or directory; the game runs "
       "without a log\n"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    { std::ofstream(log) << "the previous run's log\n"; }
    log_reset_for_tests();
    setenv("PAVO_LOGFILE", c.path.c_str(), 1);
    stderr_pipe err;
    {
      file_size_limit limit(c.room);
      for (int i = 0; i < 20; ++i) log_printf("line %d of this run\n", i);
    }
    log_close();
    EXPECT_EQ(err.text(), c.said) << c.what;
    const std::string text = read_file(log);
    if (c.replaced) {
      EXPECT_EQ(text.find("previous"), std::string::npos) << c.what;
      EXPECT_NE(text.find("PAVO 0.31\n"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(text, "the previous run's log\n") << c.what;
    }
    std::vector<std::string> names;
    // Only lastlog.txt may remain: a failed staged file must have been removed and a successful
    // one renamed.
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"lastlog.txt"}) << c.what << ": nothing else left beside it";
  }
}

TEST_F(LogTest, LastErrorStartsUnknownAndIsLogged) {
  setenv("PAVO_LOGFILE", path_.c_str(), 1);
  EXPECT_STREQ(log_last_error(), "Unknown");
  log_error("disk on fire");
  EXPECT_STREQ(log_last_error(), "disk on fire");
  log_close();
  EXPECT_NE(read_file(path_).find("] Error: disk on fire\n"), std::string::npos);
}

TEST_F(LogTest, ThreadsDoNotInterleaveWithinALine) {
  setenv("PAVO_LOGFILE", path_.c_str(), 1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) log_printf("thread %d line %d %s\n", t, i, "abcdefghijklmnopqrstuvwxyz");
    });
  }
  for (auto& th : threads) th.join();
  log_close();
  const auto lines = lines_of(read_file(path_));
  // Four threads write 200 lines each, plus the two header lines written by whichever message set
  // the log up first.
  ASSERT_EQ(lines.size(), 2u + 800u);
  const std::regex shape(R"(^\[\d+:\d\d:\d\d\.\d\d\] thread \d line \d+ abcdefghijklmnopqrstuvwxyz$)");
  for (size_t i = 2; i < lines.size(); ++i) ASSERT_TRUE(std::regex_match(lines[i], shape)) << lines[i];
}

}  // namespace
