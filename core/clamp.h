#pragma once
// Clamping to a range, in the two ways the game needs. They differ only for
// NaN (and for a zero whose sign differs from lo's): clampf and its kin pass
// NaN through, as neither below lo nor above hi; the _defined ones give lo
// for anything not above it, NaN too, where a value must land in range
// whatever came in (a setter's input, a byte to code).

inline float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
inline double clampd(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }
inline int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

inline float clampf_defined(float v, float lo, float hi) { return !(v > lo) ? lo : v > hi ? hi : v; }
inline double clampd_defined(double v, double lo, double hi) { return !(v > lo) ? lo : v > hi ? hi : v; }
