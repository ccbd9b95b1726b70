// The game state record.
#include "race/game_state.h"

game_state_record game_state;
