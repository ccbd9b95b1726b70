/*
 * Tests for the terrain editor, run against a small created height field or a loaded sample track.
 * The Editor fixture resets the editor's items, installs and activates its hooks and sets a 640 by
 * 480 screen. Most tests build editor_field with make_field, call editor_track_loaded, then drive
 * the editor only through editor_key, editor_update, undo_commit and the cell writer, checking its
 * globals afterwards. EditorSave loads the sample track and, on teardown, deletes what a save
 * wrote to the per-user folder. The save tests fork children, swap in seams or failing write
 * operations, and check that an interrupted or failed save leaves either the whole old file set or
 * the whole new one.
 */
#include "editor/editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/file_index.h"
#include "core/file_replace.h"
#include "core/file_set.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "editor/editor_items.h"
#include "editor/editor_panel.h"
#include "editor/test_support_sample_track.h"
#include "ui/menu_screen.h"
#include "terrain/bitmap.h"
#include "terrain/editor_hooks.h"
#include "terrain/height_field.h"
#include "terrain/shape.h"
#include "terrain/terrain_files.h"
#include "terrain/track.h"
#include "terrain/track_objects.h"
#include "testing/test_env.h"
#include "ui/widget.h"

namespace {

// The field every non-save test edits. TearDown frees it, so a test that loops over two fields
// frees the first itself before making the next.
height_field editor_field;

// A created field whose heights vary, optionally with the second colour
// layer of a normal-mapped terrain.
void make_field(int with_normals) {
  // Creation must succeed before the heights are overwritten. The loops below read the resulting
  // size from editor_field.size rather than assuming it.
  ASSERT_EQ(terrain_create(&editor_field, 7, 4.0f), 1);
  const int r = editor_field.size;
  for (int j = 0; j < r; j++)
    for (int i = 0; i < r; i++) editor_field.heights[i + r * j] = (float)((i * 7 + j * 13) % 29) * 0.5f;
  // The bounds are set by hand to the range the formula can reach: 0, and 28 × 0.5 = 14.
  editor_field.min_height = 0;
  editor_field.max_height = 14;
  if (with_normals) {
    const size_t cells = (size_t)r * r;
    editor_field.normal_mapped = 1;
    // The normal layer is three zeroed bytes per cell. Its dirty bitmap has every bit set, so
    // every cell starts out needing its normal.
    editor_field.normal_bytes = (uint8_t*)xmalloc(cells * 3);
    std::memset(editor_field.normal_bytes, 0, cells * 3);
    editor_field.normal_dirty = (uint8_t*)xmalloc((size_t)bitmap_bytes((int64_t)cells));
    std::memset(editor_field.normal_dirty, 0xFF, (size_t)bitmap_bytes((int64_t)cells));
  }
}

// Shared set-up for the editor tests. editor_field is global, and so are editor, editor_settings,
// editor_panel and menu_screen, so anything a test changes must be undone here or by the test
// itself.
class Editor : public ::testing::Test {
 protected:
  // The hooks must be installed and marked active before any editor_track_loaded call.
  // WithoutTheEditorNothingIsAllocated clears active to show that loading then does nothing.
  void SetUp() override {
    editor_items_reset();
    menu_keys_name(nullptr);
    menu_screen = {640, 480, 320, 240};
    editor_install_hooks();
    editor_hooks.active = 1;
  }
  void TearDown() override {
    // editor_free runs before free_terrain, so the editor lets go of its state before the field it
    // refers to is released. Turning the hooks off and resetting the items keeps one test's editor
    // out of the next.
    editor_free();
    free_terrain(&editor_field);
    editor_hooks.active = 0;
    editor_items_reset();
  }
  // A press and its release.
  int tap(int code) {
    // Only the press's result is reported. Whether the release was used is ignored, since the
    // tests ask whether the key belongs to the editor.
    const int used = editor_key(code, 1);
    editor_key(code, 0);
    return used;
  }
  // A stroke as the brushes make it: cells written through the cell
  // writer, the pending flag set.
  void stroke(float amount) {
    // The 4×4 block of columns and rows 40..43 is raised by amount. Setting pending marks a stroke
    // that awaits commit, as the brushes leave it.
    for (int j = 40; j < 44; j++)
      for (int i = 40; i < 44; i++)
        editor_set_height(&editor_field, i, j, editor_field.heights[i + editor_field.size * j] + amount);
    editor.pending = 1;
  }
};

// Run once without and once with a normal-mapped layer, so the snapshot's optional normals copy is
// checked both ways.
TEST_F(Editor, SetUpTakesOverTheTerrainWithOneSnapshot) {
  for (int with_normals = 0; with_normals < 2; with_normals++) {
    make_field(with_normals);
    // A nonzero value here shows that taking over the terrain clears the change flags.
    editor_field.change_flags = 7;
    editor_track_loaded(&editor_field);
    ASSERT_EQ(editor.terrain, &editor_field);
    EXPECT_FLOAT_EQ(editor.centre_x, editor_field.extent / 2);
    EXPECT_FLOAT_EQ(editor.centre_z, editor_field.extent / 2);
    // Set-up spends one snapshot in slot 0, so the next slot to write is 1.
    EXPECT_EQ(editor.undo_count, 1);
    EXPECT_EQ(editor.undo_index, 1);
    EXPECT_EQ(editor.undo_levels, editor_undo_levels);
    EXPECT_EQ(editor_field.change_flags, 0);
    EXPECT_STREQ(editor.message, "OK");
    EXPECT_EQ(editor.mode, 0);
    EXPECT_EQ(editor.selected_gradient, -1);
    EXPECT_EQ(editor.current_gate, -1);
    EXPECT_EQ(editor.last_painted_billboard, -1);
    // A negative first coordinate means no drag anchor is set.
    EXPECT_LT(editor.drag_anchor[0], 0);
    EXPECT_EQ(editor.gradients.count, 0u);
    EXPECT_EQ(editor.gradients.capacity, 16u);
    EXPECT_EQ(editor.decal_selection.capacity, 16u);
    // Slot 0 holds a normals copy only when the terrain is normal-mapped.
    EXPECT_EQ(editor.undo[0].normal_bytes != nullptr, with_normals == 1);
    const size_t cells = (size_t)editor_field.size * editor_field.size;
    // The stroke base and slot 0 must equal the live heights byte for byte. Shading is compared as
    // three bytes per cell.
    EXPECT_EQ(std::memcmp(editor.stroke_base, editor_field.heights, cells * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(editor.undo[0].heights, editor_field.heights, cells * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(editor.undo[0].shading, editor_field.shading, cells * 3), 0);
    // The single created tile names itself in neither byte: no plain tiles.
    EXPECT_EQ(editor_panel.tile.maximum, 0);
    // Releasing the track must drop both the terrain pointer and the stroke base, so the next loop
    // iteration starts from nothing.
    editor_track_released();
    EXPECT_EQ(editor.terrain, nullptr);
    EXPECT_EQ(editor.stroke_base, nullptr);
    free_terrain(&editor_field);
  }
}

TEST_F(Editor, TheTileMaximumCountsTheLeadingPlainTiles) {
  // Each tile's code names tile t in both the byte at bit 8 and the byte at bit 16.
  make_field(0);
  editor_field.tile_count = 5;
  for (int t = 0; t < 5; t++) editor_field.transition_codes[t] = t << 8 | t << 16;
  // Tile 3 names 1 and 3, so the run of tiles that name themselves stops before it. The panel's
  // maximum is then expected to be 2.
  editor_field.transition_codes[3] = 1 << 8 | 3 << 16;  // a transition ends the run
  editor_track_loaded(&editor_field);
  EXPECT_EQ(editor_panel.tile.maximum, 2);
}

TEST_F(Editor, WithoutTheEditorNothingIsAllocated) {
  make_field(0);
  // With the hooks inactive, loading must neither claim the terrain nor touch its flags.
  editor_hooks.active = 0;
  editor_field.change_flags = 7;
  editor_track_loaded(&editor_field);
  EXPECT_EQ(editor.terrain, nullptr);
  EXPECT_EQ(editor.stroke_base, nullptr);
  EXPECT_EQ(editor.undo[0].heights, nullptr);
  EXPECT_EQ(editor_field.change_flags, 7);
  // With no track set up the entries do nothing.
  EXPECT_EQ(editor_key('s', 1), 0);
  editor_update();
  undo_step();
  EXPECT_STREQ(editor.message, "");
}

TEST_F(Editor, TheCellWriterRefusesOutsideLockedAndNonFinite) {
  make_field(0);
  editor_track_loaded(&editor_field);
  const int r = editor_field.size;
  // Each case must be refused with 0 and no flag change: a column or row of -1 or r on each side,
  // a locked field, NaN, and both infinities.
  struct refused {
    int column, row;
    float height;
    int lock;
  } cases[] = {{-1, 5, 1, 0}, {r, 5, 1, 0}, {5, -1, 1, 0}, {5, r, 1, 0}, {5, 5, 1, 1},
               {5, 5, NAN, 0}, {5, 5, INFINITY, 0}, {5, 5, -INFINITY, 0}};
  // A copy of every height, to show afterwards that none of the refused writes landed.
  const std::vector<float> before(editor_field.heights, editor_field.heights + r * r);
  for (const refused& c : cases) {
    editor_field.edit_lock = c.lock;
    editor_field.change_flags = 0;
    EXPECT_EQ(editor_set_height(&editor_field, c.column, c.row, c.height), 0) << c.column << " " << c.row;
    EXPECT_EQ(editor_field.change_flags, 0);
  }
  editor_field.edit_lock = 0;
  EXPECT_TRUE(std::equal(before.begin(), before.end(), editor_field.heights));

  // A corner vertex: only its existing neighbours and triangles.
  const size_t cells = (size_t)r * r;
  // Each row of cells yields two triangles per cell and r − 1 cells, so 2r − 2 triangles. Cell
  // (0,0) owns triangles 0 and 1.
  const int per_row = 2 * r - 2;
  // Both bitmaps are cleared so that only the bits set by the corner write are counted.
  std::memset(editor_field.vertex_dirty, 0, (size_t)bitmap_bytes((int64_t)cells));
  std::memset(editor_field.triangle_dirty, 0, (size_t)bitmap_bytes((int64_t)terrain_triangle_count(&editor_field)));
  EXPECT_EQ(editor_set_height(&editor_field, 0, 0, -30.0f), 1);
  // A write below the old minimum of 0 must lower min_height to the new value.
  EXPECT_EQ(editor_field.change_flags, 7);
  EXPECT_FLOAT_EQ(editor_field.min_height, -30.0f);
  EXPECT_FLOAT_EQ(editor_field.heights[0], -30.0f);
  int vertex_bits = 0, triangle_bits = 0;
  for (size_t k = 0; k < cells; k++) vertex_bits += bitmap_test(editor_field.vertex_dirty, (int64_t)k);
  for (int64_t k = 0; k < (int64_t)terrain_triangle_count(&editor_field); k++) triangle_bits += bitmap_test(editor_field.triangle_dirty, k);
  // Corner vertex 0 marks itself and the neighbours that exist (1, r and r + 1), which makes four
  // bits. It also marks just the two triangles of cell (0,0).
  EXPECT_EQ(vertex_bits, 4);
  EXPECT_TRUE(bitmap_test(editor_field.vertex_dirty, 0) && bitmap_test(editor_field.vertex_dirty, 1) &&
              bitmap_test(editor_field.vertex_dirty, r) && bitmap_test(editor_field.vertex_dirty, r + 1));
  EXPECT_EQ(triangle_bits, 2);
  EXPECT_TRUE(bitmap_test(editor_field.triangle_dirty, 0) && bitmap_test(editor_field.triangle_dirty, 1));
  // The far corner, in the last row of triangles.
  EXPECT_EQ(editor_set_height(&editor_field, r - 1, r - 1, 40.0f), 1);
  EXPECT_FLOAT_EQ(editor_field.max_height, 40.0f);
  EXPECT_TRUE(bitmap_test(editor_field.triangle_dirty, (int64_t)per_row * (r - 2) + per_row - 1));
  EXPECT_TRUE(bitmap_test(editor_field.triangle_dirty, (int64_t)per_row * (r - 2) + per_row - 2));
}

// The height at a point, written out from the editor's own description:
// the cell's diagonal by the parity of its column and row.
float reference_height(const height_field* f, float x, float z) {
  // Indices are clamped into 0..size−1, so points outside the field take the height of the nearest
  // edge vertex.
  auto h = [f](int c, int r) {
    c = c < 0 ? 0 : c > f->size - 1 ? f->size - 1 : c;
    r = r < 0 ? 0 : r > f->size - 1 ? f->size - 1 : r;
    return f->heights[c + f->size * r];
  };
  // World coordinates divide by the spacing into grid units. floor keeps negative points in the
  // cell below, which the clamp then pulls to the edge.
  const float u = x / f->spacing, v = z / f->spacing;
  const int i = (int)std::floor(u), j = (int)std::floor(v);
  const float fu = u - (float)i, fv = v - (float)j;
  int first, second;
  float a;
  // Odd i^j cells split along the diagonal from (i+1,j) to (i,j+1). Even cells mirror the column
  // roles through first, second and a = 1 − fu, which puts the diagonal from (i,j) to (i+1,j+1).
  if (((i ^ j) & 1) != 0) {
    first = i;
    second = i + 1;
    a = fu;
  } else {
    first = i + 1;
    second = i;
    a = 1 - fu;
  }
  // a + fv ≤ 1 selects the triangle holding corner (first,j). For example, an odd cell with fu =
  // 0.3 and fv = 0.6 gives a = 0.3 and a sum of 0.9, so h = h(i,j) + 0.3·(h(i+1,j) − h(i,j)) +
  // 0.6·(h(i,j+1) − h(i,j)).
  if (a + fv <= 1) {
    const float h0 = h(first, j), h1 = h(second, j), h2 = h(first, j + 1);
    return h0 + a * (h1 - h0) + fv * (h2 - h0);
  }
  // The other triangle is interpolated from its opposite corner (second,j+1), with the weights
  // measured back from that corner as 1 − a and 1 − fv.
  const float h0 = h(second, j + 1), h1 = h(first, j + 1), h2 = h(second, j);
  return h0 + (1 - a) * (h1 - h0) + (1 - fv) * (h2 - h0);
}

TEST_F(Editor, HeightAtAPointFollowsTheCellDiagonals) {
  make_field(0);
  const float s = editor_field.spacing, e = editor_field.extent;
  // The points cover the four corners, each edge, both parities of cell, points on the diagonals,
  // and points beyond every side, where the clamp decides.
  const float points[][2] = {
      {0, 0}, {e, e}, {0, e}, {e, 0},                                  // corners
      {0, 37.3f}, {e, 101.9f}, {55.5f, 0}, {203.1f, e},               // edges
      {10 * s + 1, 20 * s + 1}, {10 * s + 3, 20 * s + 3},             // even cell, both sides of its diagonal
      {11 * s + 1, 20 * s + 2.5f}, {11 * s + 3, 20 * s + 2},          // odd cell
      {11 * s + 2, 20 * s + 2}, {10 * s + 2, 20 * s + 2},             // on the diagonals
      {-50, 77}, {e + 30, 77}, {77, -9}, {77, e + 12}, {-5, -5}, {e + 1, e + 1},  // outside
  };
  // The editor's own sampler must match the reference to 1e-4 at every point.
  for (const auto& p : points)
    EXPECT_NEAR(editor_height_at(&editor_field, p[0], p[1]), reference_height(&editor_field, p[0], p[1]), 1e-4f)
        << p[0] << " " << p[1];
}

TEST_F(Editor, TheViewShowsTheExtentOverTwoToTheZoom) {
  ASSERT_EQ(terrain_create(&editor_field, 8, 2.0f), 1);  // E = 1024
  ASSERT_FLOAT_EQ(editor_field.extent, 1024.0f);
  editor_track_loaded(&editor_field);
  // In each case, shown is the world distance from the top to the bottom of the window, E /
  // 2^zoom. Zoom 8 shows 1024 / 256 = 4, and zoom −3 shows 8 × 1024. The icon scale is a hundredth
  // of what is shown, except at zoom 8, where it is expected to be 1 rather than 0.04. The odd 641
  // × 481 window checks that integer halves are used.
  struct view {
    double zoom;
    int width, height;
    float shown, icon_scale;
  } cases[] = {{8, 640, 480, 4, 1}, {-3, 640, 480, 8 * 1024, 0.08f * 1024}, {0, 641, 481, 1024, 10.24f},
               {1, 1, 1, 512, 5.12f}};
  for (const view& c : cases) {
    editor_settings.zoom = c.zoom;
    menu_screen.width = c.width;
    menu_screen.height = c.height;
    float top[2], bottom[2], centre[2];
    // Top and bottom are sampled at the integer half of the width, so their x must equal the
    // centre x.
    const float top_px[2] = {(float)(c.width / 2), 0}, bottom_px[2] = {(float)(c.width / 2), (float)c.height};
    editor_screen_to_world(top, top_px);
    editor_screen_to_world(bottom, bottom_px);
    EXPECT_NEAR(bottom[1] - top[1], c.shown, c.shown * 1e-5f) << c.zoom;
    // The integer half of the window is the view's centre.
    const float centre_px[2] = {(float)(c.width / 2), (float)(c.height / 2)};
    editor_screen_to_world(centre, centre_px);
    EXPECT_FLOAT_EQ(centre[0], editor.centre_x);
    EXPECT_FLOAT_EQ(centre[1], editor.centre_z);
    EXPECT_FLOAT_EQ(top[0], editor.centre_x);
    // A pixel's world size is what is shown divided by the window height. For zoom 0 at 481 rows
    // that is 1024 / 481.
    EXPECT_NEAR(editor_pixel_size(), c.shown / (float)c.height, 1e-5f);
    EXPECT_NEAR(editor_icon_scale(), c.icon_scale, 1e-4f) << c.zoom;
  }
  // A point to the right moves by pixels x the pixel size.
  editor_settings.zoom = 2;
  menu_screen = {640, 480, 0, 0};
  float p[2];
  const float px[2] = {420, 240};
  editor_screen_to_world(p, px);
  EXPECT_NEAR(p[0] - editor.centre_x, 100 * 256.0f / 480, 1e-3f);
}

TEST_F(Editor, UndoRestoresTheCommittedStates) {
  // Run without and with normals, so undo must restore the normals layer as well as heights and
  // shading.
  for (int with_normals = 0; with_normals < 2; with_normals++) {
    make_field(with_normals);
    editor_track_loaded(&editor_field);
    const int r = editor_field.size;
    const size_t cells = (size_t)r * r;
    const std::vector<float> loaded(editor_field.heights, editor_field.heights + cells);
    const std::vector<uint8_t> shading(editor_field.shading, editor_field.shading + cells * 3);
    std::vector<uint8_t> normals;
    if (with_normals) normals.assign(editor_field.normal_bytes, editor_field.normal_bytes + cells * 3);

    // Right after set-up there is nothing to undo.
    tap(8);
    EXPECT_STREQ(editor.message, "No more undo levels!");
    EXPECT_EQ(editor.undo_count, 1);

    // Raise, release, Backspace: the loaded state returns.
    stroke(5);
    undo_commit();
    EXPECT_EQ(editor.undo_count, 2);
    // Committing refreshes the shading, so it no longer matches the loaded copy. The undo below
    // must bring the old shading back.
    EXPECT_NE(std::memcmp(editor_field.shading, shading.data(), cells * 3), 0);
    const int edits = editor_field.edit_count;
    // The flags are cleared so that the value checked after the undo is the one the undo itself
    // set.
    editor_field.change_flags = 0;
    tap(8);
    EXPECT_STREQ(editor.message, "Undo!");
    EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), editor_field.heights));
    EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), editor.stroke_base));
    EXPECT_EQ(std::memcmp(editor_field.shading, shading.data(), cells * 3), 0);
    if (with_normals) {
      EXPECT_EQ(std::memcmp(editor_field.normal_bytes, normals.data(), cells * 3), 0);
    }
    // Each undo counts as one edit of the field.
    EXPECT_EQ(editor_field.edit_count, edits + 1);
    // The ground differs from the file again, but no new snapshot is due.
    EXPECT_EQ(editor_field.change_flags, 2);
    EXPECT_EQ(editor.pending, 0);
    // After an undo every triangle is dirty and no vertex is, so the vertex refresh has already
    // been done for the whole field.
    for (int64_t k = 0; k < terrain_triangle_count(&editor_field); k++)
      ASSERT_TRUE(bitmap_test(editor_field.triangle_dirty, k)) << k;
    for (size_t k = 0; k < cells; k++) ASSERT_FALSE(bitmap_test(editor_field.vertex_dirty, (int64_t)k)) << k;
    // The shading is the refreshed one: a fresh refresh changes nothing.
    float n[3];
    terrain_vertex_normal(&editor_field, 41, 41, n);
    uint8_t fresh[3];
    // Vertex (41,41) lies in the stroked block. Recomputing its shading must give exactly the
    // stored three bytes at offset 3 × (41 + r × 41).
    terrain_shade_vertex(&editor_field, 41, 41, fresh);
    EXPECT_EQ(std::memcmp(fresh, editor_field.shading + 3 * (41 + (size_t)r * 41), 3), 0);
    editor_free();
    free_terrain(&editor_field);
  }
}

