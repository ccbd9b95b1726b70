/*
 * Tests file_replace by swapping file_replace_ops for wrappers that fail a write, flush or close
 * on demand, then checking the target file, its "~" backup, leftover ".new" staging files and the
 * message left on the console and in file_replace_failure. SetUp clears the search roots, takes
 * search_root(0) as the per-user folder and deletes settings and settings~ there. TearDown puts
 * the real system calls back and resets every failure switch, so a test's failure never carries
 * into the next one.
 */
#include "core/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/file.h"
#include "core/message_ring.h"
#include "testing/test_env.h"

namespace {

// A writer that takes at most `budget` bytes in all, then reports a full
// disk; fsync and close can be made to fail too.
long budget;
int fail_fsync;
int fail_close;

// Writes min(n, budget) bytes and lowers the budget. For example, with budget 10 and n 24 it
// writes 10; the next call finds 0 and fails with ENOSPC, which write_staged reports as "No space
// left on device".
ssize_t limited_write(int fd, const void* bytes, size_t n) {
  if (budget <= 0) {
    errno = ENOSPC;
    return -1;
  }
  const size_t take = n < static_cast<size_t>(budget) ? n : static_cast<size_t>(budget);
  budget -= static_cast<long>(take);
  return ::write(fd, bytes, take);
}
int failing_fsync(int fd) {
  if (fail_fsync) {
    errno = EIO;
    return -1;
  }
  return ::fsync(fd);
}
// Closes the descriptor before it reports failure, so a forced EIO still releases the descriptor.
int failing_close(int fd) {
  ::close(fd);
  if (fail_close) {
    errno = EIO;
    return -1;
  }
  return 0;
}

class FileReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    search_roots_free();
    home = search_root(0);
    std::filesystem::create_directories(home);
    std::filesystem::remove(home + "settings");
    std::filesystem::remove(home + "settings~");
    message_ring_clear();
  }
  void TearDown() override {
    file_replace_ops = {::write, ::fsync, ::close};
    budget = 0;
    fail_fsync = fail_close = 0;
  }
  std::string newest_line() { return message_ring_line(1); }
  std::string home;
};

// Only the write before the last one is kept as a backup: "two" is backed up when "three" is
// written, and "four" is written without keep_backup, so the backup stays "two".
TEST_F(FileReplaceTest, WritesNewFileAndKeepsOneBackup) {
  ASSERT_EQ(file_replace("@settings", "one\n", 4, 1), 1);
  EXPECT_EQ(test_read_file(home + "settings"), "one\n");
  EXPECT_FALSE(std::filesystem::exists(home + "settings~"));  // nothing to back up
  ASSERT_EQ(file_replace("@settings", "two\n", 4, 1), 1);
  ASSERT_EQ(file_replace("@settings", "three\n", 6, 1), 1);
  EXPECT_EQ(test_read_file(home + "settings"), "three\n");
  EXPECT_EQ(test_read_file(home + "settings~"), "two\n");
  ASSERT_EQ(file_replace("@settings", "four\n", 5, 0), 1);
  EXPECT_EQ(test_read_file(home + "settings~"), "two\n");
  for (auto& entry : std::filesystem::directory_iterator(home))
    EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos) << entry.path();
}

TEST_F(FileReplaceTest, FailureAtAnyByteLeavesTheOldFileAndSaysWhy) {
  const std::string old_text = "old content\nsecond line\n";
  const std::string new_text = "a longer new content\nwith more lines\nthan before\n";
  {
    std::ofstream(home + "settings", std::ios::binary) << old_text;
    std::ofstream(home + "settings~", std::ios::binary) << "older";
  }
  file_replace_ops.write = limited_write;
  // Backup copy and new file both go through the writer: fail everywhere
  // in either.
  const long total = static_cast<long>(old_text.size() + new_text.size());
  // file_replace stages the 49-byte new text before it copies the 24 old bytes to the backup. So
  // budgets 0 to 48 fail on the new file and 49 to 72 fail during the backup copy. In both cases
  // the old file must survive.
  for (long offset = 0; offset < total; ++offset) {
    budget = offset;
    message_ring_clear();
    EXPECT_EQ(file_replace("@settings", new_text.data(), new_text.size(), 1), 0) << offset;
    EXPECT_EQ(test_read_file(home + "settings"), old_text) << offset;
    const std::string backup = test_read_file(home + "settings~");
    EXPECT_TRUE(backup == "older" || backup == old_text) << offset;
    EXPECT_NE(newest_line().find("No space left on device"), std::string::npos) << newest_line();
    EXPECT_FALSE(std::filesystem::exists(home + "settings.new"));
    EXPECT_FALSE(std::filesystem::exists(home + "settings~.new"));
  }
  // A budget of 73 is exactly enough for both writes, so no write reaches the ENOSPC branch.
  budget = total;
  EXPECT_EQ(file_replace("@settings", new_text.data(), new_text.size(), 1), 1);
  EXPECT_EQ(test_read_file(home + "settings"), new_text);
  EXPECT_EQ(test_read_file(home + "settings~"), old_text);
}

TEST_F(FileReplaceTest, FailedFlushOrCloseLeavesTheOldFile) {
  std::ofstream(home + "settings", std::ios::binary) << "kept\n";
  file_replace_ops = {::write, failing_fsync, failing_close};
  for (int which = 0; which < 2; ++which) {
    fail_fsync = which == 0;
    fail_close = which == 1;
    message_ring_clear();
    EXPECT_EQ(file_replace("@settings", "lost\n", 5, 0), 0);
    EXPECT_EQ(test_read_file(home + "settings"), "kept\n");
    // The fsync and close failures both set EIO, so each pass expects the same message.
    const std::string said = "Can't write '" + home + "settings': Input/output error";
    EXPECT_NE(newest_line().find(said), std::string::npos) << newest_line();
    EXPECT_EQ(std::string(file_replace_failure), said) << "kept for callers";
  }
}

