// Loading and saving the terrain files of a track folder.
#include "terrain/terrain_files.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/image.h"
#include "assets/verbose.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/rmd160.h"
#include "core/stream.h"
#include "core/text_lines.h"
#include "terrain/bitmap.h"
#include "terrain/decals.h"
#include "terrain/height_field.h"
#include "terrain/terrain_lod.h"
#include "terrain/terrain_settings.h"
#include "terrain/tiles.h"
#include "terrain/track_lighting.h"

static char* track_path(const char* folder, const char* name) {
  const size_t length = std::strlen(folder) + std::strlen(name) + 2;
  char* path = (char*)xmalloc(length);
  std::snprintf(path, length, "%s/%s", folder, name);
  return path;
}

stream* open_track_file(const char* folder, const char* name, const char* mode, int report) {
  char* path = track_path(folder, name);
  stream* s = stream_open(path, mode);
  if (!s && report) console_printf("Can't open '%.950s'", path);
  check_free(path);
  return s;
}

static void* zeroed(size_t bytes) {
  void* p = xmalloc(bytes);
  std::memset(p, 0, bytes);
  return p;
}

static int fail_load(height_field* field, stream* s, const char* message) {
  if (message) console_print(message);
  if (s) stream_close(s);
  free_terrain(field);
  return 0;
}

// Header sanity: the grid must be one the game can hold and draw, and the
// height range must be a range.
int terrain_header_is_sound(int n, float spacing, float minimum, float maximum) {
  return n >= terrain_min_n && n <= terrain_max_n && std::isfinite(spacing) && spacing > 0.0f &&
         std::isfinite(minimum) && std::isfinite(maximum) && maximum >= minimum;
}

// Says what the header of the terrain.hf at path holds beyond its four
// numbers, which the scanner read up to `end`: a NUL byte, junk after
// them, anything on the lines after it but the samples' ':', and a header
// line without its line end.
static void say_header_faults(const char* path, uint32_t end) {
  stream* s = stream_open(path, "rb");
  if (!s) return;
  text_line_reader r;
  text_line_reader_open(&r, s, 255);
  int nul_line = 0;
  while (text_line_read(&r)) {
    if (r.nul_at >= 0 && !nul_line) nul_line = r.number;
    if (!r.too_long && r.start + r.length < end) continue;
    // The line the numbers end on.
    const size_t from = end > r.start ? end - r.start : 0;
    const char* rest = r.text + (from < r.length ? from : r.length);
    const size_t rest_length = r.length - (size_t)(rest - r.text);
    size_t k = 0;
    while (k < rest_length && (rest[k] == ' ' || rest[k] == '\t')) k++;
    if (nul_line) {
      text_report(text_warning, "Warning: terrain.hf line %d: holds a NUL byte: the header's numbers are read up to it",
                  nul_line);
    } else if (k < rest_length && rest[k] != ':') {
      text_report(text_warning, "Warning: terrain.hf line %d: '%s' after the header's 4 numbers is not read", r.number,
                  text_quote(rest + k, rest_length - k, 40).text);
    } else if (!r.ended && k == rest_length) {
      text_note_unended("terrain.hf", r.number, r.text, r.length);
    } else if (k == rest_length) {
      // Past the header line: the samples' ':', or nothing.
      stream_scanf(s, " ");
      if (stream_peekc(s) >= 0 && stream_peekc(s) != ':' && text_line_read(&r))
        text_report(text_warning, "Warning: terrain.hf line %d: '%s' after the header is not read",
                    text_line_of(path, r.start), text_quote(r.text, r.length, 40).text);
    }
    break;
  }
  text_line_reader_close(&r);
  stream_close(s);
}

int read_terrain_header(stream* s, const char* path, int* n, float* spacing, float* minimum, float* maximum) {
  if (stream_scanf(s, "%d %f %f %f", n, spacing, minimum, maximum) != 4) return 0;
  say_header_faults(path, text_stream_offset(s));
  stream_scanf(s, " ");
  return 1;
}

