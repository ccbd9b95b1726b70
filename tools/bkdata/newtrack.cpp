// bkdata newtrack FOLDER HEIGHTS GATES: a new track folder from a height
// picture and the list of its timing gates, for a modder to start from.
// Everything the loader needs is written: the heights (terrain.hf and
// terrain.png), the shading the game computes from them under the lighting
// written beside them, a tile map with dirt along the lap and grass
// elsewhere with its mini-map, the tiles (the sample ground at the data
// root), the timing gates with a starting grid before the first and both
// lap lists, a "desc", and a starter set of objects beside the grid for
// the editor's tools to copy. The folder is then loaded back through the
// game's loader.
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/image.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/stream.h"
#include "terrain/bitmap.h"
#include "terrain/height_field.h"
#include "terrain/terrain_files.h"
#include "terrain/track_lighting.h"
#include "tools/bkdata/commands.h"

namespace {

const char usage_text[] =
    "usage: bkdata newtrack FOLDER HEIGHTS GATES [--spacing FT] [--height FT] [--name TEXT]\n"
    "  HEIGHTS  a grey PNG or PGM, square, 257, 513, 1025, 2049, 4097 or 8193 pixels a side\n"
    "           (or one less: the last row and column repeat); black is 0 ft, white --height\n"
    "  GATES    one timing gate a line in the order a lap meets them: X Z [HALF_WIDTH]\n"
    "           (feet; '#' starts a comment); the grid stands before the first gate\n"
    "  --spacing  feet between height samples (4)\n"
    "  --height   feet that white stands for (40)\n"
    "  --name     the track's long name (the folder's name)\n";

const float default_half_width = 30.0f;
const double grid_before_gate = 40.0;  // ft from the grid's front row to the first gate
const double track_half_width = 14.0;  // ft of dirt either side of the lap
// The starter set keeps this far from the lap's centre line and from the
// field's edge, so no rider meets its rock and each object shows whole.
const double starter_clearance = track_half_width + 16.0;
const double starter_edge = 8.0;
// ft from the row's middle to its ends, with the tree's width
const double starter_half_row = 2 * starter_spacing + 7.0;

struct gate_point {
  double x, z, half_width;
  int line;
};

int refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
int refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("bkdata newtrack: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  return 1;
}

int read_number(const char* text, double low, double high, double* out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end || !std::isfinite(v) || v < low || v > high) return 0;
  *out = v;
  return 1;
}

// The gates file: each line "X Z [HALF_WIDTH]". 0 after naming the line.
int read_gates(const char* path, std::vector<gate_point>* gates) {
  FILE* f = std::fopen(path, "r");
  if (!f) return !refuse("can't open '%s': %s", path, std::strerror(errno));
  char line[512];
  int number = 0, ok = 1;
  while (ok && std::fgets(line, sizeof line, f)) {
    number++;
    if (char* hash = std::strchr(line, '#')) *hash = 0;
    double v[3];
    char extra;
    const int got = std::sscanf(line, "%lf %lf %lf %c", &v[0], &v[1], &v[2], &extra);
    if (got <= 0) {
      char word[2];
      if (std::sscanf(line, " %1s", word) == 1) ok = !refuse("%s line %d: not 'X Z [HALF_WIDTH]'", path, number);
      continue;
    }
    if (got == 1 || got == 4) {
      ok = !refuse("%s line %d: not 'X Z [HALF_WIDTH]'", path, number);
    } else if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || (got == 3 && !(v[2] > 0 && v[2] < 1e4))) {
      ok = !refuse("%s line %d: a number out of range", path, number);
    } else {
      gates->push_back({v[0], v[1], got == 3 ? v[2] : default_half_width, number});
    }
  }
  std::fclose(f);
  if (ok && gates->size() < 3) ok = !refuse("%s: %d gates; a lap needs 3 at least", path, (int)gates->size());
  if (ok && gates->size() > 200) ok = !refuse("%s: %d gates; at most 200", path, (int)gates->size());
  return ok;
}

// The heights picture as 16-bit samples: PNG of any grey or colour depth,
// or PGM.
int read_heights(const char* path, std::vector<uint16_t>* samples, int* side) {
  const size_t n = std::strlen(path);
  int width = 0, height = 0;
  if (n > 4 && !strcasecmp(path + n - 4, ".pgm")) {
    stream* s = stream_open(path, "rb");
    if (!s) return !refuse("can't open '%s'", path);
    uint8_t* pixels = nullptr;
    const int ok = image_read_pgm(s, &pixels, &width, &height, path);
    stream_close(s);
    if (!ok) return !refuse("'%s': %s", path, image_last_refusal());
    samples->resize((size_t)width * height);
    for (size_t k = 0; k < samples->size(); k++) (*samples)[k] = (uint16_t)(pixels[k] * 257);
    check_free(pixels);
  } else {
    uint16_t* deep = nullptr;
    if (!image_load_png_gray(path, &deep, &width, &height))
      return !refuse("'%s': %s", path, image_last_refusal()[0] ? image_last_refusal() : "not a PNG or PGM picture");
    samples->assign(deep, deep + (size_t)width * height);
    check_free(deep);
  }
  if (width != height) return !refuse("'%s' is %d x %d; a heights picture is square", path, width, height);
  *side = width;
  return 1;
}

