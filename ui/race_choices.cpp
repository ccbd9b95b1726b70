// The race pages' choices, at their defaults.
#include "ui/race_choices.h"

int race_skill = 0;
double race_minutes = 0.0;
double race_laps_choice = 5.0;
// Gates 20 human; 18, 19, 21, 22 and 23 robots.
int line_up_choice[line_up_gates] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 2, 2, 1, 2, 2, 2, 0, 0, 0, 0, 0};
int time_trial_abort = 1;
int playback_mode = 0;
