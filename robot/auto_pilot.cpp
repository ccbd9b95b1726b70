// The robot rider's tick: following, splicing and picking lines, and the
// start at the gate.
#include "robot/auto_pilot.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bike/rider.h"
#include "bike/rider_setters.h"
#include "bike/rider_timing.h"
#include "bike/robot_hooks.h"
#include "core/clamp.h"
#include "core/growable_array.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "core/random.h"
#include "bike/running_order.h"
#include "platform/log.h"
#include "race/game_state.h"
#include "race/robot_link.h"
#include "robot/line_following.h"
#include "robot/lines.h"
#include "robot/look_ahead.h"
#include "robot/record_pass.h"
#include "robot/rider_assist.h"
#include "robot/route_planner.h"
#include "terrain/track.h"

namespace {

// A fresh draw in [0, 1).
float uniform() { return (float)((random_next() & 0x7fffffffu) / 2147483648.0); }

// How well a slot's line carries on from the end of the followed line.
float line_match(const line_record& slot, const float frame[3], const line_sample* followed, int32_t count) {
  // A followed line of fewer than three samples leaves no curve to match, so the slot is judged by
  // how close its first sample lies to the bike: within 4 ft scores the full 10, 52 ft scores 10 ×
  // 0.5³ = 1.25, and 100 ft or more scores 0.
  if (count < 3) {
    if (slot.sample_count <= 0) return 0;
    const line_sample& f = slot.samples[0];
    const double dx = (double)f.x - frame[0], dy = (double)f.y - frame[1], dz = (double)f.z - frame[2];
    const float near = clampf((float)((100 - std::sqrt(dx * dx + dy * dy + dz * dz)) / 96), 0, 1);
    return 10 * near * near * near;
  }
  // The curve test below reads the slot's first two samples, so a one-sample line scores nothing.
  if (slot.sample_count < 2) return 0;
  float c[3];
  // The circle through the followed line's last three samples stands for the curve being ridden; r
  // is its radius at the last sample.
  circle_centre_xz(c, followed[count - 3], followed[count - 2], followed[count - 1]);
  const double r = distance_xz(c, followed[count - 1]);
  const double v = std::fabs(followed[count - 1].speed);
  const double d1 = distance_xz(c, slot.samples[0]), d2 = distance_xz(c, slot.samples[1]);
  // Speed term: a line starting no slower than 10 ft/s under the followed end's speed scores 1,
  // and one 15 or more under scores 0. For example, v = 30 and a start at 10 gives (15 + 10 − 30)
  // / 5, clamped to 0.
  const float a = clampf((float)((15 + std::fabs(slot.samples[0].speed) - v) / 5), 0, 1);
  // b is 1 when the first sample's radius is within 1.5 ft of r and 0 beyond 5 ft. k is 1 when the
  // second sample keeps that radius within 1 ft. The cube makes the result, at most 1, fall off
  // fast.
  const float b = clampf((float)((5 - std::fabs(r - d1)) / 3.5), 0, 1);
  const float k = clampf((float)((3 - std::fabs(d2 - d1)) / 2), 0, 1);
  const float bc = b * k;
  return a * bc * bc * bc;
}

// The live programme's back-pointers: eight steps.
enum { pick_steps = 8 };
// Back-pointer storage for the route programme. It is sized for pick_steps steps and overwritten
// by every pick.
uint8_t pick_back_blocks[pick_steps * route_no_slot * route_no_slot];

// Brakes on, clutch at 0 and steering straight. First gear is chosen when the model has a ratio
// there, otherwise gear 0. While down_counter is positive the foot is not put down and the
// throttle stays at 0.
void hold_posture(rider* r, float throttle) {
  const int down = r->down_counter > 0;
  rider_set_dab(r, down ? 0 : 1);
  rider_set_clutch(r, 0);
  rider_set_front_brake(r, 1);
  rider_set_rear_brake(r, 1);
  rider_set_steer(r, 0);
  rider_set_auto_shift(r, 0);
  const bike_model* model = rider_model(r);
  rider_set_gear(r, model && model->gear_ratios[1] > 0 ? 1 : 0);
  rider_set_throttle(r, down ? 0 : throttle);
}

// Past the start: the look-ahead driver, or the careful follower while
// the robot recovers.
void drive(rider* r) {
  if (r->robot.recovery_counter == 0) {
    auto_pilot_steer_ahead(r);
  } else {
    auto_pilot_follow_line(r);
  }
}

// The cursor runs ahead of the bike to the first sample 60 ft away (30
// while recovering), but never onto a stretch heading back at it.
void advance_cursor(rider* r, const float frame[3], const float forward[3], int32_t now) {
  rider_robot_state& bot = r->robot;
  growable_array& line = r->followed_line;
  const int32_t n = bot.cursor;
  // A cursor outside the followed line moves nothing.
  if (n < 0 || (size_t)n >= line.count) return;
  const line_sample* s = (const line_sample*)line.data;
  const double dx = (double)s[n].x - frame[0], dz = (double)s[n].z - frame[2];
  const double d = std::sqrt(dx * dx + dz * dz);
  // The negated test also stops on a distance that is not a number. The shorter 30 ft reach
  // applies only while recovery_counter is exactly 3.
  if (!(d < (bot.recovery_counter == 3 ? 30 : 60))) return;
  // Within 4 ft the cursor always moves on. Further out, a step of more than 1 ft into sample n
  // that points against the bike's forward holds it back.
  if (d > 4 && n >= 1) {
    const double wx = (double)s[n].x - s[n - 1].x, wz = (double)s[n].z - s[n - 1].z;
    if (wx * wx + wz * wz > 1 && wx * forward[0] + wz * forward[2] < 0) return;
  }
  bot.cursor = n + 1;
  bot.last_advance_tick = now;
  // Running off the end empties the line and resets the cursor to 0. The tick then sees the cursor
  // within 10 of the end and splices again.
  if ((size_t)bot.cursor >= line.count) bot.cursor = 0, line.count = 0;
  // Each advance counts recovery down by one, so the careful follower hands back to the look-ahead
  // driver after that many samples.
  if (bot.recovery_counter > 0) bot.recovery_counter--;
}

// Picks the library line for the next segment and splices it onto the
// followed line. On the first segment the cursor skips the samples within
// 10 ft of the line's start, and no stall counts before 30 seconds.
void splice_next_line(rider* r, const float frame[3], const float forward[3], int32_t now) {
  rider_robot_state& bot = r->robot;
  growable_array& line = r->followed_line;
  // pick_segment counts segments picked so far; library_segment maps that count to the library
  // segment used.
  const int32_t s = bot.pick_segment;
  const int32_t v = library_segment(s);
  const auto_pilot_pick pick = auto_pilot_pick_line(v, auto_pilot_route_variant(r), now, frame,
                                                    (const line_sample*)line.data, (int32_t)line.count);
  line_record* slots = library_segment_slots(v);
  // With no usable pick, pick_segment stays as it is, so the same segment is tried again on the
  // next tick.
  if (pick.slot < 0 || !slots || slots[pick.slot].sample_count <= 0) return;
  const line_record& w = slots[pick.slot];
  // The last four picked ids are kept in a ring indexed by the segment count.
  bot.picked_line_ids[s % 4] = w.unique_id;
  bot.pick_segment = s + 1;
  auto_pilot_splice(&line, &bot.cursor, w.samples, w.sample_count, frame, forward);
  if (s != 0) return;
  const line_sample* q = (const line_sample*)line.data;
  int32_t c = 1;
  // The search starts at the first sample more than 10 ft (squared, 100) from sample 0, skipping
  // the five seeded copies. In the fixture run, samples 5 onward sit 0, 4, 8 and 12 ft out, so the
  // cursor lands on 8.
  for (; (size_t)c < line.count; c++) {
    const double dx = (double)q[c].x - q[0].x, dy = (double)q[c].y - q[0].y, dz = (double)q[c].z - q[0].z;
    if (dx * dx + dy * dy + dz * dz > 100) break;
  }
  bot.cursor = c;
  // last_advance_tick is set to the tick count of 30 s (3840 in the test), so no stall counts
  // before then.
  bot.last_advance_tick = (int32_t)(30.0 / tick_length);
}

// The line is used up: stand on the brakes.
void brake_at_line_end(rider* r) {
  rider_set_throttle(r, 0);
  rider_set_clutch(r, 0);
  rider_set_front_brake(r, 1);
  rider_set_rear_brake(r, 1);
  rider_set_steer(r, 0);
  rider_set_dab(r, r->down_counter > 0 ? 0 : 1);
}

// The launch: the clutch let out over x from 0 to 1 on full throttle, in
// first gear until most of the way out.
void launch(rider* r, float step_x) {
  // x is clamped to 0..1 while step_x runs on unclamped.
  const int down = r->down_counter > 0;
  const float x = clampf(step_x, 0, 1);
  rider_set_throttle(r, down ? 0 : 1);
  rider_set_dab(r, down ? 0 : 1 - x);
  rider_set_clutch(r, x);
  rider_set_front_brake(r, 0);
  rider_set_rear_brake(r, 0);
  rider_set_steer(r, 0);
  // step_x is (t − launch) × 4 from the start state, so first gear is held for 0.1875 s and the
  // clutch is fully out after 0.25 s.
  if (step_x < 0.75f) {
    rider_set_auto_shift(r, 0);
    const bike_model* model = rider_model(r);
    rider_set_gear(r, model && model->gear_ratios[1] > 0 ? 1 : 0);
  } else {
    rider_set_auto_shift(r, 1);
  }
}

// Held at the gate, launched, or driven, by where the start has got to.
void start_or_drive(rider* r, int32_t now) {
  rider_robot_state& bot = r->robot;
  const auto_pilot_personality& who = auto_pilot_personalities[bot.personality];
  // Ticks become seconds here. The personality's two weights bound the reaction time after the
  // gate drop.
  const auto_pilot_start_step step =
      auto_pilot_start_state((float)(now * tick_length), (float)(race_clock.gate_drop_tick * tick_length),
                             (float)(race_clock.five_second_ticks * tick_length), &bot.launch_time, who.weight1,
                             who.weight2);
  switch (step.phase) {
    case auto_pilot_start_hold:
      hold_posture(r, step.throttle);
      break;
    case auto_pilot_start_launch:
      launch(r, step.x);
      break;
    default:
      drive(r);
      break;
  }
}

}  // namespace

