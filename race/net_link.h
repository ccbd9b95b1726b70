#pragma once
// The net boundary of the race: the race reset's and the demo recorder's
// calls into the multiplayer client. The client sits above the race, so
// program/ fills this table at start-up; an entry left null is skipped
// (the race then runs offline).
struct rider_identity;

struct race_net_table {
  int (*rider_info)(int slot, rider_identity* out);  // 0 when unknown
  void (*clear_race_tables)();
};

extern race_net_table race_net;
