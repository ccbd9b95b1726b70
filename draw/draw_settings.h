#pragma once
// The drawing choices of the settings pages: the HUD switches, the cameras,
// lens flares, the ghost's fade, the billboards' look-ahead and the track
// map's scale. The front end's settings items point at these variables and
// the config file saves them; the initial values are the defaults. Below
// them, what the command line asks of the drawing, which no file keeps.

// HUD switches (0 off, otherwise on).
extern int draw_fps;
extern int draw_time;
extern int draw_ping;
extern int draw_speed;

// Time trial: the distance at which the ghost fades.
extern double ghost_fade_distance;

// Drawing and camera choices (lists 0 No, 1 Yes; sliders in their units).
extern int lens_flare;
extern int hide_rider;
extern int rigid_camera;
extern double first_person_height;
extern double first_person_angle;
extern double first_person_gimbal;
extern double third_person_height;
extern double third_person_distance;

// How many frames ahead billboards are sorted (never negative).
extern int billboard_optimize_lookahead;
// The track map's scale, 0.125..8.
extern double map_scale;

struct draw_options_record {
  int fugly;              // "--fugly": flat shading, the clear colour for the sky
  int draw_render_stats;  // "--draw-render-stats" (or "renderstats"): the HUD's render counts
  int print_orientation;  // "--print-orientation": the on-bike head's place and axes each frame
};
extern draw_options_record draw_options;
