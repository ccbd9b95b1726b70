#pragma once
// The volumes of the settings pages, 0..10: the game's and the other
// riders' engines. The front end's settings items point at them and the
// config file saves them; the initial values are the defaults.
extern double volume;
extern double comp_volume;
