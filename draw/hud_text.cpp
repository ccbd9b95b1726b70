// The HUD's and info board's texts, and the render statistics.
#include "draw/hud_text.h"

#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/model_settings.h"
#include "assets/shader.h"
#include "bike/rider.h"
#include "bike/rider_timing.h"
#include "core/race_clock.h"
#include "bike/running_order.h"
#include "draw/draw_settings.h"
#include "draw/hud_math.h"
#include "draw/net_link.h"
#include "draw/scene.h"
#include "race/bike_setup.h"
#include "draw/frame_state.h"
#include "race/gate_timing.h"
#include "race/net_values.h"
#include "race/player_controls.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/results.h"
#include "terrain/erode_queue.h"
#include "terrain/ground_texture.h"
#include "terrain/height_field.h"
#include "terrain/track.h"

// The maxima the status column raises on each frame it shows the render statistics;
// render_stats_reset zeroes them.
render_stats_record render_stats_max;

namespace {

// A linear search of the running order, bounded by both its count and RIDER_SLOT_COUNT; -1 when
// the slot is not listed, which makes pit_board_fill skip the gap.
int order_place(int slot) {
  for (int i = 0; i < running_order.count && i < RIDER_SLOT_COUNT; i++)
    if (running_order.entries[i].slot == slot) return i;
  return -1;
}

// Keeps *maximum as the running maximum of the values passed in.
void raise(int* maximum, int value) {
  if (value > *maximum) *maximum = value;
}

}  // namespace

// NaN and non-positive seconds print as 0:00.0, and the cap keeps the cast within a long long. The
// tenths are cut, not rounded: 75.55 s gives 755 tenths, so 755 / 600 = 1, 75 % 60 = 15 and 755 %
// 10 = 5, which prints 1:15.5. Minutes are never wrapped into hours.
void format_tenths(char* buffer, size_t size, const char* prefix, double seconds, const char* suffix) {
  if (!(seconds > 0)) seconds = 0;
  if (seconds > 1e12) seconds = 1e12;  // keeps the tenths within a long long
  const long long tenths = (long long)(seconds * 10);
  std::snprintf(buffer, size, "%s%lld:%02d.%d%s", prefix, tenths / 600, (int)(tenths / 10 % 60), (int)(tenths % 10),
                suffix);
}

int pit_board_fill(int slot, pit_board_text* out) {
  // Zeroing first leaves every field an empty string, so an empty slot and any field skipped below
  // draw nothing.
  std::memset(out, 0, sizeof *out);
  const rider* r = slot_rider(slot);
  if (!r) return 0;
  const char* number = rider_number_text(r);
  std::snprintf(out->number, sizeof out->number, "%s", number ? number : "");

  const int place = order_place(slot);
  const int lap = rider_lap_and_segment(r).lap;
  // The lap being ridden; once finished, the last lap ridden (a 5-lap race
  // has no lap 6).
  const int shown_lap = r->finished && lap > 0 ? lap : lap + 1;
  if (time_trial)
    std::snprintf(out->place, sizeof out->place, "P%d", place + 1);
  else
    std::snprintf(out->place, sizeof out->place, "L%d P%d", shown_lap, place + 1);

  double gap = 0;
  // A gap needs the rider listed and a second rider to measure against: the leader (place 0) uses
  // place 1, the others the rider just ahead.
  if (place >= 0 && running_order.count >= 2) {
    const int other = place == 0 ? 1 : place - 1;
    gap = pit_board_gap(crossings_of(r), crossings_of(slot_rider(running_order.entries[other].slot)));
  }
  std::snprintf(out->gap, sizeof out->gap, "%+.1f ", gap);

  double last = 0, best = 0;
  // A time trial shows the global last and best lap ticks. A race shows the last lap only from lap
  // 2 on and a best lap only with index 2 or more, so lap 1 never appears.
  if (time_trial) {
    last = last_lap_ticks * tick_length;
    best = best_lap_ticks * tick_length;
  } else {
    if (lap >= 2) last = rider_lap_time(r, -1);
    const int32_t b = results_best_lap(r);
    if (b >= 2) best = rider_lap_time(r, b);
  }
  // A zero time leaves its field empty.
  if (last > 0) format_tenths(out->last, sizeof out->last, "Last - ", last, " ");
  if (best > 0) format_tenths(out->best, sizeof out->best, "Best - ", best, "");
  return 1;
}

