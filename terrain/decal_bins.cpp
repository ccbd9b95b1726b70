// Decal bins: which decals overlap each eighth of the field, so the ground
// compositor paints only the decals over the region it builds.
#include "terrain/decal_bins.h"

#include <cmath>
#include <cstring>

#include "core/growable_array.h"
#include "terrain/decal.h"
#include "terrain/ground_dirty.h"
#include "terrain/height_field.h"

namespace {

int32_t* bin_data(const growable_array* a) { return (int32_t*)a->data; }

// These are the axis-aligned half-sizes of an extent_a by extent_b rectangle turned by angle. At
// angle 0, hx = a/2 and hz = b/2; at a quarter turn the two swap.
void half_extents(const decal* d, float* hx, float* hz) {
  *hx = std::fabs(d->extent_a * d->cos_angle / 2) + std::fabs(d->extent_b * d->sin_angle / 2);
  *hz = std::fabs(d->extent_a * d->sin_angle / 2) + std::fabs(d->extent_b * d->cos_angle / 2);
}

// Splits extent into decal_bin_side bins. Negative and NaN coordinates go to bin 0, and
// coordinates past the far edge go to the last bin. With 8 bins and extent 800, 250 gives
// floor(2.5) = 2.
int bin_of(const height_field* field, float c) {
  const float f = std::floor(c / field->extent * decal_bin_side);
  if (!(f >= 0.0f)) return 0;
  return f >= decal_bin_side - 1 ? decal_bin_side - 1 : (int)f;
}

}  // namespace


// Only arrays with null data are created, so calling this again keeps existing contents.
void decal_bins_init(height_field* field) {
  if (!field->decals.data) growable_array_init(&field->decals, sizeof(decal), 16);
  for (auto& scratch : field->decal_scratch)
    if (!scratch.data) growable_array_init(&scratch, sizeof(int32_t), 16);
  for (auto& row : field->decal_bins)
    for (auto& bin : row)
      if (!bin.data) growable_array_init(&bin, sizeof(int32_t), 16);
}

// Decals lying partly or wholly off the field still land in the edge bins because bin_of clamps.
void decal_bin_range(const height_field* field, const decal* d, int* c0, int* r0, int* c1, int* r1) {
  float hx, hz;
  half_extents(d, &hx, &hz);
  *c0 = bin_of(field, d->x - hx);
  *c1 = bin_of(field, d->x + hx);
  *r0 = bin_of(field, d->z - hz);
  *r1 = bin_of(field, d->z + hz);
}

void decal_bin_insert(height_field* field, int index) {
  // The same bins removal and queries find it in.
  int x0, z0, x1, z1;
  decal_bin_range(field, decal_at(field, index), &x0, &z0, &x1, &z1);
  for (int bz = z0; bz <= z1; bz++)
    for (int bx = x0; bx <= x1; bx++) {
      growable_array* bin = &field->decal_bins[bz][bx];
      // A bin that was never created is skipped.
      if (!bin->data) continue;
      // Keep the bin ascending and without repeats.
      size_t at = 0;
      while (at < bin->count && static_cast<int32_t*>(bin->data)[at] < index) at++;
      if (at < bin->count && static_cast<int32_t*>(bin->data)[at] == index) continue;
      // The null append only adds a slot at the end; the memmove then opens the gap at `at`. If
      // the append fails, this bin goes without the decal.
      if (!growable_array_append(bin, nullptr)) continue;
      int32_t* v = static_cast<int32_t*>(bin->data);
      std::memmove(v + at + 1, v + at, (bin->count - 1 - at) * sizeof(int32_t));
      v[at] = index;
    }
}

