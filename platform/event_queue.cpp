// The input event queue.
#include "platform/event_queue.h"

#include "platform/timebase.h"

void event_queue_push(event_queue* queue, int code, int pressed, int seconds, int microseconds) {
  if (queue->count == event_queue_size) return;
  // The mask only works because event_queue_size is a power of two: with head 250 and count 10,
  // the new slot is 260 & 255 = 4.
  const int slot = (queue->head + queue->count) & (event_queue_size - 1);
  // The code keeps its low 31 bits, and bit 31 is set only for a release, so a pressed event
  // stores 0 there.
  queue->codes[slot] = (static_cast<uint32_t>(code) & 0x7FFFFFFFu) | (pressed ? 0u : 0x80000000u);
  queue->seconds[slot] = seconds;
  queue->microseconds[slot] = microseconds;
  ++queue->count;
}

void event_queue_push_now(event_queue* queue, int code, int pressed) {
  int seconds, microseconds;
  time_now(&seconds, &microseconds);
  event_queue_push(queue, code, pressed, seconds, microseconds);
}

int event_queue_pop(event_queue* queue, int* code, int* pressed, int* seconds, int* microseconds) {
  if (queue->count == 0) return 0;
  const int slot = queue->head;
  *code = static_cast<int>(queue->codes[slot] & 0x7FFFFFFFu);
  *pressed = (queue->codes[slot] & 0x80000000u) == 0;
  *seconds = queue->seconds[slot];
  *microseconds = queue->microseconds[slot];
  // head wraps with the same mask, so popping slot 255 moves head to 0.
  queue->head = (queue->head + 1) & (event_queue_size - 1);
  --queue->count;
  return 1;
}

int event_queue_pop_before(event_queue* queue, int* code, int* pressed, int seconds, int microseconds) {
  if (queue->count == 0) return 0;
  const int s = queue->seconds[queue->head];
  const int us = queue->microseconds[queue->head];
  // Only the head is compared, and an equal time counts as not later. Once the head is later than
  // the limit, nothing behind it is taken by this call.
  if (s > seconds || (s == seconds && us > microseconds)) return 0;
  int ignored_s, ignored_us;
  // The event's own time is read into locals and dropped, so callers get only the code and state.
  return event_queue_pop(queue, code, pressed, &ignored_s, &ignored_us);
}
