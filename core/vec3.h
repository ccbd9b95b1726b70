#pragma once
// Three-vector arithmetic on plain float arrays, shared by the physics, the
// rider's posing and the drawing.
#include <cmath>

inline float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// 1 when no component is infinite or NaN.
inline int finite3(const float v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
