#pragma once
// The view boundary of the race: the race reset's one call into the
// drawing, to put the free camera over the viewed rider. The drawing sits
// above the race, so program/ fills this table at start-up; an entry left
// null is skipped.
struct race_view_table {
  void (*place_free_camera)(float x, float y, float z);
};

extern race_view_table race_view;