// Moving an object marks the track changed but leaves the heights: it
// spends no undo level, and Backspace steps back the last height change
// instead of reporting an undo that changed nothing.
TEST_F(Editor, AnObjectEditSpendsNoUndoLevel) {
  // The value 7 with unchanged heights stands for an object move. editor_update must not turn it
  // into a commit, so each Backspace reaches a real height change.
  make_field(0);
  editor_track_loaded(&editor_field);
  const std::vector<float> loaded(editor_field.heights, editor_field.heights + editor_field.size * editor_field.size);
  stroke(5);
  undo_commit();
  ASSERT_EQ(editor.undo_count, 2);
  editor_field.change_flags = 7;  // a statue dragged
  editor_update();
  tap(8);
  EXPECT_STREQ(editor.message, "Undo!");
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), editor_field.heights));
  editor_field.change_flags = 7;
  editor_update();
  tap(8);
  // After the one real level is undone, a second object move still leaves nothing to undo, and the
  // count stays at 1.
  EXPECT_STREQ(editor.message, "No more undo levels!");
  EXPECT_EQ(editor.undo_count, 1);
}

TEST_F(Editor, TheRingKeepsEightLevelsAndWraps) {
  make_field(0);
  editor_track_loaded(&editor_field);
  // Nine commits, each a new height at one cell.
  for (int k = 1; k <= 9; k++) {
    // Each commit stores a distinct height (101..109) at cell (60,60), so every slot's content is
    // recognisable.
    editor_set_height(&editor_field, 60, 60, (float)(100 + k));
    editor.pending = 1;
    tap('u');
    EXPECT_STREQ(editor.message, "OK");
    // The next-slot index advances modulo 8. Commit k = 7 wraps it to 0, and k = 9 leaves it at 2.
    // The count saturates at 8.
    EXPECT_EQ(editor.undo_index, (1 + k) % 8);
    EXPECT_EQ(editor.undo_count, k + 1 < 8 ? k + 1 : 8);
  }
  const int r = editor_field.size;
  // Seven undos step back through 108 .. 102; the eighth has nothing left.
  for (int k = 1; k <= 7; k++) {
    // After nine commits the ring holds 102..109, and the set-up state and 101 have been
    // overwritten. Each undo steps back one value, so the kth undo shows 109 − k.
    tap(8);
    EXPECT_STREQ(editor.message, "Undo!") << k;
    EXPECT_FLOAT_EQ(editor_field.heights[60 + r * 60], (float)(109 - k)) << k;
    EXPECT_GE(editor.undo_index, 0);
  }
  tap(8);
  EXPECT_STREQ(editor.message, "No more undo levels!");
  EXPECT_FLOAT_EQ(editor_field.heights[60 + r * 60], 102.0f);
  EXPECT_EQ(editor.undo_count, 1);
  // A commit after undoing writes after the restored slot.
  const int index = editor.undo_index;
  editor_set_height(&editor_field, 60, 60, 5.0f);
  editor.pending = 1;
  undo_commit();
  EXPECT_EQ(editor.undo_index, (index + 1) % 8);
  tap(8);
  EXPECT_FLOAT_EQ(editor_field.heights[60 + r * 60], 102.0f);
}

