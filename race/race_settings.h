#pragma once
// The race's own demo settings: whether a race records its demo and how
// many older copies a demo keeps. The front end's settings items point at
// these variables and the config file saves them; the initial values are the
// defaults. record_demos stays here, below both of its readers (the race
// pages and the multiplayer client), which stand side by side.

// Record demos: 0 No, 1 Yes.
extern int record_demos;
// How many older copies of a demo are kept when it is written again.
extern int demo_backups;
