#pragma once
// The 160 engine voices the sound scene synthesises into, one a rider slot.
#include <cstdint>

#include "bike/rider_record.h"
#include "sound/engine_sound.h"

struct audio_sound;
struct rider;

// Plays one firing period of a cell; data is null once it ran off the
// cell's end (silence until the next firing).
struct engine_sample_player {
  const float* data;
  uint32_t length;     // samples in data
  float gain;
  uint32_t position;   // 1/1024 sample
  uint32_t step;
};

// The synthesis state at a point of the note written, from which the note
// can be written again with new controls and join what was played.
struct engine_voice_mark {
  float firing_frequency;
  float rpm;  // the engine speed the note was at there
  uint32_t firing_phase;
  uint32_t cycle_counter;
  engine_sample_player players[4];
};

enum {
  // A mark every 512 samples (11.6 ms) of the ring: 64 a voice.
  engine_voice_mark_spacing = 512,
  engine_voice_marks = engine_voice_ring / engine_voice_mark_spacing,
};

struct engine_voice {
  audio_sound* sound;
  engine_sound definition;
  // engine_voice_ring samples, allocated when the voice is first loaded and
  // kept for the slot's later riders: the 160 rings are 21 MB, which a
  // program that never hears an engine should not carry.
  float* history;
  engine_voice_mark* marks;  // engine_voice_marks, in history's block after the ring
  float firing_frequency;
  float presence_gain;
  float previous_rpm;  // the engine speed the note written ends at
  float load;          // and the load it was written with
  int write_position;
  int fade_in;             // the next stretch starts from silence
  // How far the play position moved in a frame, for the write-ahead: the
  // position at the frame before (-1 before the first), the most it moved
  // in one frame during each of the last stretches of about half a second
  // of play, and how much the current stretch has played.
  int last_play;
  int frame_play[4];
  int stretch;
  int stretch_played;
  int since_rewrite;  // samples played since the note was last written again
  uint32_t firing_phase;   // 2^-24 cycle
  uint32_t cycle_counter;
  engine_sample_player players[4];
};

extern engine_voice engine_voices[RIDER_SLOT_COUNT];

// Sets up a voice for a rider (or none): the definition chosen by the skin
// name (null: the rider's bike skin), its file, tables and samples, and a
// new streamed sound when audio is open. The caller has freed the voice's
// previous sound.
void load_engine_sound(engine_voice* voice, const rider* r, const char* skin_name);
// Hook entries by slot: set up after rider_create, free before the rider goes.
void engine_voice_load_slot(int slot, const char* bike_skin);
void engine_voice_free_slot(int slot);
// A played-back rider's engine heard or silenced as its demo records come
// or run out.
void engine_voice_set_presence(int slot, float gain);
// Every voice handle cleared (start-up).
void engine_voices_clear();
// Every voice's ring freed (shut-down, after the sounds are freed).
void engine_voices_free();
