#pragma once
// The window size a parameterised GL test of the menus runs at.
struct size_case {
  int width, height;
};
