#pragma once
// The decal record, read by the decal bins, the ground compositor and the
// editor; the list of them is a field of the height field. The decals file
// reader (decals.cpp) fills the list and defines decal_at.
#include <cstdint>

struct height_field;

struct decal {
  uint8_t* image;  // the texture's image form (texture_mode 1 only)
  int32_t image_width;
  int32_t image_height;
  uint32_t texture;  // the other modes
  uint32_t tnorm_texture;
  uint32_t tspec_texture;
  float x;
  float z;
  float angle;  // radians
  float extent_a;
  float extent_b;
  float sin_angle;
  float cos_angle;
  const char* name;  // interned texture name, as the file gives it
};

decal* decal_at(const height_field* field, int32_t index);
