// The ground-texture compositor: dirty stamps, the LOD windows and the
// processor's compositing. The driver work is behind ground_gl.
#include "terrain/ground_texture.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "assets/image.h"
#include "core/clamp.h"
#include "core/growable_array.h"
#include "core/memory.h"
#include "platform/log.h"
#include "terrain/bitmap.h"
#include "terrain/decal_bins.h"
#include "terrain/decals.h"
#include "terrain/height_field.h"
#include "terrain/terrain_mesh.h"

// A value of -1 means the renderer has not been checked yet. update_ground_textures settles it to
// 0 or 1 once a renderer query exists.
int ati_workaround = -1;
// When nonzero, each composed region image gets its mip levels built before upload.
int ground_mipmaps = 0;
ground_gl_table ground_gl;

namespace {

// Rounds towards negative infinity for b > 0, whereas plain division truncates towards zero. For
// example, floor_div(-1, 384) is -1 and floor_div(-449, 384) is -2.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A negative lowest LOD level is treated as level 0.
int lowest_level(void) { return ground_texture_level0 < 0 ? 0 : ground_texture_level0; }

// The stamp an edit leaves: the current generation, but never 0, which
// means current (the first frames run at generation 0).
int32_t stale_stamp(const height_field* field) { return field->generation > 0 ? field->generation : 1; }

// Region blocks span 128 cells (>> 7). Only a texture stamped 0 (current) takes the new stamp: an
// already stale one keeps its older stamp, so its age counts from the first edit. A block at -1
// (never built) also stays -1. Nothing is stamped before the block stamps exist.
void invalidate(height_field* field, int x0, int z0, int x1, int z1) {
  if (!field->block_stamps) return;
  const int blocks = terrain_block_count(field);
  const int32_t stamp = stale_stamp(field);
  for (int bz = clampi(z0 >> 7, 0, blocks - 1); bz <= clampi(z1 >> 7, 0, blocks - 1); bz++)
    for (int bx = clampi(x0 >> 7, 0, blocks - 1); bx <= clampi(x1 >> 7, 0, blocks - 1); bx++)
      if (field->block_stamps[bx + blocks * bz] == 0) field->block_stamps[bx + blocks * bz] = stamp;
  for (int level = lowest_level(); level < lod_texture_levels; level++) {
    const int ox = lod_window_origin(field->lod_centre[0], level, field->n);
    const int oz = lod_window_origin(field->lod_centre[1], level, field->n);
    for (int j = 0; j < lod_texture_window; j++)
      for (int k = 0; k < lod_texture_window; k++) {
        // Window slot k at a level covers texels (ox + k) << level, which is cells (ox + k) <<
        // (level + 1). For example, level 0 with ox 10 gives cells 20–22. The overlap test
        // includes both ends, so an edit on a shared edge stales both slots.
        const int a = (ox + k) << (level + 1), b = (ox + k + 1) << (level + 1);
        const int c = (oz + j) << (level + 1), d = (oz + j + 1) << (level + 1);
        if (x1 < a || x0 > b || z1 < c || z0 > d) continue;
        if (field->lod_texture_stamps[level][j][k] == 0) field->lod_texture_stamps[level][j][k] = stamp;
      }
  }
}

}  // namespace

// Always uses the region stamping, whatever texture_mode is.
void ground_invalidate_rect(height_field* field, int x0, int z0, int x1, int z1) { invalidate(field, x0, z0, x1, z1); }

void ground_mark_dirty(height_field* field, int x0, int z0, int x1, int z1) {
  if (field->texture_mode == 1) {
    invalidate(field, x0, z0, x1, z1);
    return;
  }
  // In the other modes the low-detail textures covering the rectangle are flagged instead, if
  // their dirty bitmap exists.
  if (!field->low_detail_dirty) return;
  // Low-detail texture k holds cells 384k - 64 up to 384k + 448.
  const int w = field->low_detail_count;
  // Takes the first k whose end 384k + 448 exceeds x0 and the last k whose start 384k - 64 is at
  // most x1. For example, cells 400..400 give textures 0 and 1, since 400 lies in both -64..448
  // and 320..832.
  for (int kz = clampi(floor_div(z0 - 448, 384) + 1, 0, w - 1); kz <= clampi(floor_div(z1 + 64, 384), 0, w - 1); kz++)
    for (int kx = clampi(floor_div(x0 - 448, 384) + 1, 0, w - 1); kx <= clampi(floor_div(x1 + 64, 384), 0, w - 1); kx++)
      bitmap_set(field->low_detail_dirty, kx + (int64_t)w * kz);
}

