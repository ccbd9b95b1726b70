// Glyph cells, measuring and laying out text, and stamping digits: the parts
// of the fonts that need no GL.
#include "assets/font.h"

#include <cmath>
#include <cstring>

font font_main;
font font_numbers;
font font_numbers_condensed;

// Indexed by the low four drawing-flag bits: bit 0 red, bit 1 green, bit 2 blue, and bit 3
// (text_flag_bold) raises 0.75 to full intensity, so bold red (8 | 1 = 9) is {1, 0, 0}.
const float text_palette[16][3] = {
    {0, 0, 0},       {0.75f, 0, 0},    {0, 0.75f, 0},    {0.75f, 0.75f, 0},
    {0, 0, 0.75f},   {0.75f, 0, 0.75f}, {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f},
    {0, 0, 0},       {1, 0, 0},        {0, 1, 0},        {1, 1, 0},
    {0, 0, 1},       {1, 0, 1},        {0, 1, 1},        {1, 1, 1},
};

// The advance, in row heights, of every byte that the glyph list never names.
static const float no_glyph_advance = 2.0f / 3.0f;

// Only overwrites the fields: a texture or pixel buffer the record still owns is not released
// here, so it must be freed before this call.
void font_reset(font* f) {
  f->texture = 0;
  f->pixels = nullptr;
  f->width = 0;
  f->height = 0;
  std::memset(f->cells, 0, sizeof f->cells);
  for (float& a : f->advances) a = no_glyph_advance;
}

// Compares all four RGBA bytes. There is no bounds check, so callers keep x within 0..width-1 and
// y within 0..height-1.
static int same_pixel(const uint8_t* pixels, int width, int x, int y, const uint8_t m[4]) {
  return std::memcmp(pixels + ((size_t)y * width + x) * 4, m, 4) == 0;
}

// The first x > from in row y holding the separator, else width.
static int next_in_row(const uint8_t* pixels, int width, int y, int from, const uint8_t m[4]) {
  // Starting at from + 1 means the separator at from is not found again, so successive calls step
  // one cell edge at a time.
  for (int x = from + 1; x < width; x++)
    if (same_pixel(pixels, width, x, y, m)) return x;
  return width;
}

// The first y > from in column 0 holding the separator, else height.
static int next_in_column(const uint8_t* pixels, int width, int height, int from,
                          const uint8_t m[4]) {
  for (int y = from + 1; y < height; y++)
    if (same_pixel(pixels, width, 0, y, m)) return y;
  return height;
}

// The colour of the top-left pixel is the separator. Column 0 marks the top row of each band. In
// that row, each separator starts a cell that ends at the next one, and glyphs take the cells in
// order, band after band. In the test picture, separators at x 0, 3, 7 and 9 on row 0 and a band
// edge at row 5 give 'a' the cell 0..3 by 0..5.
void font_scan_cells(font* f, uint8_t* pixels, int width, int height, const char* glyphs) {
  uint8_t m[4];
  std::memcpy(m, pixels, 4);
  int y0 = 0, x0 = 0;
  int x1 = next_in_row(pixels, width, 0, 0, m);
  int y1 = next_in_column(pixels, width, height, 0, m);
  for (const unsigned char* g = (const unsigned char*)glyphs; *g; g++) {
    // x1 == width means no separator is left in this band's top row. Whatever lies right of the
    // last separator is no cell, so the next glyph moves to the band below, whose top row is y1.
    if (x1 == width) {
      // Past the last band the glyphs start again at the first.
      y0 = y1 == height ? 0 : y1;
      x0 = 0;
      x1 = next_in_row(pixels, width, y0, 0, m);
      y1 = next_in_column(pixels, width, height, y0, m);
    }
    // Cells are indexed by byte value, so a byte that is listed twice keeps only its last cell.
    float* cell = f->cells[*g];
    cell[0] = (float)x0 / (float)width;
    cell[1] = (float)y0 / (float)height;
    cell[2] = (float)x1 / (float)width;
    cell[3] = (float)y1 / (float)height;
    // The advance is the pixel width over the band's pixel height, for example 3 / 5 for 'a'. Both
    // differences are positive because each search starts past its own edge.
    f->advances[*g] = (float)(x1 - x0) / (float)(y1 - y0);
    x0 = x1;
    x1 = next_in_row(pixels, width, y0, x0, m);
  }
  // The space gets no cell but takes the advance of '-'. After a reset, that is 2/3 when '-' is
  // not in the list.
  f->advances[(unsigned char)' '] = f->advances[(unsigned char)'-'];

  static const uint8_t clear[4] = {255, 255, 255, 0};
  for (int y = 0; y < height; y++) {
    // Only row 0 and the rows marked in column 0 are band tops. Separator-coloured pixels anywhere
    // else stay as they are.
    if (y > 0 && !same_pixel(pixels, width, 0, y, m)) continue;
    for (int x = y == 0 ? 1 : 0; x < width; x++)
      if (same_pixel(pixels, width, x, y, m)) std::memcpy(pixels + ((size_t)y * width + x) * 4, clear, 4);
  }
  // The reference pixel goes last: every comparison above needed it.
  std::memcpy(pixels, clear, 4);
}

