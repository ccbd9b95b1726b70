#pragma once
// The script boundary of the race: the race reset's and the tick's calls
// into the track script. The script library sits above the race, so
// program/ fills this table at start-up; an entry left null is skipped
// (the track then runs with no script).
struct race_script_table {
  void (*load_track_script)(const char* path);
  void (*free_track_script)();
  // The script's tick handler, with the shown tick.
  void (*call_tic_handler)(int shown_tick);
};

extern race_script_table race_script;
