#pragma once
// The race view's choice of camera: -1 the free camera, else a track
// camera (digits pick it).
extern int race_camera_choice;

// After a track loads: a choice outside its camera list becomes the free
// camera; a valid choice is kept.
void settle_race_camera_choice();