// A per-user folder can be anywhere XDG_DATA_HOME points: a failure names
// the file where it is, whole, with the cause rather than what follows
// from it.
TEST_F(FileReplaceTest, AFailureNamesTheFileWhereItIs) {
  const std::string base = std::string(test_root()) + "/AFailureNamesTheFileWhereItIs";
  std::filesystem::create_directories(base);
  std::ofstream(base + "/file") << "x";
  // A folder no one may make one in: whatever mkdir says there is the cause.
  const std::string unmakeable = "/sys/brakkan-test-absent";
  errno = 0;
  // The expected text is whatever this system's mkdir reports, so the first case does not depend
  // on one platform's error wording.
  ASSERT_NE(mkdir(unmakeable.c_str(), 0755), 0) << "the test needs a folder it can't make";
  const std::string refused = std::strerror(errno);
  // The 500-byte path built here, plus the 20 bytes of "/Brakkan/results.txt", gives the 520 that
  // the third case expects.
  std::string deep = base + "/";
  while (deep.size() < 500) deep += std::string(60, 'd') + "/";
  deep.resize(500);
  deep.back() = 'd';
  const struct {
    std::string xdg;
    std::string said;
  } cases[] = {
      {unmakeable, "Can't write '" + unmakeable + "/Brakkan/results.txt': its folder can't be made: " + refused},
      {base + "/file", "Can't write '" + base + "/file/Brakkan/results.txt': Not a directory"},
      {deep, "Can't write '" + deep + "/Brakkan/results.txt': its path is 520 bytes long, over the 511 the game takes"},
  };
  const char* old_xdg = getenv("XDG_DATA_HOME");
  const std::string kept_xdg = old_xdg ? old_xdg : "";
  for (const auto& c : cases) {
    setenv("XDG_DATA_HOME", c.xdg.c_str(), 1);
    search_roots_free();
    message_ring_clear();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(file_replace("@results.txt", "r\n", 2, 0), 0) << c.xdg;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said + "\n");
    EXPECT_EQ(std::string(file_replace_failure), c.said);
  }
  setenv("XDG_DATA_HOME", kept_xdg.c_str(), 1);
  search_roots_free();
}

// home_file_path refuses "../", but the per-user folder exists and the name is short. That leaves
// the third branch, whose message names the file without the "@" and without quotes.
TEST_F(FileReplaceTest, RefusesUnsafeNames) {
  EXPECT_EQ(file_replace("@../escape", "x", 1, 0), 0);
  EXPECT_NE(newest_line().find("Can't write ../escape"), std::string::npos) << newest_line();
}

// A second writer of the same file gets in while the first is half way
// through its bytes: one of the two whole files must stand, never a
// splice, and neither writer may fail for the other's sake.
const char* interrupting_text;
// Puts back the plain ::write first, so the nested replacement and the rest of the outer write do
// not come back here. It returns the short half count so that the outer loop writes the remaining
// bytes after the second writer has finished.
ssize_t write_then_let_another_in(int fd, const void* bytes, size_t n) {
  file_replace_ops.write = ::write;
  const size_t half = n / 2;
  const ssize_t done = ::write(fd, bytes, half);
  EXPECT_EQ(file_replace("@settings", interrupting_text, std::strlen(interrupting_text), 0), 1);
  return done;
}

TEST_F(FileReplaceTest, TwoWritersOfOneFileNeverSplice) {
  const std::string first = "first writer's line one\nfirst writer's line two\n";
  // One text is shorter than the first writer's and one is longer, so a splice would show up as
  // mixed content in either case.
  for (const char* second : {"second\n", "the second writer's much longer text, longer than the first's\n"}) {
    SCOPED_TRACE(second);
    interrupting_text = second;
    file_replace_ops.write = write_then_let_another_in;
    message_ring_clear();
    EXPECT_EQ(file_replace("@settings", first.data(), first.size(), 0), 1) << newest_line();
    const std::string text = test_read_file(home + "settings");
    EXPECT_TRUE(text == first || text == second) << text;
    for (auto& entry : std::filesystem::directory_iterator(home))
      EXPECT_EQ(entry.path().filename().string().find(".new"), std::string::npos) << entry.path();
  }
}

// A writer killed before its rename leaves its staging file; the next
// whole write of that file clears it, but never one whose writer runs.
TEST_F(FileReplaceTest, StagingLeftByADeadWriterGoesWithTheNextWrite) {
  // The 999999999 process number stands for a writer that is gone. The parent's process number
  // stands for one that is still running. The "settings.txt" name belongs to another file, so the
  // write of "settings" must leave it alone.
  const std::string dead = home + "settings.999999999-0.new";
  const std::string live = home + "settings." + std::to_string(getppid()) + "-0.new";
  const std::string other = home + "settings.txt.999999999-0.new";
  for (const std::string& p : {dead, live, other}) std::ofstream(p) << "half";
  ASSERT_EQ(file_replace("@settings", "whole\n", 6, 0), 1);
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(live));
  EXPECT_TRUE(std::filesystem::exists(other));
  for (const std::string& p : {live, other}) std::filesystem::remove(p);
}

}  // namespace