// Position, unit tangent and distance along a closed curve through the
// gates (Catmull-Rom), sampled every foot or so.
struct curve_point {
  double x, z, tx, tz;
};
std::vector<curve_point> lap_curve(const std::vector<gate_point>& g) {
  std::vector<curve_point> out;
  const size_t n = g.size();
  for (size_t i = 0; i < n; i++) {
    const gate_point &p0 = g[(i + n - 1) % n], &p1 = g[i], &p2 = g[(i + 1) % n], &p3 = g[(i + 2) % n];
    const int steps = (int)std::ceil(std::hypot(p2.x - p1.x, p2.z - p1.z)) + 1;
    for (int k = 0; k < steps; k++) {
      const double t = (double)k / steps, t2 = t * t, t3 = t2 * t;
      auto at = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
      };
      auto slope = [&](double a, double b, double c, double d) {
        return 0.5 * ((c - a) + 2 * (2 * a - 5 * b + 4 * c - d) * t + 3 * (3 * b - a - 3 * c + d) * t2);
      };
      double tx = slope(p0.x, p1.x, p2.x, p3.x), tz = slope(p0.z, p1.z, p2.z, p3.z);
      const double length = std::hypot(tx, tz);
      if (length > 0) tx /= length, tz /= length;
      out.push_back({at(p0.x, p1.x, p2.x, p3.x), at(p0.z, p1.z, p2.z, p3.z), tx, tz});
    }
  }
  return out;
}

// The direction of travel through gate i: towards the next gate from the
// one before.
void travel_at(const std::vector<gate_point>& g, size_t i, double* tx, double* tz) {
  const size_t n = g.size();
  const gate_point &a = g[(i + n - 1) % n], &b = g[(i + 1) % n];
  double dx = b.x - a.x, dz = b.z - a.z;
  const double length = std::hypot(dx, dz);
  *tx = length > 0 ? dx / length : 0;
  *tz = length > 0 ? dz / length : 1;
}

// Eight grid places across the way of travel, grid_before_gate feet before
// the first gate, facing it; every gate aimed along the way of travel;
// both laps pass every gate in order, so a lap ends at the last gate.
std::string timing_gates_text(const std::vector<gate_point>& g, const height_field* field) {
  double tx, tz;
  const gate_point& first = g[0];
  // The grid faces the straight from the last gate to the first.
  const gate_point& last = g.back();
  tx = first.x - last.x;
  tz = first.z - last.z;
  const double length = std::hypot(tx, tz);
  tx /= length;
  tz /= length;
  const double cx = first.x - tx * grid_before_gate, cz = first.z - tz * grid_before_gate;
  // Facing -z at angle 0, as the gate objects are placed in front.
  const double heading = std::atan2(-tx, -tz);
  std::string text = "startinggate:\n";
  for (int i = 0; i < 8; i++) {
    const double lateral = (i - 3.5) * 3.2;
    text += fmt("[%f %f %f] %f\n", game_float(cx - tz * lateral), 0.0, game_float(cz + tx * lateral),
                game_float(heading));
  }
  text += "checkpoints:\n";
  for (size_t i = 0; i < g.size(); i++) {
    travel_at(g, i, &tx, &tz);
    text += fmt("%f [%f %f %f] [%f %f %f]\n", game_float(g[i].half_width), game_float(g[i].x),
                (double)terrain_height(field, (float)g[i].x, (float)g[i].z), game_float(g[i].z), game_float(tx), 0.0,
                game_float(tz));
  }
  std::string lap;
  for (size_t i = 0; i < g.size(); i++) lap += fmt("%d ", (int)i);
  text += "firstlap:\n" + lap + "\nnormallap:\n" + lap + "\n";
  return text;
}

// How near a row of the starter set, from (x, z) starter_half_row feet each
// way along (tx, tz), comes to the lap or (less starter_edge) to the
// field's edge: the smaller, in feet; any value below `floor` once the
// row is known to come nearer than that.
double starter_room(const std::vector<curve_point>& lap, double extent, double x, double z, double tx, double tz,
                    double floor) {
  double room = 1e30;
  for (int k = -4; k <= 4 && room >= floor; k++) {
    const double px = x + tx * starter_half_row * k / 4, pz = z + tz * starter_half_row * k / 4;
    room = std::fmin(room, std::fmin(std::fmin(px, pz), std::fmin(extent - px, extent - pz)) - starter_edge +
                               starter_clearance);
    for (size_t i = 0; i < lap.size() && room >= floor; i++)
      room = std::fmin(room, std::hypot(lap[i].x - px, lap[i].z - pz));
  }
  return room;
}

