// The instrument panel drawn over the on-bike and chase views.
#include "draw/hud.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/font.h"
#include "assets/text_boxes.h"
#include "assets/view_extent.h"
#include "bike/rider.h"
#include "bike/rider_contacts.h"
#include "bike/rider_engine.h"
#include "core/race_clock.h"
#include "bike/running_order.h"
#include "draw/draw_settings.h"
#include "draw/hud_math.h"
#include "draw/hud_text.h"
#include "draw/net_link.h"
#include "draw/screen_draw.h"
#include "race/bike_setup.h"
#include "race/gate_timing.h"
#include "race/net_values.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/series.h"
#include "race/tick.h"
#include "terrain/height_field.h"
#include "terrain/ruts.h"
#include "terrain/track.h"

// Indexed by hud_tach, hud_shifter and hud_pitboard; a zero entry makes picture draw nothing.
unsigned hud_textures[3];

namespace {

const float pi = 3.14159265358979f;
const float white[4] = {1, 1, 1, 1};
const float green[4] = {0, 1, 0, 1};
const float red[4] = {1, 0, 0, 1};

// The overlay's own state: no depth, lighting, fog or culling; the
// modelview at z = -1 so x and y are the unit-distance view's.
void begin_overlay() {
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, 0, -1);
  // end_overlay turns depth testing and culling back on, and leaves blending and texturing off
  // with white as the colour.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_ALPHA_TEST);
}

void end_overlay() {
  glPopMatrix();
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glColor4f(1, 1, 1, 1);
}

