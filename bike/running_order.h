#pragma once
// The running order: who leads, by crossings made and then by who made the
// last one first. The race timing fills it; the cameras, the HUD and the
// next/previous-bike keys read it. Held in bike, the lowest library that
// reads it (the rider code asks for the leader), so every library that
// reads it links on its own.
#include <cstdint>

#include "bike/rider_record.h"

struct running_order_entry {
  int32_t slot;
  int32_t crossings;  // timing crossings made
  int32_t last_tick;  // tick of the last of them
};

struct running_order_state {
  int32_t count;
  running_order_entry entries[RIDER_SLOT_COUNT];  // best first, a slot each
};
extern running_order_state running_order;

// The leader as the rider code reads it: its slot (-1 when there is none)
// and the timing crossings it has made. The race timing keeps it with the
// running order.
struct race_order_state {
  int32_t slot;
  int32_t crossings;
};
extern race_order_state race_order;

// Forgets every entry, and the leader.
void running_order_clear();
