// Whole robot races on the sample track with its script running as the game
// runs it: the tick hook at the start of every tick, the frame hook every
// other tick (a frame loop at 64 frames a second). Per race it prints the
// hook calls with their mean CPU time, the longest by the thread's CPU clock (the budget's clock)
// with its wall time, the longest by the wall clock, the calls over 1 ms of
// CPU, the largest lead of the CPU clock over the wall clock in one call,
// and whether the script was stopped; then what two full garbage
// collections of the script's heap cost, the most any collection inside a
// hook can.
//
//   bench_script_race [--riders N] [--laps L] [--runs K] [--skill S]
//
// Run it beside `stress-ng --cpu 16` on the same cores to see a busy
// machine. Needs the generated data: BK_HOME names it, else the build
// tree's gamedata/ beside this program's folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/race_data.h"
#include "core/race_clock.h"
#include "platform/os/os.h"
#include "race/links.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/script_link.h"
#include "race/tick.h"
#include "robot/auto_pilot.h"
#include "script/script_host.h"
#include "script/track_script.h"

namespace {

struct options {
  int riders = 39;
  int laps = 3;
  int runs = 1;
  int skill = 0;
};

struct hook_figures {
  long calls = 0, over_1ms = 0;
  double cpu_sum = 0, worst_cpu = 0, worst_cpu_wall = 0, worst_wall = 0, worst_lead = 0;
  long worst_cpu_tick = 0;
  const char* worst_cpu_hook = "";
};
hook_figures figures;

void measured(void (*hook)(), const char* name) {
  using clock = std::chrono::steady_clock;
  const clock::time_point w0 = clock::now();
  const double c0 = os_thread_cpu_seconds();
  hook();
  const double cpu = (os_thread_cpu_seconds() - c0) * 1000;
  const double wall = std::chrono::duration<double, std::milli>(clock::now() - w0).count();
  hook_figures& f = figures;
  f.calls++;
  f.cpu_sum += cpu;
  if (cpu > 1) f.over_1ms++;
  if (cpu > f.worst_cpu) {
    f.worst_cpu = cpu;
    f.worst_cpu_wall = wall;
    f.worst_cpu_tick = race_clock.current_tick - race_clock.gate_drop_tick;
    f.worst_cpu_hook = name;
  }
  if (wall > f.worst_wall) f.worst_wall = wall;
  if (cpu - wall > f.worst_lead) f.worst_lead = cpu - wall;
}

int parse(int argc, char** argv, options* o) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--riders" && has_value) o->riders = std::atoi(argv[++i]);
    else if (a == "--laps" && has_value) o->laps = std::atoi(argv[++i]);
    else if (a == "--runs" && has_value) o->runs = std::atoi(argv[++i]);
    else if (a == "--skill" && has_value) o->skill = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: bench_script_race [--riders N] [--laps L] [--runs K] [--skill S]\n");
      return 0;
    }
  }
  return o->riders >= 1 && o->riders <= RIDER_SLOT_COUNT && o->laps >= 1 && o->runs >= 1 && o->skill >= 0 &&
         o->skill <= 2;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!parse(argc, argv, &o)) return 2;
  // A busy machine takes minutes a race: each race's lines as it ends.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!bench_open_headless_data("bench_script_race")) {
    std::fprintf(stderr, "bench_script_race: no game data (run bkdata build, or set BK_HOME)\n");
    return 1;
  }
  race_links_clear();
  robot_install_hooks();
  script_install_hooks();
  race_script.call_tic_handler = [](int) { measured(call_tic_handler, "tic"); };
  int status = 0;
  for (int run = 0; run < o.runs; run++) {
    static int line_up[RIDER_SLOT_COUNT];
    for (int i = 0; i < RIDER_SLOT_COUNT; i++) line_up[i] = i < o.riders ? line_up_robot : line_up_empty;
    std::snprintf(race_track_choice, sizeof race_track_choice, "quarrybend");
    if (!reset_session(line_up, 0, 0, 0, o.laps, o.skill) || !track_script) {
      std::fprintf(stderr, "bench_script_race: the race did not reset, or the track has no script\n");
      return 1;
    }
    figures = {};
    const auto t0 = std::chrono::steady_clock::now();
    long ticks = 0;
    for (; ticks < long{ticks_per_second} * 60 * 30 && !results_finished; ticks++) {
      simulation_tick();
      if (ticks % 2 == 0) measured(call_frame_handler, "frame");
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const hook_figures& f = figures;
    std::printf("race %d: %d robots, %d laps, %s after %ld ticks (%.1f s of race in %.1f s)\n", run + 1, o.riders,
                o.laps, results_finished ? "finished" : "NOT FINISHED", ticks, ticks / double{ticks_per_second}, wall);
    std::printf("  %ld hook calls, %.3f ms of CPU on average; longest by CPU %.3f ms (wall %.3f ms), %s hook %.1f s after the drop; "
                "longest by wall %.3f ms; %ld calls over 1 ms CPU; CPU clock ahead of wall by up to %.3f ms\n",
                f.calls, f.calls ? f.cpu_sum / f.calls : 0.0, f.worst_cpu, f.worst_cpu_wall, f.worst_cpu_hook, f.worst_cpu_tick / double{ticks_per_second}, f.worst_wall,
                f.over_1ms, f.worst_lead);
    std::printf("  script %s\n", track_script_hooks_off ? "STOPPED" : "never stopped");
    const double c0 = os_thread_cpu_seconds();
    script_collect_garbage(track_script);
    std::printf("  two full garbage collections of its heap (%zu bytes): %.3f ms CPU\n", track_script->heap_bytes,
                (os_thread_cpu_seconds() - c0) * 1000);
    if (track_script_hooks_off || !results_finished) status = 1;
  }
  return status;
}
