// The decals file: reading it into the height field's decal list, and
// writing it back.
#include "terrain/decals.h"

#include <math.h>

#include <cstring>
#include <initializer_list>

#include "assets/loading.h"
#include "core/file.h"
#include "core/intern.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "core/text_lines.h"
#include "terrain/decal_bins.h"
#include "terrain/height_field.h"
#include "terrain/tiles.h"

// Sizes the shared name buffer and sets the base of the companion-path limit.
enum { decal_name_bytes = 1024 };

decal* decal_at(const height_field* field, int32_t index) {
  return static_cast<decal*>(growable_array_at(&field->decals, (size_t)index));
}

// Does nothing when the decal list already exists. Any failure returns 0, and load_decals then
// reads nothing.
static int make_lists(height_field* field) {
  if (field->decals.data) return 1;
  if (!growable_array_init(&field->decals, sizeof(decal), 16)) return 0;
  for (auto& scratch : field->decal_scratch)
    if (!growable_array_init(&scratch, sizeof(int32_t), 16)) return 0;
  for (auto& row : field->decal_bins)
    for (auto& bin : row)
      if (!growable_array_init(&bin, sizeof(int32_t), 16)) return 0;
  return 1;
}

// The name with the part from its last '.' replaced by each tail in turn:
// the first texture that loads, else 0.
static uint32_t companion_texture(const char* name, const char* tail_png, const char* tail_ppm) {
  // The text from the last '.' on is replaced: "rock.png" tries "rock_tnorm.png", then
  // "rock_tnorm.ppm". A name with no dot keeps its whole text as the stem.
  if (!terrain_textures.load_texture) return 0;
  const char* dot = std::strrchr(name, '.');
  const size_t stem = dot ? (size_t)(dot - name) : std::strlen(name);
  char path[decal_name_bytes + 32];
  for (const char* tail : {tail_png, tail_ppm}) {
    // Returns 0 before the copy would overrun path.
    if (stem + std::strlen(tail) + 1 > sizeof path) return 0;
    std::memcpy(path, name, stem);
    std::strcpy(path + stem, tail);
    if (uint32_t id = terrain_textures.load_texture(path)) return id;
  }
  return 0;
}

// Mode 1 keeps a pixel image, and other nonzero modes keep a texture id. A return of 0 makes the
// caller skip the decal. Companion maps are tried only when the field is normal-mapped and stay 0
// when none loads.
static int load_decal_texture(const height_field* field, decal* d, const char* name) {
  // Nothing draws the ground: the decal is kept by name alone.
  if (field->texture_mode == 0) return 1;
  if (field->texture_mode == 1) {
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    if (!terrain_textures.load_image || !terrain_textures.load_image(name, &pixels, &w, &h) || !pixels) return 0;
    d->image = pixels;
    d->image_width = w;
    d->image_height = h;
  } else {
    d->texture = terrain_textures.load_texture ? terrain_textures.load_texture(name) : 0;
    if (!d->texture) return 0;
  }
  if (field->normal_mapped) {
    d->tnorm_texture = companion_texture(name, "_tnorm.png", "_tnorm.ppm");
    d->tspec_texture = companion_texture(name, "_tspec.png", "_tspec.ppm");
  }
  return 1;
}

// Each entry reads "[x z] angle extent_a extent_b texture". Reading stops at the first malformed
// entry or bad number. An entry whose texture will not load is skipped, and reading goes on. The
// function returns 1 even when the lists could not be made.
int load_decals(height_field* field, stream* s) {
  if (!make_lists(field)) return 1;
  loading_show("Loading decals");
  // Its lines by the one rule, for messages and its damaged line.
  text_map map;
  // Without a stream name there is no line map, and every reported line is 0.
  const int mapped = s->name[0] && text_map_read(&map, s->name);
  auto line_of = [&](uint32_t offset) { return mapped ? text_map_line_at(&map, offset) : 0; };
  static const char* const fields[6] = {"x", "z", "angle", "extent a", "extent b", "texture"};
  // Static and reused for every entry; each name is interned before the next entry overwrites it.
  static char name[decal_name_bytes];
  for (int entry = 1;; entry++) {
    decal d;
    std::memset(&d, 0, sizeof d);
    void* const out[6] = {&d.x, &d.z, &d.angle, &d.extent_a, &d.extent_b, name};
    const text_entry pattern = {"[ff]fffs", fields, out, nullptr};
    // Blank lines before an entry, or at the end, are no entry.
    const uint32_t at = text_skip_blank(s);
    int got;
    char why[200];
    const int r = text_scan_entry(s, &pattern, &got, why, sizeof why);
    // On a failed scan that did not reach the end, the offset is pushed one byte further. An entry
    // reaching past the map's damaged position ends the reading.
    const uint32_t end = text_stream_offset(s) + (r != 1 && stream_peekc(s) >= 0 ? 1u : 0u);
    if (mapped && map.damaged_line && end > map.damaged_at) {
      text_report(text_warning, "Error reading decals line %d: %s; the rest of the file is not read", map.damaged_line,
                     text_map_damage(&map));
      break;
    }
    if (r != 1) {
      // Nothing readable and nothing left means a clean end of the file.
      if (r == 0 && stream_peekc(s) < 0) break;
      if (r == 0) std::snprintf(why, sizeof why, "has '%s' where it begins", text_standing(s).text);
      text_report(text_warning, "Error reading decals line %d: entry %d %s; the rest of the file is not read",
                  line_of(at), entry, why);
      break;
    }
    if (!isfinite(d.x) || !isfinite(d.z) || !isfinite(d.angle) || !isfinite(d.extent_a) || !isfinite(d.extent_b)) {
      text_report(text_warning, "Error reading decals line %d: entry %d has a bad number; the rest of the file is not "
                  "read", line_of(at), entry);
      break;
    }
    if (!load_decal_texture(field, &d, name)) {
      text_report(text_warning, "Warning: decals line %d: entry %d: can't load decal texture '%s'", line_of(at), entry,
                     text_quote(name, std::strlen(name), 100).text);
      continue;
    }
    // The sine and cosine are stored once, for half_extents in the bins.
    d.sin_angle = sinf(d.angle);
    d.cos_angle = cosf(d.angle);
    d.name = intern_string(name);
    growable_array_append(&field->decals, &d);  // dropped when the list cannot grow
  }
  if (mapped && !map.last_ended)
    text_note_unended("decals", (int)map.starts.size(), map.last_text, map.last_length);
  // Bins are refilled from scratch for the whole list. Unlike decal_bins_rebuild, this step does
  // not mark the ground dirty.
  for (auto& row : field->decal_bins)
    for (auto& bin : row) bin.count = 0;
  for (size_t i = 0; i < field->decals.count; i++) decal_bin_insert(field, (int32_t)i);
  return 1;
}

// Writes lines in the form load_decals reads. %f keeps six decimals, so saved values may round. A
// decal with no name is written as "null". Returns 0 when the list was never made or any write
// fails.
int save_decals(const height_field* field, stream* s) {
  if (!field->decals.data) return 0;
  for (size_t i = 0; i < field->decals.count; i++) {
    const decal* d = decal_at(field, (int32_t)i);
    if (stream_printf(s, "[%f %f] %f %f %f %s\n", d->x, d->z, d->angle, d->extent_a, d->extent_b,
                      d->name ? d->name : "null") < 0)
      return 0;
  }
  return 1;
}