// Where the starter set's row lies: beside the starting grid, parallel to
// it, on the nearer side that is clear of the lap; else, on a crowded
// field, wherever it has the most room.
void starter_place(const std::vector<gate_point>& g, double extent, double* x, double* z, double* tx, double* tz) {
  const std::vector<curve_point> lap = lap_curve(g);
  const gate_point &first = g[0], &last = g.back();
  const double length = std::hypot(first.x - last.x, first.z - last.z);
  const double ux = (first.x - last.x) / length, uz = (first.z - last.z) / length;
  const double cx = first.x - ux * grid_before_gate, cz = first.z - uz * grid_before_gate;
  *tx = ux;
  *tz = uz;
  for (double lateral = 40.0; lateral <= 200.0; lateral += 10.0)
    for (int side : {1, -1}) {
      *x = cx - uz * lateral * side;
      *z = cz + ux * lateral * side;
      if (starter_room(lap, extent, *x, *z, ux, uz, starter_clearance) >= starter_clearance) return;
    }
  double best = -1e30;
  *tx = 1;
  *tz = 0;
  *x = *z = extent / 2;  // a field too small to search keeps its middle
  const double step = extent / 64;
  for (double sz = step / 2; sz < extent; sz += step)
    for (double sx = step / 2; sx < extent; sx += step) {
      const double room = starter_room(lap, extent, sx, sz, 1, 0, best);
      if (room > best) best = room, *x = sx, *z = sz;
    }
}

int write_text(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

int exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

int takes_value(const char* option) {
  for (const char* const* o = bkdata_newtrack_value_options; *o; o++)
    if (!std::strcmp(option, *o)) return 1;
  return 0;
}

}  // namespace

const char* const bkdata_newtrack_value_options[] = {"--spacing", "--height", "--name", nullptr};

