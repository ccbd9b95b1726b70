// Timing-gate crossings, laps and finishes of every rider.
#include "race/gate_timing.h"

#include <algorithm>
#include <cstdint>

#include "bike/rider.h"
#include "bike/rider_timing.h"
#include "core/race_clock.h"
#include "bike/running_order.h"
#include "race/net_values.h"
#include "race/race_state.h"
#include "race/robot_link.h"
#include "terrain/track.h"

int32_t laps_completed(int64_t crossings) {
  const int64_t f = route.first_lap_gates, n = route.normal_lap_gates;
  // N of 0 (or a damaged negative count) means no lap is ever counted.
  if (n <= 0 || crossings < f) return 0;
  return (int32_t)std::min<int64_t>((crossings - f) / n + 1, INT32_MAX);
}

int crossing_completes_lap(int64_t crossings) {
  return crossings >= 1 && laps_completed(crossings) > laps_completed(crossings - 1);
}

int32_t lap_end_crossing(int32_t lap) {
  if (lap <= 0) return 0;
  const int64_t end = (int64_t)route.first_lap_gates + (int64_t)(lap - 1) * route.normal_lap_gates - 1;
  return (int32_t)std::min<int64_t>(end, INT32_MAX);
}

track_lap_counts rider_track_lap_counts() {
  return {checkpoint_count, route.first_lap_gates, route.normal_lap_gates};
}

namespace {

// A local rider counts for the field's times offline, or online while it
// races; recorded riders and robots always do.
int rider_counts(int slot) {
  if (rider_slot_kind[slot] != RIDER_LOCAL) return 1;
  return !net_online || own_start_position != RIDER_NO_SLOT;
}

// Ticks from crossing a to crossing b when both and every crossing between
// them are timed (a below 0: from tick 0); -1 otherwise.
int64_t stretch_time(const rider* r, int64_t a, int64_t b) {
  for (int64_t i = a < 0 ? 0 : a; i <= b; i++)
    if (rider_timing_tick(r, i) == -1) return -1;
  const int64_t from = a < 0 ? 0 : rider_timing_tick(r, a);
  return (int64_t)rider_timing_tick(r, b) - from;
}

// The rider's frame within the gate's disc, on the half ahead of its
// centre.
int at_gate(const rider* r, int gate) {
  const checkpoint* g = &checkpoints[gate];
  const dReal* p = dBodyGetPosition(rider_frame_body(r));
  const double dx = p[0] - g->x, dz = p[2] - g->z;
  if (dx * dx + dz * dz > (double)g->half_width * g->half_width) return 0;
  return dx * g->dx + dz * g->dz >= 0;
}

// Whether the rider, having just completed a lap with `crossings`, has
// finished: the leader is through the finishing crossing, or the rider has
// completed the finishing lap itself.
int finishes(int64_t crossings) {
  const int64_t f = route.first_lap_gates, n = route.normal_lap_gates;
  const int64_t laps = race_clock.finish_lap;
  const int64_t finishing = laps == 0 ? 0 : f + n * (laps - 1) - 1;
  const int64_t leader = race_order.slot >= 0 ? race_order.crossings : 0;
  if (leader > finishing) return 1;
  return laps_completed(crossings) >= laps;
}

}  // namespace

rider_lap_position rider_lap_and_segment(const rider* r) {
  const track_lap_counts t = rider_track_lap_counts();
  const int64_t c = r->timing_count;
  if (!t.has_gates) return {0, 0};
  const int32_t laps = laps_completed(c);
  if (laps > 0) return {laps, (int32_t)((c - t.first_lap_gates) % t.normal_lap_gates)};
  return {0, (int32_t)c};
}

int32_t rider_lap_segment(const rider* r) {
  const track_lap_counts t = rider_track_lap_counts();
  const int64_t c = r->timing_count;
  if (!t.has_gates) return 0;
  if (laps_completed(c) > 0) return (int32_t)((c - t.first_lap_gates) % t.normal_lap_gates + 1);
  return (int32_t)c;
}

int64_t rider_lap_ticks(const rider* r, int n) {
  if (!checkpoint_count) return 0;
  const int64_t done = laps_completed(r->timing_count);
  const int64_t lap = n < 0 ? done : n;
  if (lap <= 0 || lap > done) return 0;
  const int32_t start = lap == 1 ? race_clock.gate_drop_tick : rider_timing_tick(r, lap_end_crossing((int32_t)lap - 1));
  const int32_t end = rider_timing_tick(r, lap_end_crossing((int32_t)lap));
  if (start == -1 || end == -1) return 0;
  return (int64_t)end - start;
}

float rider_lap_time(const rider* r, int n) { return (float)(rider_lap_ticks(r, n) * tick_length); }

crossing_list crossings_of(const rider* r) {
  crossing_list list = {nullptr, 0};
  if (!r || !r->timing_ticks.data) return list;
  list.ticks = (const int32_t*)r->timing_ticks.data;
  list.count = r->timing_count < (int32_t)r->timing_ticks.count ? r->timing_count : (int32_t)r->timing_ticks.count;
  return list;
}

