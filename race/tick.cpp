// The simulation tick: script hook, recorded riders, contacts, roost, the
// world step, ruts, every rider's control step, particles, the start-gate
// arms, the clock, demos, the time-trial laps (time_trial.cpp) and the
// telemetry graph.
#include "race/tick.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "bike/packed_pose.h"
#include "bike/rider.h"
#include "bike/rider_build.h"
#include "bike/rider_contacts.h"
#include "bike/rider_control.h"
#include "bike/rider_setters.h"
#include "bike/rider_timing.h"
#include "bike/riders_step.h"
#include "bike/wheel_contacts.h"
#include "core/heap_sort.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "bike/running_order.h"
#include "core/wall_clock.h"
#include "platform/os/os.h"
#include "platform/os/os_thread.h"
#include "race/bike_setup.h"
#include "race/demo_playback.h"
#include "race/demo_record.h"
#include "race/game_state.h"
#include "race/gate_arms.h"
#include "race/gate_timing.h"
#include "race/net_values.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/robot_link.h"
#include "race/script_link.h"
#include "race/thread_choice.h"
#include "race/time_trial.h"
#include "race/world_edge.h"
#include "terrain/dynamics_world.h"
#include "terrain/roost.h"
#include "terrain/track.h"
#include "terrain/track_objects.h"

// Wall seconds per part of the tick, summed over every call to simulation_tick; nothing here
// clears them.
race_tick_timing race_tick_time;
int simulation_threads = 0;
int telemetry_graph_on;

namespace {

// 15 s in ticks: a false start is held until 15 s after the drop.
constexpr int32_t false_start_penalty_ticks = 1920;
// Limit on how far past the newest recorded state a recorded rider is carried on;
// choose_history_poses caps its target at B's tick plus this.
constexpr int32_t max_extrapolation_ticks = 64;

// Fills list with the remote-kind riders that take contacts this tick, then collides the own rider
// against them. Once the race has settled and the own rider is on course, remote riders that
// finished, have not reached their first timing gate or left the course recently are left out of
// the list. Stale network states are skipped for every slot but the own one.
void build_online_contacts(rider** list) {
  rider* own = slot_rider(net_own_slot);
  int settled = 0, own_on_course = 0;
  if (own) {
    settled = running_order.count > 1 &&
              ((int64_t)race_clock.current_tick - race_clock.gate_drop_tick) * tick_length >= off_course_bias;
    own_on_course = !rider_has_finished(own) && rider_next_timing_index(own) >= 1 && !rider_off_course_recently(own);
  }
  int n = 0;
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++) {
    rider* r = slot_rider(slot);
    if (!r || rider_slot_kind[slot] != RIDER_REMOTE) continue;
    if (own) {
      if (slot != net_own_slot && net_state_stale(slot, race_clock.current_tick)) continue;
      if (settled && own_on_course &&
          (rider_has_finished(r) || rider_next_timing_index(r) == 0 || rider_off_course_recently(r)))
        continue;
    }
    list[n++] = r;
    if (own_start_position == RIDER_NO_SLOT && within_gate_window(race_clock.gate_drop_tick)) collide_start_gates(r);
  }
  if (!own) return;
  collide_rider_statues(own);
  // Without a start position the own rider only meets the statues, not other riders.
  if (own_start_position == RIDER_NO_SLOT) return;
  // The sort by compare_rider_speed fixes the order in which the pairs are collided.
  heap_sort(list, (size_t)n, sizeof(rider*), compare_rider_speed);
  for (int i = 0; i < n; i++) {
    rider* other = list[i];
    if (other == own) continue;
    // The third argument of 1 and the wake apply only to pairs within reach that actually touched.
    if (rider_pair_in_reach(own, other) && rider_collide_rider(own, other, 1)) rider_wake_on_contact(other);
    if (rider_is_active(other)) collide_rider_statues(other);
  }
}

// Occupied slots are gathered in slot order, and emission starts at a position that rotates with
// the tick; with three riders at tick 7 it starts at position 1, then goes to 2, then to 0.
void emit_roost() {
  rider* occupied[RIDER_SLOT_COUNT];
  int n = 0;
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++)
    if (rider* r = slot_rider(slot)) occupied[n++] = r;
  if (n == 0) return;
  const int first = roost_first_position(race_clock.current_tick, n);
  for (int k = 0; k < n; k++) rider_emit_roost(occupied[(first + k) % n]);
}

