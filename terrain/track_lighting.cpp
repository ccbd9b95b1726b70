// The track lighting's defaults.
#include "terrain/track_lighting.h"

#include <cmath>
#include <cstring>

void track_lighting_reset(track_lighting* l) {
  // Zeroing first leaves every field not set below, such as fog and the textures, at zero.
  std::memset(l, 0, sizeof *l);
  // Each component is 1/√3 ≈ 0.577, so the sun vector has unit length (3 × 1/3 = 1).
  const float s = 1.0f / std::sqrt(3.0f);
  for (int c = 0; c < 3; c++) {
    l->sun_vector[c] = s;
    l->sun_color[c] = 1.0f;
    l->ambient[c] = 0.5f;
    l->global_ambient[c] = 0.2f;
  }
  l->near_plane = 0.25f;
  l->far_plane = 5000.0f;
  l->dynamic_lighting = 0;
}

static track_lighting lighting_defaults() {
  track_lighting l;
  track_lighting_reset(&l);
  return l;
}

track_lighting lighting = lighting_defaults();
growable_array flares;
