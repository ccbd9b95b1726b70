// Recording the screen boxes of a frame's texts for the test scripts.
#include "assets/text_boxes.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/font.h"

namespace {

// In window pixels, counted from the top left.
struct screen_box {
  float x0, y0, x1, y1;
};

struct noted_text {
  screen_box ink;
  int box;  // index into boxes, -1 when none
  std::string text;
  float colour[4];
  float shadow;  // the shadow pass's alpha, 0 without one
  int order;
};

struct noted_fill {
  screen_box rect;
  float colour[4];
  int order;
};

struct noted_box {
  screen_box rect;
  std::string name;
};

// Stays null until text_boxes_on finds BK_TEXT_FILE; checked makes the environment read happen
// once.
const char* file_path = nullptr;
int checked = 0;
// Per-frame lists, emptied by text_boxes_frame_done. open_boxes is a stack of indices into boxes;
// its top is the box a new text belongs to.
std::vector<noted_text> texts;
std::vector<noted_box> boxes;
std::vector<int> open_boxes;
std::vector<noted_fill> fills;
unsigned long frames = 0;
// Shared by texts and fills, so their ORDER values interleave in drawing order.
int drawn = 0;  // texts and fills so far this frame
// The shadow pass just drawn, for the text pass that follows it.
const char* shadow_text = nullptr;
float shadow_alpha = 0;

// The window rectangle covering x0..x1, y0..y1 at the current transform.
screen_box project(float x0, float y0, float x1, float y1) {
  double model[16], proj[16];
  int viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, proj);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint window_height = viewport[1] + viewport[3];
  screen_box out = {1e9f, 1e9f, -1e9f, -1e9f};
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
  for (const auto& c : corners) {
    double eye[4], clip[4];
    // The matrices are column-major, so row r of column c is model[4c + r]; the z column drops out
    // because z is 0.
    for (int r = 0; r < 4; r++) eye[r] = model[r] * c[0] + model[4 + r] * c[1] + model[12 + r];
    for (int r = 0; r < 4; r++)
      clip[r] = proj[r] * eye[0] + proj[4 + r] * eye[1] + proj[8 + r] * eye[2] + proj[12 + r] * eye[3];
    if (clip[3] == 0) continue;
    const double sx = viewport[0] + (clip[0] / clip[3] + 1) * 0.5 * viewport[2];
    const double sy = window_height - (viewport[1] + (clip[1] / clip[3] + 1) * 0.5 * viewport[3]);
    if (sx < out.x0) out.x0 = (float)sx;
    if (sx > out.x1) out.x1 = (float)sx;
    if (sy < out.y0) out.y0 = (float)sy;
    if (sy > out.y1) out.y1 = (float)sy;
  }
  return out;
}

bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Every other entry point returns early when this is off, so nothing is collected or written.
int text_boxes_on() {
  if (!checked) {
    checked = 1;
    const char* path = std::getenv("BK_TEXT_FILE");
    if (path && *path) file_path = path;
  }
  return file_path != nullptr;
}

void text_boxes_begin_box(const char* name, float x0, float y0, float x1, float y1) {
  if (!text_boxes_on()) return;
  boxes.push_back({project(x0, y0, x1, y1), name});
  open_boxes.push_back((int)boxes.size() - 1);
}

void text_boxes_end_box() {
  // The name is not checked; an end with no open box is ignored.
  if (!text_boxes_on() || open_boxes.empty()) return;
  open_boxes.pop_back();
}

void text_boxes_note_box(const char* name, float x0, float y0, float x1, float y1) {
  if (!text_boxes_on()) return;
  // Recorded but not opened, so texts never attach to it.
  boxes.push_back({project(x0, y0, x1, y1), name});
}

void text_boxes_note_shadow(const char* text, float a) {
  if (!text_boxes_on()) return;
  shadow_text = text;
  shadow_alpha = a;
}

void text_boxes_note_fill(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
  if (!text_boxes_on()) return;
  // The fill's order comes from the shared counter, so a reader sees which texts came after it.
  fills.push_back({project(x0, y0, x1, y1), {r, g, b, a}, drawn++});
}

void text_boxes_note_picture(float x0, float y0, float x1, float y1) {
  // Colour -1 marks a picture, whose real colours are unknown.
  text_boxes_note_fill(x0, y0, x1, y1, -1, -1, -1, 1);
}

