// The decal tool.
#include "editor/decal_tools.h"

#include <cmath>
#include <cstring>

#include "core/message_ring.h"
#include "editor/editor.h"
#include "editor/editor_items.h"
#include "editor/editor_random.h"
#include "editor/gradient.h"
#include "terrain/decal_bins.h"
#include "terrain/decals.h"
#include "terrain/height_field.h"
#include "terrain/ruts.h"

namespace {

// Used by decal_insert_index: top appends, bottom puts first, under goes before the run of alike
// decals round the current one, over goes after it.
enum { level_top = 0, level_under = 1, level_over = 2, level_bottom = 3 };
enum { orient_copy = 0, orient_random = 1, orient_flow = 2, orient_flow2 = 3, orient_uphill = 4 };

// Moves and turns smaller than this are the mouse standing still.
const float least_change = 0.001f;
// Below this spacing a painting drag would lay a copy every tick.
const float shortest_spacing = 0.01f;

// Null when the editor has no terrain or its decal list has no storage; every public entry point
// checks this before touching decals.
height_field* field() {
  height_field* f = editor.terrain;
  return f && f->decals.data ? f : nullptr;
}

int decal_count() { return field() ? (int)field()->decals.count : 0; }
int valid(int i) { return i >= 0 && i < decal_count(); }
decal* at(int i) { return decal_at(field(), i); }
int locked() { return editor.terrain && editor.terrain->edit_lock; }

// Alike decals show the same texture.
int alike(const decal* a, const decal* b) {
  return a->name == b->name || (a->name && b->name && std::strcmp(a->name, b->name) == 0);
}

// With "Hide different" only decals alike to the current one count, and
// none without a current decal.
int passes(int i) {
  if (!editor_settings.hide_different) return 1;
  return valid(editor.current_decal) && alike(at(i), at(editor.current_decal));
}

// extent_b is used as the decal's length for all spacing here.
float length_of(const decal* d) { return d->extent_b; }

// The sine and cosine are cached with the angle; angle must be changed only through here, or the
// cached pair goes stale.
void set_angle(decal* d, float a) {
  d->angle = a;
  d->sin_angle = std::sin(a);
  d->cos_angle = std::cos(a);
}

// The rotate handle sits four icon units from the centre, against the angle's direction. For
// example, angle 0 and icon scale 1 put it at (x, z - 4).
void handle_of(const decal* d, float out[2]) {
  const float s = editor_icon_scale();
  out[0] = d->x - 4 * s * std::sin(d->angle);
  out[1] = d->z - 4 * s * std::cos(d->angle);
}

float distance(float x0, float z0, float x1, float z1) { return std::hypot(x0 - x1, z0 - z1); }

// The front end of a decal laid at Sp times its length.
void lead_of(const decal* d, float out[2]) {
  // Half of the spacing, Sp times the length. For example, Sp 2 and length 3 put the lead 3 units
  // from the centre.
  const float half = (float)editor_settings.decal_spacing * length_of(d) * 0.5f;
  out[0] = d->x - half * std::sin(d->angle);
  out[1] = d->z - half * std::cos(d->angle);
}

float random_angle() {
  const int q = editor_random_below(32768);
  // q runs from 0 to 32767, and q * 32769 / 2^30 runs from 0 to just under 1. The result therefore
  // goes from -pi at q = 0 to just below pi at q = 32767.
  return (float)((double)q * 32769.0 / 1073741824.0 * 6.2831855 - 3.1415927);
}

int32_t* selection() { return static_cast<int32_t*>(editor.decal_selection.data); }
int selection_count() { return editor.decal_selection.data ? (int)editor.decal_selection.count : 0; }

int selection_find(int i) {
  for (int k = 0; k < selection_count(); k++)
    if (selection()[k] == i) return k;
  return -1;
}

// Only the count is reset; the array keeps its storage.
void clear_selection() { editor.decal_selection.count = 0; }

// Out of the bins, with the ground under it marked, before a change.
void unbin(int i) { decal_bin_remove(field(), i); }
// Into the bins again, and the ground under its new place marked: the bins
// mark nothing on insertion.
void rebin(int i) {
  decal_bin_insert(field(), i);
  decal_mark_dirty(field(), i);
}

// Puts `copy` into the list at l, shifting the current index, the
// selection and the bins over it. 0, with nothing changed, when the list
// cannot grow.
int insert_copy(const decal& copy, int l) {
  height_field* f = field();
  if (!growable_array_insert(&f->decals, (size_t)l, &copy)) {
    console_print("Editor: no room for another decal");
    return 0;
  }
  if (editor.current_decal >= l) editor.current_decal++;
  for (int k = 0; k < selection_count(); k++)
    if (selection()[k] >= l) selection()[k]++;
  decal_bins_renumber(f, l, 1);
  rebin(l);
  return 1;
}

float wrap(float a) {
  if (a >= -(float)M_PI && a <= (float)M_PI) return a;
  // Angles outside [-pi, pi] are brought back by whole turns. For example, 4 gives turns of about
  // 1.137, and 0.137 of a turn minus pi, about -2.28, which is 4 - 2 pi.
  const double turns = ((double)a + M_PI) / (2 * M_PI);
  return (float)((turns - std::floor(turns)) * 2 * M_PI - M_PI);
}

}  // namespace

