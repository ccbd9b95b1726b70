#pragma once
// The tables and raw samples the engine sounds share, each read once.
struct sound_table;

enum {
  sound_sample_max = 4 * 1024 * 1024,  // samples in one file: positions are 32-bit in 1/1024
};

// The loaded table of that name, loading and listing it when it is new;
// null after "Error reading" when it cannot be loaded.
const sound_table* sound_table_find_or_load(const char* name);
// A sample file in the cache, reading it when new; null when it cannot be
// read (nothing printed). count gets the sample count.
const float* sound_sample_load(const char* name, int* count);
// The loaded tables ("Closing audio") and the sample cache ("Freeing
// memory (3)"). Voices must hold no table when the tables go.
void sound_tables_free();
void sound_samples_free();
