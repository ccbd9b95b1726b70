// Skipping through a demo: forward by running the race, back by seeking the
// file and opening the results again.
#include "race/demo_skip.h"

#include <cstdint>

#include "bike/rider.h"
#include "bike/rider_timing.h"
#include "bike/state_history.h"
#include "bike/wheel_contacts.h"
#include "core/race_clock.h"
#include "race/demo_file.h"
#include "race/demo_playback.h"
#include "race/demo_record.h"
#include "race/game_state.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/tick.h"

void demo_skip(double seconds) {
  if (!demo_player.file || demo_recorder.file || !(seconds > -1e6 && seconds < 1e6)) return;
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++)
    if (rider_slots[slot] && rider_slot_kind[slot] != RIDER_REMOTE) return;
  const int version = demo_player.header.version;
  if (seconds > 0 && (version == demo_version || game_state.accurate_skip)) {
    const int64_t target = (int64_t)race_clock.current_tick + (int64_t)(seconds * ticks_per_second);
    const int saved = roost_density;
    roost_density = 0;
    while (race_clock.current_tick < target && demo_player.file) simulation_tick();
    roost_density = saved;
    return;
  }
  int64_t c = (int64_t)((double)race_clock.current_tick + seconds * ticks_per_second - 1.0);
  if (c < 0) c = 0;
  if (!demo_seek(c)) return;
  if (c < race_clock.current_tick) {
    for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++) {
      rider* r = rider_slots[slot];
      if (!r) continue;
      for (int n = rider_next_timing_index(r); n > 0; n = rider_next_timing_index(r)) {
        const int32_t t = rider_timing_tick(r, n - 1);
        if (t <= c && t >= 0) break;
        rider_truncate_timing(r, n - 1);
        // The results are open again until the race is played out anew.
        results_finished = 0;
      }
    }
    finish_results();
  }
  race_clock.current_tick = (int32_t)c;
  state_history_clear_all();
  demo_read_ahead();
  simulation_tick();
}

