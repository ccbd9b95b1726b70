// The erode queue and the dig and deposit edits it makes.
#include "terrain/erode_queue.h"

#include <climits>
#include <cmath>

#include "core/clamp.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "terrain/ground_texture.h"
#include "terrain/height_field.h"
#include "terrain/terrain_edit.h"
#include "terrain/terrain_lod.h"
#include "terrain/tiles.h"

// The queue starts empty with no deadline pending (INT32_MAX), the same state that
// erode_queue_reset leaves.
erode_queue_state erode_queue = {0, 0, 0, INT32_MAX};
// A ring: the live entries are the count slots starting at read_index, with indices wrapping
// modulo erode_queue_size.
static erode_entry erode_entries[erode_queue_size];

int32_t erode_current_tick() { return race_clock.current_tick; }

const erode_entry* erode_queue_peek(int32_t k) {
  // An out-of-range k gives null, so peeking at index count is a safe way to find the end.
  if (k < 0 || k >= erode_queue.count) return nullptr;
  return &erode_entries[(erode_queue.read_index + k) % erode_queue_size];
}

void erode_queue_add_stroke(const uint8_t* bytes, int32_t length) {
  erode_entry decoded[rut_stroke_points];
  const int32_t n = rut_message_decode(bytes, length, track_field.extent, decoded);
  for (int32_t i = 0; i < n; i++) {
    // When the ring is full, new points are dropped and the oldest are never overwritten; the
    // message prints once until full_reported is cleared, which erode_queue_reset does not do.
    if (erode_queue.count == erode_queue_size) {
      if (!erode_queue.full_reported) console_print("Erode queue full!");
      erode_queue.full_reported = 1;
      continue;
    }
    erode_entries[(erode_queue.read_index + erode_queue.count) % erode_queue_size] = decoded[i];
    erode_queue.count++;
  }
}

void erode_queue_reset() {
  erode_queue.count = 0;
  erode_queue.read_index = 0;
  erode_queue.deferral_tick = INT32_MAX;
}

int32_t erode_queue_budget(int32_t count) {
  // For example, 8191 entries give 15 + 4 = 19 pops; from the backlog on, each further 64 entries
  // add one more, so a long queue drains faster.
  int32_t budget = count / 512 + 4;
  if (count >= erode_queue_backlog) budget += (count - erode_queue_backlog) / 64;
  return budget;
}

// Interpolates a grid of heights over the triangle of (x, z), the way
// terrain_height does.
static float grid_height(const float* heights, int size, float spacing, float x, float z) {
  // Null heights or a non-finite position give 0.
  if (!heights || !std::isfinite(x) || !std::isfinite(z)) return 0.0f;
  // The clamp keeps the float-to-int conversion below in range.
  const float fx = clampf_defined(x / spacing, -1.0e9f, 1.0e9f);
  const float fz = clampf_defined(z / spacing, -1.0e9f, 1.0e9f);
  const int i = (int)std::floor(fx);
  const int j = (int)std::floor(fz);
  const float u = fx - (float)i;
  const float v = fz - (float)j;
  auto at = [&](int c, int r) {
    // Indices off the grid take the nearest edge vertex, so points outside the field get the edge
    // heights.
    c = c < 0 ? 0 : c >= size ? size - 1 : c;
    r = r < 0 ? 0 : r >= size ? size - 1 : r;
    return heights[c + (int64_t)size * r];
  };
  const float h00 = at(i, j), h10 = at(i + 1, j), h01 = at(i, j + 1), h11 = at(i + 1, j + 1);
  // Cells with i + j even are split along the diagonal from (i, j) to (i+1, j+1), and odd cells
  // along the other diagonal; at u = 1, v = 0 both triangles give h10.
  if (((i + j) & 1) == 0) {
    if (v <= u) return h10 + (1.0f - u) * (h00 - h10) + v * (h11 - h10);
    return h01 + u * (h11 - h01) + (1.0f - v) * (h00 - h01);
  }
  if (u + v <= 1.0f) return h00 + u * (h10 - h00) + v * (h01 - h00);
  return h11 + (1.0f - u) * (h01 - h11) + (1.0f - v) * (h10 - h11);
}

float terrain_base_height(const height_field* field, float x, float z) {
  return grid_height(field->base_heights, field->size, field->spacing, x, z);
}

// The square of vertices a dig or deposit of `radius` at (x, z) weighs, in
// grid units.
struct edit_square {
  float g;   // radius
  float cx;  // centre
  float cz;
  int first_column;
  int first_row;
  int side;  // vertices a side
};