// Before the drop, with no penalty running, the rider is held on its dab. If its frame gets 3 or
// more from start_position (squared distance at least 9), the penalty becomes the ticks left until
// 15 s after the drop. For example, rolling at tick 100 with the drop at 140 gives 1920 + 40 =
// 1960.
void false_start_watch(rider* r) {
  if (false_start_ticks < 1 && race_clock.current_tick <= race_clock.gate_drop_tick) {
    rider_set_dab(r, 1);
    const dReal* p = dBodyGetPosition(rider_frame_body(r));
    const double d[3] = {p[0] - start_position[0], p[1] - start_position[1], p[2] - start_position[2]};
    if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= 9) {
      false_start_ticks = false_start_penalty_ticks + race_clock.gate_drop_tick - race_clock.current_tick;
      console_print("15 second false start penalty");
    }
  }
  // The same call serves the first penalty tick at once, so the count runs out as the clock
  // reaches drop + 1920. Each penalty tick overrides the controls ahead of the rider's control
  // step.
  if (false_start_ticks >= 1) {
    false_start_ticks--;
    rider_set_front_brake(r, 1);
    rider_set_rear_brake(r, 1);
    rider_set_back_up(r, 0);
    rider_set_clutch(r, 0);
    rider_set_throttle(r, 0);
    rider_set_dab(r, 1);
  }
}

// The online contacts hook; list has one entry per slot at most, so RIDER_SLOT_COUNT entries are
// enough.
void online_contacts() {
  rider* list[RIDER_SLOT_COUNT];
  build_online_contacts(list);
}

// A rider posed from elsewhere meets the start-gate statues until the
// arms have stopped moving.
void remote_rider_contacts(rider* r) {
  if (within_gate_window(race_clock.gate_drop_tick)) collide_start_gates(r);
}

// Runs after the world step. Ruts are dug only with erosion above 0 and, online, only while the
// own rider has a start position. Remote-kind riders never dig.
void update_ruts() {
  if (erosion_level > 0 && (!net_online || own_start_position != RIDER_NO_SLOT))
    for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++)
      if (rider* r = slot_rider(slot))
        if (rider_slot_kind[slot] != RIDER_REMOTE) rider_update_ruts(r);
}

void before_control(int slot, rider* r) {
  const int kind = rider_slot_kind[slot];
  if (kind == RIDER_ROBOT && race_robot.auto_pilot_tick) race_robot.auto_pilot_tick(r);
  if (net_online && kind == RIDER_REMOTE) rider_fade_remote(r);
  if (net_online && kind == RIDER_LOCAL) false_start_watch(r);
}

// Offline, remote-kind riders are recorded riders and take recorded-rider timing. time_rider
// serves every other rider offline, but online only the local one. Remote riders are not kept on
// the field, since their pose comes from their history.
void after_control(int slot, rider* r) {
  const int kind = rider_slot_kind[slot];
  if (!net_online && kind == RIDER_REMOTE) time_recorded_rider(r);
  else if (!net_online || kind == RIDER_LOCAL) time_rider(r);
  if (kind != RIDER_REMOTE) keep_rider_on_field(r);
}

// An out-of-range write index starts the graph afresh: the rate and damping rings are zeroed while
// the travel rings are left as they stand. With no viewed rider nothing is written and the index
// stays where it is; otherwise one sample is written and the index wraps to 0 at
// telemetry_ring_size.
void record_telemetry() {
  telemetry_ring_set& t = telemetry_rings;
  if (t.write_index >= telemetry_ring_size || t.write_index < 0) {
    for (float* ring : {t.fork_rate, t.fork_damping, t.shock_rate, t.shock_damping})
      std::memset(ring, 0, sizeof(float) * telemetry_ring_size);
    t.write_index = 0;
  }
  const rider* r = slot_rider(game_state.viewed_slot);
  if (!r) return;
  const int i = t.write_index;
  rider_fork_telemetry(r, &t.fork_travel[i], &t.fork_rate[i], &t.fork_damping[i]);
  rider_shock_telemetry(r, &t.shock_travel[i], &t.shock_rate[i], &t.shock_damping[i]);
  t.write_index = i + 1 == telemetry_ring_size ? 0 : i + 1;
}

}  // namespace

