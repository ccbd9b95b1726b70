#pragma once
// The natives a track script reaches through `bk`: one table in
// registration order. Each reads and checks every argument first (arrays
// into local arrays), then changes the game, then writes its output arrays
// and pushes its result, so a script that throws from a getter halfway
// through the reading changes nothing.
#include "duktape.h"

enum { script_native_count = 50 };

extern const char* const script_native_names[script_native_count + 1];  // ends in a null
extern const duk_c_function script_native_functions[script_native_count];
extern const int script_native_arg_counts[script_native_count];

// Script sounds count 0..255.
enum { script_sound_limit = 256 };
// Coordinates a script hands in are held to this many feet either way.
constexpr double script_coordinate_limit = 1000000.0;
