// Ground materials: reading "tileinfo" and "texturelist" into the tile
// table, the transition-name matcher, and the tile curves.
#include "terrain/tiles.h"

#include <algorithm>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "core/stream.h"
#include "core/text_lines.h"
#include "platform/log.h"
#include "terrain/height_field.h"

// Static storage starts every hook null; each hook this file uses is tested for null before it is
// called.
terrain_texture_hooks terrain_textures;

// The line of the tile file being read (0 when none is), so that a warning
// names the line a modder has to mend.
static int tiles_line_number;

// The entry the latest read_tileinfo found the file ending inside: a file
// cut short loses that tile, which is said rather than passed in silence.
static struct {
  int line;  // its first line; 0 when the file ended on a whole entry
  int tile;  // the index it would have had
  // The entry's name, or its texture when it has none, cut to 47 characters.
  char name[tile_name_bytes];
} unclosed_entry;

// A tileinfo warning, with the line it is about.
static void tileinfo_warning(const char* format, ...) BK_PRINTF_LIKE(1, 2);
static void tileinfo_warning(const char* format, ...) {
  // vsnprintf cuts a longer message to fit, so an overlong warning is shortened rather than
  // overrunning the buffer.
  char text[1100];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The line is named only while a file line is being read; say_lost_textures sets the number to 0
  // for a roost texture that failed outside any line.
  if (tiles_line_number > 0)
    text_report(text_warning, "tileinfo warning: %s (line %d)\n", text, tiles_line_number);
  else
    text_report(text_warning, "tileinfo warning: %s\n", text);
}

// Maps each single-number erode key to its member of tile_params, so the generic branch of
// handle_tileinfo_line can assign through the member pointer; the erode limits and their count
// have their own erode_limit syntax and are not here.
static const struct {
  const char* key;
  float tile_params::*field;
} erode_keys[] = {
    {"erode_depth", &tile_params::erode_depth},
    {"erode_lower", &tile_params::erode_lower},
    {"erode_upper", &tile_params::erode_upper},
    {"erode_displacement", &tile_params::erode_displacement},
    {"erode_radius", &tile_params::erode_radius},
    {"erode_inner_depth", &tile_params::erode_inner_depth},
    {"erode_inner_radius", &tile_params::erode_inner_radius},
    {"erode_min_slope", &tile_params::erode_min_slope},
    {"erode_max_slope", &tile_params::erode_max_slope},
    {"erode_off_speed", &tile_params::erode_off_speed},
    {"erode_on_speed", &tile_params::erode_on_speed},
    {"erode_slip_lower", &tile_params::erode_slip_lower},
    {"erode_slip_upper", &tile_params::erode_slip_upper},
    {"erode_slip_base_scale", &tile_params::erode_slip_base_scale},
    {"erode_slip_scale", &tile_params::erode_slip_scale},
    {"erode_downhill_scale", &tile_params::erode_downhill_scale},
    {"erode_project_to_ground", &tile_params::erode_project_to_ground},
    {"erode_lateral_scale", &tile_params::erode_lateral_scale},
    {"erode_front_scale", &tile_params::erode_front_scale},
};

// Maps each float roost key to its member of roost_type for tileinfo_parse_roost; mode, texture,
// colour and fade are handled apart from this table.
static const struct {
  const char* key;
  float roost_type::*field;
} roost_float_keys[] = {
    {"count", &roost_type::count},
    {"dig", &roost_type::dig},
    {"slip_threshold", &roost_type::slip_threshold},
    {"slow_angle", &roost_type::slow_angle},
    {"fast_angle", &roost_type::fast_angle},
    {"slow_speed", &roost_type::slow_speed},
    {"fast_speed", &roost_type::fast_speed},
    {"size", &roost_type::size},
    {"grow", &roost_type::grow},
    {"drag", &roost_type::drag},
    {"vscale", &roost_type::vscale},
    {"randomize", &roost_type::randomize},
};

// Index c of both tables is the channel of colour[c] and fade[c], in r g b a order.
static const char* const colour_keys[4] = {"r", "g", "b", "a"};
static const char* const fade_keys[4] = {"fade_r", "fade_g", "fade_b", "fade_a"};

// Reads `want` numbers of a line's value, as the line's numbers are read
// everywhere. 1 when they are there (the tile takes them); what follows
// them is named in a warning and not read. 0 when they are not, with why.
static int value_numbers(const char* value, float* out, int want, char* why, size_t size) {
  double v[3];
  const char* p = value;
  // text_take_numbers moves p past what it read, so the fault check looks at what follows the
  // numbers.
  const int got = text_take_numbers(&p, v, want);
  text_numbers_fault(p, got, want, why, size);
  if (got < want) return 0;
  // out is written only when every wanted number is there, so a caller's array is left as it was
  // on failure.
  for (int k = 0; k < want; k++) out[k] = (float)v[k];
  return 1;
}