void untextured_blended() {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// A picture on (x0, y0)-(x1, y1); texture row v0 at the top edge.
void picture(unsigned texture, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
  if (!texture) return;
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Modulating with white keeps the texture's own colours and alpha.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glBindTexture(GL_TEXTURE_2D, texture);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(u0, v1);
  glVertex2f(x0, y0);
  glTexCoord2f(u1, v1);
  glVertex2f(x1, y0);
  glTexCoord2f(u1, v0);
  glVertex2f(x1, y1);
  glTexCoord2f(u0, v0);
  glVertex2f(x0, y1);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

// An opaque square of side 2·half centred on (x, y).
void square(float x, float y, float half, float r, float g, float b) {
  glColor4f(r, g, b, 1);
  glBegin(GL_QUADS);
  glVertex2f(x - half, y - half);
  glVertex2f(x + half, y - half);
  glVertex2f(x + half, y + half);
  glVertex2f(x - half, y + half);
  glEnd();
}

void draw_telemetry_graph(float scale) {
  const telemetry_ring_set& t = telemetry_rings;
  // Each ring is drawn starting at the write index; an index out of range starts at 0.
  const int start = t.write_index >= 0 && t.write_index < telemetry_ring_size ? t.write_index : 0;
  glPushMatrix();
  // Anchored at the screen's bottom-right corner; the two graphs sit 4 and 7 scaled units left of
  // it.
  glTranslatef(view_xe, -view_ye, 0);
  glScalef(scale, scale, 1);
  untextured_blended();
  glPushMatrix();
  glTranslatef(-4, 1, 0);
  draw_graph_frame();
  draw_graph_traces(t.shock_travel, nullptr, white, white, telemetry_ring_size, start, 1);
  // Each rate sample is coloured between green and red by the matching damping sample; a negative
  // scale flips the trace.
  draw_graph_traces(t.shock_rate, t.shock_damping, green, red, telemetry_ring_size, start, -1);
  glPopMatrix();
  glPushMatrix();
  glTranslatef(-7, 1, 0);
  draw_graph_traces(t.fork_travel, nullptr, white, white, telemetry_ring_size, start, 1);
  draw_graph_traces(t.fork_rate, t.fork_damping, green, red, telemetry_ring_size, start, -0.25f);
  glPopMatrix();

  static const char* const legends[2][3] = {{" Fork Position", " Fork Speed (High)", " Fork Speed (Low)"},
                                            {" Swingarm Position", " Shock Speed (High)", " Shock Speed (Low)"}};
  const float* colours[3] = {white, green, red};
  // Legends are drawn at 1/12 scale in two columns 36 text units apart, one row per trace.
  glTranslatef(-6, 2, 0);
  glScalef(1 / 12.0f, 1 / 12.0f, 1);
  for (int column = 0; column < 2; column++)
    for (int k = 0; k < 3; k++) {
      glPushMatrix();
      glTranslatef(36.0f * column, -1.0f - k, 0);
      draw_text_shadowed(colours[k][0], colours[k][1], colours[k][2], 1, legends[column][k]);
      glPopMatrix();
    }
  glPopMatrix();
}

void draw_tachometer(const rider* r, float scale) {
  glPushMatrix();
  glTranslatef(view_xe, -view_ye, 0);
  glScalef(scale, scale, 1);
  // The dial has radius 1 and is centred one unit in from the corner.
  glTranslatef(-1, 1, 0);
  picture(hud_textures[hud_tach], -1, -1, 1, 1, 0, 0, 1, 1);

  glPushMatrix();
  // A negative rotation about z turns the needle clockwise by the computed degrees.
  glRotatef(-tach_needle_degrees(rider_engine_rpm(r)), 0, 0, 1);
  untextured_blended();
  glColor4f(0.75f, 0, 0, 1);
  glBegin(GL_TRIANGLES);
  glVertex2f(0, 0.75f);
  glVertex2f(-0.1f, 0.25f);
  glVertex2f(0.1f, 0.25f);
  glEnd();
  glPopMatrix();

  float cell[4];
  // The gear's cell on the shifter sheet, drawn at a third of the dial's size at its centre.
  gear_cell(rider_get_gear(r), cell);
  const float half = 1 / 3.0f;
  picture(hud_textures[hud_shifter], -half, -half, half, half, cell[0], cell[1], cell[2], cell[3]);
  glPopMatrix();
}

// The slot's name over a recorded rider, as the race view shows it.
void draw_caption(int slot) {
  // Only remote slots get a caption. An online name comes first, then rider_names, and an empty
  // name draws nothing.
  if (slot_kind(slot) != RIDER_REMOTE) return;
  const char* name = nullptr;
  if (net_online && view_net.rider_name) name = view_net.rider_name(slot);
  if (!name || !*name) name = rider_names[slot];
  // The text width below divides by view_ye, so it must be positive.
  if (!name || !*name || !(view_ye > 0)) return;
  menu_begin_text_scale(30);
  glTranslatef(0, -28, 0);
  draw_text_centered_shadowed(1, 1, 1, 1, 0, 30 * view_xe / view_ye, name);
  menu_pop_transform();
}

void draw_lean_indicator(const rider* r) {
  const dBodyID body = rider_frame_body(r);
  if (!body || !track_field.heights) return;
  const dReal* p = dBodyGetPosition(body);
  float ground[3];
  terrain_normal_under(&track_field, (float)p[0], (float)p[2], ground);
  dVector3 n;
  // The ground normal under the bike in body coordinates; a is its angle in the body's x-y plane,
  // and more than pi/5 turns the arc red.
  dBodyVectorFromWorld(body, ground[0], ground[1], ground[2], n);
  const float a = std::atan2((float)n[0], (float)n[1]);
  if (!std::isfinite(a)) return;
  const int warn = std::fabs(a) > pi / 5;
  // Black when not warning; the inner edge is fully transparent and the outer edge has alpha 0.25.
  const float inside[4] = {warn ? 1.0f : 0.0f, 0, 0, 0}, outside[4] = {warn ? 1.0f : 0.0f, 0, 0, 0.25f};
  glPushMatrix();
  const float s = 0.93361f * view_ye;
  glScalef(s, s, 1);
  untextured_blended();
  // Gauge angle 0 is straight up. The arc starts at the left horizontal for a positive lean and at
  // the right for a negative one, and spans |a| toward the top.
  if (a >= 0)
    draw_gauge_arc(a - pi / 2, -pi / 2, 0.5f, 1, inside, outside);
  else
    draw_gauge_arc(pi / 2, a + pi / 2, 0.5f, 1, inside, outside);
  glPopMatrix();
}

void draw_track_map(int slot) {
  if (!map_texture || !(track_field.extent > 0)) return;
  // A zero or negative map scale falls back to 1.
  const float scale = map_scale > 0 ? (float)map_scale : 1.0f;
  const float extent = track_field.extent;
  glPushMatrix();
  glTranslatef(view_xe, view_ye, 0);
  // The map is anchored at the top-right corner and drawn on x 0..1, y -1..0 after the shift left.
  const float s = 0.466805f * view_ye * scale;
  glScalef(s, s, 1);
  glTranslatef(-1, 0, 0);
  picture(map_texture, 0, -1, 1, 0, 0, 0, 1, 1);

  untextured_blended();
  // First pass: a black square of half 1/64 under each visible rider. The second pass draws
  // smaller squares in running order from last to first, so the leader's ends up on top.
  for (int k = 0; k < RIDER_SLOT_COUNT; k++) {
    const rider* r = slot_rider(k);
    if (!r || !rider_frame_body(r) || rider_hidden(k)) continue;
    const dReal* p = dBodyGetPosition(rider_frame_body(r));
    // A rider off the field stays on the map's edge, not beside the map.
    float x = (float)p[0] / extent, y = -(float)p[2] / extent;
    track_map_point_inside(&x, &y, 1 / (64 * scale));
    square(x, y, 1 / (64 * scale), 0, 0, 0);
  }
  for (int i = (running_order.count < RIDER_SLOT_COUNT ? running_order.count : RIDER_SLOT_COUNT) - 1; i >= 0;
       i--) {
    const int k = running_order.entries[i].slot;
    rider* r = slot_rider(k);
    if (!r || !rider_frame_body(r)) continue;
    const dReal* p = dBodyGetPosition(rider_frame_body(r));
    const float half = 1 / (128 * scale);
    float x = (float)p[0] / extent, y = -(float)p[2] / extent;
    track_map_point_inside(&x, &y, 1 / (64 * scale));
    // Finished riders are grey, the leader is green and the rest are white.
    if (rider_has_finished(r))
      square(x, y, half, 0.25f, 0.25f, 0.25f);
    else if (i == 0)
      square(x, y, half, 0, 1, 0);
    else
      square(x, y, half, 1, 1, 1);
  }

  const rider* viewed = slot_rider(slot);
  if (viewed && rider_frame_body(viewed)) {
    const dBodyID body = rider_frame_body(viewed);
    const dReal* p = dBodyGetPosition(body);
    const dReal* m = dBodyGetRotation(body);
    // Forward is the body's -z; on the map world z runs downwards.
    float dx = -(float)m[2], dy = (float)m[10];
    const float length = std::sqrt(dx * dx + dy * dy);
    // A frame pointing straight up has no map direction, so no arrow is drawn.
    if (length > 1e-6f) {
      dx /= length;
      dy /= length;
      float x = (float)p[0] / extent, y = -(float)p[2] / extent;
      const float sizes[2] = {3 / (128 * scale) + 3 / (256 * scale), 3 / (128 * scale)};
      // A rider at the field's edge keeps its whole arrow on the map.
      track_map_point_inside(&x, &y, sizes[0]);
      // A larger black triangle first, then a red one on top, both pointing along the frame's
      // heading.
      for (int k = 0; k < 2; k++) {
        const float z = sizes[k];
        glColor4f(k ? 1.0f : 0.0f, 0, 0, 1);
        glBegin(GL_TRIANGLES);
        glVertex2f(x + dx * z, y + dy * z);
        // The back corners sit 0.6 of the size behind the point and 0.6 to each side.
        glVertex2f(x - dx * z * 0.6f - dy * z * 0.6f, y - dy * z * 0.6f + dx * z * 0.6f);
        glVertex2f(x - dx * z * 0.6f + dy * z * 0.6f, y - dy * z * 0.6f - dx * z * 0.6f);
        glEnd();
      }
    }
  }
  glPopMatrix();
}

const char* series_event_title() {
  const series_table_record& t = series_table;
  // Any index out of range or missing table gives null, so the caller shows the track's name
  // instead.
  if (t.current_series < 0 || t.current_series >= t.count || !t.records) return nullptr;
  const series_record& s = t.records[t.current_series];
  if (t.current_event < 0 || t.current_event >= s.event_count || !s.events) return nullptr;
  return s.events[t.current_event].title;
}

void draw_start_caption() {
  const float alpha = start_caption_alpha(race_clock.current_tick);
  // Shown only in the first 3 seconds of race time and while alpha is positive.
  if (race_clock.current_tick * tick_length >= 3 || alpha <= 0) return;
  glPushMatrix();
  glScalef(0.1f, 0.1f, 1);
  const char* title = series_event_title();
  // With a series event, only its title is shown; otherwise the track's name with the race length
  // one row below.
  if (title) {
    draw_text_centered_shadowed(1, 1, 1, alpha, -10, 10, title);
  } else {
    draw_text_centered_shadowed(1, 1, 1, alpha, -10, 10, track_long_name);
    char length[64];
    draw_race_length(length, sizeof length);
    glTranslatef(0, -1, 0);
    draw_text_centered_shadowed(1, 1, 1, alpha, -10, 10, length);
  }
  glPopMatrix();
}

void draw_lapping_strip(int slot) {
  const rider* viewed = slot_rider(slot);
  if (!viewed || !(view_ye > 0)) return;
  int place = -1;
  const int count = running_order.count < RIDER_SLOT_COUNT ? running_order.count : RIDER_SLOT_COUNT;
  for (int i = 0; i < count; i++)
    if (running_order.entries[i].slot == slot) place = i;
  // The leader, or a slot missing from the order, has no one ahead of it to list.
  if (place <= 0) return;
  const crossing_list mine = crossings_of(viewed);
  char text[1024];
  size_t length = 0;
  text[0] = 0;
  for (int i = 0; i < place; i++) {
    const rider* other = slot_rider(running_order.entries[i].slot);
    const crossing_list theirs = crossings_of(other);
    if (!lapping_listed(mine, theirs, count, route.first_lap_gates, route.normal_lap_gates)) continue;
    // Worked through: normal 5, theirs 20 and mine 12 give k = 7 / 5 = 1 and our crossing at index
    // 20 - 10 - 1 = 9. That is compared with their latest, at index 19.
    const int k = (theirs.count - mine.count - 1) / route.normal_lap_gates;
    const int32_t g = mine.ticks[theirs.count - route.normal_lap_gates * (k + 1) - 1];
    const double behind = (theirs.ticks[theirs.count - 1] - g) * tick_length;
    const char* number = rider_number_text(other);
    char item[64];
    // %.5s caps the number at 5 characters so an item fits its 64 bytes.
    const int n = std::snprintf(item, sizeof item, " %.5s (%.1f) ", number ? number : "", behind);
    // The text stops once another item would pass 1023 bytes; memcpy copies n + 1 bytes so the
    // text stays terminated.
    if (n <= 0 || length + (size_t)n > 1023) break;
    std::memcpy(text + length, item, (size_t)n + 1);
    length += (size_t)n;
  }
  if (!length) return;
  glPushMatrix();
  glTranslatef(-view_xe, -view_ye, 0);
  const float s = view_ye / 15;
  glScalef(s, s, 1);
  const float width = 2 * view_xe / s;
  // A half-transparent strip across the full screen width at the bottom, one scaled row high.
  draw_filled_quad(0, 0.5f, 1, 0.5f, 0, 0, width, 1);
  draw_text_centered(1, 1, 1, 1, 0, width, text);
  glPopMatrix();
}

}  // namespace

void draw_gauge_arc(float a0, float a1, float r0, float r1, const float colour0[4], const float colour1[4]) {
  // Fewer than 2 steps draws nothing. The strip alternates colour0 at radius r0 with colour1 at
  // r1, with x from sin and y from cos.
  const int steps = gauge_arc_steps(a0, a1);
  if (steps < 2) return;
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i < steps; i++) {
    const float a = a0 + (a1 - a0) * (float)i / (float)(steps - 1);
    const float sx = std::sin(a), cy = std::cos(a);
    glColor4fv(colour0);
    glVertex2f(r0 * sx, r0 * cy);
    glColor4fv(colour1);
    glVertex2f(r1 * sx, r1 * cy);
  }
  glEnd();
}

