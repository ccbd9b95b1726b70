// The side panel: its items drawn down the view's left edge each frame,
// the rectangles the key handler hit-tests, and what each item does.
#include "editor/editor_panel.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "assets/view_extent.h"
#include "core/message_ring.h"
#include "editor/editor.h"
#include "editor/editor_items.h"
#include "editor/gradient.h"
#include "editor/height_brush.h"
#include "ui/menu_screen.h"
#include "terrain/height_field.h"
#include "terrain/track.h"
#include "terrain/track_objects.h"

// Axes shorter than this have no direction to measure along.
static const float shortest_axis = 0.01f;

void editor_choose_tool(int mode) {
  // Picking the tool already in use does nothing, so it commits no undo and shows no message.
  if (mode == editor.mode) return;
  // undo_commit shows "OK" whether or not anything was pending.
  undo_commit();
  editor.mode = mode;
}

// The current objects, or null when the index has fallen outside its
// table (a deletion can leave one behind).
static billboard* current_billboard() {
  const int i = editor.current_billboard;
  // Checks both that the table exists and that the index is inside it, so a stale index after a
  // deletion yields null rather than a dangling record.
  if (!billboards.data || i < 0 || (size_t)i >= billboards.count) return nullptr;
  return billboard_at(i);
}

static statue* current_statue() {
  const int i = editor.current_statue;
  if (!statues.data || i < 0 || (size_t)i >= statues.count) return nullptr;
  return statue_at(i);
}

static int current_gate() {
  const int g = editor.current_gate;
  // A gate must be below both the number of checkpoints read and the table's capacity; anything
  // else reads as -1, "no gate".
  return g >= 0 && g < checkpoints_read && g < checkpoint_max ? g : -1;
}

static gradient_point* point_of(gradient* g, int i) { return (gradient_point*)growable_array_at(&g->points, (size_t)i); }

static int selected_point(const gradient* g) {
  const int p = editor.selected_point;
  // A null gradient also gives -1, so a caller that gets 0 or more may use g. The index must fit
  // both parallel arrays.
  return g && p >= 0 && (size_t)p < g->points.count && (size_t)p < g->types.count ? p : -1;
}

static float axis_length(const gradient* g) { return std::hypot(g->end_x - g->start_x, g->end_z - g->start_z); }

// Places a new 50-unit axis pointing along +x from the world point under the screen's centre,
// appends it and selects it. Returns 0 on allocation failure, with nothing appended and the
// selection unchanged.
int editor_new_gradient() {
  gradient g{};
  const float centre[2] = {(float)(menu_screen.width / 2), (float)(menu_screen.height / 2)};
  float start[2];
  editor_screen_to_world(start, centre);
  g.start_x = start[0];
  g.start_z = start[1];
  g.end_x = start[0] + 50;
  g.end_z = start[1];
  // A failed first allocation has nothing to free; any later failure frees both arrays so none
  // leak.
  if (!growable_array_init(&g.points, sizeof(gradient_point), 16)) return 0;
  if (!growable_array_init(&g.types, 1, 16) || !growable_array_append(&editor.gradients, &g)) {
    growable_array_free(&g.points);
    growable_array_free(&g.types);
    return 0;
  }
  // The new gradient is the last entry, and gradient_reset_profile runs only after the selection
  // points at it.
  editor.selected_gradient = (int)editor.gradients.count - 1;
  gradient_reset_profile();
  return 1;
}

// Makes a new gradient 10 units to one side of the selected one, with the same profile. For an
// axis from (0,0) to (50,0): dx 50, dz 0, length 50, so ax = 0 and az = -10, and the copy runs
// from (0,-10) to (50,-10).
void editor_copy_gradient() {
  const gradient* source = editor_selected_gradient();
  if (!source) {
    editor_set_message("No gradient selected");
    return;
  }
  const float length = axis_length(source);
  // Written as a negated >= so that a NaN length is also refused.
  if (!(length >= shortest_axis)) {
    editor_set_message("Gradient has no length");
    return;
  }
  // Kept by index, because editor_new_gradient moves the selection to the new entry.
  const int from = editor.selected_gradient;
  if (!editor_new_gradient()) return;
  // The new one may have moved the list.
  source = (const gradient*)growable_array_at(&editor.gradients, (size_t)from);
  gradient* copy = editor_selected_gradient();
  const float dx = source->end_x - source->start_x, dz = source->end_z - source->start_z;
  const float ax = dz * 10 / length, az = -dx * 10 / length;
  copy->start_x = source->start_x + ax;
  copy->start_z = source->start_z + az;
  copy->end_x = source->end_x + ax;
  copy->end_z = source->end_z + az;
  // Drops the profile gradient_reset_profile gave the new gradient, so that the copy replaces it.
  copy->points.count = 0;
  copy->types.count = 0;
  // Copies up to the shorter of the two arrays. If the type append fails, the point just added is
  // removed, so both counts stay equal.
  for (size_t i = 0; i < source->points.count && i < source->types.count; i++) {
    if (!growable_array_append(&copy->points, growable_array_at(&source->points, i))) break;
    if (!growable_array_append(&copy->types, growable_array_at(&source->types, i))) {
      copy->points.count--;
      break;
    }
  }
}