// One number of a roost word: the whole rest must be a finite number.
static int parse_number(const char* text, double* out) {
  // strtod with no digits leaves end at text, so an empty value fails; isfinite rejects inf and
  // nan.
  char* end;
  const double v = std::strtod(text, &end);
  if (end == text || !std::isfinite(v)) return 0;
  while (*end == ' ' || *end == '\t') end++;
  // Only spaces and tabs may follow the number: "12" and "12  " pass, "12abc" fails.
  if (*end) return 0;
  *out = v;
  return 1;
}

// The integer part of v as a byte pattern (v reduced modulo 256).
static uint8_t byte_of(double v) {
  // Truncates, clamps to the int32 range, then keeps the low eight bits of the two's-complement
  // value: 300 gives 44, 257.9 gives 1, -1 gives 255, 1e10 clamps to 2147483647 and gives 255.
  v = std::trunc(v);
  v = v < -2147483648.0 ? -2147483648.0 : v > 2147483647.0 ? 2147483647.0 : v;
  return (uint8_t)((int64_t)v & 255);
}

static void load_tile_texture(int texture_mode, const char* name, uint32_t* id, uint8_t** pixels, int32_t* width,
                              int32_t* height) {
  // Mode 0 touches none of the outputs; the callers clear them beforehand.
  if (texture_mode == 0) return;
  // Mode 1 wants the RGBA pixels from load_image, and a failed load leaves pixels null and both
  // sizes 0; every other nonzero mode asks load_texture for a texture id instead.
  if (texture_mode == 1) {
    if (terrain_textures.load_image && !terrain_textures.load_image(name, pixels, width, height)) {
      *pixels = nullptr;
      *width = *height = 0;
    }
  } else if (terrain_textures.load_texture) {
    *id = terrain_textures.load_texture(name);
  }
}

// Each reset asks load_texture for "@roost.png" again whenever that hook is set, and leaves mode
// 0, so a reset type stays unused until tileinfo_parse_roost or read_texturelist gives it a mode.
static void reset_roost_type(roost_type* r) {
  r->mode = 0;
  r->texture = terrain_textures.load_texture ? terrain_textures.load_texture("@roost.png") : 0;
  r->count = 10.0f;
  r->dig = 1.0f;
  r->slip_threshold = 4.0f;
  r->slow_angle = 1.5707964f;
  r->fast_angle = 0.19634955f;
  r->slow_speed = 0.0f;
  r->fast_speed = 64.0f;
  r->size = 0.25f;
  r->grow = 4.0f;
  r->drag = 0.5f;
  r->vscale = 1.0f;
  r->randomize = 15.0f;
  for (int c = 0; c < 4; c++) r->colour[c] = 255;
  r->fade[0] = r->fade[1] = r->fade[2] = 0;
  // Colour stays put while alpha drops by 2 each tick.
  r->fade[3] = -2;
}

static void reset_tile_params(tile_params* p) {
  // The memset also zeroes the erode limits and erode_limit_count, so a tile ends up with no limit
  // points until commit_tile or read_texturelist adds the single default.
  std::memset(p, 0, sizeof *p);
  p->erode_depth = 1.0f;
  p->erode_lower = 50.0f;
  p->erode_upper = 150.0f;
  p->erode_displacement = 2.0f;
  p->erode_radius = 4.0f;
  p->erode_inner_depth = 0.125f;
  p->erode_inner_radius = 2.0f;
  p->erode_min_slope = -0.5f;
  p->erode_max_slope = 0.5f;
  p->erode_off_speed = 10.0f;
  p->erode_on_speed = 15.0f;
  p->erode_slip_lower = 0.0f;
  p->erode_slip_upper = 5.0f;
  p->erode_slip_base_scale = 1.0f;
  p->erode_slip_scale = 1.5f;
  p->erode_downhill_scale = 0.0f;
  p->erode_project_to_ground = 1.0f;
  p->erode_lateral_scale = 1.0f;
  p->erode_front_scale = 1.0f;
}

// One limit point at depth 0 with outer and inner scales of 1.
static void set_single_erode_limit(tile_params* p) {
  p->erode_limit_depth[0] = 0.0f;
  p->erode_limit_outer[0] = 1.0f;
  p->erode_limit_inner[0] = 1.0f;
  p->erode_limit_count = 1;
}

void tileinfo_reset_tile(tileinfo_description* d) {
  // The memset zeroes every count, so the first point a file gives overwrites the default at index
  // 0.
  std::memset(d, 0, sizeof *d);
  for (int k = 0; k < tile_curve_points; k++) {
    d->friction_value[k] = 1.0f;
    // Slips at tile_unused_slip mark points as unused, and tile_friction's scan stops at them; in
    // the same way a roll_resist key of 0 ends tile_roll_resist's scan.
    d->friction_slip[k] = k == 0 ? 1.0f : tile_unused_slip;
    d->roll_resist_pair[k][0] = 5.0f;
    d->roll_resist_pair[k][1] = 15.0f;
    d->roll_resist_key[k] = k == 0 ? 1.0f : 0.0f;
  }
  reset_tile_params(&d->params);
  for (auto& r : d->roost_types) reset_roost_type(&r);
}

