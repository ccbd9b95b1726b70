// The bike -> robot table, empty until the robot library fills it.
#include "bike/robot_hooks.h"

bike_robot_table bike_robot;
