#include "race/thread_choice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/race_clock.h"

namespace {

// A tick's wall time at a count of threads, at a tick of the race.
using tick_cost = std::function<double(int threads, int tick)>;

struct ride_result {
  int settled;              // the count at the end
  std::vector<int> counts;  // the count each tick ran on
};

// The threads a tick's work pays for, at a tick of the race.
using tick_pays = std::function<int(int tick)>;

ride_result ride(int most, int ticks, const tick_cost& cost, const tick_pays& pays = nullptr) {
  thread_choice c;
  thread_choice_start(&c, most);
  ride_result r;
  for (int t = 0; t < ticks; t++) {
    const int n = thread_choice_next(&c);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, most);
    r.counts.push_back(n);
    const int used = pays && pays(t) < n ? pays(t) : n;
    thread_choice_took(&c, cost(used, t), used);
  }
  r.settled = c.count;
  return r;
}

// The share of ticks from `from` on that ran on another count than `n`.
double share_off(const ride_result& r, int n, int from) {
  int off = 0;
  for (size_t t = (size_t)from; t < r.counts.size(); t++) off += r.counts[t] != n;
  return (double)off / (double)(r.counts.size() - (size_t)from);
}

// A noise source that repeats: now and then a tick is held up (the main
// thread put aside), whatever its count.
struct stalls {
  uint32_t state = 12345;
  double operator()() {
    state = state * 1664525u + 1013904223u;
    return (state >> 24) % 32 == 0 ? 4.0 : 0.0;
  }
};

TEST(ThreadChoice, SettlesOnTheCountWhoseTicksAreFastest) {
  struct row {
    const char* machine;
    int most;
    tick_cost cost;
    int expected;
  };
  auto noisy = std::make_shared<stalls>();
  const row rows[] = {
      // An idle machine: every thread shares the work.
      {"idle", 4, [](int n, int) { return 1.0 / n; }, 4},
      {"idle, two processors", 2, [](int n, int) { return 1.0 / n; }, 2},
      // Shared: each helper makes the tick wait for a processor.
      {"shared", 4, [](int n, int) { return 1.0 + 2.0 * (n - 1); }, 1},
      // Threads that do not pay are not kept.
      {"flat", 4, [](int, int) { return 1.0; }, 1},
      // Two threads are best (the work holds only two large islands).
      {"two pay", 4, [](int n, int) { return n == 1 ? 1.0 : n == 2 ? 0.6 : 0.6 + 0.1 * (n - 2); }, 2},
      // The fourth thread saves 3 % of the tick, the third 10 %: the fourth
      // is not worth its processor, wherever the race starts.
      {"the last thread pays little", 4,
       [](int n, int) { return n == 1 ? 1.0 : n == 2 ? 0.6 : n == 3 ? 0.54 : 0.525; }, 3},
      // Idle, with stalls now and then much longer than a tick, at any count.
      {"idle with stalls", 4, [noisy](int n, int) { return 1.0 / n + (*noisy)(); }, 4},
      // A race whose ticks grow in cost as it goes: the drift is not taken
      // for the count's doing.
      {"growing race", 4, [](int n, int t) { return (1.0 + t / 500.0) * (n == 1 ? 1.0 : 1.2); }, 1},
  };
  for (const row& r : rows) {
    const ride_result result = ride(r.most, 20000, r.cost);
    EXPECT_EQ(result.settled, r.expected) << r.machine;
    // Once settled, the tries take few ticks away from the right count.
    EXPECT_LT(share_off(result, r.expected, 5000), 0.05) << r.machine;
  }
}

TEST(ThreadChoice, FollowsTheMachineWhenItChanges) {
  // Idle for a minute of race, shared for the next, idle again.
  const int minute = 60 * ticks_per_second;
  auto cost = [=](int n, int t) {
    const bool shared = t >= minute && t < 2 * minute;
    return shared ? 1.0 + 2.0 * (n - 1) : 1.0 / n;
  };
  const ride_result r = ride(4, 3 * minute, cost);
  EXPECT_EQ(r.counts[minute - 1], 4);
  // Within the longest wait and a few tries of the change, it is down to one
  // thread, and back up as soon after the machine is free again.
  const int within = 4096 + 1024;
  EXPECT_EQ(r.counts[minute + within], 1);
  EXPECT_EQ(r.counts[2 * minute - 1], 1);
  EXPECT_EQ(r.counts[2 * minute + within], 4);
}

TEST(ThreadChoice, ClimbsSoonOnceTheWorkPaysForThreads) {
  // Forty riders wait ten seconds at the gate, where their work is worth
  // one thread, then race, where each thread shares it.
  const int drop = 10 * ticks_per_second;
  const ride_result r = ride(
      4, drop + 2048, [](int n, int) { return 1.0 / n; }, [=](int t) { return t < drop ? 1 : 4; });
  // Tries that found the threads unused held nothing against them: the
  // count is up a few tries after the drop, not a long wait later.
  EXPECT_EQ(r.counts[drop + 512], 4);
  EXPECT_LT(share_off(r, 4, drop + 512), 0.05);
}

TEST(ThreadChoice, ANewRaceTriesAgainSoonFromTheSettledCount) {
  thread_choice c;
  thread_choice_start(&c, 4);
  for (int t = 0; t < 20000; t++) {
    const int n = thread_choice_next(&c);
    thread_choice_took(&c, 1.0 / n, n);
  }
  ASSERT_EQ(c.count, 4);
  thread_choice_restart(&c);
  EXPECT_EQ(thread_choice_next(&c), 4);
  // The machine became shared between the races: within a few tries, one.
  for (int t = 0; t < 1000; t++) {
    const int n = thread_choice_next(&c);
    thread_choice_took(&c, 1.0 + 2.0 * (n - 1), n);
  }
  EXPECT_EQ(c.count, 1);
  // One processor: nothing to choose.
  thread_choice_start(&c, 1);
  for (int t = 0; t < 500; t++) {
    EXPECT_EQ(thread_choice_next(&c), 1);
    thread_choice_took(&c, 1.0, 1);
  }
}

}  // namespace