// Skips the ESC, an optional '[', any bytes below '@' or DEL, and then one final byte. Bytes
// 128..255 are negative as signed chars, so they count as parameters. For "\033[1;31mab" the
// result points at 'a'. For an empty string it is p itself.
const char* text_skip_colour(const char* p) {
  if (!*p) return p;
  p++;  // ESC
  if (*p == '[') p++;
  while (*p && ((signed char)*p < '@' || *p == 127)) p++;
  // Text that ends inside a sequence ends there.
  if (*p) p++;
  return p;
}

// Moves a pen along the text. Glyphs add their advance, CR or LF sends the pen back to 0, and
// colour sequences add nothing. The result is the furthest pen position reached, which is 0 for
// empty text.
float font_text_width(const font* f, const char* text) {
  const float tab = 8.0f * f->advances[(unsigned char)' '];
  float x = 0, result = 0;
  const char* p = text;
  while (*p) {
    const unsigned char c = (unsigned char)*p;
    if (c == 27) {
      p = text_skip_colour(p);
      continue;
    }
    p++;
    if (c == '\r' || c == '\n') {
      x = 0;
      continue;
    }
    // A tab jumps to the next multiple of eight space advances and moves on even from a stop. With
    // spaces of 0.5, "abcd\tb" goes from 4 to 8 and then to 9. If the space advance is not
    // positive, tabs do nothing.
    if (c == '\t')
      x = tab > 0 ? (std::floor(x / tab) + 1.0f) * tab : x;
    else
      x += f->advances[c];
    if (x > result) result = x;
  }
  return result;
}

float text_width(const char* text) { return font_text_width(&font_main, text); }

// Advances like font_text_width, but stops at the first glyph that would pass width. The first
// glyph is always taken, so the row always moves on. With unit glyphs, 0.5 spaces and width 6,
// "abc def ghi" reaches 6.5 on 'f', so the row is "abc ".
size_t font_wrap_row(const font* f, const char* text, float width, const char** next) {
  const float tab = 8.0f * f->advances[(unsigned char)' '];
  float x = 0;
  const char* p = text;
  const char* end = nullptr;         // the row's end when it breaks here
  const char* after_space = nullptr;  // just past the row's last space
  int glyphs = 0;
  while (*p && *p != '\n' && *p != '\r') {
    const unsigned char c = (unsigned char)*p;
    if (c == 27) {
      p = text_skip_colour(p);
      continue;
    }
    const float to = c == '\t' ? (tab > 0 ? (std::floor(x / tab) + 1.0f) * tab : x) : x + f->advances[c];
    if (to > width && glyphs > 0) {
      // A space that overflows ends the row where it stands, and the skip below drops it.
      // Otherwise the row breaks after the last space, or before the overflowing glyph if the row
      // had no space.
      end = c == ' ' || !after_space ? p : after_space;
      break;
    }
    x = to;
    p++;
    glyphs++;
    if (c == ' ') after_space = p;
  }
  if (!end) end = p;
  // The next row skips the spaces at the break, then one CR and one LF, so "\r\n" ends a single
  // row. These bytes are never counted in the returned length.
  const char* n = end;
  while (*n == ' ') n++;
  if (*n == '\r') n++;
  if (*n == '\n') n++;
  *next = n;
  return (size_t)(end - text);
}

// Pixel column or row of a cell edge; rounded so that a fraction stored as
// a float still lands on the separator it came from.
static int cell_edge(float fraction, int size) { return (int)std::floor(fraction * (float)size + 0.5f); }