void tileinfo_parse_roost(tileinfo_description* d, const char* text) {
  // A full description is left as it is; handle_tileinfo_line warns about it before calling here.
  if (d->roost_count >= tile_roost_types) return;
  roost_type* r = &d->roost_types[d->roost_count];
  // Mode 1 ("given") unless a nonzero splash raises it to 2.
  r->mode = 1;
  const size_t length = std::strlen(text);
  // Words are never longer than the text they come from, because quotes are dropped and never
  // added, so length + 1 bytes always hold one word.
  char* word = (char*)xmalloc(length + 1);
  const char* p = text;
  for (;;) {
    while (*p && std::strchr(" \f\n\r\t\b", *p)) p++;
    if (!*p) break;
    size_t w = 0;
    while (*p && !std::strchr(" \f\n\r\t\b", *p)) {
      // Double quotes join text, spaces included, into one word and are themselves dropped:
      // texture="my file.png" becomes the word texture=my file.png.
      if (*p == '"') {
        for (p++; *p && *p != '"'; p++) word[w++] = *p;
        if (*p == '"') p++;
      } else {
        word[w++] = *p++;
      }
    }
    word[w] = 0;
    // The first '=' splits the word into key and value; a word with no '=' never matches a key and
    // is warned about as unknown.
    char* equals = std::strchr(word, '=');
    const char* value = equals ? equals + 1 : "";
    if (equals) *equals = 0;
    double number;
    int known = 0;
    if (equals && std::strcmp(word, "texture") == 0) {
      known = 1;
      if (terrain_textures.load_texture) {
        r->texture = terrain_textures.load_texture(value);
        const int k = d->roost_count;
        // 0 when the texture loaded, the file line when it did not, or -1 when it failed outside
        // any line; commit_tile's say_lost_textures reads these afterwards.
        d->roost_texture_line[k] = r->texture ? 0 : tiles_line_number > 0 ? tiles_line_number : -1;
        std::snprintf(d->roost_texture[k], sizeof d->roost_texture[k], "%.47s", value);
      }
    } else if (equals && std::strcmp(word, "splash") == 0) {
      known = 1;
      // Any nonzero number gives splash mode 2, while 0 keeps mode 1.
      if (!parse_number(value, &number))
        tileinfo_warning("bad splash");
      else if (number != 0.0)
        r->mode = 2;
    }
    for (const auto& key : roost_float_keys) {
      if (known || !equals || std::strcmp(word, key.key) != 0) continue;
      known = 1;
      // The magnitude bound keeps the value within float range before the cast.
      if (parse_number(value, &number) && std::fabs(number) <= 3.0e38)
        r->*key.field = (float)number;
      else
        tileinfo_warning("bad %s", key.key);
    }
    for (int c = 0; c < 4 && !known && equals; c++) {
      if (std::strcmp(word, colour_keys[c]) == 0) {
        known = 1;
        if (parse_number(value, &number))
          r->colour[c] = byte_of(number);
        else
          tileinfo_warning("bad %s", colour_keys[c]);
      } else if (std::strcmp(word, fade_keys[c]) == 0) {
        known = 1;
        // The value is scaled by tick_length before byte_of, and the cast reads the byte as
        // signed: a product of -2 becomes byte 254 and then fade -2.
        if (parse_number(value, &number))
          r->fade[c] = (int8_t)byte_of(number * tick_length);
        else
          tileinfo_warning("bad %s", fade_keys[c]);
      }
    }
    if (!known) {
      // Puts the '=' back so that the warning shows the whole word.
      if (equals) *equals = '=';
      tileinfo_warning("unknown roost parameter '%.40s'", word);
    }
  }
  check_free(word);
  // The slot counts as used even if some of its words were bad; those fields keep their defaults.
  d->roost_count++;
}

// Sorts the first count points of a curve by abscissa: each position takes
// the smallest of the points after it, whole points moving.
template <typename Value>
static void sort_points(float* keys, Value* values, int count) {
  // An exchange sort, quadratic but over at most eight points; the swaps go through memcpy so that
  // Value can be a float[2] row, which cannot be assigned. Keys {5, 1, 3} become {1, 3, 5}, and
  // each value moves with its key.
  if (count < 2) return;
  for (int l = 0; l < count; l++)
    for (int m = l + 1; m < count; m++)
      if (keys[m] < keys[l]) {
        const float k = keys[l];
        keys[l] = keys[m];
        keys[m] = k;
        Value v;
        std::memcpy(&v, &values[l], sizeof v);
        std::memcpy(&values[l], &values[m], sizeof v);
        std::memcpy(&values[m], &v, sizeof v);
      }
}

