// What a race holds between resets, and the race camera's settling.
#include "race/race_state.h"

#include "race/race_view.h"
#include "terrain/track.h"

int erosion_level;
int time_trial;
int own_start_position = RIDER_NO_SLOT;
float start_position[3];
int false_start_ticks;
int best_lap_ticks;
int last_lap_ticks;
char race_track_choice[race_track_name_bytes];
int track_reload_requested;
const int* server_line_up;
int server_gate_drop_tick;
char server_track[race_track_name_bytes];
char rider_names[RIDER_SLOT_COUNT][rider_name_bytes];
// The track's first camera: the race view opens on the track's cameras,
// which follow the viewed rider gate by gate, with the running-order
// ticker; "0" picks the free camera.
int race_camera_choice = 0;

void settle_race_camera_choice() {
  if (race_camera_choice >= 0 && !(track_cameras.data && (size_t)race_camera_choice < track_cameras.count))
    race_camera_choice = -1;
}