namespace {

// Parallel arrays: types[i] goes with points[i]. It is 0 for Line and 1 for Curve, the same order
// as the Segment Type list whose value segment_type_chosen stores.
struct profile {
  std::vector<gradient_point> points;
  std::vector<uint8_t> types;
  // Erases the same half-open range from both vectors, keeping them parallel.
  void remove(size_t from, size_t to) {  // [from, to)
    points.erase(points.begin() + (long)from, points.begin() + (long)to);
    types.erase(types.begin() + (long)from, types.begin() + (long)to);
  }
};

float segment_slope(const profile& p, size_t i) {
  // Needs i + 1 in range and distinct distances. editor_set_from_terrain gives strictly increasing
  // ones.
  return (p.points[i + 1].height - p.points[i].height) / (p.points[i + 1].distance - p.points[i].distance);
}

// Runs of points on one line from the end backwards become one Line when
// they are long enough to be meant straight.
void merge_straight_runs(profile* p, float spacing) {
  // A run must span at least 2√2 cells: with spacing 1 that is about 2.83 units.
  const float tolerance = 1.0f / 8192, shortest = 2 * std::sqrt(2.0f) * spacing;
  // Every caller passes at least two points (the start sample and the end), so this does not wrap.
  size_t end = p->points.size() - 1;
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && std::fabs(segment_slope(*p, start - 1) - segment_slope(*p, start)) <= tolerance) start--;
    // Trace with distances 0,1,2,3, heights 0,1,2,3 and spacing 1. From end 3, start walks back to
    // 0 because every slope is 1. That gives 3 segments over 3 units, at least 2.83, so points 1
    // and 2 go and point 0 becomes a Line to point 3.
    if (end - start >= 2 && p->points[end].distance - p->points[start].distance >= shortest) {
      p->remove(start + 1, end);
      p->types[start] = 0;
      // The merged run's first index stays valid after the erase, so scanning carries on from it.
      end = start;
    } else {
      end--;
    }
  }
}

// Curve points that the curve through their neighbours nearly passes
// through anyway are dropped, at growing tolerances.
void thin_curves(profile* p) {
  // Six passes, at tolerances 1/128, 1/64, 1/32, 1/16, 1/8 and 1/4, so small bumps go first.
  for (float tolerance = 1.0f / 128; tolerance <= 0.25f; tolerance *= 2) {
    // Walks from the second-to-last point down to index 1, so a and c always exist. Erasing point
    // i only shifts later points, so i - 1 is still valid next. With fewer than two points the
    // loop never runs.
    for (size_t i = p->points.size() >= 2 ? p->points.size() - 2 : 0; i >= 1; i--) {
      // Only a point inside a curve, where it and the previous point are both Curve, may go. A
      // Line's first point is kept.
      if (p->types[i] != 1 || p->types[i - 1] != 1) continue;
      const gradient_point& a = p->points[i - 1];
      const gradient_point& b = p->points[i];
      const gradient_point& c = p->points[i + 1];
      // The straight-line height between a and c at b's distance. For a (0,0), b (1,0.1) and c
      // (2,0), line is 0 and the gap is 0.1, so b survives up to the 1/16 pass and is dropped at
      // 1/8.
      const float line = a.height + (b.distance - a.distance) * (c.height - a.height) / (c.distance - a.distance);
      if (std::fabs(b.height - line) < tolerance) p->remove(i, i + 1);
    }
  }
}

}  // namespace