void ground_mark_dirty_clamped(height_field* field, int x0, int z0, int x1, int z1) {
  // The rectangle is clamped to vertex indices 0..size-1.
  const int last = field->size - 1;
  ground_mark_dirty(field, clampi(x0, 0, last), clampi(z0, 0, last), clampi(x1, 0, last),
                    clampi(z1, 0, last));
}

// ---------------------------------------------------------------------------
// Span painters.

uint8_t ground_blend(int s, int a, int d) {
  // Both extremes return a channel exactly. Other alphas blend at 16 bits after scaling by 257.
  // For example, s = 255, a = 128, d = 0 gives 32895 >> 8 = 128.
  if (a == 0) return (uint8_t)d;
  if (a == 255) return (uint8_t)s;
  // The products reach 65535^2: unsigned, or bright translucent pixels
  // overflow.
  uint32_t c = (((uint32_t)(s * 257) * (uint32_t)(a * 257)) >> 16) +
               (((uint32_t)(d * 257) * (uint32_t)((255 - a) * 257)) >> 16);
  // Two truncated products can round up together, so the sum is capped before the top byte is
  // taken.
  if (c > 65535) c = 65535;
  return (uint8_t)(c >> 8);
}

void ground_span_nearest(uint8_t* out, int count, const uint8_t* image, int w, int h, int32_t u, int32_t v,
                         int32_t du, int32_t dv) {
  // u and v are 16.16 texel coordinates, stepped by du and dv per output pixel. The output is RGB
  // and the image is RGBA, whose alpha blends over what is already in out.
  for (int k = 0; k < count; k++, out += 3, u += du, v += dv) {
    uint32_t tx = (uint32_t)u >> 16, ty = (uint32_t)v >> 16;
    // Any u or v past the image's far edge is clamped to its last column or row.
    if (tx > (uint32_t)(w - 1)) tx = (uint32_t)(w - 1);
    if (ty > (uint32_t)(h - 1)) ty = (uint32_t)(h - 1);
    const uint8_t* t = image + 4 * (tx + (size_t)w * ty);
    for (int c = 0; c < 3; c++) out[c] = ground_blend(t[c], t[3], out[c]);
  }
}

void ground_span_bilinear(uint8_t* out, int count, const uint8_t* image, int w, int h, int32_t u, int32_t v,
                          int32_t du, int32_t dv) {
  // Half a texel (32768) is subtracted so samples fall between texel centres. The top is clamped
  // so x0 + 1 stays inside the image. A one-texel side makes the limit negative, and it becomes 0.
  const int64_t umax = (int64_t)(w - 1) * 65536 - 1, vmax = (int64_t)(h - 1) * 65536 - 1;
  for (int k = 0; k < count; k++, out += 3, u += du, v += dv) {
    int64_t uu = (int64_t)u - 32768, vv = (int64_t)v - 32768;
    uu = uu < 0 ? 0 : uu > umax ? (umax < 0 ? 0 : umax) : uu;
    vv = vv < 0 ? 0 : vv > vmax ? (vmax < 0 ? 0 : vmax) : vv;
    const int x0 = (int)(uu >> 16), y0 = (int)(vv >> 16);
    const int x1 = x0 + 1 < w ? x0 + 1 : x0, y1 = y0 + 1 < h ? y0 + 1 : y0;
    const uint32_t fx = (uint32_t)(uu & 65535), fy = (uint32_t)(vv & 65535);
    const uint8_t* t00 = image + 4 * (x0 + (size_t)w * y0);
    const uint8_t* t10 = image + 4 * (x1 + (size_t)w * y0);
    const uint8_t* t01 = image + 4 * (x0 + (size_t)w * y1);
    const uint8_t* t11 = image + 4 * (x1 + (size_t)w * y1);
    int texel[4];
    for (int c = 0; c < 4; c++) {
      // Weights are 65535 - f and f. The alpha channel is filtered with the colour channels, then
      // used to blend.
      const uint32_t top = (t00[c] * (65535 - fx) + t10[c] * fx) >> 16;
      const uint32_t bottom = (t01[c] * (65535 - fx) + t11[c] * fx) >> 16;
      uint32_t value = (top * (65535 - fy) + bottom * fy) >> 16;
      // The weights sum to 65535, so a full texel loses one step: round it
      // back where all four agree.
      if (t00[c] == t10[c] && t00[c] == t01[c] && t00[c] == t11[c]) value = t00[c];
      texel[c] = value > 255 ? 255 : (int)value;
    }
    for (int c = 0; c < 3; c++) out[c] = ground_blend(texel[c], texel[3], out[c]);
  }
}