int auto_pilot_route_variant(const rider* r) {
  const int32_t row = r->robot.personality;
  // Personality 0 or a row out of range always gets variant 0.
  if (row <= 0 || row >= auto_pilot_personality_count) return 0;
  const auto_pilot_personality& p = auto_pilot_personalities[row];
  int64_t lead = 0;
  // A lead counts only for the rider first in the running order. It compares the second rider's
  // last crossing tick with this rider's tick at that same crossing index.
  if (running_order.count >= 2 && running_order.entries[0].slot == r->slot) {
    const running_order_entry& second = running_order.entries[1];
    const int64_t theirs = second.last_tick;
    const int64_t mine = second.crossings > 0 ? rider_timing_tick(r, second.crossings - 1) : -1;
    if (theirs > 0 && mine > 0 && theirs - mine > 0) lead = theirs - mine;
  }
  // Ticks become seconds for the test. With a 10 s threshold, a lead of 1280 ticks keeps variant_a
  // and 1281 gives variant_b.
  return p.threshold >= lead * tick_length ? p.variant_a : p.variant_b;
}

auto_pilot_pick auto_pilot_pick_line(int32_t v, int variant, int32_t now, const float frame[3],
                                     const line_sample* followed, int32_t followed_count) {
  auto_pilot_pick pick{-1, 0, 0, 0};
  line_record* slots = library_segment_slots(v);
  if (!slots) return pick;
  int used = 0;
  for (int j = 0; j < line_slots_per_segment; j++) used |= slots[j].sample_count > 0;
  if (!used) return pick;  // nothing to pick while the segment holds no line

  // The static cost table is reused by every call. cost[j][i] is read as the cost of chains that
  // start with slot j.
  static int32_t cost[route_no_slot][route_no_slot];
  route_back_pointers back{pick_back_blocks, pick_steps};
  route_dynamic_program(&back, cost, v, pick_steps, variant);
  float score[line_slots_per_segment];
  int32_t least[line_slots_per_segment];
  int32_t best = route_unreachable;
  for (int j = 0; j < line_slots_per_segment; j++) {
    least[j] = cost[j][0];
    for (int i = 1; i < route_no_slot; i++) least[j] = std::min(least[j], cost[j][i]);
    best = std::min(best, least[j]);
  }
  // The cheapest chain's slot scores 1 and a dearer one best / least; costs of 800 against 900
  // give 0.889. When every chain is unreachable, least equals best, so every score is 1.
  for (int j = 0; j < line_slots_per_segment; j++) score[j] = least[j] < 1 ? 1.0f : (float)best / (float)least[j];

  if (variant >= 0 && variant < route_best_path_variants && route.best_paths) {
    const int32_t chosen = route.best_paths[variant * route_library_segments() + v];
    // The stored best path gains toward 1 as k ramps from 0 at 40 s to 1 at 60 s, both measured
    // from tick 0. At 50 s, a score of 0.889 becomes 0.944.
    const float k = clampf((float)((now * tick_length - 40) * 0.05), 0, 1);
    for (int j = 0; j < line_slots_per_segment; j++)
      if (slots[j].unique_id == chosen) score[j] += k * (1 - score[j]);
  }
  if (v == 0)
    for (float& s : score) s = 0.8f + 0.2f * s;

  float value[line_slots_per_segment], match[line_slots_per_segment], since[line_slots_per_segment];
  // Every slot competes; an empty winner splices nothing, and its fresh pick
  // tick lets another slot win on a later tick.
  int winner = 0;
  // A slot picked under 3 s ago gets only since / 3 of its score, so a pick from 1.5 s ago counts
  // half. The strict comparison gives ties to the lowest slot.
  for (int j = 0; j < line_slots_per_segment; j++) {
    match[j] = line_match(slots[j], frame, followed, followed_count);
    since[j] = (float)(((int64_t)now - slots[j].last_picked_tick) * tick_length);
    value[j] = match[j] + clampf(since[j] / 3, 0, 1) * score[j];
    if (value[j] > value[winner]) winner = j;
  }
  // With no positive value, slot 0 is taken, even when it is empty.
  if (!(value[winner] > 0)) winner = 0;
  pick.slot = winner;
  pick.score = score[winner];
  pick.match = match[winner];
  pick.seconds_since_picked = since[winner];
  if (game_state.debug_level > 0)
    log_printf("auto pilot: picking %d score = %f match = %f last_picked = %f\n", winner, pick.score,
               pick.match, pick.seconds_since_picked);

  line_record& w = slots[winner];
  // The winner is stamped even when it is empty. That keeps it out of the running for the next 3
  // s.
  w.last_picked_tick = now;
  if (w.sample_count > 0) {
    const line_sample& end = w.samples[w.sample_count - 1];
    for (int j = 0; j < line_slots_per_segment; j++) {
      line_record& o = slots[j];
      if (j == winner || o.sample_count <= 0) continue;
      const line_sample& e = o.samples[o.sample_count - 1];
      const double dx = (double)e.x - end.x, dy = (double)e.y - end.y, dz = (double)e.z - end.z;
      // Other lines ending within 3 ft (squared, 9) of the winner's end share its stamp, so none
      // of them wins right after it.
      if (dx * dx + dy * dy + dz * dz < 9) o.last_picked_tick = now;
    }
  }
  return pick;
}

