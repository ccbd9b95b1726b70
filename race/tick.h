#pragma once
// The simulation tick: one step of 1/128 s of the whole race, and the
// start-gate arms it animates.
#include <cstdint>

#include "bike/state_history.h"
#include "core/race_clock.h"

struct rider;

// How a recorded rider is posed from its history for target tick t.
enum {
  history_leave = 0,        // nothing to apply
  history_apply_a = 1,      // A alone, gap 1
  history_apply_b = 2,      // B, with A before it
  history_interpolate = 3,  // between A and B at fraction (past B: at most 64 ticks)
};
struct history_choice {
  int kind;
  int a, b;  // ring indices
  double fraction;
  int32_t gap;  // ticks between A and B
};
history_choice choose_history_poses(const state_history* h, int32_t t);
// Poses the recorded rider of a slot at target tick t.
void pose_recorded_rider(int slot, int32_t t);

// Where in the list of occupied slots roost emission starts this tick: the
// rider served first rotates every tick, so no rider always finds the
// particle pool empty.
int roost_first_position(int32_t tick, int n);

// Wall time of the tick's parts, accumulated, for the benchmark.
struct race_tick_timing {
  double contacts, world_step, control, rest;  // seconds
};
extern race_tick_timing race_tick_time;

// Threads that make the riders' contacts and step the world in an offline
// race, the main thread included; the world sees the same joints in the
// same order at any count. 0 (the default) takes the environment's
// BK_SIM_THREADS, else follows the clock: the count, from one to the
// processors (at most 4), whose ticks take the least wall time now (see
// race/thread_choice.h). A tick whose work is too small to share runs on
// fewer.
extern int simulation_threads;
// The count the next tick will use, from the setting or the clock.
int simulation_thread_count();

// The suspension graph is on (console "togglegraph"): the tick fills the
// telemetry rings (bike/rider_contacts.h) from the viewed rider, and the
// HUD draws them.
extern int telemetry_graph_on;

// One tick of the race. Needs a loaded track and the dynamics world.
void simulation_tick();
