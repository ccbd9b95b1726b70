#pragma once
// The test seams: the few calls a test or a benchmark replaces, to watch a
// step or to keep the game from doing it for real. They all live in this one
// record, which only tests and benchmarks fill; an entry left null (as the
// game leaves every one) makes the usual call, or none where there is
// nothing to watch.
struct scram_reader;
struct window_state;

struct test_seams_record {
  // After every step of a file set's save that changes the disk (each
  // staged file, the journal, each move); tests stop the process there.
  void (*file_set_step)(const char* step);
  // Once scram_open has accepted an archive's header.
  void (*scram_open)(scram_reader* reader);
  // Just before each world step with the tick's joints in place; the
  // benchmarks' island census.
  void (*dynamics_step)();
  // The menus' start of a race, in place of reset_session.
  int (*reset_session)(const int* line_up, int play_demo, int record, int race_length_ticks, int race_laps,
                       int skill);
  // The preset the Stability slider sets, in place of apply_stability_level.
  void (*apply_stability)(int stability);
  // "Switch To Selected Mode Now", in place of window_request_mode.
  int (*request_mode)(window_state* window, int width, int height, int flags);
};

extern test_seams_record test_seams;
