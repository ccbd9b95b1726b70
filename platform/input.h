#pragma once
// Input codes and their names. The event queue is event_queue.h; the
// stored names and aliases are input_names.h.
//
// Every digital input is one integer code:
//   0x00-0xFF       a typed character (Windows-1252), always pressed
//   0x1000 + s      keyboard key by PC set-1 scan code s (bit 8: extended)
//   0x2000..0x2002  mouse left, middle, right button
//   0xDEAD          the window's close request
//   id | n          button n (0..255) of an input device; id is a nonzero
//                   15-bit number shifted left 16
// The queue and the names, for the callers that look for them here.
#include "platform/event_queue.h"
#include "platform/input_names.h"

enum : int {
  input_code_key = 0x1000,
  input_code_mouse_left = 0x2000,
  input_code_mouse_middle = 0x2001,
  input_code_mouse_right = 0x2002,
  input_code_close = 0xDEAD,
};

struct window_state;

// The code of a key, mouse button, close, alias or device button name
// ("Joystick1.key[3]" or "Joystick1 button 3"); naming a device button
// enables its device's events. 1 and *code set, or 0.
int input_code_from_name(window_state* window, int* code, const char* name);
// Why a key or button name (or a stock alias of one) can name no input
// whatever devices are attached, or null when it can. A device button is
// judged by its form and number only: its device may be plugged in later.
const char* input_name_refusal(const char* name);
// The code of a special or key name: exact matches first, then loose ones
// (input_name_compare), then "0x%x" up to 0x1FF. 1/0; "" matches nothing.
int input_key_code_from_name(const char* name, int* code);
// The display name of a code (interned), or null (characters have none).
const char* input_code_name(window_state* window, int code);

