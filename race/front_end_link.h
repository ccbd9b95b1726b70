#pragma once
// The front end boundary of the race: the race reset's one call into the
// menus' bike setup, which it applies to the local rider. The front end
// sits above the race, so program/ fills this table at start-up; an entry
// left null is skipped (the rider keeps the bike's own setup).
struct rider;

struct race_front_end_table {
  int (*apply_bike_setup)(rider* r);  // 1 when applied
};

extern race_front_end_table race_front_end;
