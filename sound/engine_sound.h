#pragma once
// Engine-sound definitions: the ".braap" files and the built-in fallbacks
// (the tables they name: sound/sound_table.h; the voices that play them:
// sound/engine_voice.h).
struct rider;
struct sound_table;
struct stream;

enum {
  engine_sound_rate = 44100,
  engine_voice_ring = 32768,  // history and sound buffer, samples
  engine_band_count = 16,
  engine_list_max = 100,      // bias and scale numbers
};

struct engine_sound {
  const sound_table* table;
  float firings_per_rev;
  float lowtorque;
  float hightorque;
  float minrpm;
  int band_delay[engine_band_count];  // samples at 44100 Hz, 0..32767
  float band_gain[engine_band_count];
  float bias[engine_list_max];
  int bias_count;
  float scale[engine_list_max];
  int scale_count;
};

// The built-in ".braap" stream of the rider's class, or null.
stream* default_engine_sound_file(const rider* r);
void set_pipe_bands(engine_sound* definition, float length, float spread, float feedback, int first_band,
                    int last_band);

// Reads a ".braap" definition from a stream into definition (messages name
// the file). Table names it holds are loaded through the table list.
void engine_sound_parse(engine_sound* definition, stream* s, const char* name);
// The built-in definitions: 0 four-stroke, 1 two-stroke, 2 "50".
const engine_sound* engine_sound_builtin(int which);
