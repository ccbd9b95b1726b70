// The game window's one definition; main opens the window and sets it.
#include "assets/game_window.h"

window_state* game_window;
