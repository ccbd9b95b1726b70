#pragma once
// A test pilot that rides in step with the game. When BK_PILOT_STATE and
// BK_PILOT_KEYS name files (the FIFOs of a test script's pilot), each tick
// that the local player's bike is ridden first writes the bike's state to
// the one and reads the keys the pilot holds from the other, one line
// each, before the tick's controls are read. The keys go through the
// frame loop's own event handling, as pressed keys do. The game waits for
// the pilot's answer however slowly either runs, so a ride depends on the
// pilot's choices alone and never on the machine's speed.
//
// State line (race time in s, exact to the tick; frame position in ft,
// its right and back axes, its velocity in ft/s; the gate drop's race
// time):
//   t=%f p0= p1= p2= x0= x1= x2= z0= z1= z2= v0= v1= v2= drop=
// Keys line: the names of the keys held, separated by spaces ("x Left");
// an empty line holds none. A name with a space in it is written with '_'.
// The end of the keys file (the pilot gone) lets every key go and ends the
// link for the rest of the run.

struct rider;

// Whether a pilot is asked for and has not gone.
int pilot_link_wanted();

// One tick's exchange for the player's bike r: writes its state, reads the
// keys held and hands each change to key_event (code, 1 pressed / 0
// released). 0 once the pilot has gone (every held key already released).
int pilot_link_step(const rider* r, void (*key_event)(int code, int pressed));

// Closes the link and forgets it, so the next call reads the environment
// again. Tests only.
void pilot_link_reset_for_tests();