// The decal's bounds are turned into grid cells of size spacing, rounded outward and clamped to
// 0..size-1, with NaN mapped to 0. With spacing 2, x = 10 and hx = 3, the range is floor(3.5) = 3
// to ceil(6.5) = 7.
void decal_mark_dirty(height_field* field, int index) {
  const decal* d = decal_at(field, index);
  float hx, hz;
  half_extents(d, &hx, &hz);
  const float s = field->spacing;
  const float lo_x = std::floor((d->x - hx) / s), hi_x = std::ceil((d->x + hx) / s);
  const float lo_z = std::floor((d->z - hz) / s), hi_z = std::ceil((d->z + hz) / s);
  const float last = (float)(field->size - 1);
  auto cell = [last](float v) { return !(v > 0.0f) ? 0 : v > last ? (int)last : (int)v; };
  ground_invalidate_rect(field, cell(lo_x), cell(lo_z), cell(hi_x), cell(hi_z));
}

// The bins are found from the decal's current geometry, the same way insert found them. Call this
// before the decal's position or size changes, or the old bins keep the index.
void decal_bin_remove(height_field* field, int index) {
  if (!field->decals.data) return;
  decal_mark_dirty(field, index);
  int c0, r0, c1, r1;
  decal_bin_range(field, decal_at(field, index), &c0, &r0, &c1, &r1);
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) {
      growable_array* bin = &field->decal_bins[r][c];
      int32_t* v = bin_data(bin);
      for (size_t at = 0; at < bin->count; at++)
        if (v[at] == index) {
          // Bins hold no repeats, so removing the first match is enough.
          std::memmove(v + at, v + at + 1, (bin->count - 1 - at) * sizeof(int32_t));
          bin->count--;
          break;
        }
    }
}

// Every index at or above from moves by delta. After erasing decal 4, calling with from 5 and
// delta -1 closes the gap and keeps each bin ascending.
void decal_bins_renumber(height_field* field, int from, int delta) {
  for (auto& row : field->decal_bins)
    for (auto& bin : row)
      for (size_t at = 0; at < bin.count; at++)
        if (bin_data(&bin)[at] >= from) bin_data(&bin)[at] += delta;
}

void decal_bins_rebuild(height_field* field) {
  decal_bins_init(field);
  for (auto& row : field->decal_bins)
    for (auto& bin : row) bin.count = 0;
  for (size_t i = 0; i < field->decals.count; i++) {
    decal_mark_dirty(field, (int)i);
    decal_bin_insert(field, (int)i);
  }
}

// A single bin is returned directly. Otherwise the bins are merged pairwise through the two
// scratch lists, and the result ends in whichever list was written last.
const int32_t* decal_bins_query(height_field* field, float x0, float z0, float x1, float z1, size_t* count) {
  *count = 0;
  if (!field->decals.data || !field->decal_scratch[0].data) return nullptr;
  const int c0 = bin_of(field, x0), c1 = bin_of(field, x1), r0 = bin_of(field, z0), r1 = bin_of(field, z1);
  if (c0 == c1 && r0 == r1) {
    *count = field->decal_bins[r0][c0].count;
    return bin_data(&field->decal_bins[r0][c0]);
  }
  // Merge bin after bin into the scratch lists, alternating.
  int current = 0;
  field->decal_scratch[0].count = 0;
  for (int r = r0; r <= r1; r++)
    for (int c = c0; c <= c1; c++) {
      const growable_array* bin = &field->decal_bins[r][c];
      growable_array* from = &field->decal_scratch[current];
      growable_array* to = &field->decal_scratch[current ^ 1];
      to->count = 0;
      size_t i = 0, j = 0;
      while (i < from->count || j < bin->count) {
        int32_t v;
        // When both sides hold the same index, it is taken from the merged side and the bin's copy
        // is skipped. Merging {1,4} with {4,6} gives {1,4,6}.
        if (j >= bin->count || (i < from->count && bin_data(from)[i] <= bin_data(bin)[j])) {
          v = bin_data(from)[i++];
          if (j < bin->count && bin_data(bin)[j] == v) j++;
        } else {
          v = bin_data(bin)[j++];
        }
        // A failed append cuts the merged list short.
        if (!growable_array_append(to, &v)) break;
      }
      current ^= 1;
    }
  *count = field->decal_scratch[current].count;
  return bin_data(&field->decal_scratch[current]);
}
