#pragma once
// For tests: where every text of a frame lands on screen, and the box or
// board it is meant to stay inside. When BK_TEXT_FILE names a file, each
// frame shown replaces it with that frame's texts (as BK_FRAME_FILE counts
// frames), so a script can check that no text leaves the screen or its
// box, and that none lies over another.
//
// The file: a line "frame N W H", then one line a text or box, in window
// pixels from the top left:
//   text X0 Y0 X1 Y1 BX0 BY0 BX1 BY1 TEXT   (its box, or "- - - -")
//   ink R G B A SHADOW ORDER                (the text's colour and the
//                                            alpha of its shadow, 0 none)
//   box X0 Y0 X1 Y1 NAME                    (a box or board itself)
//   fill X0 Y0 X1 Y1 R G B A ORDER          (a filled rectangle; a
//                                            picture, whose colours are
//                                            any, has R G B -1)
// ORDER counts texts and fills as they are drawn, so a reader knows which
// fills lie under a text.

// Whether BK_TEXT_FILE is set (read once).
int text_boxes_on();

// The rectangle x0..x1, y0..y1 at the current GL transform holds the texts
// drawn until text_boxes_end_box; boxes nest, the innermost holds.
void text_boxes_begin_box(const char* name, float x0, float y0, float x1, float y1);
void text_boxes_end_box();
// A box with no text of its own (a slider's bar) that must stay on screen.
void text_boxes_note_box(const char* name, float x0, float y0, float x1, float y1);

// A text laid out at the current GL transform (one unit a row): the ink of
// its glyphs, blanks left out, and its colour.
void text_boxes_note_text(const char* text, float r, float g, float b, float a);
// The shadow pass of the text noted next: its alpha.
void text_boxes_note_shadow(const char* text, float a);
// An opaque picture at the current GL transform: what lies under a text
// there may be any colour.
void text_boxes_note_picture(float x0, float y0, float x1, float y1);
// A rectangle filled in one colour at the current GL transform.
void text_boxes_note_fill(float x0, float y0, float x1, float y1, float r, float g, float b, float a);

// Writes the frame's texts for a window of width x height and starts the
// next frame.
void text_boxes_frame_done(int width, int height);
