// Where a timing gate ends, and the heading a starting slot is turned to.
#include <cmath>

#include "terrain/track.h"

float wrap_angle(float a) {
  const double two_pi = 2.0 * M_PI;
  const double t = ((double)a + M_PI) / two_pi;
  return (float)((t - std::floor(t)) * two_pi - M_PI);
}

void checkpoint_far_end(const checkpoint* c, float out[3]) {
  out[0] = c->x;
  out[1] = c->y;
  out[2] = c->z;
  const double length = std::sqrt((double)c->dx * c->dx + (double)c->dy * c->dy + (double)c->dz * c->dz);
  if (c->dx == 0.0f && c->dz == 0.0f) return;
  if (!(length > 0.0) || !std::isfinite(length)) return;
  out[0] = (float)(c->x + c->dx / length * c->half_width);
  out[1] = (float)(c->y + c->dy / length * c->half_width);
  out[2] = (float)(c->z + c->dz / length * c->half_width);
}