TEST_F(Editor, UndoAtSlotZeroReadsTheLastSlot) {
  make_field(0);
  editor_track_loaded(&editor_field);
  const int r = editor_field.size;
  // Seven commits bring the next slot round to 0.
  for (int k = 1; k <= 7; k++) {
    // Set-up filled slot 0, and commits 1..7 fill slots 1..7, so the next-slot index wraps to 0.
    editor_set_height(&editor_field, 10, 10, (float)k);
    editor.pending = 1;
    undo_commit();
  }
  ASSERT_EQ(editor.undo_index, 0);
  // The index steps back from 0 to 7 by wrapping. The state restored is the one before slot 7's,
  // so the height is 6 rather than 7.
  tap(8);
  EXPECT_EQ(editor.undo_index, 7);
  EXPECT_FLOAT_EQ(editor_field.heights[10 + r * 10], 6.0f);
}

TEST_F(Editor, AStrokeInProgressIsCommittedThenUndone) {
  make_field(0);
  editor_track_loaded(&editor_field);
  const std::vector<float> loaded(editor_field.heights, editor_field.heights + editor_field.size * editor_field.size);
  // A left press in the raise tool must be taken by the editor, which starts a stroke.
  editor.mode = mode_raise;
  ASSERT_EQ(editor_key(menu_keys.click, 1), 1);
  stroke(3);
  // Undo during a held stroke first commits the stroke, then steps back over it, so the loaded
  // heights return.
  tap(8);  // before the release
  EXPECT_STREQ(editor.message, "Undo!");
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), editor_field.heights));
  // "u" with nothing pending only says OK.
  editor_set_message("x");
  const int count = editor.undo_count;
  tap('u');
  EXPECT_STREQ(editor.message, "OK");
  EXPECT_EQ(editor.undo_count, count);
}

