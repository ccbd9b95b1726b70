// The race tick's thread count: tries of another count, kept when its
// ticks take less wall time.
#include "race/thread_choice.h"

namespace {

// A try: this many ticks on the settled count, twice as many on the
// other, then as many on the settled one.
constexpr int try_block = 16;
constexpr int try_ticks = 4 * try_block;
// Ticks before the first try of a race, and after a change; the longest
// wait between tries (32 s of race).
constexpr int soon = 16;
constexpr int first_hold = 64;
constexpr int longest_hold = 4096;
// Each thread beyond the first must save this share of the tick, or the
// count goes without it: a thread that saves less costs the machine more
// than it gives the race. One rule both ways, so where the race ends up
// does not hang on which side it came from.
constexpr double a_thread_must_save = 0.05;
// A try whose other count has taken this many times the settled count's
// time after half its ticks is given up: under sharing, extra threads can
// cost several times a tick.
constexpr double give_up_ratio = 1.3;
// Of each count's 32 ticks in a try, the slowest this many are left out.
constexpr int left_out = 2;
static_assert(2 * try_block <= (int)(sizeof(thread_choice::seconds[0]) / sizeof(double)), "a try's ticks fit");

// The mean of `n` ticks' times without the slowest `left_out` of them.
double mean_without_slowest(const double* seconds, int n, int left_out) {
  double slowest[4] = {};
  double sum = 0;
  for (int i = 0; i < n; i++) {
    double t = seconds[i];
    sum += t;
    for (int k = 0; k < left_out; k++)
      if (t > slowest[k]) {
        const double was = slowest[k];
        slowest[k] = t;
        t = was;
      }
  }
  for (int k = 0; k < left_out; k++) sum -= slowest[k];
  return n > left_out ? sum / (n - left_out) : 0;
}

int other_on(int tick) { return tick >= try_block && tick < 3 * try_block ? 1 : 0; }

void settle(thread_choice* c, bool changed) {
  if (changed) {
    c->count = c->other;
    c->until_try = soon;
    c->hold = first_hold;
  } else {
    c->until_try = c->hold;
    c->hold = c->hold * 2 > longest_hold ? longest_hold : c->hold * 2;
    c->step = -c->step;
  }
  if (c->count + c->step < 1 || c->count + c->step > c->most) c->step = -c->step;
  c->other = 0;
}

}  // namespace

void thread_choice_start(thread_choice* c, int most) {
  *c = {};
  c->most = most < 1 ? 1 : most;
  c->count = 1;
  c->step = 1;
  c->hold = first_hold;
  c->until_try = soon;
}

void thread_choice_restart(thread_choice* c) {
  c->other = 0;
  c->hold = first_hold;
  c->until_try = soon;
  if (c->count + c->step < 1 || c->count + c->step > c->most) c->step = -c->step;
}

int thread_choice_next(const thread_choice* c) {
  if (c->other && other_on(c->trial_tick)) return c->other;
  return c->count;
}

void thread_choice_took(thread_choice* c, double seconds, int used) {
  if (c->most <= 1) return;
  if (!c->other) {
    if (--c->until_try > 0) return;
    c->other = c->count + c->step;
    if (c->other < 1 || c->other > c->most) {
      c->other = 0;
      c->until_try = c->hold;
      return;
    }
    c->trial_tick = 0;
    c->ticks[0] = c->ticks[1] = 0;
    c->short_ticks[0] = c->short_ticks[1] = 0;
    return;
  }
  const int side = other_on(c->trial_tick);
  if (used < (side ? c->other : c->count)) c->short_ticks[side]++;
  c->seconds[side][c->ticks[side]++] = seconds;
  c->trial_tick++;
  if (c->trial_tick == 2 * try_block) {
    const double mine = mean_without_slowest(c->seconds[0], c->ticks[0], 1);
    const double theirs = mean_without_slowest(c->seconds[1], c->ticks[1], 1);
    if (theirs > mine * give_up_ratio) settle(c, false);
    return;
  }
  if (c->trial_tick < try_ticks) return;
  const int larger = c->other > c->count ? 1 : 0;
  if (2 * c->short_ticks[larger] > c->ticks[larger]) {
    c->other = 0;
    c->until_try = soon;
    return;
  }
  const double mine = mean_without_slowest(c->seconds[0], c->ticks[0], left_out);
  const double theirs = mean_without_slowest(c->seconds[1], c->ticks[1], left_out);
  const double margin = c->other > c->count ? 1 - a_thread_must_save : 1 / (1 - a_thread_must_save);
  settle(c, theirs <= mine * margin);
}