void auto_pilot_splice(growable_array* followed, int32_t* cursor, const line_sample* samples, int32_t count,
                       const float frame[3], const float forward[3]) {
  if (!followed || !cursor || !samples || count <= 0) return;
  line_sample* line = (line_sample*)followed->data;
  // With the cursor at 31 or more, all but 30 samples behind it are dropped. Cursor 35 on 40
  // samples drops 5, leaving 35 samples and the cursor at 30.
  if (*cursor >= 31 && (size_t)*cursor <= followed->count) {
    const size_t drop = (size_t)*cursor - 30;
    std::memmove(line, line + drop, (followed->count - drop) * sizeof(line_sample));
    followed->count -= drop;
    *cursor = 30;
  }
  // Five copies of the new first sample give an empty line room to blend from the bike.
  if (followed->count == 0)
    for (int k = 0; k < 5; k++) growable_array_append(followed, &samples[0]);
  const int32_t m = (int32_t)followed->count;
  // The blend starts five samples before the old end m, but never behind the cursor.
  const int32_t e = std::max(m - 5, *cursor);
  for (int32_t k = 0; k < count; k++)
    if (!growable_array_append(followed, &samples[k])) return;
  // The pointer is reloaded because appending can move the array.
  line = (line_sample*)followed->data;
  // The blend's far tangent reads the new line's second sample.
  if (count < 2 || e >= m || e < 0) return;
  // A negative speed at either end leaves positions untouched.
  if (!(line[e].speed >= 0 && line[m].speed >= 0)) return;
  const float span = (float)(m - e);
  float p0[3], t0[3];
  const float p1[3] = {line[m].x, line[m].y, line[m].z};
  // Tangents are one-sample steps scaled by span, so they hold for a parameter u that runs 0..1
  // over the whole blend.
  const float t1[3] = {(line[m + 1].x - p1[0]) * span, (line[m + 1].y - p1[1]) * span,
                       (line[m + 1].z - p1[2]) * span};
  if (e > 0) {
    p0[0] = line[e].x, p0[1] = line[e].y, p0[2] = line[e].z;
    t0[0] = (p0[0] - line[e - 1].x) * span;
    t0[1] = (p0[1] - line[e - 1].y) * span;
    t0[2] = (p0[2] - line[e - 1].z) * span;
  } else {
    // Blending from index 0 means the line was seeded empty, so the curve leaves from the bike
    // along its heading.
    for (int c = 0; c < 3; c++) p0[c] = frame[c], t0[c] = forward[c] * 7.5f * (float)m;
  }
  const float speed0 = line[e].speed, speed1 = line[m].speed;
  const float lean0 = line[e].lean, lean1 = line[m].lean;
  // A cubic Hermite curve replaces samples e+1..m−1. Speed may only drop to the linear ramp, and
  // lean follows that ramp.
  for (int32_t k = e + 1; k < m; k++) {
    const float u = (float)(k - e) / span, u2 = u * u, u3 = u2 * u;
    float q[3];
    for (int c = 0; c < 3; c++)
      q[c] = p0[c] + t0[c] * u + (3 * (p1[c] - p0[c]) - 2 * t0[c] - t1[c]) * u2 +
             (2 * (p0[c] - p1[c]) + t0[c] + t1[c]) * u3;
    line[k].x = q[0], line[k].y = q[1], line[k].z = q[2];
    line[k].speed = std::min(line[k].speed, speed0 + (speed1 - speed0) * u);
    line[k].lean = lean0 + (lean1 - lean0) * u;
  }
}

