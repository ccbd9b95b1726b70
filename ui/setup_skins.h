#pragma once
// The skin items of the bike setup: their options from the collected skin
// lists, for the setup pages, the console's "readsetup" and the start-up.

// Gives the four skin items the collected skin lists and selects the names
// the setup holds. read_setup_skins first collects the chosen bike's own
// "Bike Graphics", as a setup file read from the console needs.
void select_setup_skins();
void read_setup_skins();
// The skin items lose their options (before the lists they point into go).
void forget_setup_skin_options();
