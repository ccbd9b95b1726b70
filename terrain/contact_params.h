#pragma once
// What every contact joint with the ground is made of: the surface modes,
// the softness from a spring and a damper (soft_contact_params is defined
// with the terrain contacts), and the wheel contact record the tyre and the
// shape contacts both fill.
#include <ode/ode.h>

// Surface modes of the contact joints: friction pyramid in both directions,
// softness from a spring and a damper, and optionally a first friction
// direction and a second friction value.
enum : int {
  contact_mode_soft = dContactApprox1_1 | dContactApprox1_2 | dContactSoftCFM | dContactSoftERP,
  contact_mode_soft_fdir = contact_mode_soft | dContactFDir1,
  contact_mode_soft_fdir_mu2 = contact_mode_soft_fdir | dContactMu2,
};
static_assert(contact_mode_soft == 0x3018 && contact_mode_soft_fdir == 0x301A &&
                  contact_mode_soft_fdir_mu2 == 0x301B,
              "contact mode words");

// Spring and damper of sphere contacts with the terrain.
constexpr double sphere_contact_spring = 2500.0;
constexpr double sphere_contact_damper = 250.0;

// One wheel's contact with the ground. The rider code sets body, axle and
// the radii; the terrain contact writes the rest each tick.
struct wheel_contact {
  dBodyID body;             // the wheel centre is its position
  float axle[3];            // in the body's own coordinates, any length
  float rim_radius;         // circle through the tube's centres, ft
  float tyre_radius;        // the tube, ft
  float point[3];           // world
  float point_velocity[3];  // of the wheel body at the point, spin included
  float normal[3];          // unit, from the ground towards the wheel
  float depth;              // 0: no contact this tick
  dJointFeedback feedback;  // forces of the tyre's contact joint, from the last step
};

// ERP and CFM that make a contact act as a spring kp and damper kd over a
// step of h seconds.
void soft_contact_params(double kp, double kd, double h, double* erp, double* cfm);
