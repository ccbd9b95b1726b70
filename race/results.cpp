// Support functions for the race standing: running order, timed-race laps,
// off-course test, cut penalty, final results and "results.txt".
#include "race/results.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <string>

#include "bike/rider.h"
#include "bike/rider_timing.h"
#include "bike/state_history.h"
#include "core/file_replace.h"
#include "core/heap_sort.h"
#include "core/race_clock.h"
#include "race/demo_playback.h"
#include "race/demo_record.h"
#include "race/game_state.h"
#include "race/gate_timing.h"
#include "race/net_values.h"
#include "race/race_state.h"
#include "race/series_event.h"
#include "terrain/track.h"

running_order_state results_list;
int results_finished;
int results_file_written;
char results_file_failure[file_replace_failure_bytes];

namespace {

int32_t first_gates() { return route.first_lap_gates; }
int32_t normal_gates() { return route.normal_lap_gates; }

rider* rider_at(int slot) {
  if (slot < 0 || slot >= RIDER_SLOT_COUNT) return nullptr;
  return rider_slots[slot];
}

// Every occupied slot as an entry, sorted.
void build_order(running_order_state* order) {
  order->count = 0;
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++) {
    const rider* r = rider_slots[slot];
    if (!r) continue;
    const int32_t n = rider_next_timing_index(r);
    const int32_t last = n > 0 ? rider_timing_tick(r, n - 1) : -1;
    order->entries[order->count++] = {slot, n, last == -1 ? 0 : last};
  }
  heap_sort(order->entries, (size_t)order->count, sizeof(running_order_entry), compare_results);
}

// The newest tick in a slot's state history, -1 when it holds none.
int32_t newest_state_tick(int slot) {
  const state_history* h = &state_histories[slot];
  int32_t newest = -1;
  for (int i = 0; i < state_history_size; i++)
    if (h->ticks[i] > newest) newest = h->ticks[i];
  return newest;
}

int32_t oldest_state_tick(int slot) {
  const state_history* h = &state_histories[slot];
  int32_t oldest = -1;
  for (int i = 0; i < state_history_size; i++)
    if (h->ticks[i] >= 0 && (oldest < 0 || h->ticks[i] < oldest)) oldest = h->ticks[i];
  return oldest;
}

// The settled race's ghost rule for a peer, seen from the local rider.
int off_course_peer(const rider* r) {
  const rider* own = rider_at(net_own_slot);
  if (!own || !race_settled()) return 0;
  if (rider_has_finished(const_cast<rider*>(own)) || rider_next_timing_index(own) == 0 || rider_off_course_recently(own))
    return 0;
  return rider_has_finished(const_cast<rider*>(r)) || rider_next_timing_index(r) == 0 || rider_off_course_recently(r);
}

// In a timed race, the half-way lap once half the time has run, and the
// finish lap once all of it has: the first lap completed after the time
// ran out, plus the race's extra laps.
void settle_timed_laps() {
  if (race_clock.race_length_ticks <= 0) return;
  const int32_t leader_laps = race_order.slot >= 0 ? laps_completed(race_order.crossings) : 0;
  const int64_t drop = race_clock.gate_drop_tick;
  const int64_t now = race_clock.current_tick;
  if (race_clock.half_way_lap == race_clock_unknown && now >= drop + race_clock.race_length_ticks / 2)
    race_clock.half_way_lap = leader_laps + 1;
  const int64_t time_up = drop + race_clock.race_length_ticks;
  if (now < time_up) return;
  int64_t g = leader_laps - 1 < 1 ? 1 : std::min<int64_t>(race_clock.finish_lap, leader_laps - 1);
  if (g < 1) g = 1;
  for (;; g++) {
    const int64_t h = (int64_t)first_gates() + (g - 1) * normal_gates() - 1;
    int64_t earliest = -1;
    for (int i = 0; i < running_order.count; i++) {
      const rider* r = rider_at(running_order.entries[i].slot);
      const int32_t t = r ? rider_timing_tick(r, h) : -1;
      if (t != -1 && (earliest < 0 || t < earliest)) earliest = t;
    }
    if (earliest < 0) break;
    if (earliest >= time_up) {
      race_clock.finish_lap = (int32_t)std::min<int64_t>(race_clock.finish_lap, g + race_clock.race_laps);
      break;
    }
    race_clock.finish_lap = (int32_t)std::max<int64_t>(race_clock.finish_lap, g + race_clock.race_laps + 1);
    // Without later laps there is only the first to try.
    if (normal_gates() <= 0) break;
  }
}

int rider_done(const running_order_entry* e) {
  rider* r = rider_at(e->slot);
  if (!r || rider_has_finished(r)) return 1;
  const int kind = rider_slot_kind[e->slot];
  if (!net_online) {
    if (kind != RIDER_REMOTE) return 0;
    const int32_t newest = newest_state_tick(e->slot);
    return newest < 0 || (int64_t)newest + results_stale_ticks < race_clock.current_tick;
  }
  if (kind == RIDER_LOCAL && own_start_position == RIDER_NO_SLOT) return 1;
  if (e->slot == net_own_slot) return 0;
  return net_state_stale(e->slot, race_clock.current_tick);
}

