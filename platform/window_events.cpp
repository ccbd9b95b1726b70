// The window's event queue under its mutex.
#include "platform/window_events.h"

#include "platform/event_queue.h"
#include "platform/mutex.h"
#include "platform/timebase.h"
#include "platform/window_state.h"

// Every queue access takes event_queue_mutex, since with a message thread that thread pushes while
// the game's thread pops.
static void locked_push(window_state* window, int code, int pressed, int seconds, int microseconds) {
  mutex_lock(window->event_queue_mutex);
  event_queue_push(&window->events, code, pressed, seconds, microseconds);
  mutex_unlock(window->event_queue_mutex);
}

int window_pop_event(window_state* window, int* code, int* pressed, int* seconds, int* microseconds) {
  mutex_lock(window->event_queue_mutex);
  const int got = event_queue_pop(&window->events, code, pressed, seconds, microseconds);
  mutex_unlock(window->event_queue_mutex);
  return got;
}

// The time test and the removal happen under one lock, so both see the same queue state.
int window_pop_event_before(window_state* window, int* code, int* pressed, int seconds, int microseconds) {
  mutex_lock(window->event_queue_mutex);
  const int got = event_queue_pop_before(&window->events, code, pressed, seconds, microseconds);
  mutex_unlock(window->event_queue_mutex);
  return got;
}

void window_push_event(window_state* window, int code, int pressed, int seconds, int microseconds) {
  locked_push(window, code, pressed, seconds, microseconds);
}

// Stamps the event with the current time, for events that bring no message time of their own.
void window_push_event_now(window_state* window, int code, int pressed) {
  int seconds, microseconds;
  time_now(&seconds, &microseconds);
  locked_push(window, code, pressed, seconds, microseconds);
}