// ---------------------------------------------------------------------------
// Compositing on the processor.

namespace {

// The level of an RGBA chain to sample at about `pixels` pixels across,
// halving while both sides exceed it and stay at least 2.
const uint8_t* pick_mip(const uint8_t* image, int* w, int* h, float pixels) {
  // The chain is stored level after level, each w·h·4 bytes. Example: 256 wide with 64 pixels goes
  // 256 → 128 → 64 and stops, since 64 is not over 64.
  while (*w >= 2 && *h >= 2 && (float)*w > pixels && (float)*h > pixels) {
    image += (size_t)*w * *h * 4;
    *w /= 2;
    *h /= 2;
  }
  return image;
}

void reshade_region(height_field* field, int c0, int r0, int c1, int r1) {
  // Only vertices flagged in vertex_dirty are reshaded, and each flag is cleared after its vertex
  // is shaded. The range is clamped to the grid.
  if (!field->vertex_dirty || !field->shading) return;
  const int r = field->size;
  for (int row = clampi(r0, 0, r - 1); row <= clampi(r1, 0, r - 1); row++)
    for (int col = clampi(c0, 0, r - 1); col <= clampi(c1, 0, r - 1); col++) {
      const int64_t k = col + (int64_t)r * row;
      if (!bitmap_test(field->vertex_dirty, k)) continue;
      terrain_shade_vertex(field, col, row, field->shading + 3 * k);
      bitmap_clear(field->vertex_dirty, k);
    }
}

}  // namespace

