// The ground under the decal tool, composed on the processor and uploaded
// through a real driver (Mesa under Xvfb): what the block textures hold
// after the editor's frames against the same blocks composed afresh.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/font.h"
#include "assets/gl_ext.h"
#include "assets/model.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "core/file_index.h"
#include "core/intern.h"
#include "draw/projection.h"
#include "editor/decal_tools.h"
#include "editor/editor.h"
#include "editor/editor_items.h"
#include "platform/window.h"
#include "ui/menu_screen.h"
#include "terrain/decal_bins.h"
#include "terrain/decals.h"
#include "terrain/editor_hooks.h"
#include "terrain/ground_texture.h"
#include "terrain/height_field.h"
#include "terrain/shape.h"
#include "terrain/terrain_settings.h"
#include "terrain/track.h"
#include "terrain/track_objects.h"
#include "assets/test_support_gl_frame.h"
#include "testing/test_env.h"
#include "ui/widget.h"

namespace {

// A 4 x 4 opaque red picture: the decals below are painted flat red.
uint8_t red[4 * 4 * 4];

// Each test starts from the quarrybend track in a 64 x 64 window, with the editor's hooks active,
// texture mode 1, no decals and the decal tool at zoom 2. TearDown releases what SetUp built and
// puts render_texture_mode back.
class DecalGround : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data build runs only for the first test of the process; later tests reuse its result and
    // stop at the same assertion if it was not 1.
    static int made = -1;
    if (made < 0) made = test_run_bkdata(std::string("track quarrybend ") + std::getenv("BK_HOME"));
    ASSERT_EQ(made, 1);
    window_ = gl_window_open("Decal test", 64, 64, 24, 0, 16, 0, 0);
    ASSERT_NE(window_, nullptr);
    gl_load_extensions();
    ground_gl_install();
    asset_generation = 0;
    file_index_build();
    fonts_load();
    // The readback in uploaded() writes rows of block_size x 3 bytes with no padding. At the
    // default alignment of 4, a row whose length is not a multiple of 4 would be padded and the
    // pixels misplaced.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    editor_items_reset();
    menu_keys_name(nullptr);
    editor_install_hooks();
    editor_hooks.active = 1;
    // Kept so TearDown can put it back for whatever runs after this fixture.
    saved_mode_ = render_texture_mode;
    render_texture_mode = 1;
    std::snprintf(track_folder, sizeof track_folder, "quarrybend");
    ASSERT_EQ(load_track(), 1);
    ASSERT_EQ(track_field.texture_mode, 1);
    // The mouse sits at the window's centre, so it lies over (editor.centre_x, editor.centre_z):
    // (w/2 - w/2) / h x shown adds nothing.
    menu_screen = {gl_test_width, gl_test_height, gl_test_width / 2, gl_test_height / 2};
    // Refilled on each SetUp. Each pixel is 250, 0, 0, 255, which passes red_at's test of red
    // above 200 with green and blue below 60.
    for (size_t k = 0; k < sizeof red; k += 4) {
      red[k] = 250;
      red[k + 1] = red[k + 2] = 0;
      red[k + 3] = 255;
    }
    // Only the decals of this test.
    decal_bins_init(&track_field);
    // Dropping the track's own decals and rebuilding the bins leaves both empty, so the ground
    // shows only what add() lays.
    track_field.decals.count = 0;
    decal_bins_rebuild(&track_field);
    editor.mode = mode_decals;
    editor_settings.zoom = 2;
  }
  void TearDown() override {
    render_texture_mode = saved_mode_;
    editor_free();
    editor_hooks.active = 0;
    editor_items_reset();
    free_track_data();
    free_terrain(&track_field);
    shape_free_all();
    model_delete_stale(1);
    texture_delete_stale(1);
    fonts_free();
    shader_delete_all();
    shaders_active = 0;
    free_file_index();
    gl_window_close(window_);
  }
  // Appends a red 4 x 4 decal at world (x, z) and files it in the bins. It also marks its ground
  // dirty so the next settle() recomposes the blocks under it, then returns the decal's index.
  static int add(float x, float z, float angle, float a, float b) {
    decal d = {};
    d.image = red;
    d.image_width = d.image_height = 4;
    d.x = x;
    d.z = z;
    set(&d, angle);
    d.extent_a = a;
    d.extent_b = b;
    d.name = intern_string("red");
    EXPECT_TRUE(growable_array_append(&track_field.decals, &d));
    const int i = (int)track_field.decals.count - 1;
    decal_bin_insert(&track_field, i);
    decal_mark_dirty(&track_field, i);
    return i;
  }
  // Keeps the cached sine and cosine in step with the angle.
  static void set(decal* d, float angle) {
    d->angle = angle;
    d->sin_angle = std::sin(angle);
    d->cos_angle = std::cos(angle);
  }
  // With the view centred on (x, z) and the mouse at the window's centre, the mouse's world point
  // is exactly (x, z).
  static void mouse_at(float x, float z) {
    editor.centre_x = x;
    editor.centre_z = z;
    menu_screen.mouse_x = gl_test_width / 2;
    menu_screen.mouse_y = gl_test_height / 2;
  }
  // The editor's frames (8 compositor updates each) until no block is stale.
  static void settle() {
    const int blocks = terrain_block_count(&track_field);
    // Each editor_draw runs 8 ground updates, and a frame counts as stale while any of the blocks
    // x blocks stamps is nonzero. After 200 frames the loop gives up and leaves the comparisons
    // that follow to show what is left.
    for (int frame = 0; frame < 200; frame++) {
      set_projection(gl_test_width, gl_test_height, 60);
      editor_draw();
      bool stale = false;
      for (int b = 0; b < blocks * blocks; b++) stale |= track_field.block_stamps[b] != 0;
      if (!stale) break;
    }
    // Waits for the driver to finish the queued uploads before any texture is read back.
    glFinish();
  }
  // Block (bx, bz) as its texture holds it.
  static std::vector<uint8_t> uploaded(int bx, int bz) {
    const int bs = track_field.block_size, blocks = terrain_block_count(&track_field);
    std::vector<uint8_t> pixels((size_t)bs * bs * 3);
    // Block textures are indexed bx + blocks x bz in layer 0, and level 0 is read as tightly
    // packed RGB.
    glBindTexture(GL_TEXTURE_2D, track_field.block_textures[0][bx + blocks * bz]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
  }
  // The same block composed from scratch.
  static std::vector<uint8_t> composed(int bx, int bz) {
    const int bs = track_field.block_size;
    std::vector<uint8_t> pixels((size_t)bs * bs * 3);
    // Writes into the same bs x bs x 3 layout as uploaded(), so the two vectors compare byte for
    // byte.
    ground_compose_region(&track_field, 64 * bx, 64 * bz, 64, pixels.data());
    return pixels;
  }
  // Whether world (x, z) is painted red in its block's texture.
  static bool red_at(const std::vector<uint8_t>& block, int bx, int bz, float x, float z) {
    const float s = track_field.spacing, side = 128 * s;
    // One pixel per spacing from the block's corner, truncated: at bx = 1 and x = 1.5 x side, px =
    // 0.5 x 128 = 64.
    const int px = (int)((x - bx * side) / s), py = (int)((z - bz * side) / s);
    const uint8_t* p = &block[3 * ((size_t)px + track_field.block_size * py)];
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
  }
  window_state* window_ = nullptr;
  int saved_mode_ = 1;
};