static int is_header_blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void terrain_header_fault(const char* path, char* why, int size) {
  static const char* const names[4] = {"n", "spacing", "minimum", "maximum"};
  why[0] = 0;
  stream* s = stream_open(path, "rb");
  if (!s) {
    std::snprintf(why, (size_t)size, "it can't be opened");
    return;
  }
  double v[4] = {};
  int line = 1, token_line = 1;
  // Lines are counted by the one rule: "\n", "\r\n" or a lone "\r".
  auto count_end = [&](int c) {
    if (c == '\r' && stream_peekc(s) == '\n') stream_getc(s);
    line += c == '\n' || c == '\r';
  };
  for (int k = 0; k < 4 && !why[0]; k++) {
    int c;
    while ((c = stream_getc(s)) != EOF && is_header_blank(c)) count_end(c);
    if (c == EOF) {
      std::snprintf(why, (size_t)size, "line %d: the header ends after %d of its 4 numbers (n spacing minimum maximum)",
                    token_line, k);
      break;
    }
    token_line = line;
    char token[24];
    int length = 0;
    for (; c != EOF && !is_header_blank(c); c = stream_getc(s))
      if (length < (int)sizeof token - 1) token[length++] = (char)c;
    token[length] = 0;
    count_end(c);
    char* end = nullptr;
    v[k] = k == 0 ? (double)std::strtol(token, &end, 10) : std::strtod(token, &end);
    if (std::strlen(token) != (size_t)length) {
      std::snprintf(why, (size_t)size, "line %d: the %s holds a NUL byte", token_line, names[k]);
    } else if (end == token || *end) {
      std::snprintf(why, (size_t)size, "line %d: the %s is '%s', not a%s number", token_line, names[k],
                    text_quote(token, (size_t)length).text, k == 0 ? " whole" : "");
    } else if (k == 0 && (v[0] < terrain_min_n || v[0] > terrain_max_n)) {
      std::snprintf(why, (size_t)size, "line %d: n is %s; the game holds n %d to %d", token_line, token,
                    (int)terrain_min_n, (int)terrain_max_n);
    } else if (k == 1 && !(std::isfinite((float)v[1]) && (float)v[1] > 0.0f)) {
      std::snprintf(why, (size_t)size, "line %d: the spacing is %s; it must be above 0", token_line, token);
    } else if (k >= 2 && !std::isfinite((float)v[k])) {
      std::snprintf(why, (size_t)size, "line %d: the %s is %s, not a finite height", token_line, names[k], token);
    } else if (k == 3 && (float)v[3] < (float)v[2]) {
      std::snprintf(why, (size_t)size, "line %d: the maximum %g is below the minimum %g", token_line, v[3], v[2]);
    }
  }
  stream_close(s);
}

static float sample_height(const height_field* field, uint16_t v) {
  return (float)((double)field->min_height +
                 (double)v * ((double)field->max_height - (double)field->min_height) / 65535.0);
}

// Fills the heights from the samples after ':' in terrain.hf. 0 when the
// file ends early.
static int read_binary_heights(height_field* field, stream* s, rmd160_context* digest) {
  const int r = field->size;
  uint8_t* row = (uint8_t*)xmalloc(2 * (size_t)r);
  int ok = 1;
  for (int j = 0; j < r && ok; j++) {
    if (stream_read(s, row, 2 * (uint32_t)r) != 2 * (uint32_t)r) {
      ok = 0;
      break;
    }
    rmd160_update(digest, row, 2 * (size_t)r);
    for (int i = 0; i < r; i++)
      field->heights[i + (size_t)r * j] = sample_height(field, (uint16_t)(row[2 * i] | row[2 * i + 1] << 8));
  }
  check_free(row);
  return ok;
}

// The first line of a file opened by path (variants too), with a "\n"
// where it has its line end; "" when none.
static std::string first_line_of(const char* path) {
  stream file;
  if (!stream_open_path(&file, path, "rb")) return "";
  text_line_reader r;
  text_line_reader_open(&r, &file, 255);
  std::string line;
  if (text_line_read(&r)) line = std::string(r.text, r.length) + (r.ended ? "\n" : "");
  text_line_reader_close(&r);
  stream_close_file(&file);
  return line;
}

