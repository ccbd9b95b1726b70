#pragma once
// How many threads the race tick runs on, chosen from the wall time its
// ticks take. Every count gives the same race bit for bit, so the count
// may follow the clock: the tick's work shares out well on an idle
// machine, but where the processors are shared (another program, the
// frame's drawing), a helper the system puts aside makes the whole tick
// wait for it, and one thread is fastest.
//
// The tick stays on a settled count and now and then tries a neighbouring
// one, one more or one fewer, in turns: a stretch of ticks on the settled
// count, twice as long on the other, then the settled count again, so a
// race whose ticks grow or shrink in cost weighs both alike. The other
// count wins when its ticks' mean is clearly lower (fewer threads: unless
// the thread they go without saved a clear share of the tick, as they
// leave the processors to others). The slowest
// few ticks of each are left out of the means: a tick whose own thread the
// system put aside for a while says nothing of the count, while a helper
// that is put aside holds up most ticks and still counts. After a change the next
// try comes soon, to carry on the same way; after the settled count holds
// its place, the wait doubles, up to half a minute of race, so the tries
// cost little once the right count is found.
struct thread_choice {
  int most;         // counts 1 .. most are tried
  int count;        // the settled count
  int hold;         // ticks between tries while the count holds
  int until_try;    // ticks left before the next try
  int other;        // the count being tried against it, 0 between tries
  int step;         // +1 or -1: the side the next try looks to
  int trial_tick;   // ticks into the try
  double seconds[2][32];  // the settled count's ticks' wall times, the other's
  int ticks[2];
  int short_ticks[2];  // of those, ticks whose work took fewer threads than offered
};

// Starts on one thread, the right count for a shared machine; on an idle
// one the tries climb to `most` within a few seconds of race.
void thread_choice_start(thread_choice* c, int most);
// A new race (or any break in the ticks): the next try comes soon, from
// the count settled so far.
void thread_choice_restart(thread_choice* c);
// The count the next tick is to run on.
int thread_choice_next(const thread_choice* c);
// The tick just run on that count took `seconds` of wall time, its world
// step (the bulk of it) running on `used` threads: fewer than the count
// where the work paid for no more. A try in which the larger count's
// world steps mostly used fewer threads says nothing of it (riders waiting
// at the gate, say, are one island whatever the count): it is not held
// against that count, and the next comes soon, so the count climbs as
// soon as the work pays for it rather than a long wait later.
void thread_choice_took(thread_choice* c, double seconds, int used);
