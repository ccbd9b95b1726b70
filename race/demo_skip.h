#pragma once
// Skipping through the demo being played.

// Jumps seconds forward or back; only while a demo plays, nothing records
// and every rider is a played-back one.
void demo_skip(double seconds);