void decal_pick() {
  if (!field()) return;
  float m[2];
  editor_mouse_world(m);
  const float r = editor_pick_radius();
  const int n = decal_count();
  for (int i = 0; i < n; i++) {
    // Centres are tried for every decal before any handle, so a centre under the mouse wins over a
    // handle. Picking a decal other than the current one drops the selection.
    if (!passes(i) || !(distance(at(i)->x, at(i)->z, m[0], m[1]) < r)) continue;
    if (i != editor.current_decal) clear_selection();
    editor.drag_state = 1;
    editor.current_decal = i;
    return;
  }
  for (int i = 0; i < n; i++) {
    float h[2];
    handle_of(at(i), h);
    if (!passes(i) || !(distance(h[0], h[1], m[0], m[1]) < r)) continue;
    if (i != editor.current_decal) clear_selection();
    editor.drag_state = 2;
    editor.current_decal = i;
    return;
  }
  // Nothing hit: drag state 0 paints, and a copy of the current decal is laid at the mouse at
  // once.
  editor.drag_state = 0;
  decal_lay_copy(false);
}

void decal_drag() {
  if (!field() || locked() || !valid(editor.current_decal)) return;
  const int c = editor.current_decal;
  float m[2];
  editor_mouse_world(m);
  decal* d = at(c);
  if (editor.drag_state == 1) {
    // Moves under least_change on both axes are ignored, so a still mouse does not rebin the decal
    // every tick.
    if (!(std::fabs(d->x - m[0]) >= least_change || std::fabs(d->z - m[1]) >= least_change)) return;
    unbin(c);
    const decal from = *d;
    d->x = m[0];
    d->z = m[1];
    const decal to = *d;
    rebin(c);
    // The selection moves with the current decal by the same step, unscaled.
    decal_group_transform(from, to, 1);
  } else if (editor.drag_state == 2) {
    // The angle points from the mouse towards the centre, which keeps the handle, placed against
    // that direction, under the mouse.
    const float a = std::atan2(d->x - m[0], d->z - m[1]);
    if (!(std::fabs(d->angle - a) >= least_change)) return;
    unbin(c);
    const decal from = *d;
    set_angle(d, a);
    const decal to = *d;
    rebin(c);
    decal_group_transform(from, to, 1);
  } else if (editor.drag_state == 0) {
    // For example, Sp 1.5 and length 2 give spacing 3. A copy is laid once the mouse is more than
    // 3 from the current decal, or from its lead with flow2. The copy becomes current, so the next
    // step is measured from it.
    const float spacing = (float)editor_settings.decal_spacing * length_of(d);
    if (!(spacing >= shortest_spacing)) return;
    float v = distance(m[0], m[1], d->x, d->z);
    if (editor_settings.orientation == orient_flow2) {
      float lead[2];
      lead_of(d, lead);
      v = std::fmin(v, distance(m[0], m[1], lead[0], lead[1]));
    }
    if (v > spacing) decal_lay_copy(false);
  }
}

