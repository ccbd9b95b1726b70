#pragma once
// The riders of the table (rider_record.h): clearing it, creating and
// destroying the rider of a slot, and reading its settings, bodies, skins
// and timing.
#include "bike/rider_record.h"

// Clears all 160 records; the race does it before creating a new line-up,
// after the previous riders were destroyed.
void rider_table_init();

// Builds the rider of a slot from a bike name (an unknown name falls back to
// a row of its class, with a console line), a number text and four skin
// names (each may be null). Null when the slot is out of range.
rider* rider_create(const char* bike_name, unsigned slot, int simulated, const char* number,
                    const char* gear_skin, const char* helmet_skin, const char* bike_skin,
                    const char* wheels_skin);

// Frees what rider_create allocated; the record may then be created again.
void rider_destroy(rider* r);

// Destroys the rider of every slot from `first` on and empties those slots.
void rider_slots_free(int first = 0);


// Accessors.
int rider_is_down(const rider* r);
int rider_get_assist_bit0(const rider* r);
int rider_get_stop_wheelies(const rider* r);
int rider_get_front_antilock(const rider* r);
int rider_get_rear_antilock(const rider* r);
int rider_get_auto_shift(const rider* r);
int rider_get_auto_dab(const rider* r);
int rider_get_arcade(const rider* r);
float rider_get_direct_steering(const rider* r);
float rider_get_slow_damping_speed(const rider* r);
float rider_get_slow_damping_factor(const rider* r);
float rider_get_leveling(const rider* r);
float rider_get_max_steering_force(const rider* r);
float rider_get_roll_damping(const rider* r);
float rider_get_roll_limit_angle(const rider* r);
float rider_get_roll_limit_factor(const rider* r);
float rider_get_steering_damping(const rider* r);
float rider_get_steering_strength(const rider* r);
float rider_get_clutch(const rider* r);
float rider_get_throttle(const rider* r);
int rider_get_gear(const rider* r);
dBodyID rider_person_body(const rider* r);
dBodyID rider_frame_body(const rider* r);
// A body's lean in radians: the sideways tilt of its up axis across its
// horizontal heading (its -z); negative leaning right, 0 upright.
float body_pitch_angle(dBodyID body);
float rider_forward_speed_mph(const rider* r);
const char* rider_bike_model_name(const rider* r);
const char* rider_bike_class(const rider* r);
float rider_bike_rev_limit(const rider* r);
const char* rider_number_text(const rider* r);
// Names of the skin textures in force (null when there is none).
const char* rider_gear_skin_name(const rider* r);
const char* rider_helmet_skin_name(const rider* r);
const char* rider_bike_skin_name(const rider* r);
const char* rider_wheels_skin_name(const rider* r);

// A number-plate colour from a skin's info text: key (such as
// "[numberbackground:") followed by three numbers 0..1 as "%f,%f,%f", each
// clamped and scaled to a byte. Only a complete triple changes colour.
void rider_read_plate_colour(const char* info, const char* key, uint8_t colour[3]);

// 1 once the rider has completed the race's finishing lap after the leader
// did (sticky), else 0.
int rider_has_finished(rider* r);