// The best of laps 2 .. the rider's last completed lap: the shortest timed
// one (the earlier on a tie), the last when none is timed; 0 when the rider
// has not completed two laps.
int32_t best_lap(const rider* r) {
  const int32_t laps = rider_lap_and_segment(r).lap;
  if (laps < 2) return 0;
  int32_t best = 0;
  float best_time = 0;
  for (int32_t lap = 2; lap <= laps; lap++) {
    const float t = rider_lap_time(r, lap);
    if (t != 0 && (best_time == 0 || t < best_time)) {
      best = lap;
      best_time = t;
    }
  }
  return best ? best : laps;
}

// A penalty longer than the best lap costs whole laps, each worth that lap's
// time off the penalty, while more than the first lap's crossings remain;
// the rest is added as time.
void apply_penalty(running_order_entry* e, const rider* r) {
  int64_t penalty = rider_cut_penalty(r);
  const int32_t b = best_lap(r);
  const int32_t n = normal_gates();
  if (b >= 2 && n > 0) {
    const int32_t end = rider_timing_tick(r, lap_end_crossing(b)), start = rider_timing_tick(r, lap_end_crossing(b - 1));
    // A lap with a gate missing at either end has no duration to trade.
    const int64_t w = (int64_t)end - start;
    if (end != -1 && start != -1 && w < penalty) {
      do {
        if (e->crossings <= first_gates()) break;
        e->crossings -= n;
        penalty -= w;
      } while (w < penalty && e->crossings > first_gates());
    }
  }
  e->last_tick = (int32_t)std::min<int64_t>(INT32_MAX, e->last_tick + penalty);
}

// A time column of the table: right-aligned in the 10 columns of its
// heading, so minutes up to 999 keep the columns in line.
void append_time(std::string* out, int64_t ticks) {
  char time[32], column[40];
  format_race_time(time, sizeof time, ticks);
  std::snprintf(column, sizeof column, "%10s", time);
  *out += column;
}

}  // namespace

void format_race_time(char* buffer, size_t size, int64_t ticks) {
  if (ticks < 0) ticks = 0;
  // Whole milliseconds of the exact time, in integers: a tick is 7.8125 ms,
  // and a float product of milliseconds is exact only up to 2^24 / 125
  // ticks (about 1,048 s).
  const int64_t ms = ticks * 1000 / ticks_per_second;
  std::snprintf(buffer, size, "%lld:%02d.%03d", (long long)(ms / 60000), (int)(ms / 1000 % 60), (int)(ms % 1000));
}

void results_clear() {
  results_finished = 0;
  results_file_written = 0;
  results_list.count = 0;
}

int compare_results(const void* a, const void* b) {
  const running_order_entry* x = static_cast<const running_order_entry*>(a);
  const running_order_entry* y = static_cast<const running_order_entry*>(b);
  if (x->crossings != y->crossings) return x->crossings > y->crossings ? -1 : 1;
  if (x->last_tick != y->last_tick) return x->last_tick < y->last_tick ? -1 : 1;
  if (x->slot != y->slot) return x->slot < y->slot ? -1 : 1;
  return 0;
}

int rider_off_course_at_gate(const rider* r, int32_t n) {
  int64_t before = race_clock.gate_drop_tick;
  for (int32_t k = n - 1; k >= n - 3 && k >= 0; k--) {
    const int32_t t = rider_timing_tick(r, k);
    if (t != -1) {
      before = t;
      break;
    }
  }
  int64_t reached = race_clock.current_tick;
  for (int32_t k = n < 0 ? 0 : n; k < rider_next_timing_index(r); k++) {
    const int32_t t = rider_timing_tick(r, k);
    if (t != -1) {
      reached = t;
      break;
    }
  }
  for (int i = 0; i < running_order.count; i++) {
    const rider* other = rider_at(running_order.entries[i].slot);
    if (!other) continue;
    if (rider_next_timing_index(other) <= n) return 0;
    const int32_t a = rider_timing_tick(other, (int64_t)n - 1), b = rider_timing_tick(other, n);
    if (a == -1 || b == -1) continue;
    const double allowed = before * tick_length + (double)(b - a) * tick_length * off_course_scale + off_course_bias;
    return reached * tick_length >= allowed;
  }
  return 0;
}

int rider_off_course_recently(const rider* r) {
  const int32_t n = rider_next_timing_index(r);
  for (int32_t k = n - 3 < 1 ? 1 : n - 3; k <= n; k++)
    if (rider_off_course_at_gate(r, k)) return 1;
  return 0;
}

int race_settled() {
  return running_order.count > 1 &&
         ((int64_t)race_clock.current_tick - race_clock.gate_drop_tick) * tick_length >= off_course_bias;
}

