#pragma once
// The records of the tile table and the terrain's texture entries: what the
// height field holds and frees, and what tiles.h fills from "tileinfo".
#include <cstdint>

enum {
  tile_table_size = 256,
  tile_name_bytes = 48,           // 47 characters and the NUL
  tile_curve_points = 8,
  tile_roost_types = 4,
  tile_erode_limit_points = 8,
  tileinfo_line_bytes = 1024,
};

// An abscissa of an unused friction point, and the largest one a file may give.
constexpr float tile_unused_slip = 1048576.0f;
constexpr float tile_max_slip = 1048575.0f;
// The smallest rolling-resistance speed a file may give.
constexpr float tile_min_roll_speed = 1.0f / 1048576.0f;

// One kind of dirt a wheel throws from a tile. mode 0: unused; 1: given;
// 2: splash.
struct roost_type {
  int32_t mode;
  uint32_t texture;
  float count;
  float dig;
  float slip_threshold;
  float slow_angle;
  float fast_angle;
  float slow_speed;
  float fast_speed;
  float size;
  float grow;
  float drag;
  float vscale;
  float randomize;
  uint8_t colour[4];  // r g b a
  int8_t fade[4];     // change of r g b a per tick
};

// How wheels erode a tile. Field order is the order of the 44 stored words.
struct tile_params {
  float erode_depth;
  float erode_lower;
  float erode_upper;
  float erode_displacement;
  float erode_radius;
  float erode_inner_depth;
  float erode_inner_radius;
  float erode_min_slope;
  float erode_max_slope;
  float erode_off_speed;
  float erode_on_speed;
  float erode_slip_lower;
  float erode_slip_upper;
  float erode_slip_base_scale;
  float erode_slip_scale;
  float erode_downhill_scale;
  float erode_limit_depth[tile_erode_limit_points];
  float erode_limit_outer[tile_erode_limit_points];
  float erode_limit_inner[tile_erode_limit_points];
  float erode_project_to_ground;
  float erode_lateral_scale;
  float erode_front_scale;
  int32_t erode_limit_count;
};

// Textures of the terrain. The texture table lives with the GL code, which
// fills these in at start-up; while they are null (tools, tests, a game
// without a window) tiles keep texture 0 and no image, nothing is deleted,
// and everything else about the terrain still loads. load_image gives the
// RGBA mip chain of a cached image, which the image cache owns.
struct terrain_texture_hooks {
  uint32_t (*load_texture)(const char* name);
  int (*load_image)(const char* name, uint8_t** pixels, int32_t* width, int32_t* height);
  void (*delete_textures)(const uint32_t* ids, int count);
  // A framebuffer object for the ground compositor, or 0 when the driver
  // has none.
  uint32_t (*create_framebuffer)();
  void (*delete_framebuffer)(uint32_t framebuffer);
};
extern terrain_texture_hooks terrain_textures;