void decal_lay_copy(bool step) {
  height_field* f = field();
  if (!f || locked() || !valid(editor.current_decal)) return;
  const int b_index = editor.current_decal;
  const decal b = *at(b_index);
  float m[2];
  editor_mouse_world(m);
  const float sp = (float)editor_settings.decal_spacing;
  decal made = b;
  // Position.
  if (step) {
    // A step lays the copy Sp lengths from the current decal towards the mouse. For example, a
    // decal at (0, 0) with the mouse at (3, 4), Sp 1 and length 2 gives (1.2, 1.6).
    const float dx = m[0] - b.x, dz = m[1] - b.z, span = std::hypot(dx, dz);
    // On the decal itself there is no way to step.
    if (!(span >= least_change)) return;
    made.x = b.x + sp * length_of(&b) * dx / span;
    made.z = b.z + sp * length_of(&b) * dz / span;
  } else {
    made.x = m[0];
    made.z = m[1];
  }
  // Angle.
  float angle = b.angle;
  switch (editor_settings.orientation) {
    case orient_copy: break;
    case orient_random: angle = random_angle(); break;
    // Flow points from the mouse towards the current decal, as a rotate drag does.
    case orient_flow: angle = std::atan2(b.x - m[0], b.z - m[1]); break;
    case orient_flow2: {
      float lead[2];
      lead_of(&b, lead);
      angle = std::atan2(lead[0] - m[0], lead[1] - m[1]);
      const float half = sp * length_of(&b) * 0.5f;
      const float hx = half * std::sin(angle), hz = half * std::cos(angle);
      // With flow2 the copy's centre is half a spacing from the lead when stepping, or from the
      // mouse otherwise, so copies lie end to end.
      made.x = step ? lead[0] - hx : m[0] + hx;
      made.z = step ? lead[1] - hz : m[1] + hz;
      break;
    }
    case orient_uphill: {
      float n[3];
      terrain_normal_under(f, made.x, made.z, n);
      const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      const float nx = length > 0 ? n[0] / length : 0, nz = length > 0 ? n[2] / length : 0;
      // The normal's horizontal part sets the uphill angle. Below a squared length of 2^-10, that
      // is a part under 1/32, the ground counts as flat and the angle is random.
      angle = nx * nx + nz * nz >= 0.0009765625f ? std::atan2(nx, nz) : random_angle();
      break;
    }
    default: break;
  }
  set_angle(&made, angle);
  // The copy goes in by "Level" and becomes the current decal.
  const int l = decal_insert_index(b_index);
  if (!insert_copy(made, l)) return;
  editor.current_decal = l;
  // The selection is copied too, and names the copies from now on.
  for (int k = 0; k < selection_count(); k++) {
    const int original = selection()[k];
    if (!valid(original)) continue;
    const decal copy = *at(original);
    const int lk = decal_insert_index(original);
    if (!insert_copy(copy, lk)) break;
    selection()[k] = lk;
  }
  // The selection, now the copies, is then moved and turned as the current decal was from b to
  // made.
  decal_group_transform(b, made, 1);
}

int decal_insert_index(int c) {
  const int n = decal_count();
  // A current index that is not valid inserts at the end.
  if (!valid(c)) return n;
  switch (editor_settings.level) {
    case level_top: return n;
    case level_under: {
      int i = c;
      while (i > 0 && alike(at(i - 1), at(c))) i--;
      return i;
    }
    case level_bottom: return 0;
    case level_over:
    default: {
      int i = c;
      while (i + 1 < n && alike(at(i + 1), at(c))) i++;
      return i + 1;
    }
  }
}

