#pragma once
// The race's tables of calls upward, one per boundary (race/*_link.h).
// Emptied at once, the race runs with nothing wired in above it: no
// robots' pilot, sound, client, script, view, menus or editor.
void race_links_clear();