int bkdata_newtrack(int argc, char** argv) {
  const char* positional[3] = {};
  int count = 0;
  double spacing = 4.0, top = 40.0;
  std::string name;
  for (int i = 0; i < argc; i++) {
    const char* a = argv[i];
    if (takes_value(a)) {
      if (i + 1 >= argc) {
        refuse("%s needs a value\n%s", a, usage_text);
        return 2;
      }
      const char* v = argv[++i];
      if (!std::strcmp(a, "--name")) {
        name = v;
      } else if (!read_number(v, a[2] == 's' ? 0.25 : 0.0, a[2] == 's' ? 64.0 : 10000.0,
                              a[2] == 's' ? &spacing : &top)) {
        refuse("%s takes a number %s, not '%s'", a, a[2] == 's' ? "from 0.25 to 64" : "from 0 to 10000", v);
        return 2;
      }
    } else if (a[0] == '-' && a[1]) {
      refuse("unknown option '%s'\n%s", a, usage_text);
      return 2;
    } else if (count < 3) {
      positional[count++] = a;
    } else {
      std::fputs(usage_text, stderr);
      return 2;
    }
  }
  if (count != 3) {
    std::fputs(usage_text, stderr);
    return 2;
  }
  std::string folder = positional[0];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.rfind('/');
  const std::string base = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (base.empty() || base == "." || base == ".." || base.size() > 200)
    return refuse("'%s' can't name a track folder", folder.c_str());
  if (name.empty()) name = base;
  if (name.find_first_of("\r\n") != std::string::npos) return refuse("--name is one line");
  // A modder's own work is never written over.
  if (exists(folder + "/terrain.hf"))
    return refuse("'%s' already holds a track (terrain.hf); give a new folder", folder.c_str());

  // Both inputs are read before either refuses, so one run names every
  // file that needs mending.
  std::vector<gate_point> gates;
  const int gates_read = read_gates(positional[2], &gates);
  std::vector<uint16_t> samples;
  int side = 0;
  const int heights_read = read_heights(positional[1], &samples, &side);
  if (!gates_read || !heights_read) return 1;
  int n = -1;
  for (int k = terrain_min_n; k <= terrain_max_n; k++)
    if (side == terrain_size_for(k) || side == terrain_size_for(k) - 1) n = k;
  if (n < 0)
    return refuse("'%s' is %d pixels a side; a heights picture has 2^k + 1 (257 to 8193) or one less", positional[1],
                  side);

  height_field field = {};
  if (!terrain_create(&field, n, (float)spacing)) return refuse("can't make a %d x %d field", side, side);
  const int r = field.size;
  for (int j = 0; j < r; j++)
    for (int i = 0; i < r; i++) {
      const uint16_t v = samples[(size_t)(j < side ? j : side - 1) * side + (i < side ? i : side - 1)];
      field.heights[i + (size_t)r * j] = (float)(v / 65535.0 * top);
    }
  std::memcpy(field.base_heights, field.heights, sizeof(float) * (size_t)r * r);
  field.min_height = field.max_height = field.heights[0];
  for (int k = 1; k < r * r; k++) {
    field.min_height = std::fmin(field.min_height, field.heights[k]);
    field.max_height = std::fmax(field.max_height, field.heights[k]);
  }
  for (const gate_point& g : gates)
    if (g.x < 0 || g.z < 0 || g.x > field.extent || g.z > field.extent) {
      const double extent = field.extent;  // freeing the field resets it
      free_terrain(&field);
      return refuse("%s line %d: gate at (%g, %g) is off the ground (0 to %g ft each way)", positional[2], g.line, g.x,
                    g.z, extent);
    }
  for (size_t i = 0; i < gates.size(); i++) {
    const gate_point &a = gates[i], &b = gates[(i + 1) % gates.size()];
    if (std::hypot(b.x - a.x, b.z - a.z) < (i + 1 == gates.size() ? 2 * grid_before_gate : 10.0)) {
      free_terrain(&field);
      return refuse(i + 1 == gates.size() ? "%s line %d: the last gate is within %g ft of the first; the grid stands "
                                            "between them"
                                          : "%s line %d: the gate is within %g ft of the one before",
                    positional[2], i + 1 == gates.size() ? a.line : b.line,
                    i + 1 == gates.size() ? 2 * grid_before_gate : 10.0);
    }
  }

  // Dirt (tile 0) under every tile-map texel near the lap, grass (1) elsewhere.
  const int q = 1 << n;
  std::memset(field.tilemap, 1, (size_t)q * q);
  const double texel = 2 * spacing;
  const int reach = (int)std::ceil(track_half_width / texel) + 1;
  for (const curve_point& p : lap_curve(gates)) {
    const int ci = (int)(p.x / texel), cj = (int)(p.z / texel);
    for (int tj = cj - reach; tj <= cj + reach; tj++)
      for (int ti = ci - reach; ti <= ci + reach; ti++)
        if (ti >= 0 && tj >= 0 && ti < q && tj < q &&
            std::hypot((ti + 0.5) * texel - p.x, (tj + 0.5) * texel - p.z) <= track_half_width)
          field.tilemap[ti + (size_t)q * tj] = 0;
  }
  field.tile_count = 2;

  // Shaded as the game shades, under the lighting written beside it.
  const track_lighting saved = lighting;
  track_lighting_reset(&lighting);
  const std::string lighting_text =
      fmt("sun_vector [ %f %f %f ]\nsun_color [ %f %f %f ]\nambient [ %f %f %f ]\n", lighting.sun_vector[0],
          lighting.sun_vector[1], lighting.sun_vector[2], lighting.sun_color[0], lighting.sun_color[1],
          lighting.sun_color[2], lighting.ambient[0], lighting.ambient[1], lighting.ambient[2]);
  mkdir(folder.c_str(), 0777);
  for (int k = 0; k < r * r; k++) bitmap_set(field.vertex_dirty, k);
  int ok = save_terrain(&field, folder.c_str());
  lighting = saved;
  double sx, sz, stx, stz;
  starter_place(gates, field.extent, &sx, &sz, &stx, &stz);
  std::string starter_billboards, starter_statues, starter_decals;
  quarrybend_starter_objects(sx, sz, stx, stz, &starter_billboards, &starter_statues, &starter_decals);
  ok = ok && write_sample_map(folder + "/map.png", &field) && write_text(folder + "/tileinfo", sample_tileinfo_text()) &&
       write_text(folder + "/desc", name + "\n") && write_text(folder + "/lighting", lighting_text) &&
       write_text(folder + "/timing_gates", timing_gates_text(gates, &field)) &&
       write_text(folder + "/billboards", starter_billboards) && write_text(folder + "/statues", starter_statues) &&
       write_text(folder + "/decals", starter_decals);
  free_terrain(&field);
  if (!ok) return refuse("can't write into '%s': %s", folder.c_str(), std::strerror(errno));
  if (!bkdata_check_track(folder.c_str())) return 1;
  std::fprintf(stderr,
               "bkdata newtrack: robots need lines to ride '%s': run 'bkdata lines %s', or ride laps in the game "
               "with --learn\n",
               base.c_str(), folder.c_str());
  return 0;
}
