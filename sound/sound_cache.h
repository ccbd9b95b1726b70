#pragma once
// The raw samples the engine-note tables share, each read once.

enum {
  sound_sample_max = 4 * 1024 * 1024,  // samples in one file: positions are 32-bit in 1/1024
};

// A sample file in the cache, reading it when new; null when it cannot be
// read (nothing printed). count gets the sample count.
const float* sound_sample_load(const char* name, int* count);
// The sample cache ("Freeing memory (3)").
void sound_samples_free();
