#include "bike/robot_hooks.h"

bike_robot_table bike_robot;
