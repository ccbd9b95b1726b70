#pragma once
// The clock the tick's timing figures are read from: steady, never set back.
#include <chrono>

using wall_clock = std::chrono::steady_clock;

// Seconds from a to b.
inline double wall_seconds(wall_clock::time_point a, wall_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}