// The part of a texture string that names transitions: a leading "@" goes,
// then everything before the last "/" goes.
static void transition_name_of(const char* texture, char* out, size_t out_size) {
  // The last '/' itself is kept: "@tex/grass.png" gives "/grass.png", while "grass.png" stays as
  // it is.
  if (*texture == '@') texture++;
  const char* slash = std::strrchr(texture, '/');
  std::snprintf(out, out_size, "%s", slash ? slash : texture);
}

// Says the textures of a committed tile that did not load, each with its
// line.
static void say_lost_textures(int t, const tileinfo_description* d) {
  // The current line number is saved and restored, so each warning names the line its texture was
  // given on and reading then goes on as before.
  const int saved = tiles_line_number;
  if (d->texture_line) {
    tiles_line_number = d->texture_line;
    tileinfo_warning("tile %d's texture '%s' can't be loaded", t,
                     text_quote(d->texture, std::strlen(d->texture), 100).text);
  }
  for (int k = 0; k < d->roost_count && k < tile_roost_types; k++)
    if (d->roost_texture_line[k]) {
      // A roost mark of -1 (failed outside any line) becomes 0, so that warning names no line.
      tiles_line_number = d->roost_texture_line[k] > 0 ? d->roost_texture_line[k] : 0;
      tileinfo_warning("tile %d's roost texture '%s' can't be loaded", t,
                       text_quote(d->roost_texture[k], std::strlen(d->roost_texture[k]), 100).text);
    }
  tiles_line_number = saved;
}

// Copies the description into slot t of the field; the curves are sorted first so that the lookups
// can scan them in rising order.
static void commit_tile(height_field* field, int t, tileinfo_description* d, char* transition_name) {
  say_lost_textures(t, d);
  // A tile with no name takes its texture string, cut to 47 characters.
  if (d->name[0])
    std::snprintf(field->tile_names[t], tile_name_bytes, "%s", d->name);
  else
    std::snprintf(field->tile_names[t], tile_name_bytes, "%.47s", d->texture);
  field->tile_textures[t] = d->texture_id;
  field->tile_image_pixels[t] = d->image_pixels;
  field->tile_image_width[t] = d->image_width;
  field->tile_image_height[t] = d->image_height;
  field->slip_function[t] = d->slip_function;
  // Only the first count points are sorted; the unused points after them keep their default
  // markers at the end.
  sort_points(d->friction_slip, d->friction_value, d->friction_count);
  sort_points(d->roll_resist_key, d->roll_resist_pair, d->roll_resist_count);
  std::memcpy(field->friction_value[t], d->friction_value, sizeof d->friction_value);
  std::memcpy(field->friction_slip[t], d->friction_slip, sizeof d->friction_slip);
  std::memcpy(field->roll_resist_pair[t], d->roll_resist_pair, sizeof d->roll_resist_pair);
  std::memcpy(field->roll_resist_key[t], d->roll_resist_key, sizeof d->roll_resist_key);
  std::memcpy(field->roost_types[t], d->roost_types, sizeof d->roost_types);
  // A tile whose entry gave no erode_limit lines gets the single default limit.
  if (d->params.erode_limit_count == 0) set_single_erode_limit(&d->params);
  field->tile_params[t] = d->params;
  // The transition name goes into the caller's row for this tile, for set_transition_codes once
  // all tiles are read.
  transition_name_of(d->texture, transition_name, tileinfo_line_bytes + 1);
}

// Codes pack the first tile in bits 16 and up, the second in bits 8 to 15, and the corner bits
// below that. When a name matches nothing, tile t is paired with itself with no corner bits: t = 3
// gives 0x030300.
static void set_transition_codes(height_field* field, char (*transition_names)[tileinfo_line_bytes + 1]) {
  const char* names[tile_table_size];
  for (int t = 0; t < field->tile_count; t++) names[t] = transition_names[t];
  for (int t = 0; t < field->tile_count; t++) {
    const int32_t code = match_tile_transitions(names[t], names, field->tile_count);
    // Only -1 is replaced here, so the 0xFFFFFF00 code from match_tile_transitions is stored as it
    // is.
    field->transition_codes[t] = code == -1 ? (t << 16) | (t << 8) : code;
  }
}

static int is_line_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next line of a tile file that its reader can take: a line with a NUL
// byte or longer than 1024 bytes is skipped with a warning, as any bad line
// of the file; a last line without its line end is read and noted.
static int next_tile_line(text_line_reader* r, const char* file) {
  for (;;) {
    if (!text_line_read(r)) return 0;
    // The number is set before any warning, so the skip warning below names this line.
    tiles_line_number = r->number;
    // A last line that has no line end is noted only if it holds something besides spaces and
    // tabs.
    if (!r->ended && r->length > 0 && r->text[std::strspn(r->text, " \t")])
      text_note_unended(file, r->number, r->text, r->length);
    if (!text_line_damaged(r)) return 1;
    tileinfo_warning("the line %s and is skipped", text_line_damage(r));
  }
}