void ground_paint_decal_cpu(height_field* field, const decal* d, int x, int z, int size, uint8_t* out) {
  // A decal with no image, an empty image or a non-positive extent draws nothing.
  if (!d->image || d->image_width < 1 || d->image_height < 1 || d->extent_a <= 0.0f || d->extent_b <= 0.0f) return;
  const int bs = field->block_size;
  // Example: size 64 texels, spacing 4 and block_size 256 give a 2-unit pixel. A texel is 2 cells,
  // so the region starts at 2·x·spacing.
  const double pixel = 2.0 * size * field->spacing / bs;  // world size of a pixel
  const double origin_x = 2.0 * x * field->spacing, origin_z = 2.0 * z * field->spacing;
  // Decal coordinates (s, t), 0..1 over the decal, at a pixel centre, and
  // their steps along a row and down a column.
  // extent_a lies along (cos, -sin) and extent_b along (sin, cos): the
  // decal's heading (-sin, -cos) runs along extent_b, as the editor shows it.
  const double ca = d->cos_angle, sa = -d->sin_angle, a = d->extent_a, b = d->extent_b;
  // These are the changes in s and t for one pixel step along x (one row) and along z (one
  // column).
  const double ds_x = pixel * ca / a, dt_x = -pixel * sa / b;
  const double ds_z = pixel * sa / a, dt_z = pixel * ca / b;
  int w = d->image_width, h = d->image_height;
  const uint8_t* image = d->image;
  // Pick the level whose texel is about a pixel along both axes.
  while (w >= 2 && h >= 2) {
    const double ux = ds_x * w, vx = dt_x * h, uz = ds_z * w, vz = dt_z * h;
    if (ux * ux + vx * vx < 4.0 || uz * uz + vz * vz < 4.0) break;
    image += (size_t)w * h * 4;
    w /= 2;
    h /= 2;
  }
  const double ux = ds_x * w, vx = dt_x * h, uz = ds_z * w, vz = dt_z * h;
  // Bilinear filtering is used when a pixel step covers under one texel along either axis;
  // otherwise nearest sampling is used.
  const int bilinear = ux * ux + vx * vx < 1.0 || uz * uz + vz * vz < 1.0;
  // Only the row steps are needed in fixed point, since each row recomputes its own start from s0
  // and t0.
  const int32_t du = (int32_t)std::lround(ds_x * w * 65536.0), dv = (int32_t)std::lround(dt_x * h * 65536.0);
  for (int py = 0; py < bs; py++) {
    const double wz = origin_z + (py + 0.5) * pixel - d->z;
    const double wx = origin_x + 0.5 * pixel - d->x;
    // s0 and t0 are the decal coordinates at the centre of pixel 0 of row py.
    const double s0 = (wx * ca + wz * sa) / a + 0.5;
    const double t0 = (-wx * sa + wz * ca) / b + 0.5;
    // The span of pixels whose centres lie inside the decal on this row.
    double lo = 0.0, hi = bs - 1;
    // Solves 0 ≤ start + step·p ≤ 1 for p and narrows [lo, hi] to it. A zero step keeps the whole
    // row, or empties it when start lies outside [0, 1).
    auto limit = [&](double start, double step) {
      if (step == 0.0) {
        if (start < 0.0 || start >= 1.0) hi = -1.0;
        return;
      }
      double p0 = (0.0 - start) / step, p1 = (1.0 - start) / step;
      if (p0 > p1) std::swap(p0, p1);
      if (p0 > lo) lo = p0;
      if (p1 < hi) hi = p1;
    };
    limit(s0, ds_x);
    limit(t0, dt_x);
    // A step of almost nothing (a decal turned a right angle in floats)
    // puts the limits far out; lo and hi stay inside the row only while
    // they do not cross.
    if (!(lo <= hi)) continue;
    // Rounding can leave an end pixel whose centre is just outside the decal. The loops below trim
    // such ends by testing s and t directly.
    int first = (int)std::ceil(lo), last = (int)std::floor(hi);
    // Keep the ends strictly inside (a centre exactly on the far edge is out).
    while (first <= last) {
      const double s = s0 + ds_x * first, t = t0 + dt_x * first;
      if (s >= 0.0 && s < 1.0 && t >= 0.0 && t < 1.0) break;
      first++;
    }
    while (last >= first) {
      const double s = s0 + ds_x * last, t = t0 + dt_x * last;
      if (s >= 0.0 && s < 1.0 && t >= 0.0 && t < 1.0) break;
      last--;
    }
    if (first > last) continue;
    // The span starts at the first inside pixel, in 16.16 texel units of the chosen mip level.
    const int32_t u = (int32_t)std::lround((s0 + ds_x * first) * w * 65536.0);
    const int32_t v = (int32_t)std::lround((t0 + dt_x * first) * h * 65536.0);
    uint8_t* row = out + 3 * ((size_t)bs * py + first);
    if (bilinear)
      ground_span_bilinear(row, last - first + 1, image, w, h, u, v, du, dv);
    else
      ground_span_nearest(row, last - first + 1, image, w, h, u, v, du, dv);
  }
}

