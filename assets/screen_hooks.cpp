// The assets -> draw table the loading screen calls through, empty until
// draw/ fills it.
#include "assets/screen_hooks.h"

screen_hooks_table screen_hooks;
