#pragma once
// Race standing from the riders' timing crossings: the running order, the
// half-way and finish laps of a timed race, the off-course test that turns
// cutting riders into ghosts, the cut penalty, the final order and
// "results.txt".
// Laps, gate times and the cut penalty come from the gate timing
// (race/gate_timing.h).
#include <cstddef>
#include <cstdint>

#include "core/file_replace.h"
#include "core/race_clock.h"
#include "bike/running_order.h"

struct rider;

enum {
  results_stale_ticks = 10 * ticks_per_second,  // a played-back rider this far behind is done
};

// The final results, with the cut penalty applied; count 0 until final.
extern running_order_state results_list;
// Set once the results are final; race reset and a rewind clear it.
extern int results_finished;
// Whether the final results went to "results.txt".
extern int results_file_written;
// Why they did not ("" when they did, or no rider finished): what the
// write said, kept before any later write of the race says its own.
extern char results_file_failure[file_replace_failure_bytes];

// Forgets the final results so the next finish_results builds them again.
void results_clear();

// heap_sort order of running_order_entry: more crossings first, then the
// earlier last crossing, then the lower slot.
int compare_results(const void* a, const void* b);

// 1 when the rider took too long reaching crossing n, against the first
// rider of the running order that has timed the gate before it.
int rider_off_course_at_gate(const rider* r, int32_t n);
// 1 when the rider is off course at any of its last crossings n-3..n (n its
// crossing count, none below 1).
int rider_off_course_recently(const rider* r);
// The running order holds more than one rider and at least off_course_bias
// seconds have passed since the gate dropped.
int race_settled();

// 1 when the slot's rider must not be shown (no rider, a stale or off-course
// peer, a recorded rider with nothing to show near the clock).
int rider_hidden(int slot);

// A race time of ticks as "m:ss.mmm", the minutes in as many digits as
// they take, cut to the whole millisecond; below 0 counts as 0.
// results.txt, the results board and bkrace all write their times through
// here, so they agree to the millisecond however long the race.
void format_race_time(char* buffer, size_t size, int64_t ticks);

// The best of laps 2 .. the rider's last completed lap (lap 1 never
// counts): the shortest timed one, the last when none is timed; 0 before
// two laps are done.
int32_t results_best_lap(const rider* r);

// The gate timing's step for a rider (time_gate_crossing,
// race/gate_timing.h), then the results brought up to date when it took a
// crossing; a demo being recorded keeps the crossing.
void time_rider(rider* r);
// time_rider for a rider posed from a recording: its pose of this tick is
// where the recorded race's step of the tick before left it, so a crossing
// it makes is timed at that tick, as the race timed it. A demo that carries
// its race's crossings times its riders from them instead.
void time_recorded_rider(rider* r);

// The order a standing is read from: the final results once there are
// some, else the running order.
const running_order_state* results_standing();

// Rebuilds the running order; in a timed race settles the half-way and
// finish laps; once every rider is done, builds the final results, writes
// "@results.txt" and records the series event. Nothing once final.
void finish_results();

// Writes the results list as "@results.txt" (lines ended by CR LF) through
// a temporary file; on failure a console line and the old file stays. 1
// when written.
int write_results_file();