int ground_compose_region(height_field* field, int x, int z, int size, uint8_t* out) {
  const int bs = field->block_size;
  const int q = 1 << field->n;
  // Pixels whose tile has no image stay black. The region is tiles (x, z) to (x + size, z + size)
  // of the 2^n-texel map.
  std::memset(out, 0, (size_t)bs * bs * 3);
  // Vertex shading must be current before it is multiplied in below.
  reshade_region(field, 2 * x, 2 * z, 2 * (x + size), 2 * (z + size));
  // per_tile is the number of output pixels across one tile, used to pick each tile image's mip
  // level.
  const float per_tile = (float)bs / (float)size;
  // The mip level of every tile image, chosen once for the region.
  const uint8_t* level[tile_table_size];
  int lw[tile_table_size], lh[tile_table_size];
  for (int t = 0; t < field->tile_count; t++) {
    lw[t] = field->tile_image_width[t];
    lh[t] = field->tile_image_height[t];
    level[t] = field->tile_image_pixels[t] ? pick_mip(field->tile_image_pixels[t], &lw[t], &lh[t], per_tile) : nullptr;
  }
  for (int py = 0; py < bs; py++) {
    const double fz = (py + 0.5) * size / bs;
    const int tz = clampi(z + (int)fz, 0, q - 1);
    const double vz = fz - std::floor(fz);
    for (int px = 0; px < bs; px++) {
      const double fx = (px + 0.5) * size / bs;
      const int tx = clampi(x + (int)fx, 0, q - 1);
      const int tile = field->tilemap[tx + q * tz];
      const uint8_t* image = level[tile];
      if (!image) continue;
      const double vx = fx - std::floor(fx);
      // Only the middle of each tile image, from 1/16 to 15/16, is sampled. For example, vx = 0 on
      // a 64-texel image reads column 4.
      const int sx = clampi((int)((0.0625 + 0.875 * vx) * lw[tile]), 0, lw[tile] - 1);
      const int sy = clampi((int)((0.0625 + 0.875 * vz) * lh[tile]), 0, lh[tile] - 1);
      // Only RGB is copied: tile alpha is ignored.
      std::memcpy(out + 3 * ((size_t)bs * py + px), image + 4 * (sx + (size_t)lw[tile] * sy), 3);
    }
  }
  if (!field->hide_decals && field->decals.data) {
    const float x0 = 2.0f * x * field->spacing, z0 = 2.0f * z * field->spacing;
    const float span = 2.0f * size * field->spacing;
    size_t count = 0;
    // Decals are looked up by the region's world square and drawn in the order the bins return
    // them.
    const int32_t* list = decal_bins_query(field, x0, z0, x0 + span, z0 + span, &count);
    for (size_t i = 0; i < count; i++) ground_paint_decal_cpu(field, decal_at(field, list[i]), x, z, size, out);
    field->composited_count += (int)count;
    field->decals_drawn += (int)count;
  }
  // Times the shading, bilinear over the vertices at each pixel centre; the
  // shading is held at half scale, so 128 leaves the pixel as it is.
  const int r = field->size;
  for (int py = 0; py < bs; py++) {
    // Pixel centres are mapped into vertex coordinates (2 per texel), and the weights are kept in
    // 16.16.
    const double cz = 2.0 * z + (py + 0.5) * 2.0 * size / bs;
    const int j0 = clampi((int)std::floor(cz), 0, r - 1), j1 = clampi(j0 + 1, 0, r - 1);
    const int64_t wz = (int64_t)((cz - std::floor(cz)) * 65536.0);
    for (int px = 0; px < bs; px++) {
      const double cx = 2.0 * x + (px + 0.5) * 2.0 * size / bs;
      const int i0 = clampi((int)std::floor(cx), 0, r - 1), i1 = clampi(i0 + 1, 0, r - 1);
      const int64_t wx = (int64_t)((cx - std::floor(cx)) * 65536.0);
      uint8_t* p = out + 3 * ((size_t)bs * py + px);
      for (int c = 0; c < 3; c++) {
        const int64_t s00 = field->shading[3 * (i0 + (int64_t)r * j0) + c], s10 = field->shading[3 * (i1 + (int64_t)r * j0) + c];
        const int64_t s01 = field->shading[3 * (i0 + (int64_t)r * j1) + c], s11 = field->shading[3 * (i1 + (int64_t)r * j1) + c];
        const int64_t top = s00 * (65536 - wx) + s10 * wx, bottom = s01 * (65536 - wx) + s11 * wx;
        // shade is shading·2^16, so (p·shade) >> 23 equals p·shading/128. For example, p = 200
        // with shading 64 gives 100.
        const int64_t shade = (top * (65536 - wz) + bottom * wz) >> 16;  // 16.16
        const int64_t value = (p[c] * shade) >> 23;
        p[c] = (uint8_t)(value > 255 ? 255 : value);
      }
    }
  }
  // Returns the number of tiles composed.
  return size * size;
}

