#pragma once
// The race as the generators that ride a track (lines, record) run it:
// headless, with the per-user folder in a temporary home, terrain textures
// that need no GL, the robots' hooks, a clean clock and remote slots; and
// its closing, which frees the riders, track and caches and puts the
// texture hooks back.
#include "terrain/tiles.h"

struct headless_race {
  terrain_texture_hooks saved_textures;
};

// Points the game at the data root and at `home` for its per-user folder
// (the log goes there too), chooses `track_name` and opens the dynamics
// world. 1 when the world opened; the race is to be closed either way.
int headless_race_open(headless_race* race, const char* data_root, const char* home, const char* track_name,
                       int learn_lines);
void headless_race_close(const headless_race* race);