void draw_graph_frame() {
  glBegin(GL_LINES);
  // The square -1..1 traced as four lines, plus a line along y = 0.
  const float corners[5][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}};
  for (int k = 0; k < 4; k++) {
    glVertex2f(corners[k][0], corners[k][1]);
    glVertex2f(corners[k + 1][0], corners[k + 1][1]);
  }
  glVertex2f(-1, 0);
  glVertex2f(1, 0);
  glEnd();
}

void draw_graph_traces(const float* ring, const float* colour_ring, const float colour0[4], const float colour1[4],
                       int count, int start, float scale) {
  if (!ring || count <= 0) return;
  // A start out of range begins at 0; the walk covers count samples and wraps back to 0.
  if (start < 0 || start >= count) start = 0;
  glBegin(GL_LINE_STRIP);
  int index = start;
  for (int i = 0; i < count; i++, index = index + 1 >= count ? 0 : index + 1) {
    if (colour_ring) {
      float t = colour_ring[index];
      // t is clamped to 0..1, and a NaN (t == t is false) becomes 0.
      t = t < 0 ? 0 : t > 1 ? 1 : t == t ? t : 0;
      glColor4f(colour0[0] + (colour1[0] - colour0[0]) * t, colour0[1] + (colour1[1] - colour0[1]) * t,
                colour0[2] + (colour1[2] - colour0[2]) * t, colour0[3] + (colour1[3] - colour0[3]) * t);
    } else {
      glColor4fv(colour0);
    }
    float y = scale * ring[index];
    // y is clamped to ±1 and NaN becomes 0; x runs from -1 up to just short of 1.
    y = y < -1 ? -1 : y > 1 ? 1 : y == y ? y : 0;
    glVertex2f(2.0f * i / count - 1, y);
  }
  glEnd();
}

