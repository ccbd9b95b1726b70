// The loading screen's frames, its progress and refresh forms, and the
// record of the longest gap between frames.
#include "assets/loading.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/font.h"
#include "assets/game_window.h"
#include "assets/screen_hooks.h"
#include "assets/text_boxes.h"
#include "assets/view_extent.h"
#include "assets/view_settings.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/timebase.h"
#include "platform/window.h"
#include "platform/window_events.h"

// State shared by every loading function. main fills picture and build_text, and the frame loop
// fills release_controls.
loading_state loading;

double loading_now() {
  int seconds = 0, microseconds = 0;
  time_now(&seconds, &microseconds);
  // Whole seconds and microseconds make one value: 12 s and 500000 µs give 12.5.
  return seconds + microseconds / 1e6;
}

static void copy_message(char* to, const char* from) {
  // The size cap keeps at most 79 characters plus the terminator.
  std::snprintf(to, loading_message_bytes, "%s", from);
}

void loading_note_frame(const char* message, double now) {
  // The gap runs from the last frame shown. Frames at 10.5 and 12.5 give 2 s, charged to the
  // message that was on screen during it.
  const double gap = now - loading.last_frame;
  if (gap > loading.longest_gap) {
    loading.longest_gap = gap;
    // slowest takes previous, the message left showing through the gap, not the message of the
    // frame that ends it.
    copy_message(loading.slowest, loading.previous);
  }
  loading.last_frame = now;
  copy_message(loading.previous, message);
}

void loading_reset_gap() {
  loading.longest_gap = 0;
  loading.slowest[0] = 0;
  loading.last_frame = loading_now();
}

int loading_progress_text(const char* message, double now, char* out) {
  // A progress_time of 0 means none yet, so the first call always shows. Calls within 0.125 s of
  // the last shown return 0 and leave the spinner alone.
  if (loading.progress_time != 0 && now - loading.progress_time <= 0.125) return 0;
  static const char* const suffixes[4] = {"", ".", "..", "..."};
  // %.64s cuts the message, so with "..." the text stays within 67 characters.
  std::snprintf(out, loading_message_bytes, "%.64s%s", message, suffixes[loading.spinner]);
  loading.spinner = (loading.spinner + 1) % 4;
  loading.progress_time = now;
  return 1;
}

int loading_refresh_due(double now) {
  // The call is counted before the rate check, so loading_frames counts every call; it becomes the
  // spinner's counter.
  loading.loading_frames++;
  // 1/16 s: after a draw at 50.0, a call at 50.03 is refused and one at 50.0625 draws.
  if (now - loading.last_loading_draw < 0.0625) return 0;
  loading.last_loading_draw = now;
  return 1;
}

void loading_picture_rect(float xe, float ye, float rect[4]) {
  // Wider than 2:1, the width fills and the height xe/2 spills past ±ye. Otherwise the height
  // fills: xe=1.33, ye=0.75 gives x ±1.5 and y ±0.75, with y0 at the top.
  if (xe > 2 * ye) {
    rect[0] = -xe;
    rect[1] = xe / 2;
    rect[2] = xe;
    rect[3] = -xe / 2;
  } else {
    rect[0] = -2 * ye;
    rect[1] = ye;
    rect[2] = 2 * ye;
    rect[3] = -ye;
  }
}

// Loading frames throw input away, but never the request to close: put
// back, it ends the run once the load is over, even when a SIGTERM came in
// the middle of it.
static void discard_events() {
  if (!game_window) return;
  int code, pressed, closing = 0;
  // Every waiting event is drained, and any number of close requests collapse into the one pushed
  // back.
  while (window_get_event(game_window, &code, &pressed))
    if (code == input_code_close) closing = 1;
  if (closing) window_push_event_now(game_window, input_code_close, 1);
}

static void filled_quad(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
  if (screen_hooks.draw_filled_quad) screen_hooks.draw_filled_quad(r, g, b, a, x0, y0, x1, y1);
}

// Begins a frame and sets the projection; null when the window has none.
static window_frame* begin_frame() {
  if (!game_window) return nullptr;
  window_frame* frame = window_begin_frame(game_window);
  if (frame && screen_hooks.set_projection)
    screen_hooks.set_projection(frame->width, frame->height, fov);
  return frame;
}

void loading_show(const char* message) {
  discard_events();
  // Controls are released before the frame check, so they are let go even when there is no window.
  if (loading.release_controls) loading.release_controls();
  // Without a frame, nothing is drawn or noted, so last_frame and previous keep their values.
  if (!begin_frame()) return;
  loading_draw_screen(message);
  window_end_frame(game_window);
  loading_note_frame(message, loading_now());
}

void loading_show_logged(const char* message) {
  loading_show(message);
  if (message[0]) log_printf("%s\n", message);
}

void loading_show_reset(const char* message) {
  loading_show_logged(message);
  // Set after the show, so the next progress frame starts with no suffix.
  loading.spinner = 0;
}

