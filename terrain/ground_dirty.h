#pragma once
// Marking the ground's region textures stale, apart from the compositor
// (ground_texture.cpp, which defines these) so that the decal bins can mark
// what a decal covers while the compositor reads the bins.

struct height_field;

// Marks the regions over an inclusive cell rectangle stale (mode 1), or the
// low-detail textures over it (modes 2 and 3).
void ground_mark_dirty(height_field* field, int x0, int z0, int x1, int z1);
// The same with the rectangle clamped to the grid first.
void ground_mark_dirty_clamped(height_field* field, int x0, int z0, int x1, int z1);
// The mode-1 marking whatever the mode.
void ground_invalidate_rect(height_field* field, int x0, int z0, int x1, int z1);