// A value's numbers: taken when there, with a warning for anything after
// them; else the key's own warning (`bad`) with why. 1 when taken.
static int take_numbers(const char* keyword, const char* value, float* out, int want, const char* bad) {
  char why[200];
  if (!value_numbers(value, out, want, why, sizeof why)) {
    tileinfo_warning("%s: %s", bad, why);
    return 0;
  }
  // A non-empty why here means text followed the numbers; the numbers are still taken.
  if (why[0]) tileinfo_warning("%s %s: the rest of the line is not read", keyword, why);
  return 1;
}

// *entry_line: the first line of the entry being read, 0 between entries.
static void handle_tileinfo_line(height_field* field, tileinfo_description* d, char* line, int* committed,
                                 char (*transition_names)[tileinfo_line_bytes + 1], int* entry_line) {
  char* keyword = line;
  while (is_line_blank(*keyword)) keyword++;
  // A blank line returns before entry_line is set, so blank lines between entries never start one.
  if (!*keyword) return;
  // The first non-blank line of an entry is what unclosed_entry reports if the file ends before
  // its addtile.
  if (!*entry_line) *entry_line = tiles_line_number;
  char* value = keyword;
  while (*value && !is_line_blank(*value)) value++;
  // With no value after the keyword, value is left at the end of the line, an empty string.
  if (*value) {
    *value++ = 0;
    while (*value == ' ' || *value == '\t') value++;
  }
  // Cuts the value at its first CR or LF.
  value[std::strcspn(value, "\r\n")] = 0;

  float f[3];
  if (std::strcmp(keyword, "addtile") == 0) {
    // addtile commits the description built so far into the next slot, then starts a fresh one.
    // Keys before it apply to that tile: a repeated name or texture replaces the earlier one,
    // while friction, roll_resist, roost and erode_limit lines add points.
    commit_tile(field, *committed, d, transition_names[*committed]);
    (*committed)++;
    tileinfo_reset_tile(d);
    *entry_line = 0;
  } else if (std::strcmp(keyword, "name") == 0) {
    std::snprintf(d->name, sizeof d->name, "%.47s", value);
  } else if (std::strcmp(keyword, "texture") == 0) {
    std::snprintf(d->texture, sizeof d->texture, "%s", value);
    // Cleared so that an earlier texture line of the same entry leaves no result behind when this
    // load fails or does nothing.
    d->image_pixels = nullptr;
    d->texture_id = 0;
    load_tile_texture(field->texture_mode, value, &d->texture_id, &d->image_pixels, &d->image_width,
                      &d->image_height);
    const int loaded = field->texture_mode == 1 ? d->image_pixels != nullptr : d->texture_id != 0;
    const int tried = field->texture_mode == 1 ? terrain_textures.load_image != nullptr
                                               : field->texture_mode != 0 && terrain_textures.load_texture;
    // A failure is recorded only when a hook actually tried to load, so mode 0 or a missing hook
    // never produces a lost-texture warning.
    d->texture_line = tried && !loaded ? tiles_line_number : 0;
  } else if (std::strcmp(keyword, "friction") == 0) {
    // The empty branch is there because take_numbers has already warned.
    if (!take_numbers(keyword, value, f, 2, "bad friction parameters")) {
    } else if (d->friction_count >= tile_curve_points) {
      tileinfo_warning("too many friction points");
    } else {
      // A negative speed would fold onto a positive one when the curve is
      // read in squared speed.
      const float slip = f[1] < 0.0f ? 0.0f : f[1] > tile_max_slip ? tile_max_slip : f[1];
      d->friction_value[d->friction_count] = f[0] <= 0.0f ? 0.0f : f[0];
      d->friction_slip[d->friction_count] = slip;
      d->friction_count++;
    }
  } else if (std::strcmp(keyword, "slip_function") == 0) {
    if (take_numbers(keyword, value, f, 1, "bad slip_function")) {
      // Truncated and clamped to the int32 range: "1.7" stores 1 with a warning, and values
      // outside 0 to 2 are kept but warned about. tile_friction reads 1 and 2 in plain speed and
      // every other value in squared speed.
      const double v = std::trunc((double)f[0]);
      d->slip_function = v < -2147483647.0 ? -2147483647 : v > 2147483647.0 ? 2147483647 : (int32_t)v;
      if (v != (double)f[0])
        tileinfo_warning("bad slip_function: '%s' is no whole number; %d is taken", text_quote_word(value).text,
                         (int)d->slip_function);
      else if (v < 0 || v > 2)
        tileinfo_warning("bad slip_function");
    }
  } else if (std::strcmp(keyword, "roll_resist") == 0) {
    if (!take_numbers(keyword, value, f, 3, "bad roll_resist parameters")) {
    } else if (d->roll_resist_count >= tile_curve_points) {
      tileinfo_warning("too many roll_resist points");
    } else {
      const int k = d->roll_resist_count++;
      d->roll_resist_pair[k][0] = f[0] <= 0.0f ? 0.0f : f[0];
      d->roll_resist_pair[k][1] = f[1] < 0.0f ? 0.0f : f[1];
      // The floor keeps each given key above 0, because tile_roll_resist reads a key of 0 as the
      // end of the list; a key of 0 becomes 1/1048576.
      d->roll_resist_key[k] = f[2] <= tile_min_roll_speed ? tile_min_roll_speed : f[2];
    }
  } else if (std::strcmp(keyword, "roost") == 0) {
    // Checked here so that the warning is given; tileinfo_parse_roost would just return.
    if (d->roost_count >= tile_roost_types)
      tileinfo_warning("too many roost types");
    else
      tileinfo_parse_roost(d, value);
  } else if (std::strcmp(keyword, "erode_limit") == 0) {
    tile_params* p = &d->params;
    const int k = p->erode_limit_count;
    if (k >= tile_erode_limit_points) {
      tileinfo_warning("too many erode limits");
    } else if (!take_numbers(keyword, value, f, 3, "bad erode_limit")) {
    } else if (k > 0 && f[0] <= p->erode_limit_depth[k - 1]) {
      tileinfo_warning("erode_limit depth <= prev depth");
    } else {
      p->erode_limit_depth[k] = f[0];
      p->erode_limit_outer[k] = f[1];
      p->erode_limit_inner[k] = f[2];
      p->erode_limit_count = k + 1;
    }
  } else {
    // Any other keyword is looked up among the single-number erode keys, and a match returns
    // before the unknown-identifier warning.
    for (const auto& key : erode_keys) {
      if (std::strcmp(keyword, key.key) != 0) continue;
      char bad[64];
      std::snprintf(bad, sizeof bad, "bad %s", key.key);
      if (take_numbers(keyword, value, f, 1, bad)) d->params.*key.field = f[0];
      return;
    }
    tileinfo_warning("Unknown identifier '%s'", text_quote(keyword, std::strlen(keyword), 100).text);
  }
}

