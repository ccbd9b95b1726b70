// The info board: results board, status column and message lines, drawn
// in every view with a track.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/font.h"
#include "assets/text_boxes.h"
#include "assets/view_extent.h"
#include "core/message_ring.h"
#include "draw/hud.h"
#include "draw/hud_text.h"
#include "draw/screen_draw.h"
#include "draw/views.h"
#include "draw/frame_state.h"
#include "race/loop_options.h"
#include "race/race_state.h"

namespace {

// Lines to the screen's height: rows of 10.7 pixels at 640 x 480 (at 50
// they were 9.6, too small to read).
const float board_lines = 45;

void right_shadowed(float grey, float x, const char* text) {
  draw_text_right_shadowed(grey, grey, grey, 1, x, text);
}

// Our font's heads are wider than their columns at a readable size: each
// is narrowed to its column, keeping the row's height.
void centred_in(float x0, float x1, const char* text) {
  const float width = text_width(text), room = x1 - x0;
  glPushMatrix();
  if (width > room) {
    glTranslatef(x0, 0, 0);
    glScalef(room / width, 1, 1);
    draw_text_centered_shadowed(1, 1, 1, 1, 0, width, text);
  } else {
    draw_text_centered_shadowed(1, 1, 1, 1, x0, x1, text);
  }
  glPopMatrix();
}

// A line of text narrowed, if need be, to the board's width.
void fitted_line(float r, float g, float b, const char* text) {
  const float width = text_width(text), room = 19;
  glPushMatrix();
  if (width > room) glScalef(room / width, 1, 1);
  draw_text_shadowed(r, g, b, 1, text);
  glPopMatrix();
}

// Room kept right of a message row, for its shadow and the rounding of
// its glyphs to pixels.
const float message_margin = 0.25f;

// One message line in rows of at most `room` units, each a line below the
// last (an empty line keeps its row). A row goes on in the colour the text
// before it set.
void draw_wrapped_message(const char* line, float room) {
  char colours[message_line_bytes] = "";  // every colour sequence before the row
  size_t colours_used = 0;
  const char* p = line;
  do {
    const char* next;
    const size_t n = font_wrap_row(&font_main, p, room, &next);
    char row[2 * message_line_bytes];
    std::snprintf(row, sizeof row, "%s%.*s", colours, (int)n, p);
    draw_text_shadowed(1, 1, 1, 1, row);
    glTranslatef(0, -1, 0);
    for (const char* q = p; q < p + n;) {
      if (*q != 27) {
        q++;
        continue;
      }
      const char* after = text_skip_colour(q);
      const size_t length = (size_t)(after - q);
      if (colours_used + length < sizeof colours) {
        std::memcpy(colours + colours_used, q, length);
        colours_used += length;
        colours[colours_used] = 0;
      }
      q = after;
    }
    p = next;
  } while (*p);
}

// The board's rows from its top left, ending above `bottom` lines from the
// screen's top; returns where the status column starts.
float draw_results_board(const info_board_text& board, int slot, float bottom) {
  // Lines from the top: the title ends at 1.25, the heads at 2.25, and row
  // n (from 0) at 3.25 + n; the total and the penalties follow the rows.
  const float after = board.final ? 1.0f + (board.penalty_count ? 0.5f + (float)board.penalty_count : 0.0f) : 0.0f;
  static int picked[RIDER_SLOT_COUNT];
  const int shown = info_board_pick_rows(&board, slot, (int)std::floor(bottom - 2.25f - after), picked);
  glPushMatrix();
  glTranslatef(0.25f, -0.25f, 0);
  float lowest = -1.0f - (float)shown - after;
  // Dark under every row, not the title alone: grey rows over a bright sky
  // or grass did not read.
  draw_filled_quad(0, 0, 0, 0.5f, 0, 1, 19, lowest - 0.25f);
  text_boxes_begin_box("results board", 0, lowest, 19, 1);
  draw_text_centered_shadowed(1, 1, 1, 1, 0, 19, board.final ? "Final Results" : "Unofficial Results");

  // The heads at the rows' own height: at half of it they were 5 pixels
  // tall at 640 x 480.
  glPushMatrix();
  glTranslatef(0, -1, 0);
  static const struct {
    const char* text;
    float x0, x1;
  } heads[] = {{"Pos.", 0, 2},         {"No.", 2, 4},          {"Lap", 4, 6.25f},
               {"Gap", 6.25f, 11.5f},  {"Best Time", 11.5f, 16.5f}, {"BLap", 16.5f, 19}};
  for (const auto& h : heads) centred_in(h.x0, h.x1, h.text);
  glPopMatrix();

  float y = -2;
  for (int k = 0; k < shown; k++, y -= 1) {
    const int i = picked[k];
    const info_board_row& row = board.rows[i];
    glPushMatrix();
    glTranslatef(0, y, 0);
    if (k % 2) draw_filled_quad(1, 1, 1, 0.25f, 0, -0.1f, 19, 0.9f);
    const float grey = row.slot == slot ? 1.0f : 0.75f;
    right_shadowed(grey, 1.5f, row.place);
    right_shadowed(grey, 4, row.number);
    right_shadowed(grey, 6.25f, row.laps);
    right_shadowed(grey, 11, row.gap);
    right_shadowed(grey, 16.5f, row.best);
    right_shadowed(grey, 19, row.best_lap);
    glPopMatrix();
  }
  if (board.final) {
    glPushMatrix();
    glTranslatef(0, y, 0);
    fitted_line(0.75f, 0.75f, 0.75f, board.total);
    glTranslatef(0, -1.5f, 0);
    for (int i = 0; i < board.penalty_count; i++) {
      // A light red: pure red on the dark board is too dark to read.
      fitted_line(1, 0.35f, 0.35f, board.penalties[i]);
      glTranslatef(0, -1, 0);
    }
    glPopMatrix();
  }
  text_boxes_end_box();
  glPopMatrix();
  return 19.5f + 0.25f;
}

}  // namespace