// A damaged per-user copy of a track's terrain.png: the shipped picture of
// the folder ("@" + folder) where one lies loose under a later root and the
// terrain.hf in use is the one it was shipped with (so its range fits it).
// Its path, or "" with *why saying why it can't serve.
static std::string shipped_heights(const char* folder, std::string* why) {
  *why = "";
  if (folder[0] != '@') return "";
  const std::string png = std::string(folder) + "/terrain.png", hf = std::string(folder) + "/terrain.hf";
  char* user_png = home_file_path(png.c_str());
  stream probe;
  const int user_copy = user_png && stream_open_path(&probe, user_png, "rb");
  if (user_copy) stream_close_file(&probe);
  check_free(user_png);
  if (!user_copy) return "";
  std::string shipped_png, shipped_hf;
  for (int i = 1; search_root(i) && shipped_png.empty(); i++) {
    const std::string candidate = std::string(search_root(i)) + (folder + 1) + "/terrain.png";
    if (stream_open_path(&probe, candidate.c_str(), "rb")) {
      stream_close_file(&probe);
      shipped_png = candidate;
      shipped_hf = std::string(search_root(i)) + (folder + 1) + "/terrain.hf";
    }
  }
  if (shipped_png.empty()) {
    *why = "no shipped terrain.png lies loose beside the game data to take its place";
    return "";
  }
  char* user_hf = home_file_path(hf.c_str());
  const std::string in_use = user_hf ? first_line_of(user_hf) : "";
  check_free(user_hf);
  if (!in_use.empty() && in_use != first_line_of(shipped_hf.c_str())) {
    *why = "the per-user terrain.hf beside it gives other heights than the shipped terrain.png";
    return "";
  }
  return shipped_png;
}

// Fills the heights from terrain.png of the folder; a smaller image repeats
// its last row and column, a missing one leaves every height at the
// minimum. 0 when the picture is there but can't be read: a damaged file
// must not pass for a flat track.
static int read_png_heights(height_field* field, const char* folder, rmd160_context* digest) {
  const int r = field->size;
  char* path = track_path(folder, "terrain.png");
  uint16_t* samples = nullptr;
  int width = 0, height = 0;
  int read = image_load_png_gray(path, &samples, &width, &height);
  if (!read) {
    samples = nullptr;
    stream* there = stream_open(path, "rb");
    // Without the picture the ground is flat, as a track may be; but a
    // modder who lost the file should hear why the hills are gone.
    if (!there)
      console_printf("Note: '%.700s' is not there: every height is the minimum, %g, so the track is flat", path,
                     field->min_height);
    if (there) {
      stream_close(there);
      // As with the robots' lines, a damaged per-user copy does not take
      // the track away while the shipped one can serve.
      const std::string reason = image_last_refusal();
      std::string why;
      const std::string shipped = shipped_heights(folder, &why);
      if (!shipped.empty() && (read = image_load_png_gray(shipped.c_str(), &samples, &width, &height))) {
        char* user = home_file_path(path);
        console_printf("Warning: the per-user '%s' can't be read (%s); the shipped terrain.png is used",
                       user ? user : path, reason.c_str());
        check_free(user);
      } else {
        samples = nullptr;
        if (why.empty()) console_printf("Can't read '%s' (%s)", path, reason.c_str());
        else console_printf("Can't read '%s' (%s), and %s", path, reason.c_str(), why.c_str());
        check_free(path);
        return 0;
      }
    }
  }
  if (read == 2) field->save_lock = 1;
  check_free(path);
  for (int j = 0; j < r; j++)
    for (int i = 0; i < r; i++) {
      const uint16_t v = samples ? samples[(size_t)(j < height ? j : height - 1) * width + (i < width ? i : width - 1)] : 0;
      const uint8_t bytes[2] = {(uint8_t)(v & 255), (uint8_t)(v >> 8)};
      rmd160_update(digest, bytes, 2);
      field->heights[i + (size_t)r * j] = sample_height(field, v);
    }
  check_free(samples);
  return 1;
}