int read_tileinfo(height_field* field, stream* s) {
  // The description being built and one transition-name row for each of the 256 possible tiles.
  tileinfo_description* d = (tileinfo_description*)xmalloc(sizeof *d);
  auto transition_names = (char(*)[tileinfo_line_bytes + 1])xmalloc(tile_table_size * (tileinfo_line_bytes + 1));
  text_line_reader lines;
  text_line_reader_open(&lines, s, tileinfo_line_bytes);
  tileinfo_reset_tile(d);
  int committed = 0, entry_line = 0;
  tiles_line_number = 0;
  // Once 256 tiles are committed, the rest of the file is not read. The entry still being built
  // when the file ends is never committed.
  while (committed < tile_table_size && next_tile_line(&lines, "tileinfo"))
    handle_tileinfo_line(field, d, lines.text, &committed, transition_names, &entry_line);
  tiles_line_number = 0;
  // Reading stops at a full table on purpose; only an end of file can cut
  // an entry short.
  unclosed_entry.line = committed < tile_table_size ? entry_line : 0;
  unclosed_entry.tile = committed;
  // The name of the entry left open, so tileinfo_unclosed_text can name it later.
  std::snprintf(unclosed_entry.name, sizeof unclosed_entry.name, "%.47s", d->name[0] ? d->name : d->texture);
  field->tile_count = committed;
  // Codes are computed only once every name is known, because a transition name may refer to a
  // tile listed after it.
  set_transition_codes(field, transition_names);
  text_line_reader_close(&lines);
  check_free(transition_names);
  check_free(d);
  // Always returns 1; problems show up only as warnings.
  return 1;
}