TEST_F(DecalGround, AMovedDecalIsRepaintedAtBothPlaces) {
  // The drag below moves the decal into block 1 along x, so the field needs at least two blocks a
  // side.
  ASSERT_GE(terrain_block_count(&track_field), 2);
  const float side = 128 * track_field.spacing;  // a block's world size
  const int i = add(0.5f * side, 0.5f * side, 0.3f, 12 * track_field.spacing, 12 * track_field.spacing);
  settle();
  // Before any edit, the incrementally updated texture must already match a fresh composition.
  ASSERT_EQ(uploaded(0, 0), composed(0, 0));
  ASSERT_TRUE(red_at(uploaded(0, 0), 0, 0, 0.5f * side, 0.5f * side));
  // Dragged into the next block along x.
  editor.current_decal = i;
  mouse_at(0.5f * side, 0.5f * side);
  editor_key(menu_keys.click, 1);
  ASSERT_EQ(editor.drag_state, 1);
  mouse_at(1.5f * side, 0.5f * side);
  editor_update();
  editor_key(menu_keys.click, 0);
  ASSERT_FLOAT_EQ(decal_at(&track_field, i)->x, 1.5f * side);
  settle();
  // Both the block the decal left and the block it entered must be recomposed: red is gone at the
  // old centre and present at the new one.
  for (int bx : {0, 1}) EXPECT_EQ(uploaded(bx, 0), composed(bx, 0)) << "block " << bx;
  EXPECT_FALSE(red_at(uploaded(0, 0), 0, 0, 0.5f * side, 0.5f * side));
  EXPECT_TRUE(red_at(uploaded(1, 0), 1, 0, 1.5f * side, 0.5f * side));
  // A copy laid with "d" shows as well.
  mouse_at(1.5f * side, 0.8f * side);
  editor_key('d', 1);
  editor_key('d', 0);
  ASSERT_EQ(track_field.decals.count, 2u);
  settle();
  EXPECT_EQ(uploaded(1, 0), composed(1, 0));
}

TEST_F(DecalGround, AThinStripLiesAlongItsHeading) {
  const float s = track_field.spacing, side = 128 * s;
  // A strip 3 by 60 spacings, turned by 45 degrees.
  const float cx = 0.5f * side, cz = 0.5f * side, angle = (float)M_PI / 4;
  add(cx, cz, angle, 3 * s, 60 * s);
  settle();
  const std::vector<uint8_t> block = uploaded(0, 0);
  EXPECT_EQ(block, composed(0, 0));
  // Ahead is (-sin, -cos): the strip runs that way from its centre both
  // ways, and is bare across it.
  const float ahead[2] = {-std::sin(angle), -std::cos(angle)};
  // Points up to 25 spacings ahead of or behind the centre must be red.
  for (float t : {-25.0f, -12.0f, 0.0f, 12.0f, 25.0f})
    EXPECT_TRUE(red_at(block, 0, 0, cx + t * s * ahead[0], cz + t * s * ahead[1])) << t;
  // Points 8 and 20 spacings across must stay bare, both beyond the strip's other extent of 3
  // spacings.
  for (float t : {-20.0f, -8.0f, 8.0f, 20.0f})
    EXPECT_FALSE(red_at(block, 0, 0, cx + t * s * ahead[1], cz - t * s * ahead[0])) << t;
}

}  // namespace