// ---------------------------------------------------------------------------
// The per-frame driver.

namespace {

uint8_t* scratch(height_field* field) {
  // One scratch image is made on first use and kept on the field. Region and low-detail builds
  // share it.
  if (!field->scratch_image) field->scratch_image = (uint8_t*)xmalloc(ground_scratch_bytes);
  return field->scratch_image;
}

void build_region(height_field* field, const uint32_t* const* sets, int x, int z, int size) {
  uint32_t textures[3] = {0, 0, 0};
  // Without normal mapping only the first texture of a set is used.
  const int count = field->normal_mapped ? 3 : 1;
  for (int s = 0; s < count; s++) textures[s] = sets[s] ? *sets[s] : 0;
  field->composited_count++;
  // Mode 1 composes on the processor and uploads into the first texture. The other modes hand the
  // region to the driver's renderer, which fills all textures. Either hook may be absent.
  if (field->texture_mode == 1) {
    uint8_t* image = scratch(field);
    ground_compose_region(field, x, z, size, image);
    if (ground_mipmaps) image_build_mips_rgb(image, field->block_size, field->block_size);
    if (ground_gl.upload_region) ground_gl.upload_region(field, textures[0], image, field->block_size);
  } else if (ground_gl.render_region) {
    ground_gl.render_region(field, textures, x, z, size);
  }
}

void build_block(height_field* field, int bx, int bz) {
  const int blocks = terrain_block_count(field);
  const uint32_t* sets[3] = {nullptr, nullptr, nullptr};
  for (int s = 0; s < 3; s++)
    if (field->block_textures[s]) sets[s] = &field->block_textures[s][bx + blocks * bz];
  // A block is 64 texels, or 128 cells, matching the >> 7 in invalidate. Its stamp is cleared
  // after the build.
  build_region(field, sets, 64 * bx, 64 * bz, 64);
  field->block_stamps[bx + blocks * bz] = 0;
}

void build_slot(height_field* field, int level, int j, int k) {
  const int ox = lod_window_origin(field->lod_centre[0], level, field->n);
  const int oz = lod_window_origin(field->lod_centre[1], level, field->n);
  const uint32_t* sets[3] = {&field->lod_textures[0][level][j][k], &field->lod_textures[1][level][j][k],
                             &field->lod_textures[2][level][j][k]};
  // Slot (j, k) covers 1 << level texels, starting at texel (ox + k) << level.
  build_region(field, sets, (ox + k) << level, (oz + j) << level, 1 << level);
  field->lod_ready[level][j][k] = 1;
  field->lod_texture_stamps[level][j][k] = 0;
}

// Moves a level's window from old_centre to the camera: ids still inside
// keep their content, the leaving ones serve the entering slots.
void place_window(height_field* field, int level, const int old_centre[2]) {
  const int n = field->n;
  // A centre below -999999 means there was no earlier window. It is treated as a shift of 4, which
  // moves every slot out.
  const int far = old_centre[0] < -999999 || old_centre[1] < -999999;
  const int mx = far ? 4 : lod_window_origin(field->lod_centre[0], level, n) - lod_window_origin(old_centre[0], level, n);
  const int mz = far ? 4 : lod_window_origin(field->lod_centre[1], level, n) - lod_window_origin(old_centre[1], level, n);
  if (mx == 0 && mz == 0) return;
  const int size = lod_texture_window;
  for (int set = 0; set < 3; set++) {
    uint32_t old[lod_texture_window][lod_texture_window];
    std::memcpy(old, field->lod_textures[set][level], sizeof old);
    for (int j = 0; j < size; j++)
      for (int k = 0; k < size; k++) field->lod_textures[set][level][j][k] = old[(j + mz) & 3][(k + mx) & 3];
  }
  int32_t ready[lod_texture_window][lod_texture_window], stamps[lod_texture_window][lod_texture_window];
  std::memcpy(ready, field->lod_ready[level], sizeof ready);
  std::memcpy(stamps, field->lod_texture_stamps[level], sizeof stamps);
  for (int j = 0; j < size; j++)
    for (int k = 0; k < size; k++) {
      const int oj = j + mz, ok = k + mx;
      const int inside = !far && oj >= 0 && ok >= 0 && oj < size && ok < size;
      // Slots whose content came from outside the old window lose their ready flag and stamp, so
      // they are built anew.
      field->lod_ready[level][j][k] = inside ? ready[oj][ok] : 0;
      field->lod_texture_stamps[level][j][k] = inside ? stamps[oj][ok] : 0;
    }
}

}  // namespace