// Each non-blank line is one tile: an optional friction value and roll_resist pair (1, 5, 15 when
// absent) followed by a texture name, which gets an '@' in front.
int read_texturelist(height_field* field, stream* s) {
  auto transition_names = (char(*)[tileinfo_line_bytes + 1])xmalloc(tile_table_size * (tileinfo_line_bytes + 1));
  text_line_reader lines;
  text_line_reader_open(&lines, s, tileinfo_line_bytes);
  char* texture = (char*)xmalloc(tileinfo_line_bytes + 2);
  roost_type roost;
  int t = 0;
  tiles_line_number = 0;
  unclosed_entry.line = 0;  // one tile a line: no entry to cut
  while (t < tile_table_size && next_tile_line(&lines, "texturelist")) {
    const char* p = lines.text;
    while (is_line_blank(*p)) p++;
    if (!*p) continue;
    float f[3] = {1.0f, 5.0f, 15.0f};
    const char* name = p;
    const char* q = p;
    double v[3];
    // The numbers count only when all three are there; otherwise the whole line, digits included,
    // is the name, so "1 2 grass.png" names "@1 2 grass.png".
    if (text_take_numbers(&q, v, 3) == 3) {
      for (int k = 0; k < 3; k++) f[k] = (float)v[k];
      while (*q == ' ' || *q == '\t') q++;
      name = q;
    }
    const size_t name_length = std::strlen(name);
    // Lines are at most 1024 bytes, so the '@', the name and the NUL fit in tileinfo_line_bytes +
    // 2.
    std::snprintf(texture, tileinfo_line_bytes + 2, "@%.*s", (int)name_length, name);

    field->tile_names[t][0] = 0;
    // Every point gets the same friction value, but only point 0 is live (slip 1); the rest carry
    // the unused markers.
    for (int k = 0; k < tile_curve_points; k++) {
      field->friction_value[t][k] = f[0];
      field->friction_slip[t][k] = k == 0 ? 1.0f : tile_unused_slip;
      field->roll_resist_pair[t][k][0] = f[1];
      field->roll_resist_pair[t][k][1] = f[2];
      field->roll_resist_key[t][k] = k == 0 ? 1.0f : 0.0f;
    }
    for (int k = 0; k < tile_roost_types; k++) {
      reset_roost_type(&roost);
      // Only the first roost type is given; each of the four resets calls the roost texture hook
      // again.
      roost.mode = k == 0 ? 1 : 0;
      field->roost_types[t][k] = roost;
    }
    reset_tile_params(&field->tile_params[t]);
    set_single_erode_limit(&field->tile_params[t]);
    field->slip_function[t] = 0;
    field->tile_textures[t] = 0;
    field->tile_image_pixels[t] = nullptr;
    field->tile_image_width[t] = field->tile_image_height[t] = 0;
    load_tile_texture(field->texture_mode, texture, &field->tile_textures[t], &field->tile_image_pixels[t],
                      &field->tile_image_width[t], &field->tile_image_height[t]);
    const int loaded = field->texture_mode == 1 ? field->tile_image_pixels[t] != nullptr : field->tile_textures[t] != 0;
    // Unlike read_tileinfo, this warns whenever the mode is nonzero and nothing loaded, whether or
    // not a hook was there to try.
    if (field->texture_mode != 0 && !loaded)
      text_report(text_warning, "texturelist warning: tile %d's texture '%s' can't be loaded (line %d)\n", t,
                  text_quote(texture, std::strlen(texture), 100).text, lines.number);
    transition_name_of(texture, transition_names[t], tileinfo_line_bytes + 1);
    t++;
  }
  tiles_line_number = 0;
  field->tile_count = t;
  set_transition_codes(field, transition_names);
  check_free(texture);
  text_line_reader_close(&lines);
  check_free(transition_names);
  return 1;
}

int tileinfo_unclosed_text(const char* file, uint32_t cells, char* text, int size) {
  // 0 means the last tileinfo read ended on a whole entry, so there is nothing to write.
  if (!unclosed_entry.line) return 0;
  const int t = unclosed_entry.tile;
  char named[tile_name_bytes + 4] = "";
  if (unclosed_entry.name[0]) std::snprintf(named, sizeof named, " '%s'", unclosed_entry.name);
  char tail[120];
  // With t = 5 and 12 cells this reads "the 12 tilemap cells that name it show tile 4".
  if (cells && t > 0)
    std::snprintf(tail, sizeof tail, "the %u tilemap cells that name it show tile %d", cells, t - 1);
  else
    std::snprintf(tail, sizeof tail, "no tilemap cell names it");
  // %.700s caps the file name so that the rest of the message still fits in a reasonably sized
  // buffer.
  std::snprintf(text, (size_t)size,
                "'%.700s' line %d: the file ends inside the entry of tile %d%s, before its addtile: the tile is not "
                "read, and %s",
                file, unclosed_entry.line, t, named, tail);
  return 1;
}

// The index the cut entry would have had, or -1 when there is none.
int tileinfo_unclosed_tile() { return unclosed_entry.line ? unclosed_entry.tile : -1; }

// Length of a tile name up to its first '.', or -1 when it has none.
static int stem_length(const char* name) {
  const char* dot = std::strchr(name, '.');
  return dot ? (int)(dot - name) : -1;
}

// The first tile whose name, up to its '.', starts text and is followed
// there by '-'; -1 when none.
static int match_part(const char* text, const char* const* names, int count) {
  for (int i = 0; i < count; i++) {
    const int length = stem_length(names[i]);
    if (length < 0) continue;
    if (std::strncmp(text, names[i], (size_t)length) == 0 && text[length] == '-') return i;
  }
  return -1;
}