// Sums the pixel widths of the glyphs, with no gaps, and keeps the tallest pixel height. Colour
// sequences are skipped.
static void measure_digits(const font* f, const char* text, int* total, int* tallest) {
  *total = 0;
  *tallest = 0;
  for (const char* p = text; *p;) {
    if (*p == 27) {
      p = text_skip_colour(p);
      continue;
    }
    const float* cell = f->cells[(unsigned char)*p++];
    *total += cell_edge(cell[2], f->width) - cell_edge(cell[0], f->width);
    const int h = cell_edge(cell[3], f->height) - cell_edge(cell[1], f->height);
    if (h > *tallest) *tallest = h;
  }
}

void render_digits_to_pixels(uint8_t* pixels, int width, int height, float r, float g, float b,
                             float a, const char* text) {
  const font* f = &font_numbers;
  if (!f->pixels) return;
  int total, tallest;
  measure_digits(f, text, &total, &tallest);
  // Normal digits may overhang the plate by up to an eighth of its width before the condensed font
  // is tried, and only if that font has pixels. A 20-wide plate allows 22 pixels, so four 6 px
  // digits (24) switch to condensed.
  if ((width * 9) / 8 < total && font_numbers_condensed.pixels) {
    f = &font_numbers_condensed;
    measure_digits(f, text, &total, &tallest);
  }
  const float colour[3] = {r, g, b};
  // Halving with integers centres the number: 24 px on a 32-wide plate start at 16 - 12 = 4. The
  // start goes negative when the number is larger than the plate.
  int x = width / 2 - total / 2;
  const int y = height / 2 - tallest / 2;
  for (const char* p = text; *p;) {
    if (*p == 27) {
      p = text_skip_colour(p);
      continue;
    }
    const float* cell = f->cells[(unsigned char)*p++];
    const int sx0 = cell_edge(cell[0], f->width), sy0 = cell_edge(cell[1], f->height);
    const int gw = cell_edge(cell[2], f->width) - sx0;
    const int gh = cell_edge(cell[3], f->height) - sy0;
    for (int j = 0; j < gh; j++) {
      const int dy = y + j, sy = sy0 + j;
      // Pixels outside the plate or outside the font image are skipped, so an oversized number is
      // clipped.
      if (dy < 0 || dy >= height || sy < 0 || sy >= f->height) continue;
      for (int i = 0; i < gw; i++) {
        const int dx = x + i, sx = sx0 + i;
        if (dx < 0 || dx >= width || sx < 0 || sx >= f->width) continue;
        const uint8_t* s = f->pixels + ((size_t)sy * f->width + sx) * 4;
        uint8_t* d = pixels + ((size_t)dy * width + dx) * 4;
        // The ink's colour times the caller's colour is blended over the plate by the source alpha
        // times a. Opaque ink of 10 with colour 1 and a 1 stays 10.
        const float alpha = (float)s[3] / 255.0f * a;
        for (int c = 0; c < 3; c++)
          d[c] = (uint8_t)(((float)s[c] / 255.0f * colour[c] * alpha +
                            (float)d[c] / 255.0f * (1.0f - alpha)) *
                           255.0f);
        // With alpha 1 the pixel becomes fully opaque, whatever the plate held.
        d[3] = (uint8_t)((alpha * alpha + (float)d[3] / 255.0f * (1.0f - alpha)) * 255.0f);
      }
    }
    x += gw;
  }
}

// Applies the parameters of "ESC [ ... m" to the drawing flags.
static int apply_colour_codes(int flags, const int* codes, int count) {
  // An empty list, as in "\033[m", resets like code 0: the caller colour comes back, the shadow
  // bit is kept, and bold and palette are dropped.
  if (count == 0) return text_flag_caller_colour | (flags & text_flag_shadow);
  // Codes 30..37 act only in the normal pass and 40..47 only in the shadow pass. Either one drops
  // the caller colour and picks a palette entry with the bold bit kept, so in the shadow pass the
  // caller colour survives foreground codes.
  for (int i = 0; i < count; i++) {
    const int code = codes[i];
    if (code == 0)
      flags = text_flag_caller_colour | (flags & text_flag_shadow);
    else if (code == 1)
      flags |= text_flag_bold;
    else if (code == 22)
      flags &= ~text_flag_bold;
    else if (code >= 30 && code <= 37 && !(flags & text_flag_shadow))
      flags = (flags & text_flag_bold) | (code - 30);
    else if (code >= 40 && code <= 47 && (flags & text_flag_shadow))
      flags = (flags & (text_flag_bold | text_flag_shadow)) | (code - 40);
  }
  return flags;
}

