#pragma once
// The bike -> robot boundary: what the rider physics step (bike/) calls of
// the robot riders (robot/, a higher library). robot_install_hooks() fills
// it at start-up; an empty entry is skipped and the physics step carries on
// without it.
struct rider;

struct bike_robot_table {
  // Called by the rider physics step for every active rider, after the
  // joint drift correction and before the controls are restored: the
  // balance assist of every rider (the dab foot, the roll assist, the
  // realign).
  void (*auto_pilot_physics_step)(rider* r);
};
extern bike_robot_table bike_robot;