void draw_info_board(int slot) {
  if (!(view_ye > 0)) return;
  static info_board_text board;
  info_board_fill(&board);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  menu_begin_text_scale(board_lines);
  // The editor's side panel holds the window's left edge (20.5 of 64 units
  // of its height): the board starts right of it, so the message lines
  // leave the tool buttons readable.
  const float panel = frame_loop.view_mode == view_editor ? 20.5f * board_lines / 64.0f + 0.5f : 0.0f;
  glTranslatef(panel, 0, 0);
  // The race view's ticker strip holds the top 3.25 of its 40 lines.
  const float below_ticker =
      frame_loop.view_mode == view_race && race_view_shows_ticker() ? 3.25f * board_lines / 40.0f + 0.2f : 0.0f;
  glTranslatef(0, -below_ticker, 0);
  // The board ends above the pit board where the HUD shows one (its top is
  // 0.747 of the screen's height down), else above the screen's foot.
  const rider* viewed = slot_rider(slot);
  const int pit_board = loop_options.show_hud && viewed &&
                        (frame_loop.view_mode == view_onbike || frame_loop.view_mode == view_chase);
  const float room = (pit_board ? 0.747f * board_lines - 0.35f : board_lines - 0.25f) - below_ticker;
  const float column = board.shown ? draw_results_board(board, slot, room) : 0.0f;

  static char lines[info_board_status_max][hud_line_bytes];
  const int count = info_board_status(slot, lines);
  glPushMatrix();
  glTranslatef(column, 0, 0);
  for (int i = 0; i < count; i++) {
    draw_text_shadowed(1, 1, 1, 1, lines[i]);
    glTranslatef(0, -1, 0);
  }
  // A message wider than the room right of the board and the panel goes
  // on in rows below, so a long one (a refused track's reason) is read
  // whole at any window size.
  const float message_room = board_lines * view_xe / view_ye - panel - column - message_margin;
  for (int k = message_ring.on_screen; k >= 1; k--) {
    const char* line = message_ring_line(k);
    if (line) draw_wrapped_message(line, message_room);
  }
  glPopMatrix();
  menu_pop_transform();
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}
