// The game clock's one definition.
#include "core/game_clock.h"

double game_clock = 0.0;
