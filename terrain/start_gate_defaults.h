#pragma once
// The object a starting gate gets when the timing_gates file names none:
// the reader puts it in, and the writer leaves it out again.
const char* const default_gate_model = "@startgate.jm";
const char* const default_gate_texture = "@startgate.ppm";
const char* const default_gate_shape = "@startgate.shp";