TEST_F(Editor, CommitAndUndoAllocateNothing) {
  // Allocation counting is switched on and reset, and live blocks are counted after load. The
  // three commits and two undos must leave that number unchanged.
  setenv("BK_CHECK_ALLOC", "1", 1);
  check_reset_for_tests();
  make_field(1);
  editor_track_loaded(&editor_field);
  const uint32_t live = check_live_count();
  EXPECT_GT(live, 0u);
  for (int k = 0; k < 3; k++) {
    stroke(1);
    undo_commit();
  }
  tap(8);
  tap(8);
  EXPECT_EQ(check_live_count(), live);
  editor_free();
  free_terrain(&editor_field);
  // Counting is switched off and reset again, so that later tests run without it.
  unsetenv("BK_CHECK_ALLOC");
  check_reset_for_tests();
}

TEST_F(Editor, UpdateNoticesChangesFromOutside) {
  make_field(0);
  editor_track_loaded(&editor_field);
  editor_update();
  EXPECT_EQ(editor.pending, 0);
  editor_field.heights[5] += 1;  // the erosion wrote cells
  editor_field.change_flags = 7;
  // Heights written outside the editor, flagged with 7, must make editor_update mark a pending
  // commit and ask for an update.
  editor_update();
  EXPECT_EQ(editor.pending, 1);
  EXPECT_STREQ(editor.message, "Update needed!");
  tap('u');
  EXPECT_EQ(editor.pending, 0);
  // Committing clears the bit with value 4 that asked for a snapshot, leaving 3, and spends one
  // level.
  EXPECT_EQ(editor_field.change_flags, 3);
  EXPECT_EQ(editor.undo_count, 2);
}

