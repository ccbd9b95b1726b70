#pragma once
// What the processor offers, asked once at start-up.

// Set by detect_mmx; the span painters have no separate path for it.
extern int mmx_available;

void detect_mmx();