void info_board_fill(info_board_text* out) {
  // The counts are reset before any early return, so a board that is not shown has no rows and no
  // penalty lines.
  out->shown = out->final = out->row_count = out->penalty_count = 0;
  out->total[0] = 0;
  const running_order_state& list = results_finished ? results_list : running_order;
  // Clamping to RIDER_SLOT_COUNT keeps row_count within the rows and penalties arrays.
  const int count = list.count < RIDER_SLOT_COUNT ? list.count : RIDER_SLOT_COUNT;
  if (count <= 0) return;
  rider* first = slot_rider(list.entries[0].slot);
  if (!first || !rider_has_finished(first)) return;
  out->shown = 1;
  out->final = results_finished;

  const running_order_entry* ahead = nullptr;
  for (int i = 0; i < count; i++) {
    const running_order_entry& e = list.entries[i];
    rider* r = slot_rider(e.slot);
    // Until the results are final, riders who have not finished get no row.
    if (!r || (!results_finished && !rider_has_finished(r))) continue;
    info_board_row& row = out->rows[out->row_count++];
    row.slot = e.slot;
    // The modulo keeps the place within three digits, so it fits in place[8].
    std::snprintf(row.place, sizeof row.place, "%d", (i + 1) % 1000);
    const char* number = rider_number_text(r);
    // Right-justified to three characters: "7" becomes "  7".
    std::snprintf(row.number, sizeof row.number, "%3s", number ? number : "");
    std::snprintf(row.laps, sizeof row.laps, "L%d", laps_completed(e.crossings));
    double gap = 0.0;
    // With equal crossing counts, the gap is the difference of the last crossing ticks. 1100
    // against 896 is 204 ticks, shown as 1.594. The int64_t cast keeps the subtraction from
    // overflowing.
    if (ahead && ahead->crossings == e.crossings) {
      gap = ((int64_t)e.last_tick - ahead->last_tick) * tick_length;
    } else if (ahead) {
      // A lapped rider finished before the rider ahead did: the gap is
      // taken where both have been, not from their last crossings.
      gap = -pit_board_gap(crossings_of(r), crossings_of(slot_rider(ahead->slot)));
    }
    std::snprintf(row.gap, sizeof row.gap, "%7.3f", gap);
    // Lap 1 is never a best lap: before a second lap there is none to show.
    const int32_t b = results_best_lap(r);
    row.best[0] = row.best_lap[0] = 0;
    if (b >= 1) {
      format_race_time(row.best, sizeof row.best, rider_lap_ticks(r, b));
      std::snprintf(row.best_lap, sizeof row.best_lap, "(%d)", b);
    }
    // ahead moves only when a row is written, so a skipped rider is never the reference for the
    // next gap.
    ahead = &e;
  }
  if (!results_finished) return;

  char total[32];
  // The total is the winner's last crossing measured from the gate drop.
  format_race_time(total, sizeof total, (int64_t)list.entries[0].last_tick - race_clock.gate_drop_tick);
  std::snprintf(out->total, sizeof out->total, "Total Race Time: %s", total);
  const int32_t normal = rider_track_lap_counts().normal_lap_gates;
  for (int i = 0; i < count; i++) {
    const running_order_entry& e = list.entries[i];
    const rider* r = slot_rider(e.slot);
    if (!r || rider_cut_penalty(r) <= 0) continue;
    const crossing_list made = crossings_of(r);
    // Crossings made beyond those counted, in whole normal laps; 0 when there are no normal-lap
    // gates, which also avoids a division by zero.
    const int laps_off = normal > 0 && made.count > e.crossings ? (made.count - e.crossings) / normal : 0;
    const int32_t last = made.count > 0 ? made.ticks[made.count - 1] : e.last_tick;
    // The time added for the cut: the counted last tick minus the last real crossing. 400 ticks
    // prints as 3.12.
    const double seconds = ((int64_t)e.last_tick - last) * tick_length;
    char* line = out->penalties[out->penalty_count++];
    const char* number = rider_number_text(r);
    // snprintf returns the length it would have written, so each append checks n first and never
    // writes past the line.
    int n = std::snprintf(line, hud_line_bytes, "%3s penalized ", number ? number : "");
    if (laps_off > 0 && n < hud_line_bytes)
      n += std::snprintf(line + n, hud_line_bytes - n, "%d %s ", laps_off, laps_off == 1 ? "lap" : "laps");
    if (n < hud_line_bytes) std::snprintf(line + n, hud_line_bytes - n, "%.2f seconds for cutting track", seconds);
  }
}

// Only reads the counters. The per-frame reset of decals_drawn is done by info_board_status.
render_stats_record render_stats_now() {
  render_stats_record now = {};
  now.ground_polygons = track_field.drawn_triangle_count;
  now.model_polygons = draw_stats.triangles;
  now.billboards = scene_stats.billboards_drawn;
  now.decals = track_field.decals_drawn;
  now.texture_changes = scene_stats.texture_binds;
  now.shader_changes = shader_programs.switch_count;
  return now;
}

void render_stats_reset() {
  // Turns the statistics on as well, so the next status column lists them from zero.
  draw_options.draw_render_stats = 1;
  render_stats_max = render_stats_record{};
  track_field.decals_drawn = 0;
  scene_stats = scene_counters{};
  draw_stats = draw_statistics{};
  shader_programs.switch_count = 0;
}

