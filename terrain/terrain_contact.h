#pragma once
// Contacts of dynamics bodies with the terrain: tyres (a torus: rim circle
// and tube), spheres and the spheres of collision shapes. Each contact goes
// to the dynamics library as one soft contact joint in contact_group,
// between the body and the static world; the library's own collision
// detection is not used.
#include <ode/ode.h>

#include "terrain/contact_params.h"
#include "terrain/height_field.h"
#include "terrain/shape.h"

// Spring and damper of a tyre pressed in by depth: stiffer as it compresses.
void tyre_spring_damper(float depth, float tyre_radius, double* kp, double* kd);

// Creates one contact joint in contact_group from c and attaches it to body
// and the static world. A contact with any non-finite value, or with no
// world, group or body, makes no joint: returns null.
dJointID add_contact_joint(const dContact* c, dBodyID body);

// One tyre against the terrain this tick: with a touch, one contact joint
// (with the record's feedback) and a rolling-resistance force on the wheel
// body, and 1. Otherwise the record's depth is 0 and the result 0.
int collide_tyre_terrain(const height_field* field, wheel_contact* wheel, float friction_scale);

// Everything collide_tyre_terrain decides, without touching the world: fills
// the record, the contact and the rolling-resistance force. 1 on contact.
int tyre_contact_prepare(const height_field* field, wheel_contact* wheel, float friction_scale,
                         dContact* contact, float roll_force[3]);

// The deepest contact of the tyre with the triangles in range: 1 with a
// unit normal, or 0.
int tyre_contact_geometry(const height_field* field, const wheel_contact* wheel, float point[3],
                          float normal[3], float* depth);

// The first touching triangle found from the middle of the range outwards,
// cheap cases only. The outputs may be the record's own fields.
int collide_wheel_terrain(const height_field* field, const wheel_contact* wheel, float point[3],
                          float normal[3], float* depth);

// The deepest contact of a sphere with the triangles in range: 1 with the
// sphere's deepest point, a unit normal and the penetration, or 0.
int collide_sphere_terrain(const height_field* field, const float centre[3], float radius,
                           float point[3], float normal[3], float* depth);

// Moves the instance's spheres to world (rotation row by row x source centre
// + position) and collides each with the terrain; with a body, one contact
// joint per touching sphere. 1 when any sphere touches.
int collide_shape_terrain(shape* instance, dBodyID body, const float position[3],
                          const float rotation[9], const height_field* field);

// A sphere against the terrain; with a body, one contact joint with mu and,
// where normal x direction is not zero, that cross product as the first
// friction direction and mu2 along the second. 1 on contact.
int add_sphere_contact(const height_field* field, const float centre[3], float radius, float mu,
                       float mu2, const float direction[3], dBodyID body);