static void choose_texture_mode(height_field* field, int requested_mode) {
  field->texture_mode = 0;
  field->framebuffer = 0;
  const int dim_below_256 = ground_texture_dim < 256 ? ground_texture_dim : 256;
  if (requested_mode == 0) {
    field->block_size = dim_below_256;
  } else if (requested_mode == 3 && terrain_textures.create_framebuffer &&
      (field->framebuffer = terrain_textures.create_framebuffer()) != 0) {
    field->block_size = ground_texture_dim;
    field->texture_mode = 3;
    console_print("Terrain texture rendering with framebuffer objects");
  } else if (requested_mode == 2) {
    field->block_size = dim_below_256;
    field->texture_mode = 2;
    console_print("Terrain texture rendering with CopyTexSubImage");
  } else {
    field->block_size = dim_below_256;
    field->texture_mode = 1;
    console_print("Terrain texture rendering with TexSubImage");
  }
}

static int load_shading(height_field* field, const char* folder) {
  int halve = 0;
  stream* s = open_track_file(folder, "shadingx2.ppm", "rb", 0);
  if (!s) {
    s = open_track_file(folder, "shading.ppm", "rb", 1);
    if (!s) return 0;
    halve = 1;
  }
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  char* path = track_path(folder, halve ? "shading.ppm" : "shadingx2.ppm");
  const int ok = image_read(s, &pixels, &width, &height, path);
  stream_close(s);
  // The reader's reason, with the file it is about: which of the two
  // shading files was read is not otherwise plain.
  if (!ok) console_printf("Error reading shading: '%.700s': %s", path, image_last_refusal());
  check_free(path);
  if (!ok) return 0;
  if (width != field->size || height != field->size) {
    console_printf("Bad shading dimensions (%dx%d)", width, height);
    check_free(pixels);
    return 0;
  }
  const size_t bytes = (size_t)field->size * field->size * 3;
  field->shading = (uint8_t*)xmalloc(bytes);
  for (size_t k = 0; k < bytes; k++) field->shading[k] = halve ? (uint8_t)(pixels[k] >> 1) : pixels[k];
  check_free(pixels);
  return 1;
}

static int load_shadows(height_field* field, const char* folder) {
  const size_t count = (size_t)field->size * field->size;
  stream* s = open_track_file(folder, "shadows.pgm", "rb", 0);
  if (!s) {
    field->shadows = (uint8_t*)zeroed(count);
    return 1;
  }
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  char* path = track_path(folder, "shadows.pgm");
  const int ok = image_read_pgm(s, &pixels, &width, &height, path);
  stream_close(s);
  if (!ok) console_printf("Error reading shadows: '%.700s': %s", path, image_last_refusal());
  check_free(path);
  if (!ok) return 0;
  if (width != field->size || height != field->size) {
    log_printf("Bad shadow dimensions (%dx%d)\n", width, height);
    check_free(pixels);
    return 0;
  }
  field->shadows = (uint8_t*)xmalloc(count);
  for (size_t k = 0; k < count; k++) field->shadows[k] = (uint8_t)(255 - pixels[k]);
  check_free(pixels);
  return 1;
}

static int load_tiles(height_field* field, const char* folder) {
  const char* file = "tileinfo";
  stream* s = open_track_file(folder, file, "rb", 0);
  if (s) {
    read_tileinfo(field, s);
  } else {
    file = "texturelist";
    s = open_track_file(folder, file, "rb", 1);
    if (!s) return 0;
    read_texturelist(field, s);
  }
  const int intact = stream_verify(s);
  stream_close(s);
  if (!intact) {
    console_printf("Error reading '%s'", file);
    return 0;
  }
  if (field->tile_count == 0) {
    console_printf("No tiles in '%s'", file);
    return 0;
  }
  return 1;
}

