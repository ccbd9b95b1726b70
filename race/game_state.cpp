// The game state record and the menu key names.
#include "race/game_state.h"

game_state_record game_state;

const char* const menu_key_names[menu_key_count] = {
    "up",  "down",        "left",         "right",   "enter",     "keypad enter", "esc",
    "pause", "cursor-left", "cursor-right", "page up", "page down", "close",
};
