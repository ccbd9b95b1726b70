/*
 * Tests terrain_set_height on a fresh grid built by terrain_create with exponent 7 and spacing 2.
 * It covers which vertex and triangle dirty bits an edit sets, how the height range widens, which
 * edits are refused, and how an edit made partway through an incremental LOD refresh is picked up.
 * The fixture rebuilds one shared height_field for each test and clears both dirty bitmaps,
 * because creation marks every vertex and triangle dirty. Its helpers turn the bitmaps into sets
 * of coordinates, so expectations are compared as sets.
 */
#include "terrain/terrain_edit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <utility>

#include "terrain/bitmap.h"
#include "terrain/height_field.h"
#include "terrain/terrain_files.h"
#include "terrain/terrain_lod.h"

namespace {

// Global so the static helpers can reach it; TearDown frees it and SetUp builds it again for each
// test.
height_field edit_field;

struct TerrainEdit : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(terrain_create(&edit_field, 7, 2.0f), 1);
    clear_bits();
  }
  void TearDown() override { free_terrain(&edit_field); }
  static void clear_bits() {
    // Bit k of vertex_dirty is vertex (k mod size, k / size), the same row-major order the heights
    // use.
    const int64_t vertices = (int64_t)edit_field.size * edit_field.size;
    std::memset(edit_field.vertex_dirty, 0, (size_t)bitmap_bytes(vertices));
    std::memset(edit_field.triangle_dirty, 0, (size_t)bitmap_bytes(terrain_triangle_count(&edit_field)));
  }
  static std::set<std::pair<int, int>> dirty_vertices() {
    std::set<std::pair<int, int>> out;
    for (int j = 0; j < edit_field.size; j++)
      for (int i = 0; i < edit_field.size; i++)
        if (bitmap_test(edit_field.vertex_dirty, i + (int64_t)edit_field.size * j)) out.insert({i, j});
    return out;
  }
  // Set triangle bits as (triangle column, cell row).
  static std::set<std::pair<int, int>> dirty_triangles() {
    std::set<std::pair<int, int>> out;
    // Each of the size-1 cells in a row holds two triangles, so cell (i, j) owns columns 2i and
    // 2i+1 of row j.
    const int per_row = 2 * edit_field.size - 2;
    for (int j = 0; j < edit_field.size - 1; j++)
      for (int t = 0; t < per_row; t++)
        if (bitmap_test(edit_field.triangle_dirty, t + (int64_t)per_row * j)) out.insert({t, j});
    return out;
  }
};

TEST_F(TerrainEdit, MarksTheVerticesAndTrianglesRoundTheEditInsideTheGrid) {
  const int last = edit_field.size - 1;
  const struct {
    int column, row;
  } cases[] = {{10, 20}, {0, 0}, {last, last}, {0, 7}, {last, 3}, {5, last}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << "," << c.row);
    clear_bits();
    ASSERT_EQ(terrain_set_height(&edit_field, c.column, c.row, 3.0f), 1);
    std::set<std::pair<int, int>> want_vertices;
    // The 3 x 3 block round the vertex, clipped to 0..last; for (0, 0) only (0,0), (1,0), (0,1)
    // and (1,1) remain.
    for (int j = c.row - 1; j <= c.row + 1; j++)
      for (int i = c.column - 1; i <= c.column + 1; i++)
        if (i >= 0 && j >= 0 && i <= last && j <= last) want_vertices.insert({i, j});
    EXPECT_EQ(dirty_vertices(), want_vertices);
    // Every triangle that has the vertex as a corner is marked, and the
    // marking stays inside the grid.
    const std::set<std::pair<int, int>> triangles = dirty_triangles();
    // The up to four cells that have the vertex as a corner; a cell index stays below last. For
    // (10, 20) these are cells 9 and 10 on rows 19 and 20, which is triangle columns 18 to 21.
    for (int j = c.row - 1; j <= c.row; j++)
      for (int i = c.column - 1; i <= c.column; i++) {
        if (i < 0 || j < 0 || i >= last || j >= last) continue;
        EXPECT_TRUE(triangles.count({2 * i, j}) && triangles.count({2 * i + 1, j})) << "cell " << i << "," << j;
      }
    for (const auto& t : triangles) {
      EXPECT_GE(t.first, 2 * c.column - 2);
      EXPECT_LE(t.first, 2 * c.column + 1);
      EXPECT_GE(t.second, c.row - 1);
      EXPECT_LE(t.second, c.row);
    }
  }
}