// Replaces the selected gradient's profile with the coarse terrain heights sampled every cell
// along its axis. Straight stretches are merged into Lines and curves are thinned. The selected
// point is cleared because its index no longer holds.
void editor_set_from_terrain() {
  gradient* g = editor_selected_gradient();
  height_field* field = editor.terrain;
  if (!g || !field) return;
  const float dx = g->end_x - g->start_x, dz = g->end_z - g->start_z;
  const float length = std::hypot(dx, dz);
  const float spacing = field->spacing;
  if (!(length >= shortest_axis) || !(spacing > 0)) return;
  // Caps the sample count at about a million cells.
  if (!(length / spacing < 1e6f)) {
    editor_set_message("Gradient too long");
    return;
  }
  field->change_flags = 7;
  const int level = field->n;
  profile p;
  // Each distance is k x spacing, not a running sum, and one closer to the
  // end than a thousandth of a cell gives way to the end itself, so the
  // distances strictly increase.
  for (int k = 0;; k++) {
    const float d = (float)k * spacing;
    // With length 10 and spacing 3 the samples fall at 0, 3, 6 and 9, then the end at 10. With
    // length 9.001, 9 is not below 9.001 - 0.003, so the loop stops and the end at 9.001 takes its
    // place.
    if (k > 0 && !(d < length - spacing / 1000)) break;
    const float t = d / length;
    p.points.push_back({d, editor_coarse_height_at(level, g->start_x + t * dx, g->start_z + t * dz)});
    p.types.push_back(1);
  }
  p.points.push_back({length, editor_coarse_height_at(level, g->end_x, g->end_z)});
  // The end point is typed Line (0). The samples before it are all Curve (1) until merging.
  p.types.push_back(0);
  merge_straight_runs(&p, spacing);
  thin_curves(&p);
  // Replaces the contents while keeping the arrays. A failed append stops with both counts still
  // equal.
  g->points.count = 0;
  g->types.count = 0;
  for (size_t i = 0; i < p.points.size(); i++) {
    if (!growable_array_append(&g->points, &p.points[i])) break;
    if (!growable_array_append(&g->types, &p.types[i])) {
      g->points.count--;
      break;
    }
  }
  editor.selected_point = -1;
}

// Moves the current statue onto the selected gradient, choosing the smaller of two moves. One
// slides it along its ray from the axis start to r, the profile distance nearest its distance P.
// The other drops it straight onto the axis. Its facing is then set, its offset zeroed and it is
// placed on the ground.
void editor_snap_to_gradient() {
  height_field* field = editor.terrain;
  statue* t = current_statue();
  const gradient* g = editor_selected_gradient();
  if (!field || field->edit_lock || !t || !g) return;
  const float ax = g->end_x - g->start_x, az = g->end_z - g->start_z;
  const float length = std::hypot(ax, az);
  const float px = t->x - g->start_x, pz = t->z - g->start_z;
  const float P = std::hypot(px, pz);
  // Without an axis or a way from the start there is no direction to turn
  // the statue to.
  if (!(length >= shortest_axis) || !(P >= shortest_axis)) return;
  // If no profile point is nearer than P, r stays 0 and |r - P| equals P. D is never more than P,
  // so the statue drops onto the axis unless it stands square to the axis at the start, where D =
  // P and it moves to the start.
  float r = 0, nearest = P;
  for (size_t i = 0; i < g->points.count; i++) {
    const float s = ((const gradient_point*)growable_array_at(&g->points, i))->distance;
    if (std::fabs(s - P) < nearest) {
      nearest = std::fabs(s - P);
      r = s;
    }
  }
  const float ux = ax / length, uz = az / length;
  const float along = px * ux + pz * uz;
  const float fx = ux * along, fz = uz * along;
  // along is the distance of the statue's foot along the axis, (fx, fz) is that foot relative to
  // the start, and D is the statue's distance from the axis.
  const float D = std::hypot(px - fx, pz - fz);
  float a;
  if (D >= std::fabs(r - P)) {
    t->x = g->start_x + px * r / P;
    t->z = g->start_z + pz * r / P;
    a = std::atan2(-pz, px);
  } else {
    t->x = g->start_x + fx;
    t->z = g->start_z + fz;
    a = std::atan2(-fx, -fz);
  }
  const double turns = (a + M_PI) / (2 * M_PI);
  // Wraps a into [-π, π). For a = π, turns is 1, its fraction is 0, and facing becomes -π.
  const float facing = (float)((turns - std::floor(turns)) * 2 * M_PI - M_PI);
  // Angles from 3.25 up face the viewer; from -2 pi down the statue stays
  // upright: both ranges keep their meaning.
  if (t->angle >= 3.25f) {
  } else if (t->angle <= (float)(-2 * M_PI)) {
    // facing lies in [-π, π), so subtracting 4π gives [-5π, -3π), which stays at or below -2π.
    t->angle = facing - (float)(4 * M_PI);
  } else {
    t->angle = facing;
  }
  t->height_offset = 0;
  place_object_on_ground(t);
  // The statue grid is rebuilt after the move.
  statue_grid_rebuild();
  field->change_flags = 7;
}

