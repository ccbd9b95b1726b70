// Clock, sleep and environment over POSIX.
#include "platform/os/os.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>

uint32_t os_milliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

// CPU time used by the calling thread alone, in seconds; -1 when that clock can't be read.
double os_thread_cpu_seconds() {
  timespec ts;
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) return -1;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A zero wait gives up the processor once instead of sleeping.
void os_sleep_ms(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec req;
  req.tv_sec = ms / 1000;
  req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // nanosleep writes the time still left back into req, so a wait cut short by a signal resumes
  // for only the rest.
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

const char* os_getenv(const char* name) { return std::getenv(name); }
