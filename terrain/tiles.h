#pragma once
// Ground materials: the tile table of the height field, the "tileinfo" and
// "texturelist" files that fill it, roost types, and the curves the tyre
// model and the erosion code read from a tile.
#include <cstdint>

#include "terrain/tile_table.h"

struct height_field;
struct stream;

// The tile under construction while "tileinfo" is read.
struct tileinfo_description {
  char name[tile_name_bytes];
  char texture[tileinfo_line_bytes + 1];  // the texture string as given
  uint32_t texture_id;
  uint8_t* image_pixels;
  int32_t image_width;
  int32_t image_height;
  int32_t slip_function;
  float friction_value[tile_curve_points];
  float friction_slip[tile_curve_points];
  int32_t friction_count;
  float roll_resist_pair[tile_curve_points][2];
  float roll_resist_key[tile_curve_points];
  int32_t roll_resist_count;
  roost_type roost_types[tile_roost_types];
  int32_t roost_count;
  tile_params params;
  // The lines of a texture and of roost textures that did not load, 0 for
  // none: said when the tile is committed (an entry the file ends inside
  // is no tile, and its textures no loss).
  int32_t texture_line;
  int32_t roost_texture_line[tile_roost_types];
  char roost_texture[tile_roost_types][tile_name_bytes];
};

// Reads a whole "tileinfo": fills the tile table, tile_count and the
// transition codes. Bad lines print a console warning and are skipped.
// Returns 1.
int read_tileinfo(height_field* field, stream* s);
// The same for the older one-line-per-tile "texturelist".
int read_texturelist(height_field* field, stream* s);

// The entry the latest read_tileinfo found its file ending inside (no
// addtile closed it, so it is no tile): its index, -1 when the file ended
// on a whole entry or the latest read was a texturelist.
int tileinfo_unclosed_tile();
// What the loader and the tools say of that entry, the tileinfo named
// `file`, when `cells` tilemap cells name its tile: the file, the entry's
// first line and its name, into text. 0 when there is no such entry.
int tileinfo_unclosed_text(const char* file, uint32_t cells, char* text, int size);

// Puts every field of the description back to a new tile's defaults.
void tileinfo_reset_tile(tileinfo_description* d);
// Parses one "roost" value into the next roost type of the description.
void tileinfo_parse_roost(tileinfo_description* d, const char* text);
// The transition code of one tile name among all names, or -1 for a plain
// tile.
int32_t match_tile_transitions(const char* name, const char* const* names, int count);

// Friction value of a tile's curve at slip measure v. With slip function 0
// (and every value other than 1 and 2) the curve is read in squared speed.
float tile_friction(const height_field* field, int tile, float v);
// Rolling resistance of a tile's curve at speed e, for an uncompressed (a)
// and a fully compressed (b) tyre.
void tile_roll_resist(const height_field* field, int tile, float e, float* a, float* b);
// clamp((x - low) / (high - low), 0, 1); a zero-width range is a step at
// low, so equal on and off speeds or bounds switch instead of giving 0/0.
float tile_param_ramp(float x, float low, float high);
// The tile index under world (x, z).
int tile_at(const height_field* field, float x, float z);
// The tile under world (x, z) for the robot riders' grip estimate: the
// tilemap cell nearest to (x, z) x 0.5 / spacing, clamped to the map; 0
// without a tilemap.
int ground_tile_at(const height_field* field, float x, float z);
// The first value of a tile's friction curve, the robots' grip coefficient;
// 0 for an index outside the table.
float ground_tile_grip(const height_field* field, int tile);
