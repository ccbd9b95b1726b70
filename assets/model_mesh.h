#pragma once
// The sub-mesh record of a model and the limits on it: what reading a ".jm"
// file (model.h) fills and drawing (model_draw.h) reads.

// Material modes below 0 (0 and above are ordinary lit materials with that
// specular exponent).
enum {
  model_mode_reflective = -1,
  model_mode_unlit = -2,
};

// Limits of what a file may ask for, checked before anything is allocated.
enum {
  model_max_vertices = 1 << 20,
  model_max_triangles = 1 << 21,
  model_max_bones = 1024,
};

// One sub-mesh; the first of a chain stands for the whole model and carries
// the cache fields. Each sub-mesh is one heap block: this record, its
// arrays, then its name.
struct model {
  char* name;
  model* next;
  int generation;          // first sub-mesh of a cached model
  int reflective;          // mode -1; on the first, set when any sub-mesh is
  unsigned display_list;   // 0 = none
  int list_wanted;         // draw from a display list once one can be made
  int vertex_count;
  int triangle_count;
  int bone_count;
  float colour[4];         // r, g, b, a
  float shininess;         // material mode, see above
  // With bones the position, normal and tangent arrays hold 2V entries:
  // the current (skinned) ones first, then the bind pose.
  float* positions;        // 3 per vertex
  float* normals;          // 3 per vertex
  float* tangents;         // 3 per vertex
  float* texcoords;        // 2 per vertex, v stored as 1 - v of the file
  float* weights;          // 4 per vertex, null without bones
  int* bone_indices;       // 4 per vertex, null without bones
  int* triangles;          // 3 per triangle
  float u_gradient_bound;  // largest change of u per unit of edge length
  float v_gradient_bound;
  float lod_distance;      // 0 on the base model, 2^N on a "_lodN" variant
  model* lod_next;         // variants by ascending distance
};
