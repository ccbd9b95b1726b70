#pragma once
// The input event queue: a ring of 256 codes (platform/input.h) with the
// time each arrived. The window keeps one under its mutex
// (window_events.h).
#include <cstdint>

enum { event_queue_size = 256 };

// Events in order of arrival: entry i is slot (head + i) & 0xFF. A code with
// bit 31 set was released.
struct event_queue {
  int head;
  int count;
  uint32_t codes[event_queue_size];
  int seconds[event_queue_size];
  int microseconds[event_queue_size];
};

// Drops the event when the queue is full.
void event_queue_push(event_queue* queue, int code, int pressed, int seconds, int microseconds);
void event_queue_push_now(event_queue* queue, int code, int pressed);
// 0 when empty; else takes the oldest event, 1.
int event_queue_pop(event_queue* queue, int* code, int* pressed, int* seconds, int* microseconds);
// Takes the oldest event only when it is not later than the given time.
int event_queue_pop_before(event_queue* queue, int* code, int* pressed, int seconds, int microseconds);
