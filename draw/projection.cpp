// The perspective projection and the 2-D plane's extents it sets.
#include "draw/projection.h"

#include <GL/gl.h>

#include <cmath>

#include "assets/view_extent.h"
#include "draw/scene_math.h"

// Half extents at distance 1, from h = tan(fov / 2). At 90 degrees h = 1: 640 x 480 (exactly 4:3)
// gives 1 x 0.75, and 1280 x 720 keeps y = 0.75 and widens x to 1.333. Zero sizes are raised to 1
// so neither division is by zero.
void projection_extents(int width, int height, double field_of_view, float* xe, float* ye) {
  const double h = std::tan(field_of_view * M_PI / 360.0);
  if (height < 1) height = 1;
  double x, y;
  if ((double)width / height > 4.0 / 3.0) {
    y = 0.75 * h;
    x = y * width / height;
  } else {
    x = h;
    y = x * height / (width < 1 ? 1 : width);
  }
  *xe = (float)x;
  *ye = (float)y;
}

void set_projection(int width, int height, double field_of_view) {
  glViewport(0, 0, width, height);
  projection_extents(width, height, field_of_view, &view_xe, &view_ye);
  float near_plane, far_plane;
  scene_clip_planes(&near_plane, &far_plane);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The near face spans plus or minus view_xe and view_ye scaled by the near distance, so at
  // distance 1 the view spans exactly view_xe by view_ye, the 2-D plane.
  glFrustum(-view_xe * near_plane, view_xe * near_plane, -view_ye * near_plane, view_ye * near_plane, near_plane,
            far_plane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}
