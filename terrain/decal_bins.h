#pragma once
// Decal bins: 8 x 8 lists of decal indices over the world square, each
// ascending, so the ground compositor paints only the decals over the region
// it builds. The decal list and the bins are fields of the height field.
#include <cstddef>
#include <cstdint>

struct height_field;
struct decal;

// Creates the decal list, the scratch lists and the bins where missing.
void decal_bins_init(height_field* field);
// Stamps the regions under decal i stale. An editor change to a decal
// marks it before and after the change.
void decal_mark_dirty(height_field* field, int index);
void decal_bin_remove(height_field* field, int index);
void decal_bins_renumber(height_field* field, int from, int delta);
// Empties the bins and inserts every decal again, marking each.
void decal_bins_rebuild(height_field* field);
// Decal indices over the world rectangle, ascending and without repeats. The
// list belongs to the field (a bin's own list, or a scratch list) and is
// good until the next query. Sets *count.
const int32_t* decal_bins_query(height_field* field, float x0, float z0, float x1, float z1, size_t* count);
// Bins a decal covers: columns *c0..*c1, rows *r0..*r1.
void decal_bin_range(const height_field* field, const decal* d, int* c0, int* r0, int* c1, int* r1);
// Adds decal `index` to every bin its rotated rectangle covers, keeping each
// bin ascending and without repeats.
void decal_bin_insert(height_field* field, int index);