TEST_F(TerrainEdit, WidensTheRangeAndFlagsTheChange) {
  // A known range, so that widening can be told apart from the 0 that the fresh heights hold.
  edit_field.min_height = 0.0f;
  edit_field.max_height = 1.0f;
  ASSERT_EQ(terrain_set_height(&edit_field, 4, 4, 7.5f), 1);
  ASSERT_EQ(terrain_set_height(&edit_field, 5, 4, -2.0f), 1);
  ASSERT_EQ(terrain_set_height(&edit_field, 6, 4, 0.5f), 1);  // never narrows
  EXPECT_EQ(edit_field.max_height, 7.5f);
  EXPECT_EQ(edit_field.min_height, -2.0f);
  EXPECT_EQ(edit_field.change_flags, 7);
  // With spacing 2, world point (8, 8) lies on vertex (4, 4), so the lookup returns the edited 7.5
  // exactly.
  EXPECT_EQ(terrain_height(&edit_field, 8.0f, 8.0f), 7.5f);
  // The normals follow the edit once the dirty triangles are read again.
  float normal[3];
  terrain_vertex_normal(&edit_field, 3, 4, normal);
  // The height climbs from 0 at (3, 4) to 7.5 at (4, 4), so the normal leans toward -x.
  EXPECT_LT(normal[0], -0.5f);
}

TEST_F(TerrainEdit, OutsideTheGridOrUnderTheLockNothingChanges) {
  const int r = edit_field.size;
  const struct {
    int column, row;
  } outside[] = {{-1, 0}, {0, -1}, {r, 0}, {0, r}, {INT_MIN, INT_MAX}};
  for (const auto& c : outside) EXPECT_EQ(terrain_set_height(&edit_field, c.column, c.row, 1.0f), 0);
  EXPECT_EQ(edit_field.change_flags, 0);
  // With the lock set, even in-grid edits return 0 and leave the heights, the range, the flags and
  // both bitmaps untouched.
  edit_field.edit_lock = 1;
  for (int k = 0; k < 50; k++) EXPECT_EQ(terrain_set_height(&edit_field, k, k, 9.0f), 0);
  EXPECT_EQ(edit_field.change_flags, 0);
  EXPECT_EQ(edit_field.max_height, 0.0f);
  EXPECT_TRUE(dirty_vertices().empty());
  EXPECT_TRUE(dirty_triangles().empty());
  for (int k = 0; k < r * r; k++) ASSERT_EQ(edit_field.heights[k], 0.0f);
}

TEST_F(TerrainEdit, AnEditDuringALodPassDoesNotRestartIt) {
  // An unlimited budget finishes a pass in one call, which returns 1.
  ASSERT_EQ(terrain_lod_refresh(&edit_field, INT_MAX), 1);
  // Vertex (65, 65) is the centre of finest node (32, 32).
  const float flat = edit_field.lod_node_data_a[terrain_lod_node_index(7, 32, 32)];
  // A raised edit_count makes the next refresh begin a pass; a budget of 500 stops it partway, and
  // its level and row are kept to measure progress.
  edit_field.edit_count++;
  ASSERT_EQ(terrain_lod_refresh(&edit_field, 500), 0);
  const int level = edit_field.lod_level, row = edit_field.lod_row;
  ASSERT_EQ(terrain_set_height(&edit_field, 65, 65, 20.0f), 1);
  edit_field.edit_count++;
  ASSERT_EQ(terrain_lod_refresh(&edit_field, 50), 0);
  // Still the same pass, a little further on.
  EXPECT_EQ(edit_field.lod_pass_target, -(edit_field.edit_count - 1));
  // The pass has moved on, either to a coarser level or to a later row of the same level.
  EXPECT_TRUE(edit_field.lod_level < level || (edit_field.lod_level == level && edit_field.lod_row >= row));
  while (!terrain_lod_refresh(&edit_field, 8000)) {
  }
  // The finished pass records the count it was started for, not the one the edit raised.
  EXPECT_EQ(edit_field.lod_pass_target, edit_field.edit_count - 1);
  // The next call serves the edit with a pass of its own, which sees it.
  while (!terrain_lod_refresh(&edit_field, 8000)) {
  }
  EXPECT_EQ(edit_field.lod_pass_target, edit_field.edit_count);
  // The new pass has read the 20-unit spike at the node's centre, so the value far exceeds its
  // flat one.
  EXPECT_GT(edit_field.lod_node_data_a[terrain_lod_node_index(7, 32, 32)], 4 * flat);
}

}  // namespace
