#pragma once
// The sound output the game plays through. Start-up opens it and shut-down
// closes it; the engine voices and the script sounds make their streams on
// it, the frame loop mixes it and the audio recording reads it back.

// The sound output's mixing rate.
enum { audio_mix_rate = 88320 };

struct sound_output_record {
  void* audio;  // the open audio driver, null when silent
};

extern sound_output_record sound_output;
