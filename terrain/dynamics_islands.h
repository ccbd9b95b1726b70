#pragma once
// The world step's islands on worker threads, with the same result as one
// thread.
#include <ode/ode.h>

struct os_worker_pool;

// From the next step on, the world's islands are shared among the pool's
// threads and the thread that steps the world; each island is stepped
// whole by one thread. A null pool (or one without workers) steps every
// island on the calling thread, as the library does by itself.
void dynamics_islands_use(dWorldID world, os_worker_pool* pool);

// How many of the pool's threads (the stepping one included) the next
// step may use, from 1 to all of them (0 or more than there are: all).
// Fewer threads give the same result, only in another time.
void dynamics_islands_next_step(dWorldID world, int threads);

// What the last shared step's threads did, for the benchmarks: the threads
// it was given and the library's calls each of them ran (a thread that woke
// after the work was gone ran none); and the wall time of every shared
// island loop so far, the part of the steps that runs on the threads.
struct dynamics_islands_census {
  int threads;
  int calls_per_thread[64];
  double shared_seconds;
};
extern dynamics_islands_census dynamics_islands_last;