int rider_hidden(int slot) {
  rider* r = rider_at(slot);
  if (!r) return 1;
  const int kind = rider_slot_kind[slot];
  if (net_online && own_start_position == RIDER_NO_SLOT && kind == RIDER_LOCAL && slot != game_state.viewed_slot) return 1;
  if (kind != RIDER_REMOTE) return 0;
  const int32_t newest = newest_state_tick(slot);
  if (newest < 0) return 1;
  const int64_t now = race_clock.current_tick;
  if (now + ticks_per_second < oldest_state_tick(slot)) return 1;
  // A demo's riders stay where it ends; a peer gone quiet vanishes.
  if (now - ticks_per_second > newest && !demo_played_out()) return 1;
  if (!rider_at(net_own_slot)) return 0;
  if (slot != net_own_slot && net_state_stale(slot, race_clock.current_tick)) return 1;
  return off_course_peer(r);
}

void time_rider(rider* r) {
  if (!time_gate_crossing(r)) return;
  const int32_t c = rider_next_timing_index(r) - 1;
  demo_write_crossing(r, c, rider_timing_tick(r, c));
  finish_results();
}

void time_recorded_rider(rider* r) {
  const int32_t tick = race_clock.current_tick - 1;
  if (!demo_carries_crossings()) {
    if (time_gate_crossing_at(r, tick)) finish_results();
    return;
  }
  // The race's own crossings: the poses between the kept ones are guesses
  // and may reach a gate a tick before or after the race did.
  time_gate_search_begins(r);
  int32_t c, at;
  while (demo_take_crossing(r->slot, tick, &c, &at))
    if (time_recorded_crossing(r, c, at)) finish_results();
}

void finish_results() {
  if (results_finished) return;
  build_order(&running_order);
  if (running_order.count > 0)
    race_order = {running_order.entries[0].slot, running_order.entries[0].crossings};
  else
    race_order = {-1, 0};
  settle_timed_laps();
  for (int i = 0; i < running_order.count; i++)
    if (!rider_done(&running_order.entries[i])) return;

  build_order(&results_list);
  for (int i = 0; i < results_list.count; i++)
    apply_penalty(&results_list.entries[i], rider_slots[results_list.entries[i].slot]);
  heap_sort(results_list.entries, (size_t)results_list.count, sizeof(running_order_entry), compare_results);
  results_file_failure[0] = 0;
  if (results_list.count > 0 && rider_has_finished(rider_slots[results_list.entries[0].slot])) {
    results_file_written = write_results_file();
    if (!results_file_written)
      std::snprintf(results_file_failure, sizeof results_file_failure, "%s", file_replace_failure);
  }
  results_finished = 1;
  record_series_event(&results_list, 1);
}

const running_order_state* results_standing() { return results_finished ? &results_list : &running_order; }

int32_t results_best_lap(const rider* r) { return r ? best_lap(r) : 0; }

int write_results_file() {
  std::string text;
  char line[512];
  std::snprintf(line, sizeof line, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n",
                race_clock.race_length_ticks * tick_length, race_clock.race_laps, track_folder, (long)std::time(nullptr));
  text += line;
  // The bike column is 12 wide, wider when a bike's name is longer, so the
  // columns stay in line.
  int bike_width = 12;
  for (int i = 0; i < results_list.count; i++) {
    rider* r = rider_slots[results_list.entries[i].slot];
    if (r && rider_has_finished(r)) bike_width = std::max(bike_width, (int)std::strlen(rider_bike_model_name(r)));
  }
  bike_width = std::min(bike_width, 64);
  std::snprintf(line, sizeof line, "%4s | %*s | %4s | %10s | %4s | %10s\r\n", "No.", bike_width, "Bike", "Laps",
                "Total Time", "BLap", "Best Time");
  text += line;
  for (int i = 0; i < results_list.count; i++) {
    const running_order_entry* e = &results_list.entries[i];
    rider* r = rider_slots[e->slot];
    if (!r || !rider_has_finished(r)) continue;
    std::snprintf(line, sizeof line, "%4s | %*s | %4d | ", rider_number_text(r), bike_width, rider_bike_model_name(r),
                  laps_completed(e->crossings));
    text += line;
    append_time(&text, (int64_t)e->last_tick - race_clock.gate_drop_tick);
    const int32_t b = best_lap(r);
    std::snprintf(line, sizeof line, " | %4d | ", b);
    text += line;
    append_time(&text, b ? rider_lap_ticks(r, b) : 0);
    text += "\r\n";
  }
  for (int i = 0; i < results_list.count; i++) {
    rider* r = rider_slots[results_list.entries[i].slot];
    if (!r || !rider_has_finished(r)) continue;
    const int32_t count = rider_next_timing_index(r);
    std::snprintf(line, sizeof line, "\r\n%d\r\n", count);
    text += line;
    for (int32_t t = 0; t < count; t++) {
      const int32_t tick = rider_timing_tick(r, t);
      if (tick == -1)
        std::snprintf(line, sizeof line, "%8d", -1);
      else
        std::snprintf(line, sizeof line, "%8.3f", ((int64_t)tick - race_clock.gate_drop_tick) * tick_length);
      text += line;
      // One lap a line: the line ends with the crossing that completes a
      // lap, and with the last crossing.
      text += crossing_completes_lap(t + 1) || t + 1 == count ? "\r\n" : " ";
    }
  }
  return file_replace("@results.txt", text.data(), text.size(), 0);
}