auto_pilot_start_step auto_pilot_start_state(float t, float gate_drop, float five_seconds, float* launch, float w1,
                                             float w2) {
  // The launch value carries the state between calls. It holds 0 when nothing is drawn, a negative
  // value for the end of a rev, and otherwise the time of the next change.
  float& l = *launch;
  if (t >= gate_drop + 5) return {auto_pilot_start_drive, 0, 0};
  if (l == 0) l = uniform() * 2;
  if (t < five_seconds) {
    if (l < 0) {
      // A rev that is over becomes a wait of 2..2.5 s, cut off at the five-second mark.
      if (t > -l) l = std::min(t + 2 + uniform() * 0.5f, five_seconds);
      return {auto_pilot_start_hold, 1, 0};
    }
    // A wait that is over becomes a rev ending 0.25..0.75 s later, stored negated.
    if (t > l) l = -(t + 0.25f + uniform() * 0.5f);
    return {auto_pilot_start_hold, 0, 0};
  }
  // At the mark, a fresh settle time of 0.125..0.5 s past it replaces any earlier value.
  if (l <= five_seconds) l = five_seconds + 0.125f + uniform() * 0.375f;
  // A drop after the settle means waiting at throttle 0, then drawing the reaction time. A drop
  // within the settle keeps the settle time as the launch time.
  if (l < gate_drop) {
    if (t < l) return {auto_pilot_start_hold, 0, 0};
    l = gate_drop + w1 + uniform() * (w2 - w1);
  }
  if (t < l) return {auto_pilot_start_hold, 1, 0};
  // The launch lasts 2 s, with x rising 4 per second.
  if (t < l + 2) return {auto_pilot_start_launch, 1, (t - l) * 4};
  return {auto_pilot_start_drive, 0, 0};
}