static int edit_square_at(const height_field* field, float x, float z, float radius, edit_square* sq) {
  if (!field->heights || !std::isfinite(x) || !std::isfinite(z) || !std::isfinite(radius)) return 0;
  // Radius 8 with spacing 4 gives g = 2 grid cells.
  sq->g = radius / field->spacing;
  sq->cx = x / field->spacing;
  sq->cz = z / field->spacing;
  // A square wider than the field, or one far off it, would only spend the
  // frame (or overflow) weighing vertices that are not there.
  if (!(sq->g <= (float)field->size)) return 0;
  // Past 2^24, a float no longer holds every integer, so floor and the int casts below stop being
  // exact.
  const float far = 16777216.0f;
  if (!(std::fabs(sq->cx) < far) || !(std::fabs(sq->cz) < far)) return 0;
  // With g = 2 and cx = 50, h = 2, first_column = 49 and side = 4, giving columns 49 to 52 and
  // covering every vertex within g of the centre.
  const int h = (int)std::ceil(sq->g);
  // A zero or negative radius gives no square.
  if (h <= 0) return 0;
  sq->first_column = (int)std::floor(sq->cx) - h + 1;
  sq->first_row = (int)std::floor(sq->cz) - h + 1;
  sq->side = 2 * h;
  return 1;
}

static float edit_weight(const edit_square* sq, int column, int row) {
  const float dc = sq->cx - (float)column;
  const float dr = sq->cz - (float)row;
  const float dist = std::sqrt(dr * dr + dc * dc);
  if (dist > sq->g) return 0.0f;
  const float t = dist / sq->g;
  // The smooth falloff 1 − 3t² + 2t³ is 1 at the centre and 0 at the rim; t = 1/2 gives 0.5.
  return 1.0f - 3.0f * t * t + 2.0f * t * t * t;
}

// The ground textures over the edited square go stale, and the LOD data
// follows the new edit count.
static void edit_done(height_field* field, const edit_square* sq) {
  ground_mark_dirty_clamped(field, sq->first_column, sq->first_row, sq->first_column + sq->side - 1,
                            sq->first_row + sq->side - 1);
  terrain_lod_mark_edit(field, sq->first_column, sq->first_row, sq->first_column + sq->side - 1,
                        sq->first_row + sq->side - 1);
}

float terrain_dig(height_field* field, float x, float z, float radius, float amount) {
  if (amount == 0.0f || !std::isfinite(amount)) return 0.0f;
  edit_square sq;
  if (!edit_square_at(field, x, z, radius, &sq)) return 0.0f;
  float total = 0.0f;
  for (int row = sq.first_row; row < sq.first_row + sq.side; row++)
    for (int column = sq.first_column; column < sq.first_column + sq.side; column++) {
      const float added = amount * edit_weight(&sq, column, row);
      // Every vertex in the square is set, including those off the grid, and total sums all of
      // them, so a dig at the grid's corner reports the same total as one inside.
      terrain_set_height(field, column, row, added + terrain_vertex_height(field, column, row));
      total += added;
    }
  edit_done(field, &sq);
  return total;
}

void terrain_deposit(height_field* field, float x, float z, float radius, float volume) {
  if (volume == 0.0f || !std::isfinite(volume)) return;
  edit_square sq;
  if (!edit_square_at(field, x, z, radius, &sq)) return;
  float weights = 0.0f;
  for (int row = sq.first_row; row < sq.first_row + sq.side; row++)
    for (int column = sq.first_column; column < sq.first_column + sq.side; column++)
      weights += edit_weight(&sq, column, row);
  // Flooring the weight sum at 1 stops a small square from multiplying the volume: a sum of 0.4
  // deposits only 0.4 of the volume.
  if (weights < 1.0f) weights = 1.0f;
  for (int row = sq.first_row; row < sq.first_row + sq.side; row++)
    for (int column = sq.first_column; column < sq.first_column + sq.side; column++) {
      const float w = edit_weight(&sq, column, row);
      if (w == 0.0f) continue;
      terrain_set_height(field, column, row, volume * w / weights + terrain_vertex_height(field, column, row));
    }
  edit_done(field, &sq);
}

