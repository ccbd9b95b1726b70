// The drawing choices, at their defaults.
#include "draw/draw_settings.h"

// HUD switches: 0 hides an item, and of these only the ping starts on.
int draw_fps = 0;
int draw_time = 0;
int draw_ping = 1;
int draw_speed = 0;
double ghost_fade_distance = 10.0;
int lens_flare = 1;
int hide_rider = 0;
// 0: the chase camera blends the body axis with the velocity.
int rigid_camera = 0;
double first_person_height = 0.0;
double first_person_angle = 0.0;
double first_person_gimbal = 0.0;
double third_person_height = 5.0;
double third_person_distance = 10.0;
int billboard_optimize_lookahead = 8;
double map_scale = 1.0;
draw_options_record draw_options;