// A tileinfo cut inside an entry lost that tile: a warning where the map
// lays it (those cells show another), else a note. Before the tile
// indices are clamped, which would hide the cells that name it.
static void say_unclosed_tile(const height_field* field, const char* folder) {
  const int tile = tileinfo_unclosed_tile();
  if (tile < 0) return;
  const uint32_t count = (uint32_t)1 << (2 * field->n);
  uint32_t cells = 0;
  for (uint32_t k = 0; k < count; k++) cells += field->tilemap[k] == tile;
  char* path = track_path(folder, "tileinfo");
  char text[1000];
  if (tileinfo_unclosed_text(path, cells, text, sizeof text))
    text_report(cells ? text_warning : text_note, cells ? "Warning: %s" : "%s", text);
  check_free(path);
}

static int load_tilemap(height_field* field, const char* folder) {
  stream* s = open_track_file(folder, "tilemap", "rb", 1);
  if (!s) return 0;
  const uint32_t count = (uint32_t)1 << (2 * field->n);
  field->tilemap = (uint8_t*)xmalloc(count);
  const uint32_t got = stream_read(s, field->tilemap, count);
  const int intact = stream_verify(s);
  stream_close(s);
  if (got != count || !intact) {
    char* path = track_path(folder, "tilemap");
    if (!intact)
      console_printf("Error reading tilemap: '%.700s' is damaged: its compressed data break off or are corrupt", path);
    else
      console_printf("Error reading tilemap: '%.700s' gave %u of the %u bytes of a %d x %d tile map", path, got, count,
                     1 << field->n, 1 << field->n);
    check_free(path);
    return 0;
  }
  say_unclosed_tile(field, folder);
  uint32_t past = 0, first = 0;
  int highest = 0;
  for (uint32_t k = 0; k < count; k++)
    if (field->tilemap[k] >= field->tile_count) {
      if (!past++) first = k;
      highest = field->tilemap[k] > highest ? field->tilemap[k] : highest;
      field->tilemap[k] = (uint8_t)(field->tile_count - 1);
    }
  if (past)
    console_printf("Warning: tilemap byte %u: %u cells name tiles up to %d, past the %d tiles of the track; they show "
                   "tile %d",
                   first, past, highest, field->tile_count, field->tile_count - 1);
  return 1;
}

// The data of the ground textures: the GL side fills the texture arrays.
static void allocate_texture_tables(height_field* field) {
  const int blocks = terrain_block_count(field);
  const int sets = field->normal_mapped ? 3 : 1;
  if (field->texture_mode >= 2) {
    const int w = ((1 << (field->n + 1)) / 128 + 2) / 3;
    field->low_detail_count = w;
    field->low_detail_textures = (uint32_t*)zeroed(sizeof(uint32_t) * (size_t)w * w);
    int p = 1;
    while (p < (1 << (field->n + 1)) - 384 * w + 512) p <<= 1;
    field->low_detail_scale = 1.0f / (float)(p < 512 ? p : 512);
    field->low_detail_dirty = (uint8_t*)zeroed((size_t)bitmap_bytes((int64_t)w * w));
    if (verbose) log_printf("%dx%d low detail textures needed for %dx%d field\n", w, w, field->size, field->size);
  }
  for (int set = 0; set < sets; set++)
    field->block_textures[set] = (uint32_t*)zeroed(sizeof(uint32_t) * (size_t)blocks * blocks);
  field->block_stamps = (int32_t*)xmalloc(sizeof(int32_t) * (size_t)blocks * blocks);
  for (int k = 0; k < blocks * blocks; k++) field->block_stamps[k] = -1;
}

static void set_geometry(height_field* field, int n, float spacing) {
  const int r = terrain_size_for(n);
  field->n = n;
  field->size = r;
  field->spacing = spacing;
  field->double_spacing = 2.0f * spacing;
  field->extent = spacing * (float)(r - 1);
  field->lod_setting = lod_error_scale;
  field->hide_decals = 0;
  field->edit_count = 1;
  field->lod_level = n;
  const size_t count = (size_t)r * r;
  field->lod_node_bits = (uint8_t*)zeroed((size_t)bitmap_bytes(terrain_lod_node_count(field)));
  field->heights = (float*)zeroed(2 * count * sizeof(float));
  field->base_heights = field->heights + count;
}

