// The driver side of the ground compositor: region textures, uploads, and
// composing regions with GL in the copy and framebuffer modes.
#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "assets/gl_ext.h"
#include "assets/image.h"
#include "assets/shader.h"
#include "assets/loading.h"
#include "assets/texture.h"
#include "assets/verbose.h"
#include "core/growable_array.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "platform/log.h"
#include "terrain/bitmap.h"
#include "terrain/decal_bins.h"
#include "terrain/decals.h"
#include "terrain/ground_texture.h"
#include "terrain/height_field.h"
#include "terrain/terrain_lod.h"
#include "terrain/tiles.h"

// Draws the checkerboard into size x size RGB texels, row by row, writing the same value to all
// three channels of each texel.
void placeholder_pixels(uint8_t* out, int size, int check, int grey) {
  // A check size below 1 is raised to 1, so the divisions below never divide by zero.
  if (check < 1) check = 1;
  for (int row = 0; row < size; row++)
    for (int col = 0; col < size; col++) {
      // For example, with check 16, texel (col 20, row 5) gives 1 ^ 0 = 1, so it takes the grey
      // value; (col 20, row 20) gives 1 ^ 1 = 0 and stays black.
      const int white = ((col / check) ^ (row / check)) & 1;
      const uint8_t v = (uint8_t)(white ? grey : 0);
      // The offset is worked out in size_t, with rows packed tightly at 3 bytes a texel.
      std::memset(out + 3 * ((size_t)size * row + col), v, 3);
    }
}

namespace {

// Expects the texture to be bound. It always clamps and filters nearest, and switches the
// minifying filter to mipmaps only when ground_mipmaps is on and the mode has a source for the
// chain. Mode 3 builds the chain now from level 0, mode 2 has the driver regenerate it whenever
// level 0 changes, and mode 1 relies on the chain that upload_levels sends. Without the needed
// entry point in modes 2 and 3, filtering stays nearest, so no mip levels are needed.
void set_region_filtering(const height_field* field) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  if (!ground_mipmaps) return;
  if (field->texture_mode == 3 && gl_entry.glGenerateMipmapEXT) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    gl_entry.glGenerateMipmapEXT(GL_TEXTURE_2D);
  } else if (field->texture_mode == 2 && gl_caps.generate_mipmap) {
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  } else if (field->texture_mode == 1) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  }
}

// Uploads a base level, and in mode 1 with mipmaps its box-filtered chain.
void upload_levels(const height_field* field, const uint8_t* pixels, int size, int sub) {
  // An alignment of 1 is needed because rows of the small levels (2 x 2 is 6 bytes a row) are not
  // multiples of 4.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  int level = 0;
  // The chain is packed level after level, each s*s*3 bytes, so size 256 walks 256, 128, ..., 1,
  // which is nine levels.
  for (int s = size; s >= 1; s /= 2, level++) {
    // With sub set, the data replaces the contents of storage that already exists at this size.
    // Otherwise the storage is allocated here.
    if (sub)
      glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, s, s, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    else
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, s, s, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    // Outside mode 1 with mipmaps, only level 0 is sent.
    if (!(ground_mipmaps && field->texture_mode == 1)) break;
    pixels += (size_t)s * s * 3;
  }
}

