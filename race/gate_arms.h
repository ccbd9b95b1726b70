#pragma once
// The start gate: the arms the tick lowers from the drop, and the contacts
// of riders that are not stepped here (played back, remote, not yet
// racing) with its statues, while the arms still move.
#include <cstdint>

#include "core/race_clock.h"

struct rider;

// Per start-gate statue: 1 arm up (closed) .. 0 down (open), and the arm's
// falling speed in angle units a second.
extern float gate_arm_angle[start_gate_max];
extern float gate_arm_speed[start_gate_max];
// Every arm up and at rest (down when the clock is already past the arms'
// last move), the gate objects turned to match, and the gates' touch ticks
// forgotten (race reset).
void reset_gate_arms();

// The basis of a gate arm at an angle: the terrain basis at (x, z) and
// heading, turned about its x axis by angle x 3 pi / 16.
void gate_arm_basis(float out[9], float x, float z, float heading, float angle);

// The statues take contacts, and the arms move, until 10 s after `from`
// (a drop tick).
int within_gate_window(int32_t from);
// A rider the tick does not step against the start-gate statues; a touched
// statue keeps this tick in its touch_tick, which stops its arm.
void collide_start_gates(rider* r);
// One tick of the arms: up before the drop, falling after it.
void move_gate_arms();