// Each selected decal's offset from `from` is turned by the angle change and scaled. It is then
// placed relative to `to`, and its angle turned by the same change and wrapped. For example, a
// move from (0, 0) to (10, 0) with no turn and scale 1 takes (1, 2) to (11, 2).
void decal_group_transform(const decal& from, const decal& to, float scale) {
  if (!field() || locked()) return;
  editor.terrain->change_flags = 7;
  const float da = to.angle - from.angle;
  const float cs = std::cos(da) * scale, sn = std::sin(da) * scale;
  for (int k = 0; k < selection_count(); k++) {
    const int i = selection()[k];
    if (!valid(i)) continue;
    unbin(i);
    decal* d = at(i);
    const float rx = d->x - from.x, rz = d->z - from.z;
    d->x = to.x + cs * rx + sn * rz;
    d->z = to.z + cs * rz - sn * rx;
    set_angle(d, wrap(to.angle + (d->angle - from.angle)));
    rebin(i);
  }
}

void decal_group_scale(float scale) {
  if (!field() || !valid(editor.current_decal)) return;
  const decal c = *at(editor.current_decal);
  // The same decal as from and to gives no move and no turn, so this only scales the selection's
  // offsets about the current decal.
  decal_group_transform(c, c, scale);
}

void decal_select_toggle(bool toggle, float radius) {
  if (!field()) return;
  float m[2];
  editor_mouse_world(m);
  const float r = editor_pick_radius();
  // The radius used is never below the pick radius.
  const float rr = radius > r ? radius : r;
  const int n = decal_count();
  for (int i = 0; i < n; i++) {
    if (i == editor.current_decal || !passes(i)) continue;
    float h[2];
    handle_of(at(i), h);
    // The current decal is never selected. Others are hit by their centre or their handle; a hit
    // adds them if absent and removes them only when toggling.
    if (!(distance(at(i)->x, at(i)->z, m[0], m[1]) < rr) && !(distance(h[0], h[1], m[0], m[1]) < rr)) continue;
    const int k = selection_find(i);
    if (k < 0) {
      growable_array_append(&editor.decal_selection, &i);
    } else if (toggle) {
      growable_array_remove(&editor.decal_selection, (size_t)k);
    }
  }
}

void decals_delete_at_mouse(float radius) {
  height_field* f = field();
  if (!f || locked()) return;
  f->change_flags = 7;
  float m[2];
  editor_mouse_world(m);
  // A radius of 0 means the pick radius.
  const float rr = radius == 0 ? editor_pick_radius() : radius;
  // The filter compares with the current decal as it was, even once it is
  // gone.
  const int had_current = valid(editor.current_decal);
  decal current{};
  if (had_current) current = *at(editor.current_decal);
  int current_deleted = 0;
  for (int i = 0; i < decal_count();) {
    const decal* d = at(i);
    const int considered = !editor_settings.hide_different || (had_current && alike(d, &current));
    if (!considered || !(distance(d->x, d->z, m[0], m[1]) < rr)) {
      // i only advances past kept decals; after a removal the next decal has slid into i and is
      // checked there.
      i++;
      continue;
    }
    const int k = selection_find(i);
    if (k >= 0) growable_array_remove(&editor.decal_selection, (size_t)k);
    unbin(i);
    growable_array_remove(&f->decals, (size_t)i);
    for (int s = 0; s < selection_count(); s++)
      if (selection()[s] > i) selection()[s]--;
    decal_bins_renumber(f, i, -1);
    if (editor.current_decal == i) {
      editor.current_decal = -1;
      current_deleted = 1;
    } else if (editor.current_decal > i) {
      editor.current_decal--;
    }
  }
  // When the current decal is deleted, the selection is dropped and the last remaining decal alike
  // to it becomes current. If none is alike, it stays -1.
  if (current_deleted) {
    clear_selection();
    for (int i = decal_count() - 1; i >= 0; i--)
      if (alike(at(i), &current)) {
        editor.current_decal = i;
        break;
      }
  }
}