TEST_F(Editor, KeysChangeTheViewAndTools) {
  make_field(0);
  editor_track_loaded(&editor_field);
  // Tab is never the editor's.
  EXPECT_EQ(editor_key(9, 1), 0);
  EXPECT_EQ(editor_key(9, 0), 0);

  editor_settings.zoom = 1;
  // Twenty presses of '=' from zoom 1 end at 11, and forty presses of '-' end at −3. Zoom stays
  // within that range.
  for (int k = 0; k < 20; k++) EXPECT_EQ(tap('='), 1);
  EXPECT_DOUBLE_EQ(editor_settings.zoom, 11);
  for (int k = 0; k < 40; k++) tap('-');
  EXPECT_DOUBLE_EQ(editor_settings.zoom, -3);
  // Strength moves by a step that stops at ±5. From 4.9 one press of ']' gives 5, and a second
  // stays at 5.
  editor_settings.strength = 4.9;
  tap(']');
  EXPECT_DOUBLE_EQ(editor_settings.strength, 5);
  tap(']');
  EXPECT_DOUBLE_EQ(editor_settings.strength, 5);
  editor_settings.strength = -4.9;
  tap('[');
  EXPECT_DOUBLE_EQ(editor_settings.strength, -5);

  // The arrows move the view by a quarter of what it shows.
  editor_settings.zoom = 2;
  // At zoom 2 the view shows extent / 4, and an arrow moves the centre by a quarter of that. The
  // vertical arrows change centre z.
  const float x = editor.centre_x, z = editor.centre_z, quarter = editor_field.extent / 4 * 0.25f;
  EXPECT_EQ(tap(menu_keys.right), 1);
  EXPECT_FLOAT_EQ(editor.centre_x, x + quarter);
  tap(menu_keys.left);
  tap(menu_keys.left);
  EXPECT_FLOAT_EQ(editor.centre_x, x - quarter);
  tap(menu_keys.down);
  EXPECT_FLOAT_EQ(editor.centre_z, z + quarter);
  tap(menu_keys.up);
  EXPECT_FLOAT_EQ(editor.centre_z, z);

  // The press message, with and without the character.
  editor_key('A', 1);
  EXPECT_STREQ(editor.message, "Pressed 0x41 ('A')");
  editor_key('A', 0);
  editor_key(7, 1);
  EXPECT_STREQ(editor.message, "Pressed 0x07");
  EXPECT_EQ(editor_key('A', 1), 0);  // not the editor's key

  // "l" twice leaves no anchor; in the Snap tool it does nothing.
  editor.mode = mode_raise;
  tap('l');
  EXPECT_GE(editor.drag_anchor[0], 0);
  tap('l');
  EXPECT_LT(editor.drag_anchor[0], 0);
  editor.mode = mode_snap;
  tap('l');
  EXPECT_LT(editor.drag_anchor[0], 0);
}

TEST_F(Editor, DigitsChooseToolsAndCommitOnlyOnAChange) {
  make_field(0);
  editor_track_loaded(&editor_field);
  // The mode numbers that digits 1..9 must select, in order.
  const int modes[9] = {2, 4, 5, 6, 7, 8, 9, 10, 11};
  for (int k = 0; k < 9; k++) {
    editor.mode = mode_raise;
    editor.pending = 1;
    // Switching tool with a stroke pending commits it, clearing pending, and sets "OK".
    EXPECT_EQ(tap('1' + k), 1);
    EXPECT_EQ(editor.mode, modes[k]);
    EXPECT_STREQ(editor.message, "OK");
    EXPECT_EQ(editor.pending, 0);
  }
  // The tool already chosen: no commit, the press message stays.
  editor.mode = mode_smooth;
  editor.pending = 1;
  const int count = editor.undo_count;
  tap('1');
  EXPECT_EQ(editor.pending, 1);
  EXPECT_EQ(editor.undo_count, count);
  EXPECT_STREQ(editor.message, "Pressed 0x31 ('1')");
}