void loading_progress(const char* message) {
  char text[loading_message_bytes];
  if (loading_progress_text(message, loading_now(), text)) loading_show(text);
}

void loading_progress_done(const char* message) {
  char text[loading_message_bytes];
  std::snprintf(text, sizeof text, "%.64s...done", message);
  loading_show(text);
}

int loading_refresh() {
  discard_events();
  // Events are discarded on every call, even when no frame is due.
  if (!loading_refresh_due(loading_now())) return 0;
  if (!begin_frame()) return 0;
  loading_draw_spinner(loading.loading_frames);
  window_end_frame(game_window);
  return 1;
}

static void begin_plane() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  // Quads drawn later sit at z = -1, in the view's half extents.
  glTranslatef(0.0f, 0.0f, -1.0f);
}

void loading_draw_screen(const char* message) {
  const float xe = view_xe, ye = view_ye;
  begin_plane();
  filled_quad(0, 0, 0, 1, -xe, -ye, xe, ye);
  if (loading.picture) {
    float rect[4];
    loading_picture_rect(xe, ye, rect);
    loading_draw_quad(loading.picture, rect[0], rect[1], rect[2], rect[3]);
  }
  if (message[0] && screen_hooks.menu_begin_text_scale) {
    screen_hooks.menu_begin_text_scale(25.0f);
    draw_text_color(1, 1, 1, 1, message);
    if (screen_hooks.menu_pop_transform) screen_hooks.menu_pop_transform();
  }
  if (loading.build_text) {
    glLoadIdentity();
    // The build text hangs from the bottom-right corner (xe, -ye), scaled by ye/16.
    glTranslatef(xe, -ye, -1.0f);
    glScalef(ye / 16.0f, ye / 16.0f, ye / 16.0f);
    draw_text_right_shadowed(0.75f, 0.75f, 0.75f, 1.0f, 0.0f, loading.build_text);
  }
}

void loading_draw_quad(unsigned texture, float x0, float y0, float x1, float y1) {
  if (texture) text_boxes_note_picture(x0, y0, x1, y1);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  // With GL_DECAL and a white colour, the texture shows unchanged.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glBindTexture(GL_TEXTURE_2D, texture);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x0, y0);
  glTexCoord2f(0, 1);
  glVertex2f(x0, y1);
  glTexCoord2f(1, 1);
  glVertex2f(x1, y1);
  glTexCoord2f(1, 0);
  glVertex2f(x1, y0);
  glEnd();
  // Unbinding and disabling texturing leaves later untextured drawing unaffected.
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_TEXTURE_2D);
}

void loading_draw_spinner(unsigned counter) {
  const float ye = view_ye;
  begin_plane();
  filled_quad(0.25f, 0.25f, 0.25f, 1, -view_xe, -ye, view_xe, ye);

  // A radial shade: lighter in the middle.
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_TRIANGLE_FAN);
  glColor4f(0.5f, 0.5f, 0.5f, 1);
  glVertex2f(0, 0);
  glColor4f(0.25f, 0.25f, 0.25f, 1);
  // The 17 rim points at steps of π/8 close the fan; point 16 meets point 0.
  for (int i = 0; i <= 16; i++) {
    const double angle = i * M_PI / 8;
    glVertex2f((float)(2 * ye * std::cos(angle)), (float)(2 * ye * std::sin(angle)));
  }
  glEnd();

  const double t = loading_now();
  // The fractional part of t/2 scaled to 0..63, so the band goes round once every 2 s.
  const int phase = (int)((t / 2 - std::floor(t / 2)) * 64);
  if (loading.animation_start == 0) loading.animation_start = t;
  // The fade ramps from 0 to 1 between 0.25 s and 0.5 s after the first spinner frame; at 0.375 s
  // it is 0.5.
  double fade = (t - loading.animation_start - 0.25) * 4;
  fade = fade < 0 ? 0 : fade > 1 ? 1 : fade;

  // The counter in binary, with a band of larger squares running along it.
  for (int i = 0; i < 32; i++) {
    // Bit 5 of phase+i is set for 32 consecutive values, so the larger squares form a band that
    // moves as the phase grows.
    const float h = ((phase + i) & 32) ? 0.0234375f : 0.017578125f;
    // Bit 0 sits at x = ye and each next bit ye/16 further left, so bit 31 sits at about -0.94·ye.
    const float x = ye - i * ye / 16;
    const float outer = h * ye, inner = 0.75f * h * ye;
    // A dark border square at a tenth of the fade's opacity, behind the lit square.
    filled_quad(0, 0, 0, (float)(0.1 * fade), x - outer, -outer, x + outer, outer);
    const float grey = (counter >> i) & 1 ? 0.875f : 0.75f;
    filled_quad(grey, grey, grey, (float)fade, x - inner, -inner, x + inner, inner);
  }
}