static void allocate_after_tiles(height_field* field) {
  const size_t count = (size_t)field->size * field->size;
  const int64_t triangles = terrain_triangle_count(field);
  field->vertex_dirty = (uint8_t*)zeroed((size_t)bitmap_bytes((int64_t)count));
  field->triangle_dirty = (uint8_t*)xmalloc((size_t)bitmap_bytes(triangles));
  std::memset(field->triangle_dirty, 0xFF, (size_t)bitmap_bytes(triangles));
  field->triangle_records = (float*)zeroed(sizeof(float) * 3 * (size_t)triangles);
}

int terrain_create(height_field* field, int n, float spacing) {
  free_terrain(field);
  if (!terrain_header_is_sound(n, spacing, 0.0f, 0.0f)) {
    console_printf("Bad height field parameters");
    return 0;
  }
  set_geometry(field, n, spacing);
  const size_t count = (size_t)field->size * field->size;
  const int32_t nodes = terrain_lod_node_count(field);
  field->lod_node_data_a = (float*)zeroed(sizeof(float) * (size_t)nodes);
  field->lod_node_data_b = (float*)zeroed(sizeof(float) * (size_t)nodes);
  field->texture_mode = 1;
  field->block_size = ground_texture_dim < 256 ? ground_texture_dim : 256;
  field->shading = (uint8_t*)zeroed(count * 3);
  field->shadows = (uint8_t*)zeroed(count);
  field->tilemap = (uint8_t*)zeroed((size_t)1 << (2 * n));
  field->tile_count = 1;
  allocate_after_tiles(field);
  std::memset(field->vertex_dirty, 0xFF, (size_t)bitmap_bytes((int64_t)count));
  allocate_texture_tables(field);
  return 1;
}

// The grid's exponent comes from the header: before the field is sized by
// it, the folder must hold that grid. Binary heights need two bytes a
// vertex here; the tilemap, which every folder needs, one byte a cell.
// 1 when they do; 0 when the heights fall short, -1 the tilemap (each said).
static int terrain_files_hold(const char* folder, stream* s, int n) {
  const uint64_t r = (uint64_t)terrain_size_for(n);
  if (stream_peekc(s) == ':' && stream_remaining(s) < 1 + 2 * r * r) {
    console_printf("terrain.hf is too short for a %d x %d grid", (int)r, (int)r);
    return 0;
  }
  stream* map = open_track_file(folder, "tilemap", "rb", 1);
  if (!map) return -1;
  const uint64_t cells = (uint64_t)1 << (2 * n);
  const uint64_t held = stream_remaining(map);
  stream_close(map);
  if (held >= cells) return 1;
  char* path = track_path(folder, "tilemap");
  console_printf("Error reading tilemap: '%.700s' holds %llu of the %llu bytes of a %d x %d tile map", path,
                 (unsigned long long)held, (unsigned long long)cells, 1 << n, 1 << n);
  check_free(path);
  return -1;
}