void auto_pilot_tick(rider* r) {
  if (!r || r->robot.personality <= 0 || r->robot.personality >= auto_pilot_personality_count) return;
  dBodyID frame_body = r->bodies[RIDER_FRAME];
  if (!frame_body) return;
  rider_robot_state& bot = r->robot;
  const int32_t now = race_clock.current_tick;

  // The assists are set every tick. Hold and launch then turn automatic shifting back off.
  rider_set_stop_wheelies(r, 3);
  rider_set_front_antilock(r, 1);
  rider_set_rear_antilock(r, 1);
  rider_set_auto_shift(r, 1);

  const dReal* p = dBodyGetPosition(frame_body);
  const dReal* m = dBodyGetRotation(frame_body);
  const float frame[3] = {(float)p[0], (float)p[1], (float)p[2]};
  // The frame's forward is its −z axis, the negated third column of the rotation matrix.
  const float forward[3] = {(float)-m[2], (float)-m[6], (float)-m[10]};

  advance_cursor(r, frame, forward, now);
  const growable_array& line = r->followed_line;
  // Splicing happens within 10 samples of the end. The signed cast keeps a line shorter than 10
  // samples from wrapping.
  if ((int64_t)bot.cursor >= (int64_t)line.count - 10 && route_has_library() && !r->finished)
    splice_next_line(r, frame, forward, now);
  // An empty line also lands here, which is why a robot with no library stands on its brakes.
  if ((size_t)bot.cursor >= line.count) {
    brake_at_line_end(r);
    return;
  }
  start_or_drive(r, now);
}