TEST_F(Editor, ObjectKeysBelongToTheirTools) {
  make_field(0);
  editor_track_loaded(&editor_field);
  // Each row gives a key code, the mode it is pressed in, and whether the editor must take the
  // press. 127 is the Delete code. Object keys count only in their own modes.
  struct key_case {
    int code;
    int mode;
    int used;
  } cases[] = {{'x', 12, 1}, {127, 12, 1}, {'d', 12, 0}, {'x', 13, 1}, {'d', 13, 1}, {'m', 13, 0},
               {'x', 15, 1}, {'X', 15, 1}, {'d', 15, 1}, {'m', 15, 1}, {'M', 15, 1}, {'{', 15, 1},
               {'}', 15, 1}, {'x', 0, 0},  {'d', 0, 0},  {'m', 0, 0},  {'x', 11, 0}, {'d', 14, 0},
               {'m', 4, 0},  {127, 0, 0},  {'i', 0, 1},  {'p', 3, 1},  {'f', 10, 1}};
  for (const key_case& c : cases) {
    editor.mode = c.mode;
    EXPECT_EQ(editor_key(c.code, 1), c.used) << (char)c.code << " mode " << c.mode;
  }
}

TEST_F(Editor, MouseButtonsCommitStrokesAndPan) {
  make_field(0);
  editor_track_loaded(&editor_field);
  // Press and release commit in the height tools; the gradient brushes
  // and the tilemap do not.
  for (int mode = 0; mode <= 15; mode++) {
    editor.mode = mode;
    editor.pending = 1;
    EXPECT_EQ(editor_key(menu_keys.click, 1), 1);
    EXPECT_EQ(editor.held_key, editor_held_tool);
    EXPECT_EQ(editor.pending, mode <= 4 ? 0 : 1) << mode;
    EXPECT_EQ(editor.call_counter, 0);
    editor.pending = 1;
    editor.drag_anchor[0] = editor.drag_anchor[1] = 10;
    EXPECT_EQ(editor_key(menu_keys.click, 0), 1);
    EXPECT_EQ(editor.held_key, 0);
    EXPECT_EQ(editor.pending, mode <= 4 ? 0 : 1) << mode;
    // After release, the drag anchor survives only in modes 4, 11..13 and 15. Every other mode
    // clears it.
    const int keeps_anchor = mode == 4 || (mode >= 11 && mode <= 13) || mode == 15;
    EXPECT_EQ(editor.drag_anchor[0] >= 0, keeps_anchor) << mode;
  }
  // The smudge press remembers where it started.
  editor.mode = mode_smudge;
  menu_screen.mouse_x = 400;
  editor_key(menu_keys.click, 1);
  float m[2];
  editor_mouse_world(m);
  EXPECT_FLOAT_EQ(editor.smudge_anchor[0], m[0]);
  editor_key(menu_keys.click, 0);

  // A right drag pans by the pixels moved times the pixel size.
  editor_settings.zoom = 1;
  menu_screen.mouse_x = 300;
  menu_screen.mouse_y = 200;
  EXPECT_EQ(editor_key(menu_keys.right_click, 1), 1);
  const float x = editor.centre_x, z = editor.centre_z, p = editor_pixel_size();
  menu_screen.mouse_x = 340;
  menu_screen.mouse_y = 190;
  editor_update();
  EXPECT_FLOAT_EQ(editor.centre_x, x - 40 * p);
  EXPECT_FLOAT_EQ(editor.centre_z, z + 10 * p);
  // Panning uses the movement since the last update, so an update with the mouse still changes
  // nothing.
  editor_update();  // no further move, no further pan
  EXPECT_FLOAT_EQ(editor.centre_x, x - 40 * p);
  editor_key(menu_keys.right_click, 0);
  // Once the right button is released, mouse movement no longer pans.
  menu_screen.mouse_x = 0;
  editor_update();
  EXPECT_FLOAT_EQ(editor.centre_x, x - 40 * p);
}

TEST_F(Editor, APressOnTheZoomSliderRepeatsWhileHeld) {
  make_field(0);
  editor_track_loaded(&editor_field);
  // The slider as the panel lays it out; the mouse on its bar's top end.
  const int rect[4] = {0, 100, 200, 120};
  std::memcpy(editor_panel.zoom.rect, rect, sizeof rect);
  editor_panel.zoom.bar_x0 = 100;
  editor_panel.zoom.bar_x1 = 200;
  menu_screen.mouse_x = 199;
  menu_screen.mouse_y = 110;
  editor_settings.zoom = 1;
  // The panel, not the editor, takes the press, which returns 0. The held key records the zoom
  // slider with the panel marker so updates keep repeating.
  EXPECT_EQ(editor_key(menu_keys.click, 1), 0);
  EXPECT_EQ(editor.held_key, panel_zoom | editor_held_panel);
  const double after_press = editor_settings.zoom;
  EXPECT_GT(after_press, 1);
  editor_update();
  editor_update();
  // Repeats while held can only raise the zoom or leave it, and they start no stroke.
  EXPECT_GE(editor_settings.zoom, after_press);
  EXPECT_EQ(editor.pending, 0);  // no stroke began
  editor_key(menu_keys.click, 0);
  EXPECT_EQ(editor.held_key, 0);
  // The rectangle is cleared so that this slider cannot catch clicks in later tests.
  std::memset(editor_panel.zoom.rect, 0, sizeof editor_panel.zoom.rect);
}

// --- Saving the sample track. ---

std::string home_track_file(const std::string& name) {
  // The per-user copy of the quarrybend track under the test root, where saves are written.
  return std::string(test_root()) + "/xdg/Brakkan/quarrybend/" + name;
}

// The eight files every save writes. edinfo is removed separately on teardown, and the full-disk
// test adds it to its own list.
const char* const saved[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png",
                             "shading.ppm", "shadingx2.ppm", "tilemap", "statues"};

class EditorSave : public Editor {
 protected:
  // Loading the sample track must leave the editor holding track_field, which the save tests edit
  // and save.
  void SetUp() override {
    Editor::SetUp();
    ASSERT_NO_FATAL_FAILURE(track_.load());
    ASSERT_EQ(editor.terrain, &track_field);
  }
  void TearDown() override {
    // Every saved file is deleted from the per-user folder after each test, so each test starts
    // with none there.
    track_.unload();
    for (const char* name : saved) std::remove(home_track_file(name).c_str());
    std::remove(home_track_file("edinfo").c_str());
    Editor::TearDown();
  }
  std::map<std::string, std::string> files() {
    std::map<std::string, std::string> out;
    // Missing files read as empty here, which ALockedTrackIsNotSaved relies on.
    for (const char* name : saved) out[name] = test_read_file(home_track_file(name));
    return out;
  }
  static bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }
  sample_track track_;
};