int load_terrain(height_field* field, const char* folder, int requested_mode) {
  free_terrain(field);
  stream* s = open_track_file(folder, "terrain.hf", "rb", 1);
  if (!s) return fail_load(field, nullptr, nullptr);
  int n = 0;
  float spacing = 0, minimum = 0, maximum = 0;
  char* header_path = track_path(folder, "terrain.hf");
  const int header = read_terrain_header(s, header_path, &n, &spacing, &minimum, &maximum);
  check_free(header_path);
  if (!header || !terrain_header_is_sound(n, spacing, minimum, maximum)) {
    // Which file, which line and what is wrong with it: a modder mends it.
    char* path = track_path(folder, "terrain.hf");
    char why[200];
    terrain_header_fault(path, why, sizeof why);
    if (why[0])
      console_printf("Bad height field parameters in '%.700s' %s", path, why);
    else
      console_printf("Bad height field parameters in '%.700s'", path);
    check_free(path);
    return fail_load(field, s, "Error reading heights");
  }
  const int hold = terrain_files_hold(folder, s, n);
  if (hold <= 0) return fail_load(field, s, hold == 0 ? "Error reading heights" : nullptr);
  set_geometry(field, n, spacing);
  field->min_height = minimum;
  field->max_height = maximum;
  const int r = field->size;
  const size_t count = (size_t)r * r;
  const int32_t nodes = terrain_lod_node_count(field);

  rmd160_context digest;
  rmd160_init(&digest);
  if (stream_getc(s) == ':') {
    // Heights from a scrambled file are not ours to write out in the clear.
    if (stream_is_scrambled(s)) field->save_lock = 1;
    if (!read_binary_heights(field, s, &digest) || !stream_verify(s))
      return fail_load(field, s, "Error reading heights");
  } else if (!read_png_heights(field, folder, &digest)) {
    return fail_load(field, s, "Error reading heights");
  }
  rmd160_final(&digest);
  if (verbose >= 2) {
    char hex[digest_hex_chars + 1];
    digest_to_hex(digest.digest, hex);
    log_printf("%s\n", hex);
  }
  std::memcpy(field->base_heights, field->heights, count * sizeof(float));
  field->lod_node_data_a = (float*)zeroed(sizeof(float) * (size_t)nodes);
  field->lod_node_data_b = (float*)zeroed(sizeof(float) * (size_t)nodes);
  terrain_lod_refresh(field, INT_MAX);
  stream_close(s);

  choose_texture_mode(field, requested_mode);
  field->normal_mapped = terrain_shaders && lighting.dynamic_lighting && field->texture_mode >= 2;

  if (!load_shading(field, folder) || !load_shadows(field, folder) || !load_tiles(field, folder) ||
      !load_tilemap(field, folder))
    return fail_load(field, nullptr, nullptr);

  allocate_after_tiles(field);

  if (field->normal_mapped) {
    field->normal_bytes = (uint8_t*)xmalloc(count * 3);
    field->normal_dirty = (uint8_t*)zeroed((size_t)bitmap_bytes((int64_t)count));
    for (int row = 0; row < r; row++)
      for (int column = 0; column < r; column++)
        terrain_pack_normal(field, column, row, field->normal_bytes + 3 * (column + (size_t)r * row));
  }
  allocate_texture_tables(field);
  if (terrain_lod_uploads.make_textures) terrain_lod_uploads.make_textures(field);
  if (stream* d = open_track_file(folder, "decals", "rb", 0)) {
    load_decals(field, d);
    stream_close(d);
  }
  return 1;
}

// A failed write named by its whole path: the editor saves into a staging
// folder that may be anywhere, and a full disk keeps the log from saying
// it, so standard error hears it too.
char* track_file_whole_path(const char* folder, const char* file) {
  char* path = track_path(folder, file);
  char* whole = home_file_path_or_copy(path);
  check_free(path);
  return whole;
}

int write_track_png(const char* folder, const char* file, const uint16_t* samples, int width, int height) {
  char* path = track_path(folder, file);
  const int ok = image_write_png(path, samples, width, height);
  check_free(path);
  // A file that could not be written is named whole by the file layer.
  if (!ok && !image_last_refusal_said()) {
    char* whole = track_file_whole_path(folder, file);
    console_failure("Error writing '%s': %s", whole, image_last_refusal());
    check_free(whole);
  }
  return ok;
}

static void say_write_error(const char* folder, const char* file, int why) {
  char* path = track_file_whole_path(folder, file);
  console_failure("Error writing '%s': %s", path, why ? std::strerror(why) : "write failed");
  check_free(path);
}

// Writes all bytes or reports the file.
static int write_all(stream* s, const void* bytes, uint32_t n, const char* folder, const char* file) {
  if (stream_write(s, bytes, n) == n) return 1;
  say_write_error(folder, file, errno);
  return 0;
}

