// Whole robot races on the sample track, headless, through the game's own
// race reset, tick, timing and results: how the robots ride, and whether a
// race comes out the same twice.
//
//   bench_robot_race [--skill 0|1|2] [--riders N] [--laps L] [--runs K]
//                    [--learn] [--seed S] [--trace SLOT]
//
// Per race it prints L (the sum over the normal lap's segments of the
// fastest line's own time in the lines file), each robot's laps as seconds
// and as multiples of L, its falls and missed gates, whether a NaN reached
// a body, the finishers, the robots that rode every lap, the median and
// the worst normal lap, the falls (and falls per robot), each robot's race
// time (gate drop to its last lap's end) with the slowest one's slot and its
// share of the median, the speed against real time and a digest of every
// crossing tick. Under each robot a line says where its race went: seconds
// down after falls, up but under 3 ft/s, driven by the careful follower,
// under the unstick push, touching another rider, sunk frame or body in
// another's (over 3 in), on a used-up line, flagged finished, and with a
// part of another bike inside one of its wheels (or its own inside theirs),
// then when it fell. The slowest over the whole distance counts the laps a
// robot flagged finished had still to ride at the median normal lap.
// --trace prints one slot's state each second of the race: place, speed,
// cursor, recovery, the deepest contact with another rider and its parts,
// and the controls. A robot flagged finished after the leader may have ridden
// fewer laps: "full distance" counts only those that rode them all. --runs
// repeats the race in this process with the clock (and the roster's robot
// counter) set back to where they stood before the first reset; comparing the digest with another process's
// checks a fresh start too. --learn turns learning on and checks the lines
// file the next reset writes against the shipped one. --seed sets the race
// clock the reset starts from, and with it the random draws of the start,
// so a handful of seeds shows how much a figure owes to one start.
// Needs the generated data: BK_HOME names it, else the build tree's
// gamedata/ beside this program's folder.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/race_data.h"
#include "bike/rider.h"
#include "bike/rider_control.h"
#include "bike/rider_timing.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/race_clock.h"
#include "race/gate_timing.h"
#include "race/links.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/tick.h"
#include "robot/auto_pilot.h"
#include "robot/lines.h"
#include "terrain/shape.h"
#include "terrain/track.h"

namespace {

struct options {
  int skill = 0;
  int riders = 1;
  int laps = 3;
  int runs = 1;
  int learn = 0;
  long seed = -1;  // the clock (and random seed) the reset starts from; -1 as found
  int trace = -1;  // a slot whose state is printed each second; -1 none
};

int parse(int argc, char** argv, options* o) {
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "--skill" && has_value) o->skill = std::atoi(argv[++i]);
    else if (a == "--riders" && has_value) o->riders = std::atoi(argv[++i]);
    else if (a == "--laps" && has_value) o->laps = std::atoi(argv[++i]);
    else if (a == "--runs" && has_value) o->runs = std::atoi(argv[++i]);
    else if (a == "--learn") o->learn = 1;
    else if (a == "--seed" && has_value) o->seed = std::atol(argv[++i]);
    else if (a == "--trace" && has_value) o->trace = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: bench_robot_race [--skill 0|1|2] [--riders N] [--laps L] [--runs K] [--learn] [--seed S] [--trace SLOT]\n");
      return 0;
    }
  }
  return o->skill >= 0 && o->skill < line_skill_count && o->riders >= 1 && o->riders <= RIDER_SLOT_COUNT &&
         o->laps >= 1 && o->runs >= 1;
}

// Sum over the normal lap's library segments of the least own time.
int64_t normal_lap_reference() {
  int64_t sum = 0;
  for (int32_t k = route.first_lap_segments; k < route_library_segments(); k++) {
    int32_t best = 0;
    for (int i = 0; i < line_slots_per_segment; i++) {
      const line_record& l = library_segment_slots(k)[i];
      if (l.sample_count > 0 && (best == 0 || l.own_time < best)) best = l.own_time;
    }
    sum += best;
  }
  return sum;
}

// Tested runs per library segment.
std::vector<int64_t> tests_per_segment() {
  std::vector<int64_t> out((size_t)route_library_segments(), 0);
  for (int32_t k = 0; k < route_library_segments(); k++)
    for (int i = 0; i < line_slots_per_segment; i++) out[k] += library_segment_slots(k)[i].times_tested;
  return out;
}