TEST_F(EditorSave, SavingWritesTheSetAndClearsTheModifiedValue) {
  track_field.change_flags = 7;
  EXPECT_EQ(tap('s'), 1);
  EXPECT_STREQ(editor.message, "Saved!");
  // Saving clears the bit with value 2, so 7 becomes 5, and it removes its staging folder.
  EXPECT_EQ(track_field.change_flags, 5);
  for (const auto& f : files()) EXPECT_FALSE(f.second.empty()) << f.first;
  EXPECT_FALSE(exists(home_track_file(".saving")));
  // The objects come back as the generator wrote them, number for number.
  for (const char* name : {"billboards", "timing_gates", "statues"}) {
    auto unbracketed = [](std::string text) {
      for (char& c : text)
        if (c == '[' || c == ']') c = ' ';
      return text;
    };
    std::istringstream made(unbracketed(test_read_file(std::string(std::getenv("BK_HOME")) + "/quarrybend/" + name)));
    std::istringstream saved_file(unbracketed(test_read_file(home_track_file(name))));
    std::string a, b;
    int tokens = 0;
    while (made >> a) {
      ASSERT_TRUE(saved_file >> b) << name << " ends early after " << tokens;
      char* end_a;
      char* end_b;
      const double x = std::strtod(a.c_str(), &end_a), y = std::strtod(b.c_str(), &end_b);
      // A token counts as a number only when strtod consumed all of both tokens and at least one
      // character.
      if (*end_a == 0 && *end_b == 0 && end_a != a.c_str())
        EXPECT_NEAR(x, y, 1e-3) << name << " token " << tokens;
      else
        EXPECT_EQ(a, b) << name << " token " << tokens;
      tokens++;
    }
    EXPECT_FALSE(saved_file >> b) << name << " has more: " << b;
  }
}

TEST_F(EditorSave, AFileThatCannotBeReplacedLeavesTheOldSet) {
  ASSERT_EQ(editor_save(), 1);
  const auto before = files();
  // Each file in turn is swapped for a directory, so the save cannot put it in place. Each round
  // then checks the failure message, the still-set 2 bit, the console naming that file, no staging
  // folder, and every other file unchanged.
  for (const char* name : saved) {
    const std::string path = home_track_file(name);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    // A fresh height change each round gives the save new content to write.
    editor_set_height(&track_field, 100, 100, track_field.heights[100 + track_field.size * 100] + 3);
    const int first = message_ring.write_index;
    EXPECT_EQ(editor_save(), 0) << name;
    EXPECT_STREQ(editor.message, "Save failed!");
    EXPECT_EQ(track_field.change_flags & 2, 2);
    // Lines are collected from the message ring from the saved write index round to the current
    // one, wrapping at message_ring_size.
    std::string console;
    for (int k = first; k != message_ring.write_index; k = (k + 1) % message_ring_size)
      console += message_ring.lines[k];
    EXPECT_NE(console.find(name), std::string::npos) << console;
    EXPECT_FALSE(exists(home_track_file(".saving"))) << name;
    ::rmdir(path.c_str());
    for (const auto& f : before)
      if (f.first != name) {
        EXPECT_EQ(test_read_file(home_track_file(f.first)), f.second) << name << ": " << f.first;
      }
    // Put the old file back for the next round.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    // The directory is removed and the old bytes are written back, so the next round starts from
    // the full set.
    ASSERT_NE(out, nullptr);
    std::fwrite(before.at(name).data(), 1, before.at(name).size(), out);
    std::fclose(out);
  }
}

// The save stops dead (as a kill would stop it) after each step in turn:
// each file staged, the journal, each file moved aside and in. The next
// start lists the track (even one that lives in the per-user folder alone,
// whose terrain.hf the stop may have left aside) with the whole old set or
// the whole new one, says which in the log, and leaves no staging folder;
// the track then loads with those heights.
int kill_at_step = 0;
// die_at_step is installed as the file-set step seam. It counts each step and, at the chosen one,
// leaves through _exit(0) with no cleanup, as a kill would. Status 0 is kept apart from the
// child's 3 for a save that completed and 4 for one that failed.
int steps_taken = 0;
void die_at_step(const char*) {
  if (++steps_taken == kill_at_step) _exit(0);
}