// The outer and inner scales of the tile's limit curve at `depth` of
// erosion below the loaded ground. A tile with no curve points digs
// unscaled.
static void erode_limit_scales(const tile_params* p, float depth, float* outer, float* inner) {
  int c = p->erode_limit_count;
  // The count is capped at the curve arrays' size.
  if (c > tile_erode_limit_points) c = tile_erode_limit_points;
  if (c <= 0) {
    *outer = 1.0f;
    *inner = 1.0f;
    return;
  }
  const float* x = p->erode_limit_depth;
  float u = 0.0f;
  // u is a fractional index into the curve: a depth before the first point gives 0, one past the
  // last gives c − 1; with depths 0 and 0.01, a depth of 0.005 gives u = 0.5.
  if (c >= 2 && !(depth < x[0])) {
    u = (float)(c - 1);
    for (int i = 1; i < c; i++)
      if (depth < x[i]) {
        u = (float)(i - 1) + (depth - x[i - 1]) / (x[i] - x[i - 1]);
        break;
      }
  }
  const float fu = std::floor(u);
  int i0 = (int)fu;
  i0 = i0 < 0 ? 0 : i0 > c - 1 ? c - 1 : i0;
  // At the last point, i1 equals i0, so the fraction no longer changes the result.
  int i1 = i0 + 1 > c - 1 ? c - 1 : i0 + 1;
  *outer = p->erode_limit_outer[i0] + (p->erode_limit_outer[i1] - p->erode_limit_outer[i0]) * (u - fu);
  *inner = p->erode_limit_inner[i0] + (p->erode_limit_inner[i1] - p->erode_limit_inner[i0]) * (u - fu);
}

// Digs the ground at one entry and heaps what came out behind the push.
static void erode_entry_apply(height_field* field, const erode_entry* e, const tile_params* p, float strength) {
  const float length = std::sqrt(e->a * e->a + e->b * e->b);
  // A zero or NaN push length returns here, before the divisions by length.
  if (!(length > 0.0f)) return;
  // s ramps from 0 at length 0.125 to 1 at length 1; a length of 0.96875 gives about 0.964.
  const float s = clampf_defined((length - 0.125f) * 8.0f / 7.0f, 0.0f, 1.0f);
  const float d = s * p->erode_displacement;
  // The deposit point lies d behind the wheel, opposite the push direction.
  const float px = e->x - d * e->a / length;
  const float pz = e->z - d * e->b / length;
  const float h0 = terrain_height(field, e->x, e->z);
  const float h1 = terrain_height(field, px, pz);
  const float dh = h1 - h0;
  // depth is how far the current ground lies below the loaded ground.
  const float depth = terrain_base_height(field, e->x, e->z) - h0;
  if (dh > d * p->erode_max_slope || dh < d * p->erode_min_slope) return;
  float f = strength / 2048.0f;
  // Going downhill, f grows by the drop per unit of displacement, scaled by the tile.
  if (dh < 0.0f) f *= 1.0f + (h0 - h1) / d * p->erode_downhill_scale;
  float outer, inner;
  erode_limit_scales(p, depth, &outer, &inner);
  const float r1 = terrain_dig(field, e->x, e->z, p->erode_radius, -((float)e->k * outer * f * p->erode_depth));
  const float r2 = terrain_dig(field, e->x, e->z, p->erode_inner_radius, -(inner * f * p->erode_inner_depth));
  // Both digs return negative totals, so depositing their negation behind the push puts back the
  // volume that was taken.
  terrain_deposit(field, px, pz, p->erode_radius, -(r1 + r2));
}

void erode_queue_process(const float* viewer, float strength) {
  height_field* field = &track_field;
  const int32_t tick = erode_current_tick();
  // Once the deadline has passed, or the backlog is exceeded, the viewer no longer holds the queue
  // back.
  if (erode_queue.deferral_tick < tick || erode_queue.count > erode_queue_backlog) {
    erode_queue.deferral_tick = INT32_MAX;
    viewer = nullptr;
  }
  const int32_t budget = erode_queue_budget(erode_queue.count);
  for (int32_t n = 0; n < budget && erode_queue.count > 0; n++) {
    // The entry is copied before its slot is released by the pop.
    const erode_entry e = erode_entries[erode_queue.read_index];
    if (viewer) {
      const float dx = e.x - viewer[0], dz = e.z - viewer[2];
      // Entries within 10 units of the viewer (100 is the squared distance) stop the loop, and the
      // entries behind them wait as well.
      if (dx * dx + dz * dz < 100.0f) break;
    }
    erode_queue.read_index = (erode_queue.read_index + 1) % erode_queue_size;
    erode_queue.count--;
    if (field->heights) erode_entry_apply(field, &e, &field->tile_params[tile_at(field, e.x, e.z)], strength);
    // Each pop clears the deadline, so a queue that made progress starts a fresh deadline below.
    erode_queue.deferral_tick = INT32_MAX;
  }
  if (erode_queue.count > 0) {
    // The 64-bit sum cannot overflow, and the deadline only ever moves earlier, so a held queue
    // keeps its first deadline.
    const int64_t deadline = (int64_t)tick + erode_deferral_ticks;
    if (deadline < erode_queue.deferral_tick) erode_queue.deferral_tick = (int32_t)deadline;
  }
}