int crossing_gate(int c) {
  const int32_t f = route.first_lap_gates, n = route.normal_lap_gates;
  if (c < 0) return -1;
  int64_t k = c;
  if (c >= f) {
    if (n <= 0) return -1;
    k = f + (c - f) % n;
  }
  if (k >= route_entry_max) return -1;
  int32_t gate = route.entries[k];
  if (gate >= route_flagged) gate -= route_flagged;
  return gate >= 0 && gate < checkpoint_count ? gate : -1;
}

namespace {

int timing_runs_for(const rider* r) { return r && checkpoint_count != 0 && !r->finished; }

void take_gate_crossing(rider* r, int c, int tried, int32_t tick) {
  rider_set_timing_tick(r, c, tick);
  if (race_robot.pass_record_crossing) race_robot.pass_record_crossing(r, c, tried);
  r->timing_count = c + 1;
  if (crossing_completes_lap(c + 1) && !r->finished && finishes(c + 1)) {
    r->finished = 1;
    if (race_robot.pass_rider_finished) race_robot.pass_rider_finished(r);
  }
  r->down = 0;
}

}  // namespace

int time_gate_crossing(rider* r) { return time_gate_crossing_at(r, race_clock.current_tick); }

void time_gate_search_begins(rider* r) {
  if (timing_runs_for(r) && race_robot.pass_before_gate_search) race_robot.pass_before_gate_search(r);
}

int time_gate_crossing_at(rider* r, int32_t tick) {
  if (!timing_runs_for(r)) return 0;
  time_gate_search_begins(r);
  const int32_t n = rider_next_timing_index(r);
  static const int tries[] = {-3, -2, 0, 1, 2};
  int missing = 0;
  int64_t accepted = -1;
  int accepted_try = 0;
  for (int i : tries) {
    const int64_t c = (int64_t)n + i;
    if (c < 0) continue;
    if (c >= rider_timing_index_limit) return 0;
    const int untimed = rider_timing_tick(r, (int)c) == -1;
    if (untimed) missing = 1;
    const int gate = crossing_gate((int)c);
    if (gate >= 0 && at_gate(r, gate)) {
      // Back through an earlier gate only to make up one that was missed.
      if (i < 0 && !missing) continue;
      accepted = c;
      accepted_try = i;
      break;
    }
    if (crossing_completes_lap(c + 1) && untimed) return 0;
  }
  if (accepted < 0) return 0;
  take_gate_crossing(r, (int)accepted, accepted_try, tick);
  return 1;
}

int time_recorded_crossing(rider* r, int32_t c, int32_t tick) {
  if (!timing_runs_for(r) || c < 0 || c >= rider_timing_index_limit) return 0;
  // Read again after a rewind that kept it.
  if (c < rider_next_timing_index(r) && rider_timing_tick(r, c) == tick) return 0;
  take_gate_crossing(r, c, c - rider_next_timing_index(r), tick);
  return 1;
}

int32_t average_gate_time(int32_t start, int32_t end) {
  const int32_t f = route.first_lap_gates, n = route.normal_lap_gates;
  int64_t sum = 0, riders = 0;
  for (int i = 0; i < running_order.count; i++) {
    const int slot = running_order.entries[i].slot;
    const rider* r = slot >= 0 && slot < RIDER_SLOT_COUNT ? rider_slots[slot] : nullptr;
    if (!r || !rider_counts(slot)) continue;
    if (start < f) {
      const int64_t t = stretch_time(r, start, end);
      if (t >= 0) {
        sum += t;
        riders++;
      }
      continue;
    }
    // The same stretch in every lap the rider has timed.
    const int64_t first = n > 0 ? f + (start - f) % n : 0;
    const int64_t count = rider_next_timing_index(r);
    int64_t lap_sum = 0, laps = 0;
    for (int64_t c = first; (int64_t)end + c - start < count; c += n) {
      const int64_t t = stretch_time(r, c, (int64_t)end + c - start);
      if (t != -1) {
        lap_sum += t;
        laps++;
      }
      // Without a lap step there is no other lap to try.
      if (n <= 0) break;
    }
    if (laps) {
      sum += lap_sum / laps;
      riders++;
    }
  }
  return riders ? (int32_t)(sum / riders) : no_gate_time;
}

int32_t rider_cut_penalty(const rider* r) {
  int64_t penalty = 0, last = 0;
  int32_t missed = 0;
  const int32_t count = rider_next_timing_index(r);
  for (int32_t t = 0; t < count; t++) {
    const int32_t tick = rider_timing_tick(r, t);
    if (tick == -1) {
      missed++;
      continue;
    }
    if (missed >= 1) {
      const int64_t expected = (int64_t)average_gate_time(t - missed - 1, t) + ticks_per_second;
      if (tick - last < expected) penalty += expected - (tick - last);
    }
    missed = 0;
    last = tick;
  }
  return (int32_t)std::min<int64_t>(penalty, INT32_MAX);
}
