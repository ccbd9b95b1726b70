#pragma once
// The race pages' choices: a new race's robot skill, length and line-up,
// the time trial's abort and demo playback's mode. The settings items point
// at these variables and the config file saves them; the initial values are
// the defaults. (Whether demos are recorded is the race's own:
// race/race_settings.h.)

// Robot skill (0 Novice, 1 Amateur, 2 Expert), length in minutes and laps.
extern int race_skill;
extern double race_minutes;
extern double race_laps_choice;

// What stands at each of the 40 starting gates of a race against robots:
// 0 empty, 1 human, 2 robot, 3 robot on a two-stroke, 4 robot on a
// four-stroke.
enum { line_up_gates = 40 };
extern int line_up_choice[line_up_gates];

// Time trial: whether a lap that cannot beat the best is abandoned (0 No,
// 1 Yes).
extern int time_trial_abort;

// Demo playback: 0 Playback Only, 1 Race Against.
extern int playback_mode;
