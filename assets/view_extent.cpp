// The 2-D drawing plane's half extents, a 4:3 view's until the projection
// sets them.
#include "assets/view_extent.h"

float view_xe = 1.0f;
float view_ye = 0.75f;
