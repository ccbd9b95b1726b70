// Filled quads and the menus' text scale, and the table that lends them to
// the loading screen.
#include "draw/screen_draw.h"

#include <GL/gl.h>

#include "assets/screen_hooks.h"
#include "assets/text_boxes.h"
#include "assets/view_extent.h"
#include "draw/projection.h"

void draw_filled_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
  // The text box record gets the corners first and the colour after, the reverse of this
  // function's own argument order.
  text_boxes_note_fill(x0, y0, x1, y1, r, g, b, a);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(r, g, b, a);
  glBegin(GL_QUADS);
  glVertex3f(x0, y0, 0);
  glVertex3f(x0, y1, 0);
  glVertex3f(x1, y1, 0);
  glVertex3f(x1, y0, 0);
  glEnd();
  glDisable(GL_BLEND);
}

void menu_begin_text_scale(float lines) {
  glPushMatrix();
  glLoadIdentity();
  // The scale s makes `lines` text lines fill the full height 2 * view_ye. For example, view_ye 1
  // and 40 lines give s = 0.05. The origin moves to the left edge, one line below the top, at z =
  // -1.
  const float s = 2 * view_ye / lines;
  glTranslatef(-view_xe, view_ye - s, -1);
  glScalef(s, s, s);
}

void menu_pop_transform() { glPopMatrix(); }

void install_screen_hooks() {
  // Fills the table in the order projection, fill, text scale, pop.
  screen_hooks = screen_hooks_table{set_projection, draw_filled_quad, menu_begin_text_scale, menu_pop_transform};
}