TEST_F(EditorSave, ASaveKilledAtAnyStepLeavesTheTrackListedAndWhole) {
  const std::string home = std::string(test_root()) + "/xdg/Brakkan/";
  // quarrybend also exists in the game data. solo lives in the per-user folder alone, so a stop
  // there can leave its only terrain.hf moved aside.
  for (const std::string folder : {"quarrybend", "solo"}) {
    SCOPED_TRACE(folder);
    auto file = [&](const std::string& name) { return home + folder + "/" + name; };
    auto set_now = [&] {
      std::map<std::string, std::string> out;
      for (const char* name : saved) out[name] = test_read_file(file(name));
      return out;
    };
    // Reloading frees the editor, the track data and the terrain before load_track. The console is
    // gathered only to explain a failed load.
    auto reload = [&](const std::string& name) {
      editor_free();
      free_track_data();
      free_terrain(&track_field);
      std::snprintf(track_folder, sizeof track_folder, "%s", name.c_str());
      const int first = message_ring.write_index;
      std::string console;
      const int loaded = load_track();
      for (int k = first; k != message_ring.write_index; k = (k + 1) % message_ring_size)
        console += std::string(message_ring.lines[k]) + "\n";
      ASSERT_EQ(loaded, 1) << console;
    };
    if (folder == "solo") {
      // A track of the player's own: nothing of it in the game data.
      std::filesystem::create_directories(home);
      // solo is made by copying the game data's quarrybend into the per-user folder. The file
      // index is then rebuilt so the new folder can be found.
      std::filesystem::copy(std::string(std::getenv("BK_HOME")) + "/quarrybend", home + folder,
                            std::filesystem::copy_options::recursive);
      free_file_index();
      ASSERT_NO_FATAL_FAILURE(reload(folder));
    }
    const int cell = 100 + track_field.size * 100;
    const float old_height = track_field.heights[cell];
    // The first save puts the old set in the per-user folder. The second, after a +3 edit, gives
    // the new set. Their terrain.png must differ so a recovered folder can be told apart.
    ASSERT_EQ(editor_save(), 1);
    const auto old_set = set_now();
    editor_set_height(&track_field, 100, 100, old_height + 3);
    ASSERT_EQ(editor_save(), 1);
    const auto new_set = set_now();
    ASSERT_NE(old_set.at("terrain.png"), new_set.at("terrain.png"));
    auto put_back_old_set = [&] {
      for (const auto& f : old_set) {
        std::FILE* out = std::fopen(file(f.first).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(f.second.data(), 1, f.second.size(), out);
        std::fclose(out);
      }
    };
    int finished = 0, undone = 0;
    // The stop point rises from step 1 until the child finishes the whole save, exiting with 3.
    for (kill_at_step = 1;; kill_at_step++) {
      SCOPED_TRACE("stopped at step " + std::to_string(kill_at_step));
      // Every round starts from the old set on disk and makes the same edit, so any stop can only
      // end in old or new.
      put_back_old_set();
      ASSERT_NO_FATAL_FAILURE(reload(folder));
      editor_set_height(&track_field, 100, 100, old_height + 3);
      // Buffered output is flushed before fork, so the child cannot write it a second time.
      std::fflush(nullptr);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Only the child counts steps and carries the seam. The parent keeps its counter and seams
        // for the recovery it checks.
        steps_taken = 0;
        file_set_seams.step = die_at_step;
        _exit(editor_save() == 1 ? 3 : 4);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == 3) break;  // the save ran through before the stop
      ASSERT_EQ(WEXITSTATUS(status), 0) << "the save failed";
      // A stopped save must leave either its staging folder or its done marker for the next start
      // to act on.
      ASSERT_TRUE(exists(file(".saving")) || exists(file(".saving.done")));
      // What a start does: the file index, then the track list.
      const int first = message_ring.write_index;
      // A simulated restart: everything is freed, the file index and track list are rebuilt, and
      // the scan must recover the folder and list the track.
      editor_free();
      free_track_data();
      free_terrain(&track_field);
      free_track_list();
      free_file_index();
      ASSERT_EQ(scan_tracks(), 1);
      int listed = 0;
      for (int i = 0; i < track_count; i++) listed |= folder == track_folders[i];
      EXPECT_TRUE(listed);
      const auto now = set_now();
      EXPECT_FALSE(exists(file(".saving")));
      EXPECT_FALSE(exists(file(".saving.done")));
      ASSERT_NO_FATAL_FAILURE(reload(folder));
      std::string console;
      for (int k = first; k != message_ring.write_index; k = (k + 1) % message_ring_size)
        console += message_ring.lines[k];
      // The folder must hold exactly the new set, logged as finished with the raised height, or
      // exactly the old set, logged as undone. A mix of the two fails.
      if (now == new_set) {
        finished++;
        EXPECT_NE(console.find("Finished the interrupted save of '@" + folder + "'"), std::string::npos) << console;
        EXPECT_NEAR(track_field.heights[cell], old_height + 3, 0.01);
      } else {
        undone++;
        EXPECT_TRUE(now == old_set) << "a mixed set";
        EXPECT_NE(console.find("Undid the interrupted save of '@" + folder + "'"), std::string::npos) << console;
        EXPECT_NEAR(track_field.heights[cell], old_height, 0.01);
      }
    }
    // Stops before the journal undo the save, stops after it finish it.
    EXPECT_GE(undone, 5);
    EXPECT_GE(finished, 10);
    free_track_list();
    // solo is deleted and the index rebuilt, and quarrybend is reloaded for the fixture's
    // teardown.
    if (folder == "solo") {
      std::filesystem::remove_all(home + folder);
      free_file_index();
      ASSERT_NO_FATAL_FAILURE(reload("quarrybend"));
    }
  }
}

// A full disk at any file of the save names the file by its whole path
// and the reason, on the console and on standard error (a full disk keeps
// the log from taking it), and leaves nothing behind.
TEST_F(EditorSave, AFullDiskNamesTheFileAndTheReason) {
  // The staging folder the save creates. Each round makes it first and plants the failing file
  // inside it.
  const std::string staging = home_track_file(".saving");
  // A new gradient gives edinfo a line, so its write is exercised too.
  ASSERT_TRUE(editor_new_gradient());  // so that edinfo has a line to write
  ::mkdir((std::string(test_root()) + "/xdg").c_str(), 0755);
  ::mkdir((std::string(test_root()) + "/xdg/Brakkan").c_str(), 0755);
  ::mkdir(home_track_file("").c_str(), 0755);
  // The folders are created without checking the result, since they may already exist.
  for (const char* name : {"billboards", "timing_gates", "terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm",
                           "tilemap", "statues", "edinfo"}) {
    ASSERT_EQ(::mkdir(staging.c_str(), 0755), 0) << name;
    // The height picture is put in place in one step, which replaces a
    // link: its disk fills at the write itself.
    const bool replaced = std::strcmp(name, "terrain.png") == 0;
    // terrain.png is put in place in one step that replaces the link, so its failure comes from a
    // write operation that sets ENOSPC. Every other file is a symlink to /dev/full, whose writes
    // report a full disk.
    if (replaced)
      file_replace_ops.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
      };
    else
      ASSERT_EQ(::symlink("/dev/full", (staging + "/" + name).c_str()), 0) << name;
    const int first = message_ring.write_index;
    ::testing::internal::CaptureStderr();
    // Standard error is captured around the save, and the real write, fsync and close are restored
    // straight after, before any assertion can stop the test.
    EXPECT_EQ(editor_save(), 0) << name;
    const std::string said = ::testing::internal::GetCapturedStderr();
    file_replace_ops = {::write, ::fsync, ::close};
    std::string console;
    for (int k = first; k != message_ring.write_index; k = (k + 1) % message_ring_size)
      console += message_ring.lines[k];
    // The replaced file reports "Can't write" and the linked files report "Error writing", each
    // with the full staged path and the system's text for ENOSPC.
    const std::string want =
        std::string(replaced ? "Can't write '" : "Error writing '") + staging + "/" + name + "': No space left on device";
    EXPECT_NE(console.find(want), std::string::npos) << console;
    EXPECT_NE(said.find(want + "\n"), std::string::npos) << said;
    // Standard error must also name the track folder, without its trailing slash, and state that
    // its files are unchanged.
    EXPECT_NE(said.find("Track '" + home_track_file("").substr(0, home_track_file("").size() - 1) +
                        "' not saved; its files there are as they were\n"),
              std::string::npos)
        << said;
    // The save itself must remove the staging folder. The cleanup below only covers a failure of
    // that check.
    EXPECT_FALSE(exists(staging)) << name;
    ::unlink((staging + "/" + name).c_str());
    ::rmdir(staging.c_str());
  }
}

TEST_F(EditorSave, ALockedTrackIsNotSaved) {
  // A save-locked track refuses the save: the flags stay 7, no file is written and no staging
  // folder appears.
  track_field.save_lock = 1;
  track_field.change_flags = 7;
  tap('s');
  EXPECT_STREQ(editor.message, "Track is locked - not saved");
  EXPECT_EQ(track_field.change_flags, 7);
  for (const auto& f : files()) EXPECT_TRUE(f.second.empty()) << f.first;
  EXPECT_FALSE(exists(home_track_file(".saving")));
}

}  // namespace
