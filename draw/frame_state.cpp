// The frame loop's state and its stutter report, which the drawing of a
// frame calls between its own phases too.
#include "draw/frame_state.h"

#include "core/message_ring.h"
#include "platform/timebase.h"

frame_loop_state frame_loop;
frame_state_seams_record frame_state_seams;

double frame_io_now() {
  const frame_loop_io* io = frame_state_seams.io;
  if (io && io->now) return io->now();
  int s, us;
  time_now(&s, &us);
  return s + us / 1e6;
}

void stutter_check(const char* phase) {
  if (frame_loop.stutter_threshold == 0) return;
  const double now = frame_io_now();
  if (frame_loop.last_phase_end > 0 && now - frame_loop.last_phase_end > frame_loop.stutter_threshold)
    console_printf("Stutter in %s - %f seconds", phase, now - frame_loop.last_phase_end);
  frame_loop.last_phase_end = now;
}