int lines_in_library() {
  int n = 0;
  for (int32_t k = 0; k < route_library_segments(); k++)
    for (int i = 0; i < line_slots_per_segment; i++) n += library_segment_slots(k)[i].sample_count > 0;
  return n;
}

int body_is_finite(const rider* r) {
  for (int b = 0; b < RIDER_BODY_COUNT; b++) {
    const dReal* p = dBodyGetPosition(r->bodies[b]);
    const dReal* v = dBodyGetLinearVel(r->bodies[b]);
    for (int c = 0; c < 3; c++)
      if (!std::isfinite(p[c]) || !std::isfinite(v[c])) return 0;
  }
  return std::isfinite(r->steer) && std::isfinite(r->throttle);
}

// Where a robot's race time went, counted in ticks after the gate drop.
struct robot_time_use {
  long down = 0;        // lying down after a fall
  long slow = 0;        // up, under 3 ft/s
  long recovering = 0;  // the careful follower driving
  long pushed = 0;      // the unstick push at work (19 s without an advance)
  long touching = 0;    // in contact with another rider
  long tangled = 0;     // a frame or body sphere over 0.25 ft deep in another rider's
  long line_used_up = 0;
  long in_wheel = 0;    // a part of another rider inside one of this bike's wheels, or its part inside theirs
  long finished = 0;    // flagged finished, still in the race
  int crashes = 0;
  std::string fell_at;  // seconds after the gate drop of each fall
};