// Switch-point entries are gate numbers, or gate + route_flagged once
// cleared.
static int switch_entry_count() {
  // Clamps the sum of the two lap counts to 0 … route_entry_max, so a bad count never reads past
  // the entries.
  const int n = lap_list_read[0] + lap_list_read[1];
  return n < 0 ? 0 : (n > route_entry_max ? route_entry_max : n);
}

// Set turns every entry gate + route_flagged back into gate, and clear does the reverse, for each
// entry naming the current gate. It then counts the entries below route_flagged as segments and
// warns when that count differs from the loaded robot lines' count.
void editor_switch_points(int set) {
  const int gate = current_gate();
  if (gate < 0 || !editor.terrain) return;
  editor.terrain->change_flags = 7;
  const int32_t from = set ? gate + route_flagged : gate, to = set ? gate : gate + route_flagged;
  for (int i = 0; i < switch_entry_count(); i++)
    if (route.entries[i] == from) route.entries[i] = to;
  // The robots' lines are stored per segment: laps with another number of
  // segments make every lines file of the track unreadable once saved.
  const int loaded = route.first_lap_segments + route.normal_lap_segments;
  // With no loaded segments there are no robot lines to compare against.
  if (loaded <= 0) return;
  int now = 0;
  for (int i = 0; i < switch_entry_count(); i++) now += route.entries[i] < route_flagged;
  if (now == loaded) return;
  char text[editor_message_bytes];
  std::snprintf(text, sizeof text, "Robot lines won't fit: %d segments now, %d before", now, loaded);
  editor_set_message(text);
  console_printf("Warning: the laps now have %d segments where the track's robot lines have %d: once saved, robots "
                 "have no lines until the track is ridden again (--learn, or bkdata lines); set the switch points "
                 "back to keep them", now, loaded);
}

const char* editor_switch_point_text() {
  const int gate = current_gate();
  int set = 0, cleared = 0;
  for (int i = 0; gate >= 0 && i < switch_entry_count(); i++) {
    set += route.entries[i] == gate;
    cleared += route.entries[i] == gate + route_flagged;
  }
  // One gate may appear in several entries, some set and some cleared, which is "Mixed".
  if (set > 0 && cleared > 0) return "Switch Point: Mixed";
  if (set > 0) return "Switch Point: Yes";
  if (cleared > 0) return "Switch Point: No";
  return "Gate not referenced";
}

// Writes the slope line into out and returns 1, or returns 0 and leaves out untouched.
int editor_slope_line(char* out, int size) {
  gradient* g = editor_selected_gradient();
  const int point = selected_point(g);
  // A slope needs a segment: two points at least.
  if (point < 0 || g->points.count < 2) return 0;
  // On a Line the slope is the Line's own, the one its end point takes.
  const int on_line = *(const uint8_t*)growable_array_at(&g->types, (size_t)point) != 1;
  std::snprintf(out, (size_t)size, "Slope: %.3f", gradient_point_slope(on_line ? point + 1 : point));
  return 1;
}

// Null for items that are not option lists, so editor_panel_action goes on to the next kind.
static menu_option_list* option_list_item(int item) {
  switch (item) {
    case panel_submode: return &editor_panel.submode;
    case panel_segment_type: return &editor_panel.segment_type;
    case panel_show_collidable: return &editor_panel.show_collidable;
    case panel_orientation: return &editor_panel.orientation;
    case panel_hide_different: return &editor_panel.hide_different;
    case panel_level: return &editor_panel.level;
    default: return nullptr;
  }
}

