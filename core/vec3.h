#pragma once
// Three-vector arithmetic on plain float arrays, shared by the physics, the
// rider's posing and the drawing.

inline float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