namespace {

// The count fixed by the setting or the environment, 0 where none is.
int fixed_thread_count() {
  int n = simulation_threads;
  if (n <= 0) {
    // The environment is read once and cached; a value atoi cannot read gives 0, which means no
    // fixed count.
    static int from_environment = -1;
    if (from_environment < 0) {
      const char* v = os_getenv("BK_SIM_THREADS");
      from_environment = v ? std::atoi(v) : 0;
    }
    n = from_environment;
  }
  if (n <= 0) return 0;
  // Fixed counts are capped at 64.
  return n > 64 ? 64 : n;
}

// Otherwise the count follows the clock, from one up to every processor
// (the tick's own thread works beside the helpers), at most four.
thread_choice tick_threads;
// Set once chosen_threads has started the choice.
bool tick_threads_started = false;
// Tick last run with a clock-chosen count; simulation_tick restarts the choice when the next tick
// does not follow it directly.
int64_t last_tick_threaded = -2;

// The choice is started on first use with at most four candidates, fewer on machines with fewer
// processors.
thread_choice* chosen_threads() {
  if (!tick_threads_started) {
    static const int processors = os_processor_count();
    thread_choice_start(&tick_threads, processors < 4 ? processors : 4);
    tick_threads_started = true;
  }
  return &tick_threads;
}

}  // namespace

int simulation_thread_count() {
  const int fixed = fixed_thread_count();
  return fixed ? fixed : thread_choice_next(chosen_threads());
}

// Keeps the result non-negative for negative ticks: tick -1 with n = 3 gives ((-1 % 3) + 3) % 3 =
// 2. An n of zero or less gives 0.
int roost_first_position(int32_t tick, int n) {
  if (n <= 0) return 0;
  return (int)(((int64_t)tick % n + n) % n);
}

// Walks the ring back from head, the newest entry, to the first entry older than t or the first
// empty one (negative tick), then picks A and B. Masking with state_history_size - 1 wraps the
// indices, which relies on that size being a power of two.
history_choice choose_history_poses(const state_history* h, int32_t t) {
  history_choice c = {history_leave, -1, -1, 0, 1};
  const int head = h->head & (state_history_size - 1);
  if (h->ticks[head] < 0) return c;
  enum { ran_out, stopped_valid, stopped_empty } stop = ran_out;
  int k = 0, at = head;
  for (; k < state_history_size; k++) {
    at = (head - k) & (state_history_size - 1);
    if (h->ticks[at] < 0) {
      stop = stopped_empty;
      break;
    }
    if (h->ticks[at] < t) {
      stop = stopped_valid;
      break;
    }
  }
  int a, b;
  // The newest entry is already older than t: B is the newest and A the one before it, or B itself
  // if that one is empty. With ticks 10 and 20 and t = 30, the fraction is (30 - 10) / 10 = 2.0,
  // which extrapolates.
  if (stop == stopped_valid && k == 0) {
    b = head;
    a = (head - 1) & (state_history_size - 1);
    if (h->ticks[a] < 0) a = b;
  } else if (stop == stopped_valid) {
    a = at;
    b = (at + 1) & (state_history_size - 1);
  } else {
    // k valid entries were walked, all at or after t.
    a = (head - (k - 1)) & (state_history_size - 1);
    b = k >= 2 ? (a + 1) & (state_history_size - 1) : a;
  }
  c.a = a;
  c.b = b;
  const int32_t ta = h->ticks[a], tb = h->ticks[b];
  // A moves the rider toward B only when it is strictly older than t and its tick differs from
  // B's. Anything else, including t at or before the oldest entry, applies A alone with gap 1.
  if (ta < t && ta != tb) {
    c.gap = tb - ta;
    if (t == tb) {
      c.kind = history_apply_b;
    } else {
      // The target is capped at tb + 64. With ticks 10 and 20 and t = 1000 it becomes 84, giving a
      // fraction of 7.4.
      const int64_t target = (int64_t)t < (int64_t)tb + max_extrapolation_ticks ? t : (int64_t)tb + max_extrapolation_ticks;
      c.kind = history_interpolate;
      c.fraction = (double)(target - ta) / (double)(tb - ta);
    }
  } else {
    c.kind = history_apply_a;
    c.gap = 1;
  }
  return c;
}

