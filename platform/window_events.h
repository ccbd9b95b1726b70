#pragma once
// The window's event queue under its mutex: the window procedure and the
// controllers push input into it; the game takes it through
// window_get_event (window.h), which pumps and polls first.
struct window_state;

void window_push_event(window_state* window, int code, int pressed, int seconds, int microseconds);
void window_push_event_now(window_state* window, int code, int pressed);
// Takes the oldest event: 0 when empty, else 1.
int window_pop_event(window_state* window, int* code, int* pressed, int* seconds, int* microseconds);
// Takes the oldest event only when it is not later than the given time.
int window_pop_event_before(window_state* window, int* code, int* pressed, int seconds, int microseconds);
