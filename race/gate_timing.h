#pragma once
// The timing of every rider, human or robot: its crossings of the timing
// gates, the laps they make and its finish. The rider keeps the tick of each
// crossing (bike/rider_timing.h); finding the crossings and reading laps out
// of them happens here, so a race is timed whether or not robot riders are
// built in.
//
// Lap arithmetic, with F the crossings of the first lap (from the start) and
// N those of each later lap: n crossings complete 0 laps while n < F or when
// N is 0 (a track without timing gates has F = N = 0), else (n - F) / N + 1;
// lap k (k >= 1) ends at crossing F + (k - 1) N - 1. Crossing indices are
// 0-based.
#include <cstdint>

#include "core/race_clock.h"

struct rider;

// Laps completed with `crossings` crossings of the loaded track.
int32_t laps_completed(int64_t crossings);
// Whether the last of `crossings` crossings completed a lap.
int crossing_completes_lap(int64_t crossings);
// The crossing index that ends lap k (k >= 1); 0 for lap 0.
int32_t lap_end_crossing(int32_t lap);

// The loaded track's lap counts, as the timing reads them.
struct track_lap_counts {
  int32_t has_gates;
  int32_t first_lap_gates;   // F
  int32_t normal_lap_gates;  // N
};
track_lap_counts rider_track_lap_counts();

struct rider_lap_position {
  int32_t lap;    // 0 before lap 1 is done
  int32_t index;  // crossings made within the current lap
};
rider_lap_position rider_lap_and_segment(const rider* r);

// The 1-based index of the rider's last crossing within its current lap.
int32_t rider_lap_segment(const rider* r);

// The length of lap n in ticks, or of the last completed lap when n is
// negative; 0 when the lap is not complete or a tick is missing.
int64_t rider_lap_ticks(const rider* r, int n);
// The same lap in seconds.
float rider_lap_time(const rider* r, int n);

// One rider's timing crossings: the tick of each (below 1: missing) and
// how many were made.
struct crossing_list {
  const int32_t* ticks;
  int count;
};
crossing_list crossings_of(const rider* r);

// The timing gate of crossing c (folded into the lap's gate list), or -1.
int crossing_gate(int c);

// Run for a rider after its control step. Looks for the rider at its next
// gates (n, n + 1, n + 2) and, when one before them was missed, at n - 3
// and n - 2; an accepted crossing takes the tick and may finish the rider.
// A lap's last gate is never skipped. The robot line library's pass
// recording is told through the race hooks. 1 when a crossing was taken
// (time_rider, race/results.h, then brings the results up to date).
int time_gate_crossing(rider* r);
// The same, with the crossing taken at `tick` (a recorded rider's pose is
// the one its race's step of the tick before left it in).
int time_gate_crossing_at(rider* r, int32_t tick);
// What time_gate_crossing_at does for a rider each tick before it looks
// for its gates (the line library's look at the rider).
void time_gate_search_begins(rider* r);
// Crossing c taken at `tick` without a search: a demo's rider, timed as
// its race timed it. 0 when the rider is not being timed or already has
// that crossing at that tick.
int time_recorded_crossing(rider* r, int32_t c, int32_t tick);

enum { no_gate_time = 60 * ticks_per_second };  // the mean over a stretch nobody has timed

// The mean ticks the counted riders of the running order took from crossing
// start to crossing end (a start below 0 is the race start, tick 0), or
// no_gate_time when none has timed that stretch.
int32_t average_gate_time(int32_t start, int32_t end);

// Ticks added to the rider's time for crossings it skipped and reached
// sooner than the field (the mean plus 1 s) would have.
int32_t rider_cut_penalty(const rider* r);