static menu_slider* slider_item(int item) {
  switch (item) {
    case panel_zoom: return &editor_panel.zoom;
    case panel_strength: return &editor_panel.strength;
    case panel_focus: return &editor_panel.focus;
    case panel_radius: return &editor_panel.radius;
    case panel_billboard_spacing: return &editor_panel.billboard_spacing;
    case panel_billboard_height: return &editor_panel.billboard_height;
    case panel_granularity: return &editor_panel.granularity;
    case panel_tile: return &editor_panel.tile;
    case panel_decal_spacing: return &editor_panel.decal_spacing;
    default: return nullptr;
  }
}

// Runs after every key sent to the Segment Type list, even one that leaves the value unchanged,
// and stores the list's value as the selected point's type.
static void segment_type_chosen() {
  gradient* g = editor_selected_gradient();
  const int p = selected_point(g);
  if (p < 0) return;
  *(uint8_t*)growable_array_at(&g->types, (size_t)p) = (uint8_t)editor_settings.segment_type;
  if (editor.terrain) editor.terrain->change_flags = 7;
}

// Applies the Height slider to the current billboard: its y becomes the ground height at its x and
// z plus the new offset.
static void billboard_height_chosen() {
  billboard* b = current_billboard();
  if (!b || !editor.terrain) return;
  b->height_offset = (float)editor_settings.billboard_height;
  b->y = editor_height_at(editor.terrain, b->x, b->z) + b->height_offset;
  editor.terrain->change_flags = 7;
}

// The button records of the items that act when activated.
static menu_button* button_item(int item) {
  switch (item) {
    case panel_save: return &editor_panel.save;
    case panel_new_gradient: return &editor_panel.new_gradient;
    case panel_copy_gradient: return &editor_panel.copy_gradient;
    case panel_set_from_terrain: return &editor_panel.set_from_terrain;
    case panel_flatten: return &editor_panel.flatten;
    case panel_set_switch_point: return &editor_panel.set_switch_point;
    case panel_clear_switch_point: return &editor_panel.clear_switch_point;
    case panel_snap_to_gradient: return &editor_panel.snap_to_gradient;
    default: return nullptr;
  }
}

// Acts on the highlighted item, editor.panel_item, not on one found by key. Tool buttons come
// first, then option lists, sliders and plain buttons, and each kind returns once it has taken the
// key.
void editor_panel_action(int key) {
  const int item = editor.panel_item;
  if (item < 0 || item >= panel_item_count) return;
  if (item < editor_mode_count) {
    if (widget_activated(editor_panel.tool_buttons[item].rect, key)) editor_choose_tool(item);
    return;
  }
  if (menu_option_list* list = option_list_item(item)) {
    option_list_key(list, key);
    if (item == panel_segment_type) segment_type_chosen();
    return;
  }
  if (menu_slider* slider = slider_item(item)) {
    slider_key(slider, key);
    if (item == panel_billboard_height) billboard_height_chosen();
    return;
  }
  menu_button* button = button_item(item);
  // Buttons act only when widget_activated accepts the key, while lists and sliders see every key.
  if (!button || !widget_activated(button->rect, key)) return;
  switch (item) {
    // The save's own message tells whether the set was written.
    case panel_save: editor_save(); break;
    case panel_new_gradient: editor_new_gradient(); break;
    case panel_copy_gradient: editor_copy_gradient(); break;
    case panel_set_from_terrain: editor_set_from_terrain(); break;
    case panel_flatten: gradient_reset_profile(); break;
    case panel_set_switch_point: editor_switch_points(1); break;
    case panel_clear_switch_point: editor_switch_points(0); break;
    case panel_snap_to_gradient: editor_snap_to_gradient(); break;
    default: break;
  }
}

// --- Drawing ---