void pose_recorded_rider(int slot, int32_t t) {
  rider* r = slot_rider(slot);
  if (!r) return;
  const state_history* h = &state_histories[slot];
  history_choice c = choose_history_poses(h, t);
  // The packed-pose version comes from the playing demo, else a fixed default.
  const int version = demo_playback.playing ? demo_playback.version : 5;
  // Past the end of a played-out demo its riders stand at their last
  // record: carried on at their last speed they would drift on for half a
  // second and keep that speed on the readouts and in the sound.
  const int head = h->head & (state_history_size - 1);
  if (c.kind != history_leave && demo_played_out() && h->ticks[head] >= 0 && h->ticks[head] < t) {
    c.kind = history_apply_a;
    c.a = head;
  }
  switch (c.kind) {
    case history_apply_a:
      rider_apply_packed_pose(r, &h->poses[c.a], &h->poses[c.a], &h->poses[c.a], 1, version);
      break;
    case history_apply_b:
      rider_apply_packed_pose(r, &h->poses[c.b], &h->poses[c.a], &h->poses[c.b], c.gap, version);
      break;
    case history_interpolate: {
      packed_pose p;
      interpolate_packed_state(&p, &h->poses[c.a], &h->poses[c.b], c.fraction);
      rider_apply_packed_pose(r, &p, &h->poses[c.a], &h->poses[c.b], c.gap, version);
      break;
    }
    default:
      break;
  }
}

// The script hook sees the shown tick, and recorded riders are posed before the step so contacts
// meet them there. Lap state is sampled before the step and handed to time_trial_after_tick after
// the clock advances. Wall time is split between the step's own parts and the rest.
void simulation_tick() {
  const auto t0 = wall_clock::now();
  // The shown tick lags by the display delay and is floored at 0; for example 300 - 127 = 173.
  const int32_t shown = race_clock.current_tick - race_clock.network_display_delay > 0
                            ? race_clock.current_tick - race_clock.network_display_delay
                            : 0;
  if (race_script.call_tic_handler) race_script.call_tic_handler(shown);

  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++)
    if (rider_slot_kind[slot] == RIDER_REMOTE) pose_recorded_rider(slot, shown);

  time_trial_laps laps = {-1, -1};
  if (time_trial) laps = time_trial_laps_now();

  // The riders' contacts, world step and control steps, with the race's
  // own parts at their places among them.
  riders_step_timing parts = {};
  riders_step_hooks hooks = {};
  thread_choice* choice = nullptr;
  // Online, contacts go through online_contacts and the thread count stays at the hooks' default.
  // Offline, it is the fixed count or the clock's choice.
  if (net_online) {
    hooks.contacts = online_contacts;
  } else {
    hooks.threads = fixed_thread_count();
    if (!hooks.threads) {
      choice = chosen_threads();
      // A clock that jumped or was reset restarts the choice, so its timings come only from
      // consecutive ticks.
      if (race_clock.current_tick != last_tick_threaded + 1) thread_choice_restart(choice);
      last_tick_threaded = race_clock.current_tick;
      hooks.threads = thread_choice_next(choice);
    }
  }
  hooks.remote_contacts = remote_rider_contacts;
  hooks.before_world_step = emit_roost;
  hooks.after_world_step = update_ruts;
  hooks.before_control = before_control;
  hooks.after_control = after_control;
  hooks.timing = &parts;
  riders_step(&hooks);

  roost_particles_update();
  move_gate_arms();

  race_clock.current_tick++;
  // Results are finished every 512 ticks, at a new tick of 511 mod 512, for example after the
  // ticks run at 510 and 1022.
  if (net_online && race_clock.current_tick % 512 == 511) finish_results();

  demo_write_states(0);
  demo_read_ahead();

  if (time_trial) time_trial_after_tick(laps);

  if (telemetry_graph_on) record_telemetry();
  const auto t1 = wall_clock::now();
  // Only a clock-chosen count reports its tick's wall time, with the thread count the step
  // actually used.
  if (choice) thread_choice_took(choice, wall_seconds(t0, t1), parts.threads);

  race_tick_time.contacts += parts.contacts;
  race_tick_time.world_step += parts.world_step;
  race_tick_time.control += parts.control;
  // Rest is the tick's wall time outside the three timed parts of the step.
  race_tick_time.rest += wall_seconds(t0, t1) - parts.contacts - parts.world_step - parts.control;
}