// Texture 0 means there is no texture, so the upload is skipped. The binding is reset to 0
// afterwards.
void upload_region(height_field* field, uint32_t texture, const uint8_t* pixels, int size) {
  if (!texture) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  upload_levels(field, pixels, size, 1);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Writes into the lower-left corner of storage that new_rgb_texture already allocated, so width
// and height must fit inside that texture.
void upload_low_detail(uint32_t texture, const uint8_t* pixels, int width, int height) {
  if (!texture) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
}

const char* renderer_string() { return gl_caps.renderer; }

// Region space: the region's cells map to [-1, 1]^2 on the plane z = -1,
// x to x and z to y, so the bottom row of the render is the region's first.
struct region_frame {
  float x0, z0, span;  // world
  // With x0 0 and span 128, world x 64 maps to 0 and world x 128 maps to 1.
  float to_x(float wx) const { return -1.0f + 2.0f * (wx - x0) / span; }
  float to_y(float wz) const { return -1.0f + 2.0f * (wz - z0) / span; }
};

void draw_tiles(height_field* field, int x, int z, int size) {
  // q is the number of tiles on a side. Tiles past the grid are skipped and leave the target as it
  // was.
  const int q = 1 << field->n;
  // An impossible id, so the first tile always binds its texture. Binds happen only when the
  // texture changes, and each one closes and reopens the quad batch.
  uint32_t bound = 0xFFFFFFFFu;
  glBegin(GL_QUADS);
  for (int j = 0; j < size; j++)
    for (int i = 0; i < size; i++) {
      const int tx = x + i, tz = z + j;
      if (tx >= q || tz >= q) continue;
      const uint32_t texture = field->tile_textures[field->tilemap[tx + q * tz]];
      if (texture != bound) {
        glEnd();
        glBindTexture(GL_TEXTURE_2D, texture);
        bound = texture;
        glBegin(GL_QUADS);
      }
      // With size 64 and i 0, the quad spans x from -1 to -0.96875.
      const float x0 = -1.0f + 2.0f * i / size, x1 = -1.0f + 2.0f * (i + 1) / size;
      const float y0 = -1.0f + 2.0f * j / size, y1 = -1.0f + 2.0f * (j + 1) / size;
      // Only the inner part of the tile image is sampled, 1/16 in from each edge.
      glTexCoord2f(0.0625f, 0.0625f);
      glVertex3f(x0, y0, -1.0f);
      glTexCoord2f(0.9375f, 0.0625f);
      glVertex3f(x1, y0, -1.0f);
      glTexCoord2f(0.9375f, 0.9375f);
      glVertex3f(x1, y1, -1.0f);
      glTexCoord2f(0.0625f, 0.9375f);
      glVertex3f(x0, y1, -1.0f);
    }
  glEnd();
}

// The decals over the region, each with the texture `pick` chooses.
void draw_decals(height_field* field, const region_frame& frame, int pick) {
  if (field->hide_decals || !field->decals.data) return;
  size_t count = 0;
  // Gets the indices of the decals binned over the region's world rectangle, with their number in
  // count.
  const int32_t* list =
      decal_bins_query(field, frame.x0, frame.z0, frame.x0 + frame.span, frame.z0 + frame.span, &count);
  for (size_t i = 0; i < count; i++) {
    const decal* d = decal_at(field, list[i]);
    // pick 0 chooses the colour texture, 1 the normal map and 2 the specular texture. Decals
    // without the chosen texture are skipped.
    const uint32_t texture = pick == 0 ? d->texture : pick == 1 ? d->tnorm_texture : d->tspec_texture;
    if (!texture) continue;
    // decals_drawn counts only the colour pass. composited_count below counts every pass.
    if (pick == 0) field->decals_drawn++;
    glBindTexture(GL_TEXTURE_2D, texture);
    // extent_a along (cos, -sin), extent_b along the heading's line (sin, cos).
    const float ax = d->cos_angle * d->extent_a / 2, az = -d->sin_angle * d->extent_a / 2;
    const float bx = d->sin_angle * d->extent_b / 2, bz = d->cos_angle * d->extent_b / 2;
    // With the workaround, a decal more than 256 pixels across on the
    // region is drawn as a grid of pieces of at most 256.
    int pieces = 1;
    if (ati_workaround == 1) {
      // This is the decal's largest extent in target pixels. Extent 100, span 128 and block size
      // 512 give 400 pixels, which needs 2 pieces (200 each); the count is capped at 64.
      const float across = (d->extent_a > d->extent_b ? d->extent_a : d->extent_b) / frame.span * field->block_size;
      while (across / (float)pieces > 256.0f && pieces < 64) pieces *= 2;
    }
    const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    glBegin(GL_QUADS);
    for (int pj = 0; pj < pieces; pj++)
      for (int pi = 0; pi < pieces; pi++)
        for (const auto& c : st) {
          // u and v run across the whole decal, so the pieces share one continuous mapping. With 2
          // pieces, pi 1 and corner 0, u is 0.5 and the vertex lands on the decal's centre line.
          const float u = (pi + c[0]) / pieces, v = (pj + c[1]) / pieces;
          const float wx = d->x + (2 * u - 1) * ax + (2 * v - 1) * bx;
          const float wz = d->z + (2 * u - 1) * az + (2 * v - 1) * bz;
          glTexCoord2f(u, v);
          glVertex3f(frame.to_x(wx), frame.to_y(wz), -1.0f);
        }
    glEnd();
    field->composited_count++;
  }
}

// The low-detail texture over the region: one texel per vertex.
void draw_low_detail(height_field* field, int x, int z, int size) {
  // The low-detail grid has two cells per tile.
  const int c0 = 2 * x, r0 = 2 * z, c1 = 2 * (x + size), r1 = 2 * (z + size);
  // The texture is chosen from the region's first cell. Each texture covers 384 cells from 384k,
  // so x 200 (cell 400) selects texture 1.
  const int kx = c0 / 384, kz = r0 / 384;
  const int w = field->low_detail_count;
  // If there are no low-detail textures, or the index is past the grid, nothing is drawn.
  if (!field->low_detail_textures || kx >= w || kz >= w) return;
  glBindTexture(GL_TEXTURE_2D, field->low_detail_textures[kx + w * kz]);
  const float sx = 1.0f / (float)ground_low_detail_side(field, kx), sz = 1.0f / (float)ground_low_detail_side(field, kz);
  // Cell to texel coordinate: offset from the texture's origin, plus the 64-cell border that
  // make_textures puts before it, plus half a texel for the centre. Cell 400 in texture 1 with
  // side 512 gives (16 + 64.5) / 512, about 0.157.
  auto s = [&](int cell) { return ((float)(cell - 384 * kx) + 64.0f + 0.5f) * sx; };
  auto t = [&](int cell) { return ((float)(cell - 384 * kz) + 64.0f + 0.5f) * sz; };
  glBegin(GL_QUADS);
  glTexCoord2f(s(c0), t(r0));
  glVertex3f(-1, -1, -1);
  glTexCoord2f(s(c1), t(r0));
  glVertex3f(1, -1, -1);
  glTexCoord2f(s(c1), t(r1));
  glVertex3f(1, 1, -1);
  glTexCoord2f(s(c0), t(r1));
  glVertex3f(-1, 1, -1);
  glEnd();
}

// Covers the whole target and sends no texture coordinates.
void whole_quad() {
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, -1);
  glVertex3f(1, -1, -1);
  glVertex3f(1, 1, -1);
  glVertex3f(-1, 1, -1);
  glEnd();
}

