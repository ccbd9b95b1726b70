#pragma once
// The edge of the world: beyond the height field's border the ground goes
// on at the border's heights, so a rider can ride out and back. A rider
// stepped here (a local player or a robot) that is nowhere on the ground
// (far under it, or at a position that is not a number) is brought back to
// the timing gate it last crossed, as a fall, with its crossings kept.
struct rider;

// Brings a lost rider back, as above. 1 when it had to.
int keep_rider_on_field(rider* r);
// Puts the rider back at the gate of its last crossing (before its first,
// the first gate), facing the way through it and clear of the ground.
// Keeps its crossings, finish and robot state; counts a crash.
void bring_rider_back(rider* r);