void update_ground_textures(height_field* field) {
  // Nothing runs before heights and block stamps exist.
  if (!field->heights || !field->block_stamps) return;
  if (ati_workaround < 0 && ground_gl.renderer) {
    // The renderer string is checked once, on the first update after a renderer query is
    // available.
    const char* renderer = ground_gl.renderer();
    ati_workaround = renderer && std::strstr(renderer, "ATI Radeon X1270") ? 1 : 0;
    if (ati_workaround) log_printf("Working around ATI Radeon X1270 bug\n");
  }
  const int blocks = terrain_block_count(field);
  for (int bz = 0; bz < blocks; bz++)
    for (int bx = 0; bx < blocks; bx++)
      if (field->block_stamps[bx + blocks * bz] == -1) build_block(field, bx, bz);

  const int old_centre[2] = {field->lod_centre[0], field->lod_centre[1]};
  // The window centre is the camera's cell, from x and z.
  field->lod_centre[0] = (int)std::floor(field->camera_position[0] / field->spacing);
  field->lod_centre[1] = (int)std::floor(field->camera_position[2] / field->spacing);
  field->composited_count = 0;
  // Windows must move before the readiness check below, since moving clears the flags of slots
  // that entered the window.
  for (int level = lod_texture_levels - 1; level >= 0; level--) place_window(field, level, old_centre);

  const int l0 = lowest_level();
  // From the coarsest level down, at most one unready slot per level is built each frame.
  for (int level = lod_texture_levels - 1; level >= l0; level--) {
    int done = 0;
    for (int j = 0; j < lod_texture_window && !done; j++)
      for (int k = 0; k < lod_texture_window && !done; k++)
        if (!field->lod_ready[level][j][k]) {
          build_slot(field, level, j, k);
          done = 1;
        }
  }

  // The oldest stale texture: LOD slots first, a later one winning only when
  // strictly older.
  int32_t oldest = 0;
  int which = -1, wl = 0, wj = 0, wk = 0;
  for (int level = l0; level < lod_texture_levels; level++)
    for (int j = 0; j < lod_texture_window; j++)
      for (int k = 0; k < lod_texture_window; k++) {
        const int32_t s = field->lod_texture_stamps[level][j][k];
        if (s > 0 && (which < 0 || s < oldest)) {
          oldest = s;
          which = 0;
          wl = level;
          wj = j;
          wk = k;
        }
      }
  for (int b = 0; b < blocks * blocks; b++) {
    const int32_t s = field->block_stamps[b];
    if (s > 0 && (which < 0 || s < oldest)) {
      oldest = s;
      which = 1;
      wj = b / blocks;
      wk = b % blocks;
    }
  }
  if (which == 0) build_slot(field, wl, wj, wk);
  // wk and wj are the block's x and z.
  if (which == 1) build_block(field, wk, wj);
}

