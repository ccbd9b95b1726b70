#pragma once
// The robot boundary of the race: the tick's, the timing's and the race
// reset's calls into the robot riders (auto pilot, pass recording, the
// line library). The robots sit above the race, so program/ fills this
// table at start-up; an entry left null is skipped, so the race runs its
// robots still when no robot library is wired in.
struct rider;

struct race_robot_table {
  // A robot's auto pilot, before its control step.
  void (*auto_pilot_tick)(rider* r);
  // The line library's pass recording, told by the timing of a rider that
  // is still racing on a track with gates: before the gate search each
  // tick (a human's line samples, a fresh crash booked); on an accepted
  // crossing c, found at offset `tried` from the crossings made, with c's
  // tick stored and the crossing count not yet moved on; when the rider
  // finishes.
  void (*pass_before_gate_search)(rider* r);
  void (*pass_record_crossing)(rider* r, int c, int tried);
  void (*pass_rider_finished)(rider* r);
  // Write the learned lines of a skill and empty the library; load a
  // skill's lines file; prune and plan the routes; a robot's personality
  // by name; every line slot's last-picked tick.
  void (*lines_write_and_clear)();
  void (*lines_load)(int skill);
  void (*lines_prune_and_plan)();
  void (*personality)(rider* r, const char* personality);
  void (*lines_reset_pick_ticks)();
};

extern race_robot_table race_robot;