namespace {

// In panel units, of which the panel is 64 tall: items are 20 wide, and the pen moves down 1.5 per
// line.
const float item_width = 20, label_fraction = 0.5f, line_step = 1.5f;

// pen is the current drawing spot. scale turns panel units into pixels with y flipped, as set up
// in editor_draw_panel.
struct panel_pen {
  float pen[2];
  float scale[2];
  // Down one line; every item and text line starts with it.
  void next() { menu_translate(pen, 0, -line_step); }
  // An item is highlighted when it is the one editor_panel_action acts on.
  int selected(int item) const { return editor.panel_item == item; }
  void button(menu_button* b, int item) {
    next();
    draw_button(b, selected(item), pen, scale, item_width, 0);
  }
  void slider(menu_slider* s, int item) {
    next();
    draw_slider(s, selected(item), pen, scale, item_width, 0, label_fraction);
  }
  void list(menu_option_list* l, int item) {
    next();
    draw_option_list(l, selected(item), pen, scale, item_width, 0, label_fraction);
  }
  void text(const char* line) {
    next();
    draw_text_box(line, menu_colors.item_label.text, menu_colors.item_label.fill, item_width, 0);
  }
};

// Items of the other tools are hidden before the current tool's are drawn,
// so a click finds only what is on the screen.
void hide_tool_items() {
  // Hides items 22 to 38, every tool's own item. The shared items before 22 are drawn each frame
  // anyway, and dummy stays hit-testable.
  for (int i = panel_billboard_spacing; i < panel_dummy; i++) widget_hide(const_cast<int*>(editor_panel_rects[i]));
}

// A half-transparent black strip 21 by 64 units, then a 0.25-unit edge fading from alpha 0.5 to 0.
// The colour is left white for what follows.
void draw_background() {
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBegin(GL_QUADS);
  glColor4f(0, 0, 0, 0.5f);
  glVertex2f(0, 0);
  glVertex2f(0, -64);
  glVertex2f(21, -64);
  glVertex2f(21, 0);
  glVertex2f(21, 0);
  glVertex2f(21, -64);
  glColor4f(0, 0, 0, 0);
  glVertex2f(21.25f, -64);
  glVertex2f(21.25f, 0);
  glEnd();
  glColor4f(1, 1, 1, 1);
}

// Where the ground is composited from tile pictures the tiles have no
// texture of their own: the swatch gets one, made again when the tile
// shown changes.
uint32_t tile_swatch(const height_field* field, int t) {
  if (field->tile_textures[t]) return field->tile_textures[t];
  const uint8_t* pixels = field->tile_image_pixels[t];
  const int w = field->tile_image_width[t], h = field->tile_image_height[t];
  if (!pixels || w <= 0 || h <= 0) return 0;
  static GLuint swatch = 0;
  static const uint8_t* shown = nullptr;
  if (!swatch) glGenTextures(1, &swatch);
  glBindTexture(GL_TEXTURE_2D, swatch);
  if (shown != pixels) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    shown = pixels;
  }
  return swatch;
}

// A unit square with the texture, in the current transform.
void draw_textured_unit_quad(uint32_t texture) {
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 1);
  glVertex2f(0, 0);
  glTexCoord2f(1, 1);
  glVertex2f(1, 0);
  glTexCoord2f(1, 0);
  glVertex2f(1, 1);
  glTexCoord2f(0, 0);
  glVertex2f(0, 1);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

void draw_tile(panel_pen* p) {
  const height_field* field = editor.terrain;
  int t = (int)editor_settings.tile;
  // Clamps the slider's value into the tile table.
  t = t < 0 ? 0 : (t > tile_table_size - 1 ? tile_table_size - 1 : t);
  char name[tile_name_bytes + 1];
  // Copies at most tile_name_bytes - 1 characters of the name.
  std::snprintf(name, sizeof name, "%.*s", (int)tile_name_bytes - 1, field->tile_names[t]);
  p->text(name);
  // Leaves the pen 4.5 units lower than after the name line, room for the 4-unit swatch, and back
  // at its left edge.
  menu_translate(p->pen, 0.5f, -4.5f);
  glScalef(4, 4, 1);
  draw_textured_unit_quad(tile_swatch(field, t));
  glScalef(0.25f, 0.25f, 1);
  menu_translate(p->pen, -0.5f, 0);
}

}  // namespace