// One RGB texel per vertex: packed normals when normal mapping is on and normal bytes exist,
// otherwise the shading. A dirty vertex is refreshed and its flag cleared before it is copied.
// Positions beyond the grid repeat the edge vertex.
void build_low_detail_textures(height_field* field, uint8_t* out, int x0, int z0, int w, int h) {
  const int r = field->size;
  for (int j = 0; j < h; j++)
    for (int i = 0; i < w; i++) {
      const int col = clampi(x0 + i, 0, r - 1), row = clampi(z0 + j, 0, r - 1);
      const int64_t k = col + (int64_t)r * row;
      const uint8_t* from;
      if (field->normal_mapped && field->normal_bytes) {
        if (field->normal_dirty && bitmap_test(field->normal_dirty, k)) {
          terrain_pack_normal(field, col, row, field->normal_bytes + 3 * k);
          bitmap_clear(field->normal_dirty, k);
        }
        from = field->normal_bytes + 3 * k;
      } else {
        if (field->vertex_dirty && bitmap_test(field->vertex_dirty, k)) {
          terrain_shade_vertex(field, col, row, field->shading + 3 * k);
          bitmap_clear(field->vertex_dirty, k);
        }
        from = field->shading + 3 * k;
      }
      std::memcpy(out + 3 * (i + (size_t)w * j), from, 3);
    }
}

// Texels a side of low-detail texture k: the smallest power of two holding
// the cells left from its origin plus its borders, at most 512.
int ground_low_detail_side(const height_field* field, int k) {
  // For example, n = 7 needs 256 - 0 + 128 = 384 texels for k = 0, which rounds up to 512.
  const int need = (1 << (field->n + 1)) - 384 * k + 128;
  int p = 1;
  while (p < need && p < 512) p <<= 1;
  return p;
}

void ground_upload_stale_lod(height_field* field, int limit) {
  // Only modes other than 1 with a low-detail dirty bitmap upload here.
  if (field->texture_mode == 1 || !field->low_detail_dirty) return;
  const int w = field->low_detail_count;
  const int total = w * w;
  int done = 0;
  // The cursor carries over between calls, so the work is spread round all textures over frames.
  // Each call looks at every texture at most once, and a limit of 0 or less means no limit.
  for (int examined = 0; examined < total; examined++) {
    if (limit > 0 && done >= limit) break;
    const int k = field->low_detail_cursor;
    field->low_detail_cursor = (k + 1) % total;
    if (!bitmap_test(field->low_detail_dirty, k)) continue;
    bitmap_clear(field->low_detail_dirty, k);
    const int kx = k % w, kz = k / w;
    // The region textures over this texture's 384-cell square are stamped stale too.
    invalidate(field, 384 * kx, 384 * kz, 384 * kx + 383, 384 * kz + 383);
    const int sx = ground_low_detail_side(field, kx), sz = ground_low_detail_side(field, kz);
    uint8_t* image = scratch(field);
    // The image starts 64 cells before the texture's square, the left border of its range.
    build_low_detail_textures(field, image, 384 * kx - 64, 384 * kz - 64, sx, sz);
    if (ground_gl.upload_low_detail && field->low_detail_textures)
      ground_gl.upload_low_detail(field->low_detail_textures[k], image, sx, sz);
    done++;
  }
}

// Returns how many generations the stalest region or slot texture has waited, or 0 when none is
// stale.
int ground_texture_stats(const height_field* field) {
  if (!field->block_stamps) return 0;
  int32_t oldest = 0;
  for (int level = lowest_level(); level < lod_texture_levels; level++)
    for (int j = 0; j < lod_texture_window; j++)
      for (int k = 0; k < lod_texture_window; k++) {
        const int32_t s = field->lod_texture_stamps[level][j][k];
        if (s > 0 && (oldest == 0 || s < oldest)) oldest = s;
      }
  const int blocks = terrain_block_count(field);
  for (int b = 0; b < blocks * blocks; b++) {
    const int32_t s = field->block_stamps[b];
    if (s > 0 && (oldest == 0 || s < oldest)) oldest = s;
  }
  return oldest ? field->generation - oldest : 0;
}

int ground_count_dirty(const height_field* field) {
  if (!field->low_detail_dirty) return 0;
  int count = 0;
  // The number of low-detail textures still waiting for upload.
  for (int k = 0; k < field->low_detail_count * field->low_detail_count; k++) count += bitmap_test(field->low_detail_dirty, k);
  return count;
}
