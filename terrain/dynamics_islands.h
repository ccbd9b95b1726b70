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
