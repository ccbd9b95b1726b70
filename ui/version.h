#pragma once
// The build tag logged at start-up and shown in the menus. Kept with its
// lowest reader, the main menu.
extern const char* const game_version;
