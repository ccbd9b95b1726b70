// The values the race reads of the multiplayer client, and their offline
// reset.
#include "race/net_values.h"

#include <cstring>

#include "core/race_clock.h"
#include "race/game_state.h"

int net_online;
int net_own_slot = RIDER_NO_SLOT;
uint32_t net_state_time[RIDER_SLOT_COUNT];
// The same defaults that net_values_reset restores.
float off_course_bias = 10.0f;
float off_course_scale = 1.5f;
const char* net_pending_server;
char connect_target_buffer[connect_target_bytes];
int net_lag[RIDER_SLOT_COUNT];
int net_settings_changed;

int net_request_connect(const char* text) {
  if (!text) return 0;
  const size_t n = std::strlen(text);
  // n must leave room for the terminator, which memcpy copies as the n + 1th byte; on failure
  // neither pointer moves.
  if (n >= connect_target_bytes) return 0;
  std::memcpy(connect_target_buffer, text, n + 1);
  game_state.connect_target = connect_target_buffer;
  net_pending_server = connect_target_buffer;
  return 1;
}

int net_state_stale(int slot, int32_t current_tick) {
  if (slot < 0 || slot >= RIDER_SLOT_COUNT) return 1;
  // Both are widened to 64 bits before subtracting, so a stamp of 300 at tick 100 gives -200,
  // which counts as fresh.
  return (int64_t)current_tick - (int64_t)net_state_time[slot] >= ticks_per_second;
}

// The pending server, connect buffer, net_lag and net_settings_changed keep their values.
void net_values_reset() {
  net_online = 0;
  net_own_slot = RIDER_NO_SLOT;
  for (uint32_t& t : net_state_time) t = 0;
  off_course_bias = 10.0f;
  off_course_scale = 1.5f;
}
