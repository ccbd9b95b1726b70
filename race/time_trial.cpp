// The time trial: one rider against the ghost of its fastest lap. Each lap
// the rider ends closes an attempt; a faster one becomes the new ghost, kept
// as the track's "fastlap.bkdemo".
#include "race/time_trial.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bike/rider.h"
#include "bike/rider_build.h"
#include "bike/rider_setters.h"
#include "bike/rider_timing.h"
#include "core/file.h"
#include "core/file_replace.h"
#include "core/memory.h"
#include "core/stream.h"
#include "race/bike_setup.h"
#include "race/demo_playback.h"
#include "race/demo_record.h"
#include "race/gate_timing.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/rider_identity.h"
#include "race/sound_link.h"
#include "terrain/track.h"

namespace {

int32_t lap_of(int slot) {
  rider* r = slot_rider(slot);
  return r ? rider_lap_and_segment(r).lap : -1;
}

// The rider's time over the lap from crossing F - 1 to F + N - 1; 0 when a
// crossing is missing.
int32_t timed_lap_ticks(const rider* r) {
  const int64_t from = (int64_t)route.first_lap_gates - 1, to = from + route.normal_lap_gates;
  if (from < 0 || to > INT32_MAX || route.normal_lap_gates <= 0) return 0;
  const int32_t a = rider_timing_tick(r, (int)from), b = rider_timing_tick(r, (int)to);
  if (a == -1 || b == -1) return 0;
  return b - a;
}

char* track_file(const char* name) {
  const size_t n = std::strlen(track_folder) + std::strlen(name) + 3;
  char* out = static_cast<char*>(xmalloc(n));
  std::snprintf(out, n, "@%s/%s", track_folder, name);
  return out;
}

}  // namespace

time_trial_laps time_trial_laps_now() { return {lap_of(0), lap_of(1)}; }

void time_trial_after_tick(time_trial_laps before) {
  rider* ghost = slot_rider(1);
  if (ghost && lap_of(1) != before.ghost) {
    const int32_t lap = timed_lap_ticks(ghost);
    if (lap > 0 && (best_lap_ticks == 0 || lap < best_lap_ticks)) best_lap_ticks = lap;
  }
  if (slot_rider(0) && lap_of(0) != before.own) end_time_trial_attempt();
}

int keep_last_lap_as_ghost() {
  char* from = track_file("lastlap.bkdemo");
  char* to = track_file("fastlap.bkdemo");
  stream in;
  int ok = 0;
  if (stream_open_name(&in, from, "rb")) {
    size_t size = 0, capacity = 65536;
    char* bytes = static_cast<char*>(xmalloc(capacity));
    uint32_t n;
    while ((n = stream_read(&in, bytes + size, (uint32_t)(capacity - size))) > 0) {
      size += n;
      if (size == capacity) {
        char* grown = static_cast<char*>(check_realloc(bytes, capacity * 2));
        if (!grown) out_of_memory();
        bytes = grown;
        capacity *= 2;
      }
    }
    stream_close_file(&in);
    // A copy that fails midway must not cost the old ghost: the new one
    // goes to a temporary file that replaces it only when whole.
    ok = file_replace(to, bytes, size, 0);
    check_free(bytes);
  }
  check_free(from);
  check_free(to);
  return ok;
}

void end_time_trial_attempt() {
  rider* own = slot_rider(0);
  rider* ghost = slot_rider(1);
  const int32_t own_next = own ? rider_next_timing_index(own) : -1;
  const int32_t ghost_next = ghost ? rider_next_timing_index(ghost) : -1;
  demo_close_playback();
  demo_write_states(1);
  demo_stop_recording();
  free_riders_from(1);
  for (int slot = 1; slot < RIDER_SLOT_COUNT; slot++) rider_slot_kind[slot] = RIDER_REMOTE;
  if (checkpoint_count <= 0) return;

  char* fast = track_file("fastlap.bkdemo");
  stream probe;
  const int have_ghost = stream_open_name(&probe, fast, "rb");
  if (have_ghost) stream_close_file(&probe);
  const int32_t lap = own ? timed_lap_ticks(own) : 0;
  last_lap_ticks = lap;
  if (lap > 0 && (best_lap_ticks == 0 || lap < best_lap_ticks)) best_lap_ticks = lap;
  if (!have_ghost || (ghost_next < own_next && own_next >= 0 && lap > 0)) keep_last_lap_as_ghost();

  const int cut = route.first_lap_gates - 1 > 0 ? route.first_lap_gates - 1 : 0;
  if (demo_open_ghost(fast)) {
    rider_identity id;
    int index;
    while (demo_next_rider_identity(&id, &index)) {
      if (index < 0 || index >= RIDER_SLOT_COUNT - 1) continue;
      const int slot = 1 + index;
      rider* r = rider_create(bike_name_alias(id.bike), (unsigned)slot, 0, id.number, id.gear_skin, id.helmet_skin,
                              id.bike_skin, id.wheels_skin);
      if (!r) continue;
      rider_slots[slot] = r;
      rider_slot_kind[slot] = RIDER_REMOTE;
      if (race_sound.load_engine_sound) race_sound.load_engine_sound(slot, id.bike_skin);
      rider_deactivate(r);
      rider_truncate_timing(r, cut);
      demo_map_rider(index, slot);
    }
  }
  check_free(fast);
  if (own) rider_truncate_timing(own, cut);
  demo_start_recording();
  demo_write_states(1);
  // The rider stands at the lap's gate: timed once the next attempt records,
  // its lap's first crossing goes into the file its ghost will play from.
  if (own) time_rider(own);
  finish_results();
}