namespace {

// The race time a status line shows. A time trial's clock starts long past
// its gate drop (the gate is down for every attempt), so there the time is
// the attempt's: from the viewed rider's crossing that starts its timed
// lap, 0 until it crosses.
double shown_race_seconds(int slot) {
  int64_t from = race_clock.gate_drop_tick;
  if (time_trial) {
    const rider* r = slot_rider(slot);
    // The timed lap starts at the last crossing of the first lap (index 2 when the first lap has 3
    // gates). from is -1 when the rider is missing or has not reached that crossing, and the time
    // then shows 0.
    const int start = route.first_lap_gates > 0 ? route.first_lap_gates - 1 : 0;
    from = r && start < rider_next_timing_index(r) ? rider_timing_tick(r, start) : -1;
    if (from < 0) return 0;
  }
  return (race_clock.current_tick - (double)from) * tick_length;
}

}  // namespace

int info_board_status(int slot, char lines[info_board_status_max][hud_line_bytes]) {
  int n = 0;
  if (draw_fps) {
    const double frame = frame_loop.last_frame_seconds;
    // A frame of 1/32 s shows 32. The 2e9 guard keeps a near-zero frame time from overflowing the
    // int cast.
    const double fps = frame > 0 ? 1.0 / frame : 0.0;
    std::snprintf(lines[n++], hud_line_bytes, "FPS - %d", fps < 2e9 ? (int)fps : 0);
    // Zeroed after reading, so a frame loop that has not updated the time since shows 0.
    frame_loop.last_frame_seconds = 0;
  }
  if (draw_time) {
    format_tenths(lines[n++], hud_line_bytes, "Time - ", shown_race_seconds(slot), " ");
  }
  if (draw_ping && net_online && net_own_slot >= 0 && net_own_slot < RIDER_SLOT_COUNT) {
    // Lag in ticks converted to milliseconds. The offset is the server time estimate minus the
    // local tick, and 0 when there is no estimator.
    const int ping = net_lag[net_own_slot] * 1000 / ticks_per_second;
    const int offset = view_net.server_time_estimate
                           ? (view_net.server_time_estimate() - race_clock.current_tick) * 1000 / ticks_per_second
                           : 0;
    std::snprintf(lines[n++], hud_line_bytes, "Ping - %dms (%dms offset)", ping, offset);
  }
  const rider* r = slot_rider(slot);
  if (draw_speed && r && rider_frame_body(r)) {
    const dReal* v = dBodyGetLinearVel(rider_frame_body(r));
    const double speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    std::snprintf(lines[n++], hud_line_bytes, "Speed - %.2f", speed * 0.6818182);
  }
  if (draw_options.draw_render_stats) {
    const render_stats_record now = render_stats_now();
    render_stats_record& m = render_stats_max;
    raise(&m.ground_polygons, now.ground_polygons);
    raise(&m.model_polygons, now.model_polygons);
    raise(&m.billboards, now.billboards);
    raise(&m.decals, now.decals);
    raise(&m.texture_changes, now.texture_changes);
    raise(&m.shader_changes, now.shader_changes);
    // Zeroed after reading, so the next frame's decal count starts from zero.
    track_field.decals_drawn = 0;
    std::snprintf(lines[n++], hud_line_bytes, "Ground polygons - %d max=%d", now.ground_polygons, m.ground_polygons);
    std::snprintf(lines[n++], hud_line_bytes, "Model polygons - %d max=%d", now.model_polygons, m.model_polygons);
    std::snprintf(lines[n++], hud_line_bytes, "Billboards - %d max=%d", now.billboards, m.billboards);
    std::snprintf(lines[n++], hud_line_bytes, "Decals - %d max=%d", now.decals, m.decals);
    std::snprintf(lines[n++], hud_line_bytes, "Texture Changes - %d max=%d", now.texture_changes, m.texture_changes);
    std::snprintf(lines[n++], hud_line_bytes, "Shader Changes - %d max=%d", now.shader_changes, m.shader_changes);
    // With no height field, the terrain lines show 0 instead of querying it.
    const int loaded = track_field.heights != nullptr;
    std::snprintf(lines[n++], hud_line_bytes, "Terrain texture age - %d", loaded ? ground_texture_stats(&track_field) : 0);
    std::snprintf(lines[n++], hud_line_bytes, "Reshades pending - %d", loaded ? ground_count_dirty(&track_field) : 0);
    std::snprintf(lines[n++], hud_line_bytes, "Erode buffered - %d", erode_queue.count);
  }
  if (bike_setup.sticky_dab && sticky_dab_is_held()) std::snprintf(lines[n++], hud_line_bytes, "Dabbing!");
  return n;
}

int info_board_pick_rows(const info_board_text* board, int viewed_slot, int room, int* picked) {
  const int count = board->row_count;
  // Room is at least 1, so the leader's row is always returned.
  if (room < 1) room = 1;
  if (count <= room) {
    for (int i = 0; i < count; i++) picked[i] = i;
    return count;
  }
  for (int i = 0; i < room; i++) picked[i] = i;
  // Any of the viewed slot's rows past the room replaces the last leader. With 40 rows, room 34
  // and the viewed rider at index 39, picked[33] becomes 39.
  for (int i = room; i < count; i++)
    if (board->rows[i].slot == viewed_slot) picked[room - 1] = i;
  return room;
}