// A full disk often shows only when the last buffer goes out at the close.
static int finish_file(stream* s, const char* folder, const char* file, int ok) {
  if (stream_close_file(s) != 0 && ok) {
    say_write_error(folder, file, errno);
    ok = 0;
  }
  check_free(s);
  return ok;
}

// The file could not be created; errno says why.
static void report_open(const char* folder, const char* file) {
  const int why = errno;
  char* path = track_file_whole_path(folder, file);
  console_failure("Can't open '%s': %s", path, std::strerror(why));
  check_free(path);
}

static int save_shading(height_field* field, const char* folder, const char* file, int doubled) {
  stream* s = open_track_file(folder, file, "wb", 0);
  if (!s) {
    report_open(folder, file);
    return 0;
  }
  const int r = field->size;
  int ok = stream_printf(s, "P6\n%d %d\n255\n", r, r) > 0;
  if (!ok) say_write_error(folder, file, errno);
  uint8_t* row = (uint8_t*)xmalloc(3 * (size_t)r);
  for (int j = 0; j < r && ok; j++) {
    const uint8_t* held = field->shading + 3 * (size_t)r * j;
    for (int k = 0; k < 3 * r; k++) row[k] = doubled ? (uint8_t)(held[k] >= 128 ? 255 : 2 * held[k]) : held[k];
    ok = write_all(s, row, 3 * (uint32_t)r, folder, file);
  }
  check_free(row);
  return finish_file(s, folder, file, ok);
}

int save_terrain(height_field* field, const char* folder) {
  if (!field->heights) return 0;
  const int r = field->size;
  const size_t count = (size_t)r * r;
  float minimum = field->heights[0], maximum = field->heights[0];
  for (size_t k = 1; k < count; k++) {
    if (field->heights[k] < minimum) minimum = field->heights[k];
    if (field->heights[k] > maximum) maximum = field->heights[k];
  }
  // Keep the range as the header will give it back, so the samples are
  // quantised against what the loader will read.
  char header[160];
  std::snprintf(header, sizeof header, "%f %f", minimum, maximum);
  char* end;
  minimum = std::strtof(header, &end);
  maximum = std::strtof(end, nullptr);
  field->min_height = minimum;
  field->max_height = maximum;

  stream* s = open_track_file(folder, "terrain.hf", "wb", 0);
  if (!s) {
    report_open(folder, "terrain.hf");
    return 0;
  }
  const int written = stream_printf(s, "%d %f %f %f\n", field->n, field->spacing, minimum, maximum) > 0;
  if (!written) say_write_error(folder, "terrain.hf", errno);
  if (!finish_file(s, folder, "terrain.hf", written)) return 0;

  uint16_t* samples = (uint16_t*)xmalloc(count * sizeof(uint16_t));
  const double range = (double)maximum - (double)minimum;
  for (size_t k = 0; k < count; k++) {
    double q = range > 0.0 ? std::trunc(((double)field->heights[k] - minimum) / range * 65535.0 + 0.5) : 0.0;
    q = q < 0.0 ? 0.0 : q > 65535.0 ? 65535.0 : q;
    samples[k] = (uint16_t)q;
  }
  const int png_ok = write_track_png(folder, "terrain.png", samples, r, r);
  check_free(samples);
  if (!png_ok) return 0;

  refresh_terrain_normals(field);
  if (!save_shading(field, folder, "shading.ppm", 1) || !save_shading(field, folder, "shadingx2.ppm", 0)) return 0;

  s = open_track_file(folder, "tilemap", "wb", 0);
  if (!s) {
    report_open(folder, "tilemap");
    return 0;
  }
  if (!finish_file(s, folder, "tilemap", write_all(s, field->tilemap, (uint32_t)1 << (2 * field->n), folder, "tilemap")))
    return 0;

  // Without a decal list an existing decals file is left as it is.
  if (!field->decals.data) return 1;
  s = open_track_file(folder, "decals", "wb", 0);
  if (!s) {
    report_open(folder, "decals");
    return 0;
  }
  return finish_file(s, folder, "decals", save_decals(field, s));
}