void line_library_reset_pick_ticks() {
  const int32_t slots = route_has_library() ? route_library_segments() * line_slots_per_segment : 0;
  // The far-past stamp makes every line count as long unpicked, giving it its full score.
  for (int32_t i = 0; i < slots; i++) route.line_library[i].last_picked_tick = -1000000;
}

void robot_install_hooks() {
  bike_robot.auto_pilot_physics_step = auto_pilot_physics_step;
  race_robot.auto_pilot_tick = auto_pilot_tick;
  race_robot.lines_write_and_clear = line_library_write_and_clear;
  race_robot.lines_load = [](int skill) {
    lines_load_file(skill);
    char why[400];
    robot_lines_shortfall(why, sizeof why);
    // The warning is printed only when the shortfall text is not empty.
    if (why[0]) console_printf("Warning: %s", why);
  };
  race_robot.lines_prune_and_plan = [] {
    line_library_prune();
    plan_auto_pilot_routes();
  };
  race_robot.personality = rider_set_auto_pilot_personality;
  race_robot.lines_reset_pick_ticks = line_library_reset_pick_ticks;
  race_robot.pass_before_gate_search = record_pass_before_gate_search;
  race_robot.pass_record_crossing = record_pass_crossing;
  race_robot.pass_rider_finished = record_pass_finished;
}
