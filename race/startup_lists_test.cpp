/*
 * Tests two startup checks: the stock parts check, which compares the generated shape files
 * against a digest the build stored and reports through stock_parts_ok, and the demo list, which
 * gathers demo files found in the file index into display names and pages of rows. The StockParts
 * fixture regenerates the shapes under BK_HOME before each test, then clears the digest pointer
 * and the search roots after it. The demo test frees and rebuilds the file index before each
 * listing, since the list is built from the index and not from the disk.
 */
#include "race/startup_lists.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/file_index.h"
#include "game_data_digest.h"
#include "testing/test_env.h"

namespace fs = std::filesystem;

namespace {

// Missing parent folders are made first, so a test can write straight into a fresh folder such as
// demos/sub; the file is opened binary and replaced whole.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

struct StockParts : ::testing::Test {
  void SetUp() override {
    root = std::getenv("BK_HOME");
    // The test data program's shapes command regenerates the stock shapes under the root; a
    // nonzero exit status fails the setup before any check runs.
    ASSERT_EQ(std::system((test_bkdata_program() + " shapes " + root.string() + " >/dev/null").c_str()), 0);
    // Points the check at the digest the build stored; a test may null it to check without one.
    stock_parts_digest = stock_parts_stored_digest;
  }
  void TearDown() override {
    // Clearing the pointer and the search roots keeps this test's state out of the next one.
    stock_parts_digest = nullptr;
    search_roots_free();
  }
  fs::path root;
};

// The build stores the digest of the generated shapes: they pass, and any
// change to one of the seven, or its absence, fails the check.
TEST_F(StockParts, GeneratedShapesMatchAndEveryChangeFails) {
  check_fixed_files();
  EXPECT_EQ(stock_parts_ok, 1);
  for (const char* name : stock_part_files) {
    // Each listed name is joined to the root without its first character.
    const fs::path path = root / (name + 1);
    const std::string bytes = test_read_file(path.string());
    ASSERT_FALSE(bytes.empty()) << name;
    std::string changed = bytes;
    // Flipping the low bit of the middle byte keeps the length, so only a check of the content can
    // catch it.
    changed[changed.size() / 2] ^= 1;
    write_file(path, changed);
    check_fixed_files();
    EXPECT_EQ(stock_parts_ok, 0) << "changed byte in " << name;
    fs::remove(path);
    check_fixed_files();
    EXPECT_EQ(stock_parts_ok, 0) << "removed " << name;
    // Restoring the bytes must make the check pass again, so each call rereads the files rather
    // than keeping an earlier result.
    write_file(path, bytes);
    check_fixed_files();
    EXPECT_EQ(stock_parts_ok, 1) << "restored " << name;
  }
}

TEST_F(StockParts, NoStoredDigestFails) {
  stock_parts_digest = nullptr;
  check_fixed_files();
  EXPECT_EQ(stock_parts_ok, 0);
}

TEST(DemoList, DisplayNames) {
  const struct {
    const char* name;
    const char* display;
  } cases[] = {
      {"demos/race.bkdemo", "race"},
      {"demos/sub/deeper/lap.bkdemo", "lap"},
      {"demos/.bkdemo", ""},
      {"demos/a.b.c.bkdemo", "a.b.c"},
      {"demos/sub.dir/plain", "plain"},
      {"noslash.bkdemo", "noslash"},
  };
  // The display name is the last path part without a trailing .bkdemo: dots before the suffix
  // stay, a name without the suffix keeps its last part whole, and a name without a slash is used
  // whole. Each result is allocated and freed here.
  for (const auto& c : cases) {
    char* d = demo_display_name(c.name);
    EXPECT_STREQ(d, c.display) << c.name;
    std::free(d);
  }
}

TEST(DemoList, ListsDemosOfTheIndexWithAPageOfRows) {
  const fs::path home = fs::path(std::getenv("XDG_DATA_HOME")) / "Brakkan";
  const fs::path demos = fs::path(std::getenv("BK_HOME")) / "demos";
  // Earlier tests in this process may have recorded demos in either folder.
  fs::remove_all(demos);
  fs::remove_all(home / "demos");
  write_file(demos / "b.bkdemo", "x");
  write_file(home / "demos/a.bkdemo", "x");
  write_file(demos / "sub/c.bkdemo", "x");
  write_file(demos / ".bkdemo", "x");
  write_file(demos / "notes.txt", "x");
  write_file(fs::path(std::getenv("BK_HOME")) / "other/d.bkdemo", "x");
  // Twenty-five more demos run the list past one page.
  for (int i = 0; i < 25; i++) write_file(demos / ("z" + std::to_string(100 + i) + ".bkdemo"), "x");
  free_file_index();
  file_index_build();
  build_demo_list();
  // 29 is b, a, c, the empty-named demo and the 25 z demos; notes.txt lacks the suffix and
  // other/d.bkdemo is outside both demos folders.
  ASSERT_EQ(demo_list.count, 29);
  std::vector<std::string> shown(demo_list.display_names, demo_list.display_names + 4);
  EXPECT_EQ(shown, (std::vector<std::string>{"", "a", "b", "c"}));
  EXPECT_STREQ(demo_list.names[3], "demos/sub/c.bkdemo");
  // Ordered "", a, b, c, z100 to z124, the first page's row 19 is entry 19, which is z115, so a
  // page holds 20 rows.
  EXPECT_STREQ(demo_page_rows[0], "");
  EXPECT_STREQ(demo_page_rows[19], "z115");
  const char* rows[list_page_rows];
  // Page 1 starts at entry 20 (z116) and ends at entry 28 (z124), leaving rows[9] null.
  fill_list_page(demo_list.display_names, demo_list.count, 1, rows);
  EXPECT_STREQ(rows[0], "z116");
  EXPECT_STREQ(rows[8], "z124");
  EXPECT_EQ(rows[9], nullptr);
  // Freeing empties the count and the first page.
  free_demo_list();
  EXPECT_EQ(demo_list.count, 0);
  EXPECT_EQ(demo_page_rows[0], nullptr);
  fs::remove_all(demos);
  fs::remove_all(home / "demos");
  free_file_index();
  file_index_build();
  build_demo_list();
  // With no demos left in the index, the list is empty and the first row is null.
  EXPECT_EQ(demo_list.count, 0);
  EXPECT_EQ(demo_page_rows[0], nullptr);
  free_demo_list();
  free_file_index();
}

}  // namespace