// m is a world x and z. The last lines show it with the ground height there. With no terrain
// nothing is drawn, and rects keep last frame's values.
void editor_draw_panel(const float m[2]) {
  const height_field* field = editor.terrain;
  if (!field) return;
  const int h = menu_screen.height;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The panel is 64 units tall from the window's top-left.
  glLoadIdentity();
  glTranslatef(-view_xe, view_ye, -1);
  // Makes 64 panel units span the view's full height, 2 × view_ye, starting at its top-left
  // corner.
  const float unit = 2 * view_ye / 64;
  glScalef(unit, unit, unit);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  // For a 640-pixel window that is 10 pixels a unit, with y flipped because pixels count
  // downwards.
  panel_pen p = {{0, 0}, {(float)h / 64, -(float)h / 64}};
  int* whole = editor_panel.dummy.rect;
  whole[0] = 0;
  whole[1] = 0;
  // The dummy item covers the panel's 20-unit width over the full height, 200 by 640 pixels at h =
  // 640. That lets a click anywhere on the panel land on some item.
  whole[2] = (int)(20.0f * (float)h / 64);
  whole[3] = h;
  draw_background();
  menu_translate(p.pen, 0.5f, 0);
  // Must run before the switch below, which shows again only the current tool's items.
  hide_tool_items();
  for (int i = 0; i < editor_mode_count; i++) {
    p.next();
    // The current tool's button stays lit even when another item is highlighted.
    draw_button(&editor_panel.tool_buttons[i], p.selected(i) || editor.mode == i, p.pen, p.scale, item_width, 0);
  }
  p.list(&editor_panel.submode, panel_submode);
  p.button(&editor_panel.save, panel_save);
  p.slider(&editor_panel.zoom, panel_zoom);
  p.slider(&editor_panel.strength, panel_strength);
  p.slider(&editor_panel.focus, panel_focus);
  p.slider(&editor_panel.radius, panel_radius);
  char line[160];
  const float radius = (float)editor_settings.radius * editor_pixel_size();
  // With radius 64 the first number is 64 pixel sizes, and with focus 0.5 the bracketed one is
  // half of that.
  std::snprintf(line, sizeof line, "Actual Radius: %.2f (%.2f)", radius, radius * (float)editor_settings.focus);
  p.text(line);
  // Strength is an exponent: the default 3 shows 8.000.
  std::snprintf(line, sizeof line, "Actual Strength: %.3f", std::exp2(editor_settings.strength));
  p.text(line);
  gradient* g = editor_selected_gradient();
  switch (editor.mode) {
    case mode_billboards: {
      p.slider(&editor_panel.billboard_spacing, panel_billboard_spacing);
      p.slider(&editor_panel.billboard_height, panel_billboard_height);
      const billboard* b = current_billboard();
      std::snprintf(line, sizeof line, "%.150s", b && b->texture_name ? b->texture_name : "[none]");
      p.text(line);
      break;
    }
    case mode_gradient_placement:
      p.button(&editor_panel.new_gradient, panel_new_gradient);
      p.button(&editor_panel.copy_gradient, panel_copy_gradient);
      if (g) {
        std::snprintf(line, sizeof line, "Length: %.2f", axis_length(g));
        p.text(line);
      }
      break;
    case mode_gradient_edit: {
      p.list(&editor_panel.segment_type, panel_segment_type);
      p.slider(&editor_panel.granularity, panel_granularity);
      // Leaves an empty line between Granularity and the buttons.
      p.next();
      p.button(&editor_panel.set_from_terrain, panel_set_from_terrain);
      p.button(&editor_panel.flatten, panel_flatten);
      // A 1 here means g and its selected point exist, which the height line below relies on.
      if (editor_slope_line(line, sizeof line)) {
        p.text(line);
        std::snprintf(line, sizeof line, "Height: %.2f", point_of(g, selected_point(g))->height);
        p.text(line);
      }
      break;
    }
    case mode_timing_gate:
      p.text(editor_switch_point_text());
      p.button(&editor_panel.set_switch_point, panel_set_switch_point);
      p.button(&editor_panel.clear_switch_point, panel_clear_switch_point);
      break;
    case mode_tilemap:
      p.slider(&editor_panel.tile, panel_tile);
      draw_tile(&p);
      break;
    case mode_statues:
      p.list(&editor_panel.show_collidable, panel_show_collidable);
      p.button(&editor_panel.snap_to_gradient, panel_snap_to_gradient);
      break;
    case mode_decals:
      p.slider(&editor_panel.decal_spacing, panel_decal_spacing);
      p.list(&editor_panel.orientation, panel_orientation);
      p.list(&editor_panel.hide_different, panel_hide_different);
      p.list(&editor_panel.level, panel_level);
      break;
    default: break;
  }
  // The cursor's x, the ground height there, then z.
  std::snprintf(line, sizeof line, "%.2f %.2f %.2f", m[0], editor_height_at(field, m[0], m[1]), m[1]);
  p.text(line);
  p.text(editor.message);
  glColor4f(1, 1, 1, 1);
  glPopMatrix();
}