// Makes `texture` the render target (mode 3). 0 when the framebuffer is not
// complete: the texture keeps what it held.
int bind_target(height_field* field, uint32_t texture) {
  // In mode 2 rendering goes to the current buffer and is copied out afterwards, so nothing is
  // bound here.
  if (field->texture_mode != 3) return 1;
  // One framebuffer, field->framebuffer, is shared, and each texture is attached to it in turn.
  gl_entry.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, field->framebuffer);
  gl_entry.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
  const GLenum status = gl_entry.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return 1;
  console_printf("Framebuffer error %x", (unsigned)status);
  // Unbinds so that later drawing goes back to the window.
  gl_entry.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  return 0;
}

// In mode 3 it unbinds the framebuffer and rebuilds the chain from the new level 0. In mode 2 it
// copies the lower-left block_size square of the read buffer into level 0. It leaves no texture
// bound.
void finish_target(height_field* field, uint32_t texture) {
  glBindTexture(GL_TEXTURE_2D, texture);
  if (field->texture_mode == 3) {
    gl_entry.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    if (ground_mipmaps && gl_entry.glGenerateMipmapEXT) gl_entry.glGenerateMipmapEXT(GL_TEXTURE_2D);
  } else {
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, field->block_size, field->block_size);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

void render_region(height_field* field, const uint32_t* textures, int x, int z, int size) {
  // Mode 3 without a framebuffer does nothing, and the textures keep what they held.
  if (field->texture_mode == 3 && (!field->framebuffer || !gl_entry.glBindFramebufferEXT)) return;
  // A tile is 2 * spacing world units wide, so spacing 1, x 64 and size 64 give x0 128 and span
  // 128.
  const region_frame frame = {2.0f * x * field->spacing, 2.0f * z * field->spacing, 2.0f * size * field->spacing};
  // The attribute push restores viewport, blending and enables afterwards. The matrices are pushed
  // on their own because the attribute stack does not hold them.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // At distance 1 the frustum's half-width is 0.5 * 1 / 0.5 = 1, so the square [-1, 1] on z = -1
  // fills the viewport exactly.
  glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  // The target textures must be at least block_size square, as the placeholder textures are.
  glViewport(0, 0, field->block_size, field->block_size);
  glEnable(GL_TEXTURE_2D);
  // Modulating by white draws each texture unchanged.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, 1);

  // Colour: tiles, decals, then twice the product with the shading.
  if (bind_target(field, textures[0])) {
    glDisable(GL_BLEND);
    draw_tiles(field, x, z, size);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    draw_decals(field, frame, 0);
    // With normal mapping the shading is not multiplied into the colour. The low-detail data goes
    // to textures[1] instead.
    if (!field->normal_mapped) {
      // The result is src * dst + dst * src = 2 * src * dst, so a shading texel of 0.5 leaves the
      // colour as it is and 0.25 halves it.
      glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
      draw_low_detail(field, x, z, size);
    }
    glDisable(GL_BLEND);
    finish_target(field, textures[0]);
  }
  if (field->normal_mapped) {
    // The packed normals, with the decals' normal maps composed onto them.
    if (textures[1] && bind_target(field, textures[1])) {
      // The low-detail texture is the base of the normal texture.
      draw_low_detail(field, x, z, size);
      // Composing the decals' normal maps needs shaders and multitexture. The region's low-detail
      // texture is also bound on unit 1 while shader_terrain_normals draws the decals.
      if (shaders_active && gl_entry.glActiveTextureARB && field->low_detail_textures) {
        gl_entry.glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, field->low_detail_textures[(2 * x / 384) + field->low_detail_count * (2 * z / 384)]);
        gl_entry.glActiveTextureARB(GL_TEXTURE0_ARB);
        shader_use(shader_terrain_normals);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        draw_decals(field, frame, 1);
        glDisable(GL_BLEND);
        // Switches back to the fixed shader and clears unit 1, so later drawing does not see that
        // texture.
        shader_use(shader_fixed);
        gl_entry.glActiveTextureARB(GL_TEXTURE1_ARB);
        glBindTexture(GL_TEXTURE_2D, 0);
        gl_entry.glActiveTextureARB(GL_TEXTURE0_ARB);
      }
      finish_target(field, textures[1]);
    }
    // Specular: none, then the decals' own.
    if (textures[2] && bind_target(field, textures[2])) {
      // With texturing off, the flat colour (0, 1, 1) fills the target before the decals are
      // blended over it.
      glDisable(GL_TEXTURE_2D);
      glColor4f(0, 1, 1, 1);
      whole_quad();
      glColor4f(1, 1, 1, 1);
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      draw_decals(field, frame, 2);
      glDisable(GL_BLEND);
      finish_target(field, textures[2]);
    }
  }
  // The matrices are popped before the attributes because glPopAttrib does not restore them.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

// Returns 0 if no id is generated. Only level 0 is allocated, so the filter must not be a mipmap
// filter.
uint32_t new_rgb_texture(const uint8_t* pixels, int width, int height, GLint filter) {
  GLuint id = 0;
  glGenTextures(1, &id);
  if (!id) return 0;
  glBindTexture(GL_TEXTURE_2D, id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  return id;
}

void make_textures(height_field* field) {
  // Low-detail textures are made only outside mode 1.
  if (field->texture_mode != 1 && field->low_detail_textures) {
    loading_show("Creating low detail textures");
    const int w = field->low_detail_count;
    // This buffer holds the largest side, 512 x 512 texels.
    std::vector<uint8_t> image((size_t)512 * 512 * 3);
    for (int kz = 0; kz < w; kz++)
      for (int kx = 0; kx < w; kx++) {
        const int sx = ground_low_detail_side(field, kx), sz = ground_low_detail_side(field, kz);
        // Each texture is built from 64 cells before its origin, so texture 0 starts at -64, which
        // is clamped to the grid.
        build_low_detail_textures(field, image.data(), 384 * kx - 64, 384 * kz - 64, sx, sz);
        field->low_detail_textures[kx + w * kz] = new_rgb_texture(image.data(), sx, sz, GL_LINEAR);
      }
    // Every texture was just built, so all dirty bits are cleared and the upload cursor restarts.
    if (field->low_detail_dirty) std::memset(field->low_detail_dirty, 0, (size_t)bitmap_bytes((int64_t)w * w));
    field->low_detail_cursor = 0;
    if (verbose) log_printf("%lu bytes texture memory used after low detail ground textures\n", (unsigned long)texture_bytes);
  }
  loading_show("Creating LOD textures");
  const int sets = field->normal_mapped ? 3 : 1;
  for (int level = 0; level < lod_texture_levels; level++)
    for (int j = 0; j < lod_texture_window; j++)
      for (int k = 0; k < lod_texture_window; k++)
        for (int set = 0; set < sets; set++)
          field->lod_textures[set][level][j][k] = make_placeholder_texture(field, 64 >> level, (1530 - 255 * level) / 6);
  const int blocks = terrain_block_count(field);
  for (int set = 0; set < sets; set++)
    if (field->block_textures[set])
      for (int b = 0; b < blocks * blocks; b++) field->block_textures[set][b] = make_placeholder_texture(field, 16, 0);
}

// Hooks for the LOD code: the first uploads one stale texture, the second uploads all of them.
void upload_stale(height_field* field) { ground_upload_stale_lod(field, 1); }
void upload_all(height_field* field) { ground_upload_stale_lod(field, 0); }

int load_image(const char* name, uint8_t** pixels, int32_t* width, int32_t* height) {
  return image_load_cached(name, pixels, width, height);
}
void delete_textures(const uint32_t* ids, int count) { glDeleteTextures(count, ids); }
uint32_t create_framebuffer() {
  // Returns 0 without framebuffer support, and mode 3 rendering then skips.
  if (!gl_caps.framebuffer_object || !gl_entry.glGenFramebuffersEXT) return 0;
  GLuint framebuffer = 0;
  gl_entry.glGenFramebuffersEXT(1, &framebuffer);
  return framebuffer;
}
void delete_framebuffer(uint32_t framebuffer) {
  if (gl_entry.glDeleteFramebuffersEXT) gl_entry.glDeleteFramebuffersEXT(1, &framebuffer);
}

}  // namespace

// In mode 1 with mipmaps, the chain is built on the processor behind the base level and sent
// whole. Otherwise only the base is sent, and set_region_filtering either generates the chain
// (mode 3) or flags it for the driver (mode 2).
uint32_t make_placeholder_texture(height_field* field, int check, int grey) {
  const int bs = field->block_size;
  std::vector<uint8_t> pixels((size_t)bs * bs * 3);
  placeholder_pixels(pixels.data(), bs, check, grey);
  GLuint id = 0;
  glGenTextures(1, &id);
  if (!id) return 0;
  glBindTexture(GL_TEXTURE_2D, id);
  if (ground_mipmaps && field->texture_mode == 1) {
    std::vector<uint8_t> chain(image_chain_size(bs, bs, 3));
    std::memcpy(chain.data(), pixels.data(), pixels.size());
    image_build_mips_rgb(chain.data(), bs, bs);
    upload_levels(field, chain.data(), bs, 0);
  } else {
    upload_levels(field, pixels.data(), bs, 0);
  }
  set_region_filtering(field);
  glBindTexture(GL_TEXTURE_2D, 0);
  return id;
}

// Overwrites every hook on each call.
void ground_gl_install() {
  ground_gl.upload_region = upload_region;
  ground_gl.render_region = render_region;
  ground_gl.upload_low_detail = upload_low_detail;
  ground_gl.renderer = renderer_string;
  terrain_textures.load_texture = texture_load;
  terrain_textures.load_image = load_image;
  terrain_textures.delete_textures = delete_textures;
  terrain_textures.create_framebuffer = create_framebuffer;
  terrain_textures.delete_framebuffer = delete_framebuffer;
  terrain_lod_uploads.upload_stale = upload_stale;
  terrain_lod_uploads.upload_all = upload_all;
  terrain_lod_uploads.make_textures = make_textures;
}
