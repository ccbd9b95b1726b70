#pragma once
// Decals: textures laid flat on the ground and painted into the ground
// textures. The list and its 8 x 8 bins are fields of the height field.
//
// The "decals" file of a track folder is text: repeated entries
// "[ x z ] angle extent_a extent_b texture", the extents along the decal's
// own axes: extent_a along (cos angle, -sin angle), extent_b along
// (sin angle, cos angle), the line of its heading (-sin angle, -cos angle).
#include "terrain/decal.h"

struct height_field;
struct stream;

// Reads a decals file into the field: creates the decal list, the
// compositor's two scratch lists and the 64 bins, keeps every entry whose
// texture loads, then bins them all. Reading stops at the first entry that
// does not match; a console line says so when text was left unread, and
// another for each texture that cannot be loaded. Returns 1.
int load_decals(height_field* field, stream* s);
// Writes one "[x z] angle extent_a extent_b name" line per decal. 1, or 0
// when the field has no decal list or a write failed.
int save_decals(const height_field* field, stream* s);
