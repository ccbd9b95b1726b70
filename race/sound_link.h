#pragma once
// The sound boundary of the race: the race reset's, the time trial's and
// the demos' calls into the sound scene (engine voices, script sounds).
// The sound library sits above the race, so program/ fills this table at
// start-up; an entry left null is skipped (the race then runs silent).
struct race_sound_table {
  void (*load_engine_sound)(int slot, const char* bike_skin);
  void (*free_engine_voice)(int slot);
  // A played-back rider's engine heard (1) while its records keep coming,
  // silent (0) where the demo ends.
  void (*set_engine_presence)(int slot, float gain);
  void (*free_script_sounds)();
};

extern race_sound_table race_sound;