double speed_of(dBodyID b) {
  const dReal* v = dBodyGetLinearVel(b);
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The deepest overlap between two riders' part shapes, from their bodies'
// places (an instance's world centres are scratch), and which parts.
struct overlap {
  double depth = 0;
  int part_a = -1, part_b = -1;
};
const char* const part_names[] = {"frontwheel", "rearwheel", "frame", "forkup", "forklow", "swingarm", "person"};

void rider_parts(const rider* r, const shape* s[7], dBodyID b[7]) {
  s[0] = r->front_wheel_shape, b[0] = r->bodies[RIDER_FRONT_WHEEL];
  s[1] = r->rear_wheel_shape, b[1] = r->bodies[RIDER_REAR_WHEEL];
  s[2] = r->frame_shape, b[2] = r->bodies[RIDER_FRAME];
  s[3] = r->fork_upper_shape, b[3] = r->bodies[RIDER_FORK_UPPER];
  s[4] = r->fork_lower_shape, b[4] = r->bodies[RIDER_FORK_LOWER];
  s[5] = r->swingarm_shape, b[5] = r->bodies[RIDER_SWINGARM];
  s[6] = r->rider_shape, b[6] = r->bodies[RIDER_PERSON];
}

overlap body_overlap(const rider* a, const rider* b) {
  const shape* sa[7];
  const shape* sb[7];
  dBodyID ba[7], bb[7];
  rider_parts(a, sa, ba);
  rider_parts(b, sb, bb);
  overlap o;
  for (int x = 0; x < 7; x++)
    for (int y = 0; y < 7; y++) {
      if (!sa[x] || !sb[y] || !sa[x]->source || !sb[y]->source || !ba[x] || !bb[y]) continue;
      for (int i = 0; i < sa[x]->count; i++) {
        dVector3 wi, wj;
        const shape_sphere& si = sa[x]->source->spheres[i];
        dBodyGetRelPointPos(ba[x], si.centre[0], si.centre[1], si.centre[2], wi);
        for (int j = 0; j < sb[y]->count; j++) {
          const shape_sphere& sj = sb[y]->source->spheres[j];
          dBodyGetRelPointPos(bb[y], sj.centre[0], sj.centre[1], sj.centre[2], wj);
          const double d = std::sqrt((wi[0] - wj[0]) * (wi[0] - wj[0]) + (wi[1] - wj[1]) * (wi[1] - wj[1]) +
                                     (wi[2] - wj[2]) * (wi[2] - wj[2]));
          const double depth = (double)si.radius + sj.radius - d;
          if (depth > o.depth) o.depth = depth, o.part_a = x, o.part_b = y;
        }
      }
    }
  return o;
}

// 1 when a part sphere of b has its centre inside the ring of one of a's
// wheels: within the rim's circle and the tyre's width of its plane, where
// the tyre (a tube round the rim) does not reach it.
int part_in_wheel(const rider* a, const rider* b) {
  const wheel_contact* wheels[2] = {&a->front_contact, &a->rear_contact};
  const shape* sb[7];
  dBodyID bb[7];
  rider_parts(b, sb, bb);
  for (const wheel_contact* w : wheels) {
    if (!w->body) continue;
    const dReal* c = dBodyGetPosition(w->body);
    dVector3 axle;
    dBodyVectorToWorld(w->body, w->axle[0], w->axle[1], w->axle[2], axle);
    const double al = std::sqrt(axle[0] * axle[0] + axle[1] * axle[1] + axle[2] * axle[2]);
    if (!(al > 0)) continue;
    for (int y = 0; y < 7; y++) {
      if (!sb[y] || !sb[y]->source || !bb[y]) continue;
      for (int j = 0; j < sb[y]->count; j++) {
        const shape_sphere& sj = sb[y]->source->spheres[j];
        dVector3 p;
        dBodyGetRelPointPos(bb[y], sj.centre[0], sj.centre[1], sj.centre[2], p);
        const double q[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        const double along = (q[0] * axle[0] + q[1] * axle[1] + q[2] * axle[2]) / al;
        const double q2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
        const double radial = std::sqrt(std::max(0.0, q2 - along * along));
        if (std::fabs(along) < w->tyre_radius && radial < w->rim_radius) return 1;
      }
    }
  }
  return 0;
}

// The nearest contact of each rider with another: the deepest overlap of
// their parts, and whether a part of one sits inside the other's wheel.
struct nearest_contact {
  overlap deepest;
  int with = -1;
  int in_wheel = 0;
};

void find_contacts(nearest_contact out[RIDER_SLOT_COUNT]) {
  for (int s = 0; s < RIDER_SLOT_COUNT; s++) {
    rider* a = rider_slots[s];
    if (!a) continue;
    const dReal* pa = dBodyGetPosition(a->bodies[RIDER_FRAME]);
    for (int t = s + 1; t < RIDER_SLOT_COUNT; t++) {
      rider* b = rider_slots[t];
      if (!b) continue;
      const dReal* pb = dBodyGetPosition(b->bodies[RIDER_FRAME]);
      const double dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
      if (dx * dx + dy * dy + dz * dz > 36) continue;
      if (part_in_wheel(a, b) || part_in_wheel(b, a)) out[s].in_wheel = out[t].in_wheel = 1;
      const overlap o = body_overlap(a, b);
      if (o.depth > out[s].deepest.depth) out[s].deepest = o, out[s].with = t;
      if (o.depth > out[t].deepest.depth) out[t].deepest = overlap{o.depth, o.part_b, o.part_a}, out[t].with = s;
    }
  }
}

int frame_or_body(int part) { return part == 2 || part == 6; }

void print_trace(int slot, const rider* r, const nearest_contact& c, int32_t now) {
  const dReal* p = dBodyGetPosition(r->bodies[RIDER_FRAME]);
  const overlap& o = c.deepest;
  std::printf("  trace %d t %6.1f pos %7.1f %6.1f %7.1f v %5.1f down %4d crashes %d crossings %d cursor %d/%zu "
              "recovery %d since_advance %5.1f in_wheel %d touching %d overlap %.2f with %d (%s on %s) hit %.0f "
              "thr %.2f steer %.2f clutch %.2f gear %d rpm %.0f brakes %.1f %.1f dab %.2f rear %.2f front %.2f "
              "lean %.2f\n",
              slot, (now - race_clock.gate_drop_tick) * tick_length, p[0], p[1], p[2], speed_of(r->bodies[RIDER_FRAME]),
              r->down_counter, r->crash_count, r->timing_count, r->robot.cursor, r->followed_line.count,
              r->robot.recovery_counter, (now - r->robot.last_advance_tick) * tick_length, c.in_wheel,
              r->contact_tick >= now - 1, o.depth, c.with, o.part_a >= 0 ? part_names[o.part_a] : "-",
              o.part_b >= 0 ? part_names[o.part_b] : "-", r->hit_timer, r->throttle, r->steer, r->clutch, r->gear,
              r->engine_speed * 60 / 6.2831853, r->front_brake, r->rear_brake, r->dab, r->rear_contact.depth,
              r->front_contact.depth, body_pitch_angle(r->bodies[RIDER_FRAME]));
}

// After each tick from the gate drop on: adds the tick to each robot's
// counts, and prints the traced slot's state once a second.
void count_time_use(std::vector<robot_time_use>* use, int trace) {
  const int32_t now = race_clock.current_tick;
  if (now < race_clock.gate_drop_tick) return;
  static nearest_contact contacts[RIDER_SLOT_COUNT];
  for (nearest_contact& c : contacts) c = nearest_contact{};
  find_contacts(contacts);
  for (int s = 0; s < RIDER_SLOT_COUNT; s++) {
    rider* r = rider_slots[s];
    if (!r) continue;
    robot_time_use& u = (*use)[s];
    const nearest_contact& c = contacts[s];
    if (r->crash_count > u.crashes) {
      char at[32];
      std::snprintf(at, sizeof at, " %.1f", (now - race_clock.gate_drop_tick) * tick_length);
      u.fell_at += at;
      u.crashes = r->crash_count;
    }
    if (r->finished) u.finished++;
    else if (r->down_counter > 0) u.down++;
    else if (speed_of(r->bodies[RIDER_FRAME]) < 3) u.slow++;
    if (r->robot.recovery_counter > 0) u.recovering++;
    if (now - r->robot.last_advance_tick > 19 * ticks_per_second && r->robot.recovery_counter > 0) u.pushed++;
    // The contact step of the tick just run set the contact tick.
    if (r->contact_tick >= now - 1) u.touching++;
    if (c.deepest.depth > 0.25 && frame_or_body(c.deepest.part_a) && frame_or_body(c.deepest.part_b)) u.tangled++;
    if ((size_t)r->robot.cursor >= r->followed_line.count) u.line_used_up++;
    if (c.in_wheel && !r->finished) u.in_wheel++;
    if (s == trace && (now - race_clock.gate_drop_tick) % ticks_per_second == 0) print_trace(s, r, c, now);
  }
}

struct race_outcome {
  uint64_t digest = 1469598103934665603ull;
  int finishers = 0;
  int ok = 1;
};

// How the ride went: the ticks run, their wall time, whether a NaN showed.
struct race_ride {
  long ticks = 0;
  double wall = 0;
  int nan_seen = 0;
};

// Runs the race until its results are in (at most 20 minutes of race),
// counting each robot's time use and saying where a NaN first showed.
race_ride ride_the_race(const options& o, std::vector<robot_time_use>* use) {
  race_ride out;
  const auto t0 = std::chrono::steady_clock::now();
  const long budget = 128L * 60 * 20;
  for (; out.ticks < budget && !results_finished; out.ticks++) {
    simulation_tick();
    count_time_use(use, o.trace);
    if (out.nan_seen) continue;
    for (int s = 0; s < RIDER_SLOT_COUNT; s++)
      if (rider_slots[s] && !body_is_finite(rider_slots[s])) {
        std::printf("  NaN on slot %d at tick %d\n", s, race_clock.current_tick);
        out.nan_seen = 1;
      }
  }
  out.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return out;
}

// A robot's race: its slot, the laps it ended and its race time.
struct ridden {
  int slot, laps;
  double race;
};

// The whole field's figures, gathered robot by robot.
struct field_figures {
  std::vector<double> normal_laps, race_times;
  double worst = 0;
  int falls = 0, missed_total = 0, full_distance = 0, robots = 0;
  std::vector<ridden> short_by;
  int slowest_slot = -1, slowest_laps = 0;
  double slowest = -1;
};

// Each crossing that starts a segment completes the one before it.
void count_segment_passes(const rider* r, std::vector<int64_t>* segment_passes) {
  for (int c = 0; c < r->timing_count; c++) {
    const int32_t completed = segment_index_for_crossings(c) - 1;
    if (crossing_starts_segment(c) && completed >= 0 && rider_timing_tick(r, c) >= 0)
      (*segment_passes)[(size_t)library_segment(completed)]++;
  }
}

// Prints one robot's crossings, laps and where its race went, folds its
// crossings into the digest and its figures into the field's.
void report_robot(int s, rider* r, const options& o, double l_seconds, const robot_time_use& u, race_outcome* out,
                  field_figures* f) {
  const int finished = rider_has_finished(r);
  out->finishers += finished;
  int missed = 0;
  for (int n = 0; n < r->timing_count; n++) {
    const int32_t t = rider_timing_tick(r, n);
    missed += t < 0;
    out->digest = (out->digest ^ (uint64_t)(uint32_t)t ^ ((uint64_t)s << 32)) * 1099511628211ull;
  }
  f->falls += r->crash_count;
  f->missed_total += missed;
  std::printf("  slot %2d %-4s %s crossings %3d falls %d missed %d laps:", s, rider_number_text(r),
              finished ? "finished" : "DNF     ", r->timing_count, r->crash_count, missed);
  int32_t prev = race_clock.gate_drop_tick;
  int laps_done = 0;
  for (int lap = 1; lap <= o.laps; lap++) {
    const int32_t end = rider_timing_tick(r, lap_end_crossing(lap));
    if (end < 0) break;
    laps_done = lap;
    const double seconds = (end - prev) * tick_length;
    std::printf(" %.2f", seconds);
    if (lap >= 2) {
      std::printf(" (%.2f L)", seconds / l_seconds);
      f->normal_laps.push_back(seconds / l_seconds);
      f->worst = std::max(f->worst, seconds / l_seconds);
    }
    prev = end;
  }
  // A robot that never ended a lap rode the whole race without one.
  const double race_time = (laps_done > 0 ? prev - race_clock.gate_drop_tick
                                          : race_clock.current_tick - race_clock.gate_drop_tick) * tick_length;
  std::printf("  race %.2f s\n      down %.1f slow %.1f recovering %.1f pushed %.1f touching %.1f tangled %.1f "
              "line_used_up %.1f finished %.1f in_wheel %.1f fell at%s\n",
              race_time, u.down * tick_length, u.slow * tick_length, u.recovering * tick_length, u.pushed * tick_length,
              u.touching * tick_length, u.tangled * tick_length, u.line_used_up * tick_length, u.finished * tick_length, u.in_wheel * tick_length, u.fell_at.c_str());
  f->robots++;
  f->full_distance += laps_done == o.laps;
  f->race_times.push_back(race_time);
  f->short_by.push_back({s, laps_done, race_time});
  if (race_time > f->slowest) f->slowest = race_time, f->slowest_slot = s, f->slowest_laps = laps_done;
}

// Prints the field's counts, its median and worst laps and races, and the
// slowest robot over the race and over the whole distance.
void report_the_field(const options& o, double l_seconds, field_figures* f, int finishers, int nan_seen) {
  std::sort(f->normal_laps.begin(), f->normal_laps.end());
  const double median = f->normal_laps.empty() ? 0 : f->normal_laps[f->normal_laps.size() / 2];
  std::printf("  finishers %d/%d, falls %d, missed gates %d, NaN %s\n", finishers, o.riders, f->falls,
              f->missed_total, nan_seen ? "yes" : "no");
  std::printf("  normal laps: median %.2f L, worst %.2f L\n", median, f->worst);
  std::sort(f->race_times.begin(), f->race_times.end());
  const double median_race = f->race_times.empty() ? 0 : f->race_times[f->race_times.size() / 2];
  std::printf("  full distance %d/%d, falls per robot %.2f\n", f->full_distance, f->robots,
              f->robots ? (double)f->falls / f->robots : 0.0);
  std::printf("  races: median %.2f s, slowest %.2f s (%.2f x median) on slot %d, %d of %d laps\n", median_race,
              f->slowest, median_race > 0 ? f->slowest / median_race : 0.0, f->slowest_slot, f->slowest_laps, o.laps);
  // A robot flagged finished a lap or more down has not ridden its race:
  // its laps still to ride are counted at the median normal lap.
  double projected = -1;
  int projected_slot = -1;
  for (const ridden& d : f->short_by) {
    const double p = d.race + (o.laps - d.laps) * median * l_seconds;
    if (p > projected) projected = p, projected_slot = d.slot;
  }
  std::printf("  the whole distance: slowest %.2f s (%.2f x median) on slot %d\n", projected,
              median_race > 0 ? projected / median_race : 0.0, projected_slot);
}

race_outcome run_race(const options& o, int32_t clock_start, int robots_from, std::vector<int64_t>* segment_passes) {
  race_outcome out;
  static int line_up[RIDER_SLOT_COUNT];
  for (int i = 0; i < RIDER_SLOT_COUNT; i++) line_up[i] = i < o.riders ? line_up_robot : line_up_empty;
  std::snprintf(race_track_choice, sizeof race_track_choice, "quarrybend");
  race_clock.current_tick = clock_start;
  robot_counter = robots_from;
  if (!reset_session(line_up, 0, 0, 0, o.laps, o.skill)) {
    std::fprintf(stderr, "bench_robot_race: the race did not reset\n");
    out.ok = 0;
    return out;
  }
  const int64_t reference = normal_lap_reference();
  const double l_seconds = reference * tick_length;
  std::printf("skill %d (%s), %d robots, %d laps: L = %.2f s, %d lines\n", o.skill, lines_file_name(o.skill),
              o.riders, o.laps, l_seconds, lines_in_library());

  std::vector<robot_time_use> use(RIDER_SLOT_COUNT);
  const race_ride ride = ride_the_race(o, &use);
  field_figures field;
  for (int s = 0; s < RIDER_SLOT_COUNT; s++) {
    rider* r = rider_slots[s];
    if (!r) continue;
    report_robot(s, r, o, l_seconds, use[s], &out, &field);
    if (segment_passes) count_segment_passes(r, segment_passes);
  }
  report_the_field(o, l_seconds, &field, out.finishers, ride.nan_seen);
  std::printf("  %ld ticks in %.1f s: %.2f x real time\n", ride.ticks, ride.wall, ride.ticks * tick_length / ride.wall);
  std::printf("  crossing digest %016llx\n", (unsigned long long)out.digest);
  out.ok = !ride.nan_seen && results_finished;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!parse(argc, argv, &o)) return 2;
  if (!bench_open_headless_data("bench_robot_race")) {
    std::fprintf(stderr, "bench_robot_race: no game data (run bkdata build, or set BK_HOME)\n");
    return 1;
  }
  race_links_clear();
  robot_install_hooks();
  learn_lines = o.learn;

  if (o.seed >= 0) race_clock.current_tick = (int32_t)o.seed;
  const int32_t clock_start = race_clock.current_tick;
  const int robots_from = robot_counter;
  uint64_t first = 0;
  int status = 0;
  for (int run = 0; run < o.runs; run++) {
    std::vector<int64_t> passes(route_library_segments() > 0 ? (size_t)route_library_segments() : 256, 0);
    const race_outcome r = run_race(o, clock_start, robots_from, &passes);
    if (!r.ok) status = 1;
    if (run == 0) first = r.digest;
    else if (r.digest != first) {
      std::printf("  run %d differs from run 0\n", run);
      status = 1;
    }
    if (!o.learn) continue;
    // Writes the learned file into the per-user folder, as the next reset
    // would; then compares it with the shipped one, learning off so
    // neither read writes anything.
    line_library_write_and_clear();
    learn_lines = 0;
    std::string refusal;
    const std::string shipped = std::string(std::getenv("BK_HOME")) + "/quarrybend/" + lines_file_name(o.skill);
    lines_load_from(shipped.c_str(), &refusal);
    const std::vector<int64_t> before = tests_per_segment();
    const int shipped_lines = lines_in_library();
    line_library_write_and_clear();
    char* learned = home_file_path((std::string("@quarrybend/") + lines_file_name(o.skill)).c_str());
    const int read = learned && lines_load_from(learned, &refusal);
    std::printf("  learned file %s: %s, %d lines (shipped %d)\n", learned ? learned : "?", read ? "read" : "NOT READ",
                lines_in_library(), shipped_lines);
    const std::vector<int64_t> after = tests_per_segment();
    int64_t gained = 0;
    for (size_t k = 0; k < after.size() && k < before.size(); k++) {
      const int64_t g = after[k] - before[k];
      gained += g;
      std::printf("    segment %2zu: tests %4lld -> %4lld (+%lld), passes through it %lld%s\n", k, (long long)before[k],
                  (long long)after[k], (long long)g, (long long)passes[k], g > passes[k] ? "  TOO MANY" : "");
      if (g > passes[k] || g < 0) status = 1;
    }
    if (!read || gained <= 0) status = 1;
    line_library_write_and_clear();
    check_free(learned);
    learn_lines = 1;
  }
  std::printf("%s\n", status ? "FAILED" : "ok");
  return status;
}
