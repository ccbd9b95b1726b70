#pragma once
// The time trial: one rider against the ghost of its fastest lap.
#include <cstdint>

// The laps the rider (slot 0) and its ghost (slot 1) are on, taken before
// a tick.
struct time_trial_laps {
  int32_t own, ghost;
};
time_trial_laps time_trial_laps_now();
// After a tick: a lap the ghost ended may be the best lap; one the rider
// ended closes the attempt.
void time_trial_after_tick(time_trial_laps before);

// The end of a time-trial attempt: the ghost and fast-lap demo swapped
// when the lap was better, slot 0 back to the lap start, a new recording.
void end_time_trial_attempt();

// Copies the track's "lastlap.bkdemo" over "fastlap.bkdemo" in one step:
// on failure a console line says why and the old ghost stays. 1 when
// copied; 0 also when there is no last lap to copy.
int keep_last_lap_as_ghost();