// Reads a name as "<stem i>-alt<digit>..." or "<stem i>-<stem j>-<four 0/1 digits>". With tiles
// "grass.png" (0) and "mud.png" (1), "grass-mud-1010.png" gives 0x0000010A, and "grass-alt2.png"
// gives 0, the pair of tile 0 with itself.
int32_t match_tile_transitions(const char* name, const char* const* names, int count) {
  const int i = match_part(name, names, count);
  // -1 only when the first part matches no tile.
  if (i < 0) return -1;
  const char* second = name + stem_length(names[i]) + 1;
  if (std::strncmp(second, "alt", 3) == 0 && second[3] >= '0' && second[3] <= '9') return (i << 16) | (i << 8);
  const int j = match_part(second, names, count);
  if (j < 0) return (int32_t)0xFFFFFF00u;
  const char* corners = second + stem_length(names[j]) + 1;
  int bits = 0;
  for (int k = 0; k < 4; k++) {
    // A corner character other than 0 or 1 gives the pair code without corner bits.
    if (corners[k] != '0' && corners[k] != '1') return (i << 16) | (j << 8);
    bits = (bits << 1) | (corners[k] - '0');
  }
  return (i << 16) | (j << 8) | bits;
}

float tile_friction(const height_field* field, int tile, float v) {
  const float* x = field->friction_slip[tile];
  const float* value = field->friction_value[tile];
  const int sf = field->slip_function[tile];
  // Squared mode compares v*v with each slip squared, so a negative speed gives the same result as
  // a positive one.
  const int squared = sf != 1 && sf != 2;
  const float measure = squared ? v * v : v;
  int j = 0;
  while (j < tile_curve_points && x[j] < tile_unused_slip && (squared ? x[j] * x[j] : x[j]) <= measure) j++;
  // Below the first point the first value holds, and past the last live point the last value
  // holds; there is no extrapolation.
  if (j == 0) return value[0];
  if (j == tile_curve_points || x[j] >= tile_unused_slip) return value[j - 1];
  const float low = squared ? x[j - 1] * x[j - 1] : x[j - 1];
  const float high = squared ? x[j] * x[j] : x[j];
  const float t = tile_param_ramp(measure, low, high);
  return value[j - 1] + t * (value[j] - value[j - 1]);
}

void tile_roll_resist(const height_field* field, int tile, float e, float* a, float* b) {
  const float* key = field->roll_resist_key[tile];
  const float(*pair)[2] = field->roll_resist_pair[tile];
  int j = 0;
  while (j < tile_curve_points && key[j] != 0.0f && key[j] <= e) j++;
  if (j == 0) {
    *a = pair[0][0];
    *b = pair[0][1];
    return;
  }
  if (j == tile_curve_points || key[j] == 0.0f) {
    *a = pair[j - 1][0];
    *b = pair[j - 1][1];
    return;
  }
  // Both members of the pair are interpolated with the same t.
  const float t = tile_param_ramp(e, key[j - 1], key[j]);
  *a = pair[j - 1][0] + t * (pair[j][0] - pair[j - 1][0]);
  *b = pair[j - 1][1] + t * (pair[j][1] - pair[j - 1][1]);
}

float tile_param_ramp(float x, float low, float high) {
  // Equal bounds give a step: 1 above low, otherwise 0, so there is no division by zero.
  if (high == low) return x > low ? 1.0f : 0.0f;
  // x = 5 with low 4 and high 8 gives 0.25; the result is clamped to 0 to 1.
  const float t = (x - low) / (high - low);
  return t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
}

int tile_at(const height_field* field, float x, float z) {
  if (!field->tilemap) return 0;
  const int q = 1 << field->n;
  // The tilemap has 2^n cells a side, each two vertex spacings wide: with spacing 2, x = 10 gives
  // 2.5, which truncates to column 2.
  float fc = x * 0.5f / field->spacing;
  float fr = z * 0.5f / field->spacing;
  // !(fc > 0) sends negatives and NaN to cell 0.
  fc = !(fc > 0.0f) ? 0.0f : fc > (float)(q - 1) ? (float)(q - 1) : fc;
  fr = !(fr > 0.0f) ? 0.0f : fr > (float)(q - 1) ? (float)(q - 1) : fr;
  return field->tilemap[(int)fr * q + (int)fc];
}

int ground_tile_at(const height_field* field, float x, float z) {
  if (!field->tilemap || field->n < 0) return 0;
  const int q = 1 << field->n;
  // Unlike tile_at, a spacing of 0 or less is guarded against, and the position rounds to the
  // nearest cell: x = 10 with spacing 2 gives 2.5, which rounds to column 3.
  float fc = field->spacing > 0 ? x * 0.5f / field->spacing : 0.0f;
  float fr = field->spacing > 0 ? z * 0.5f / field->spacing : 0.0f;
  // A point off the map (or not a number) reads the nearest edge cell.
  fc = !(fc > 0.0f) ? 0.0f : fc > (float)(q - 1) ? (float)(q - 1) : fc;
  fr = !(fr > 0.0f) ? 0.0f : fr > (float)(q - 1) ? (float)(q - 1) : fr;
  const int column = std::min((int)std::lround(fc), q - 1);
  const int row = std::min((int)std::lround(fr), q - 1);
  return field->tilemap[row * q + column];
}

float ground_tile_grip(const height_field* field, int tile) {
  // A tile outside the table gives grip 0; otherwise the value of its first friction point.
  if (tile < 0 || tile >= tile_table_size) return 0;
  return field->friction_value[tile][0];
}