// Reads the colour codes of the sequence at the ESC at p and returns the
// new flags (unchanged unless the sequence ends in "m").
static int read_colour_sequence(const char* p, int flags) {
  if (p[1] != '[') return flags;
  p += 2;
  int codes[64];
  int count = 0;
  // Keeps at most 64 codes and stops at the first byte that is neither a digit nor a separating
  // ';'.
  while (count < 64 && *p >= '0' && *p <= '9') {
    int v = 0;
    while (*p >= '0' && *p <= '9') {
      // Once v reaches 100000, further digits are ignored, so v stays below 1000000 and cannot
      // overflow. Such values match no code.
      if (v < 100000) v = v * 10 + (*p - '0');
      p++;
    }
    codes[count++] = v;
    if (*p != ';') break;
    p++;
  }
  // A sequence that does not end in 'm' leaves flags unchanged.
  if (*p != 'm') return flags;
  return apply_colour_codes(flags, codes, count);
}

// Appends a quad one unit high, from line to line + 1, and advance wide. The corners go top-left,
// top-right, bottom-left, bottom-right, with v0 on the top pair. The caller keeps count below
// text_batch_glyphs.
static void add_glyph(text_batch* batch, const float cell[4], float x, float line, float advance,
                      const float colour[4]) {
  const int n = batch->count;
  float* v = batch->vertices + n * 12;
  const float corners[4][2] = {{x, line + 1}, {x + advance, line + 1}, {x, line}, {x + advance, line}};
  const float uv[4][2] = {{cell[0], cell[1]}, {cell[2], cell[1]}, {cell[0], cell[3]}, {cell[2], cell[3]}};
  for (int k = 0; k < 4; k++) {
    v[k * 3 + 0] = corners[k][0];
    v[k * 3 + 1] = corners[k][1];
    v[k * 3 + 2] = 0;
    batch->texcoords[n * 8 + k * 2 + 0] = uv[k][0];
    batch->texcoords[n * 8 + k * 2 + 1] = uv[k][1];
    std::memcpy(batch->colours + n * 16 + k * 4, colour, 4 * sizeof(float));
  }
  // Indices start again at 0 in each batch: the second glyph, with base 4, gets 6, 5, 4, 6, 7, 5.
  const uint32_t base = (uint32_t)n * 4;
  const uint32_t order[6] = {2, 1, 0, 2, 3, 1};
  for (int k = 0; k < 6; k++) batch->indices[n * 6 + k] = base + order[k];
  batch->count = n + 1;
}

// x and line are measured in row heights. Each LF moves down one line (line -1) and returns x to
// 0, while CR only returns x. Spaces and tabs only move the pen. Every other byte gets a quad,
// even if its cell is empty.
void text_layout(const font* f, float r, float g, float b, float a, const char* text, int flags,
                 text_batch* batch, void (*flush)(const text_batch*, void*), void* context) {
  const float tab = 8.0f * f->advances[(unsigned char)' '];
  float x = 0, line = 0;
  batch->count = 0;
  const char* p = text;
  while (*p) {
    const unsigned char c = (unsigned char)*p;
    if (c == 27) {
      if (!(flags & text_flag_ignore_colour)) flags = read_colour_sequence(p, flags);
      p = text_skip_colour(p);
      continue;
    }
    p++;
    if (c == ' ') {
      x += f->advances[c];
    } else if (c == '\r') {
      x = 0;
    } else if (c == '\n') {
      x = 0;
      line -= 1;
    } else if (c == '\t') {
      if (tab > 0) x = (std::floor(x / tab) + 1.0f) * tab;
    } else {
      float colour[4];
      if (flags & text_flag_caller_colour) {
        // Bold over the caller's colour adds 0.25 to each channel, capped at 1. In palette mode,
        // bold is bit 3 of the index instead.
        const float boost = (flags & text_flag_bold) ? 0.25f : 0.0f;
        colour[0] = std::fmin(r + boost, 1.0f);
        colour[1] = std::fmin(g + boost, 1.0f);
        colour[2] = std::fmin(b + boost, 1.0f);
      } else {
        std::memcpy(colour, text_palette[flags & text_flag_palette], 3 * sizeof(float));
      }
      colour[3] = a;
      add_glyph(batch, f->cells[c], x, line, f->advances[c], colour);
      x += f->advances[c];
      // Flushing when the batch is full keeps add_glyph inside the arrays. For example, 300 glyphs
      // give batches of 256 and 44.
      if (batch->count == text_batch_glyphs) {
        flush(batch, context);
        batch->count = 0;
      }
    }
  }
  if (batch->count > 0) flush(batch, context);
}