// A pit-board line at board x `left`, k board units a row: our font's
// glyphs are wider than the board's layout allows for "Last - 1:08.5
// Best - 1:08.5", so a line that would cross the board's frame is narrowed
// to end inside it (the row keeps its height).
static void pit_board_line(const char* text, float left, float k) {
  // room is the text units between left and board x 247/256 at size k. Example: left 95/256 and k
  // 9/128 give about 8.44 units.
  const float room = (247 / 256.0f - left) / k, width = text_width(text);
  glPushMatrix();
  if (width > room && room > 0) glScalef(room / width, 1, 1);
  draw_text_color(0, 0, 0, 1, text);
  glPopMatrix();
}

void draw_rider_hud_text(int slot) {
  pit_board_text text;
  if (!pit_board_fill(slot, &text)) return;
  glPushMatrix();
  glTranslatef(-view_xe, -view_ye, 0);
  const float s = 0.6227179f * view_ye;
  glScalef(s, s, 1);
  // The board fills y 0.125..0.8125, taking texture rows 0.1875..0.875.
  picture(hud_textures[hud_pitboard], 0, 0.125f, 1, 0.8125f, 0, 0.1875f, 1, 0.875f);
  // Inside the picture's frame (5 of its 256 columns, 3 of its rows).
  text_boxes_begin_box("pit board", 5 / 256.0f, 0.125f + 3 / 128.0f, 251 / 256.0f, 0.8125f - 3 / 128.0f);
  const float left = 95 / 256.0f, small = 9 / 128.0f, large = small * 1.25f;
  glTranslatef(left, 87 / 128.0f, 0);
  glScalef(small, small, 1);
  pit_board_line(text.number, left, small);
  glTranslatef(0, -2, 0);
  glScalef(1.25f, 1.25f, 1);
  // The gap follows the place on its line, and the best lap the last one.
  char line[sizeof text.place + sizeof text.gap + sizeof text.last + sizeof text.best];
  std::snprintf(line, sizeof line, "%s %s", text.place, text.gap);
  pit_board_line(line, left, large);
  // After the 1.25 scale, the shift of -2 is in large units, so the line's left edge is left -
  // 2·large.
  glTranslatef(-2, -1, 0);
  std::snprintf(line, sizeof line, "%s%s", text.last, text.best);
  pit_board_line(line, left - 2 * large, large);
  text_boxes_end_box();
  glPopMatrix();
}

void draw_hud(int slot) {
  begin_overlay();
  const rider* r = slot_rider(slot);
  const float scale = 0.2334025f * view_ye;
  // Parts that need a rider are drawn only with one; the caption, map and start caption are drawn
  // either way.
  if (r) {
    if (telemetry_graph_on) draw_telemetry_graph(scale);
    draw_tachometer(r, scale);
    draw_rider_hud_text(slot);
    if (bike_setup.lean_indicator) draw_lean_indicator(r);
    draw_lapping_strip(slot);
  }
  draw_caption(slot);
  draw_track_map(slot);
  draw_start_caption();
  end_overlay();
}