void text_boxes_note_text(const char* text, float r, float g, float b, float a) {
  if (!text_boxes_on() || !text) return;
  // Cleared straight away, so a shadow applies only to the very next text.
  const float shadow = text == shadow_text ? shadow_alpha : 0.0f;
  shadow_text = nullptr;
  // The ink's extent in font units, as text_layout places the glyphs.
  const font* f = &font_main;
  // Tab stops every eight space advances: with a stop of 16, x = 10 moves to 16 and x = 16 moves
  // to 32.
  const float tab = 8.0f * f->advances[(unsigned char)' '];
  float x = 0, line = 0;
  float ix0 = 1e9f, ix1 = -1e9f, top = -1e9f, bottom = 1e9f;
  std::string shown;
  for (const char* p = text; *p;) {
    const unsigned char c = (unsigned char)*p;
    // Colour escapes are skipped whole and take no width.
    if (c == 27) {
      p = text_skip_colour(p);
      continue;
    }
    p++;
    if (c == '\r') {
      x = 0;
    } else if (c == '\n') {
      x = 0;
      line -= 1;
      // Stored as the two characters backslash and n, so the text stays on one line of the file.
      shown += "\\n";
    } else if (c == '\t') {
      if (tab > 0) x = ((float)(int)(x / tab) + 1.0f) * tab;
      shown += ' ';
    } else {
      // Blanks advance x without widening the ink; each visible glyph spans x to x + advance and
      // line to line + 1 in font units, lines going downward.
      if (!blank(c)) {
        if (x < ix0) ix0 = x;
        if (x + f->advances[c] > ix1) ix1 = x + f->advances[c];
        if (line + 1 > top) top = line + 1;
        if (line < bottom) bottom = line;
      }
      x += f->advances[c];
      shown += (char)c;
    }
  }
  // A text with no visible glyph is not recorded and takes no order number.
  if (ix1 < ix0) return;
  texts.push_back({project(ix0, bottom, ix1, top), open_boxes.empty() ? -1 : open_boxes.back(), shown,
                   {r, g, b, a}, shadow, drawn++});
}

void text_boxes_frame_done(int width, int height) {
  if (!text_boxes_on()) return;
  frames++;
  // Written aside and renamed, so a reader never sees half a frame.
  const std::string temp = std::string(file_path) + ".part";
  // Written to NAME.part and renamed over NAME, so a reader never sees half a frame.
  if (std::FILE* file = std::fopen(temp.c_str(), "w")) {
    std::fprintf(file, "frame %lu %d %d\n", frames, width, height);
    for (const noted_box& b : boxes)
      std::fprintf(file, "box %.1f %.1f %.1f %.1f %s\n", b.rect.x0, b.rect.y0, b.rect.x1, b.rect.y1,
                   b.name.c_str());
    for (const noted_text& t : texts) {
      std::fprintf(file, "text %.1f %.1f %.1f %.1f ", t.ink.x0, t.ink.y0, t.ink.x1, t.ink.y1);
      if (t.box >= 0) {
        const screen_box& b = boxes[(size_t)t.box].rect;
        std::fprintf(file, "%.1f %.1f %.1f %.1f ", b.x0, b.y0, b.x1, b.y1);
      } else {
        std::fprintf(file, "- - - - ");
      }
      std::fprintf(file, "%s\n", t.text.c_str());
      std::fprintf(file, "ink %.3f %.3f %.3f %.3f %.3f %d\n", t.colour[0], t.colour[1], t.colour[2], t.colour[3],
                   t.shadow, t.order);
    }
    for (const noted_fill& f : fills)
      std::fprintf(file, "fill %.1f %.1f %.1f %.1f %.3f %.3f %.3f %.3f %d\n", f.rect.x0, f.rect.y0, f.rect.x1,
                   f.rect.y1, f.colour[0], f.colour[1], f.colour[2], f.colour[3], f.order);
    std::fclose(file);
    std::rename(temp.c_str(), file_path);
  }
  // The lists are emptied even when the file could not be opened; the frame count still advances.
  texts.clear();
  boxes.clear();
  open_boxes.clear();
  fills.clear();
  drawn = 0;
  shadow_text = nullptr;
}
