#pragma once
// The sound scene: every rider's engine note synthesised into its voice
// and placed around the listener each frame, and the track script's 256
// sounds.
#include <cstdint>

struct audio_sound;
struct engine_voice;

enum {
  script_sound_max = 256,
  engine_voice_ahead = 4410,  // the least note written ahead: 0.1 s
  // The most: the ring less room for the fade that ends each write and for
  // the mixer's moves while the scene writes, so a write never reaches the
  // play position from behind (0.65 s).
  engine_voice_ahead_max = 28672,
  engine_voice_fade = 256,  // samples of a fade at either edge of a gap
  // A note written again starts at the first mark this far or further past
  // the play position: the mixer may play on while the scene writes (a
  // device takes 1024 samples at a time), and what it plays meanwhile must
  // be the note it continues.
  engine_voice_margin = 1024,
  // The own engine's note written again for a drifting engine speed at
  // most once in this many samples of play (1/32 s).
  engine_voice_rewrite_every = 1378,
};

struct script_sound {
  audio_sound* sound;
  const char* name;  // interned
  float position[3];
  float velocity[3];
  float frequency;
  float volume;
};

extern script_sound script_sounds[script_sound_max];
extern int script_sound_count;

// The frame loop's "sound" phase: master 0..1 scales every voice.
void update_sound_scene(float master);
float doppler_factor(const float* listener_position, const float* listener_velocity, const float* source_position,
                     const float* source_velocity);

// How far ahead of its play position a voice's note is written this frame,
// from how far that position moved since the last frame (waited: it
// stopped at the end of the note written, so the frame lasted longer than
// it played, and counts twice): half again the most it moved in one frame
// over the last two seconds or so of play, from engine_voice_ahead to
// engine_voice_ahead_max. A frame rate that falls is covered after a frame
// or two, and one that comes back keeps the longer write-ahead a while.
// The same move (0 at the first frame) goes to *played and to the voice's
// count of play since its note was last written again.
int engine_voice_ahead_due(engine_voice* voice, int play_position, int waited, int* played);
// How many samples a voice writes this frame: from its write position to
// `ahead` past the play position; 0 where it is written that far already.
// The first stretch of a new voice or after a gap is `ahead` long, and ends
// no more than engine_voice_ahead_max past the play position.
int engine_voice_samples_due(const engine_voice* voice, int play_position, int ahead);
// Synthesises n samples into the voice's history at its write position
// from the engine speed (rpm) and torque; returns the new write position.
int engine_voice_synthesize(engine_voice* voice, int n, float rpm, float torque);
// Where the note written ahead is to be written again this frame, for
// controls that changed since it was written: the first mark at least
// engine_voice_margin past the play position, or -1 (nothing written there
// yet, the next stretch fades in after a gap, or the controls are those
// the note holds). The listener's own engine (own) is written again for
// a step of throttle at once and for a drifting engine speed once in
// engine_voice_rewrite_every samples of play; another voice only when
// written much further ahead than `ahead` (it was the own engine until
// now), so that it comes back to its own write-ahead.
int engine_voice_rewrite_due(const engine_voice* voice, int play_position, int ahead, float rpm, float torque,
                             int own);
// Writes n samples again from the mark at `from` (engine_voice_rewrite_due):
// the synthesis goes on from its state there, from the engine speed the
// note had reached to rpm over `ramp` samples, and holds it. Returns the
// new write position.
int engine_voice_rewrite(engine_voice* voice, int from, int n, float rpm, float torque, int ramp);
// 1 when the play position ran past the note written (a frame longer than
// the note written ahead): the note then goes on, faded in, from the end of
// the fade that follows it (or from the play position, past that), and the
// write position moves there.
int engine_voice_resume_due(engine_voice* voice, int play_position);
// The n history samples before the write position as 8-bit unsigned bytes.
void engine_voice_bytes(const engine_voice* voice, int n, uint8_t* out);
// The bytes of a stretch of n samples as they are written: faded in over
// their first engine_voice_fade samples after a gap, and followed by
// engine_voice_fade samples that fade the last one out, which a frame that
// outlasts the note plays into the silence. out holds n + engine_voice_fade
// bytes. Returns that count.
int engine_voice_stretch(engine_voice* voice, int n, uint8_t* out);
// The rate, volume and pan a source is heard at from the listener record:
// volume = clamp(pre_gain x distance factor, 0..1) x post_gain, rate =
// Doppler factor x base_rate; each clamped to the platform's range.
struct sound_placement {
  int rate;
  int volume;
  int pan;
};
sound_placement place_sound(const float* position, const float* velocity, float pre_gain, float post_gain,
                            float base_rate);
// An engine voice's gain before distance: 0 hidden, full for the viewed
// slot, "comp_volume" for the others.
float engine_slot_gain(int slot, float master, int hidden);

int script_sound_load(const char* name);
int script_sound_start(int index);
int script_sound_stop(int index);
int script_sound_set_loop(int index, int flag);
int script_sound_set_freq(int index, float hz);
int script_sound_set_volume(int index, float volume);
int script_sound_set_position(int index, const float* xyz);
int script_sound_set_velocity(int index, const float* xyz);
// Every script sound's platform sound freed, count 0 (track change, shut-down).
void script_sounds_free();
// Fills the race hooks of the sound scene, the voices and the script sounds.
void sound_scene_install_hooks();
