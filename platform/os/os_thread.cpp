// Threads and mutexes over POSIX threads.
#include "platform/os/os_thread.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <new>

struct os_thread {
  pthread_t id;
  os_thread_fn fn;
  void* arg;
};

struct os_mutex {
  pthread_mutex_t m;
};

static void* thread_entry(void* p) {
  os_thread* t = static_cast<os_thread*>(p);
  t->fn(t->arg);
  return nullptr;
}

os_thread* os_thread_start(os_thread_fn fn, void* arg, size_t stack_bytes) {
  os_thread* t = new (std::nothrow) os_thread;
  if (!t) return nullptr;
  t->fn = fn;
  t->arg = arg;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stack_bytes > 0) {
    if (stack_bytes < static_cast<size_t>(PTHREAD_STACK_MIN)) stack_bytes = static_cast<size_t>(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, stack_bytes);
  }
  const int rc = pthread_create(&t->id, &attr, thread_entry, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete t;
    return nullptr;
  }
  return t;
}

void os_thread_join(os_thread* thread) {
  if (!thread) return;
  pthread_join(thread->id, nullptr);
  delete thread;
}

uint64_t os_thread_current_id() { return static_cast<uint64_t>(pthread_self()); }

os_mutex* os_mutex_create() {
  os_mutex* m = new (std::nothrow) os_mutex;
  if (!m) return nullptr;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  const int rc = pthread_mutex_init(&m->m, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    delete m;
    return nullptr;
  }
  return m;
}

void os_mutex_destroy(os_mutex* mutex) {
  if (!mutex) return;
  pthread_mutex_destroy(&mutex->m);
  delete mutex;
}

void os_mutex_lock(os_mutex* mutex) { pthread_mutex_lock(&mutex->m); }
void os_mutex_unlock(os_mutex* mutex) { pthread_mutex_unlock(&mutex->m); }

int os_processor_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

// Each run is a generation: the caller publishes the job, wakes the
// workers the run may use, and takes indices from one cursor beside them
// until none are left, then waits for the jobs still running. The cursor
// carries the generation, so a worker that wakes after its run is over
// (late on a busy machine) takes nothing of the next one, and nobody waits
// for it. A worker with nothing to do sleeps at once: one that stayed
// awake spinning for the next run would take its processor from whatever
// else runs between two runs (the frame's drawing, other programs), and on
// a shared machine make the next run wait for a thread the system has
// since put aside.
struct os_worker_slot {
  pthread_mutex_t lock;
  pthread_cond_t wake;
  std::atomic<uint64_t> ticket;  // the last generation this worker was given
  std::atomic<int> sleeping;
  pthread_t thread;
  os_worker_pool* pool;
  char padding[64];  // keeps two workers' tickets off one cache line
};

struct os_worker_pool {
  os_worker_slot* slots;
  int workers;
  std::atomic<int> quit;
  uint64_t generation;  // written by the caller only
  std::atomic<os_job_fn> fn;
  std::atomic<void*> arg;
  std::atomic<int> count;
  // The generation above, the next index below.
  std::atomic<uint64_t> cursor;
  std::atomic<int> finished;  // jobs done in this generation
  pthread_mutex_t done_lock;
  pthread_cond_t done;
  int caller_waiting;  // under done_lock
};

static constexpr uint64_t cursor_generation(uint64_t c) { return c >> 32; }

// Runs jobs of generation `generation` until its cursor is used up or has
// moved on to another generation.
static void take_jobs(os_worker_pool* p, uint64_t generation) {
  const os_job_fn fn = p->fn.load(std::memory_order_relaxed);
  void* const arg = p->arg.load(std::memory_order_relaxed);
  const int count = p->count.load(std::memory_order_relaxed);
  uint64_t c = p->cursor.load(std::memory_order_acquire);
  for (;;) {
    if (cursor_generation(c) != generation || (int)(uint32_t)c >= count) return;
    if (!p->cursor.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    fn(arg, (int)(uint32_t)c);
    if (p->finished.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
      pthread_mutex_lock(&p->done_lock);
      if (p->caller_waiting) pthread_cond_signal(&p->done);
      pthread_mutex_unlock(&p->done_lock);
    }
    c = p->cursor.load(std::memory_order_acquire);
  }
}

static void* worker_entry(void* param) {
  os_worker_slot* w = static_cast<os_worker_slot*>(param);
  os_worker_pool* p = w->pool;
  uint64_t seen = 0;
  for (;;) {
    uint64_t ticket = w->ticket.load(std::memory_order_acquire);
    if (ticket == seen && !p->quit.load(std::memory_order_acquire)) {
      // The caller sets the ticket before it reads `sleeping`: either the
      // new ticket is seen below, or the caller sees this thread asleep
      // and signals it.
      w->sleeping.store(1, std::memory_order_seq_cst);
      pthread_mutex_lock(&w->lock);
      while (w->ticket.load(std::memory_order_seq_cst) == seen && !p->quit.load(std::memory_order_acquire))
        pthread_cond_wait(&w->wake, &w->lock);
      pthread_mutex_unlock(&w->lock);
      w->sleeping.store(0, std::memory_order_relaxed);
      ticket = w->ticket.load(std::memory_order_acquire);
    }
    if (p->quit.load(std::memory_order_acquire)) break;
    seen = ticket;
    take_jobs(p, ticket);
  }
  return nullptr;
}

static void wake_worker(os_worker_slot* w) {
  pthread_mutex_lock(&w->lock);
  pthread_cond_signal(&w->wake);
  pthread_mutex_unlock(&w->lock);
}

// A child process made by fork has only the thread that forked: its pools
// lose their workers (the jobs run on the caller) and start with fresh
// locks, as a condition variable whose waiters vanished may never wake.
enum { pool_registry_size = 16 };
static os_worker_pool* pool_registry[pool_registry_size];
static pthread_mutex_t pool_registry_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_once_t pool_fork_once = PTHREAD_ONCE_INIT;

static void pools_before_fork() { pthread_mutex_lock(&pool_registry_lock); }
static void pools_after_fork_parent() { pthread_mutex_unlock(&pool_registry_lock); }
static void pools_after_fork_child() {
  pthread_mutex_init(&pool_registry_lock, nullptr);
  for (os_worker_pool* p : pool_registry)
    if (p) {
      pthread_mutex_init(&p->done_lock, nullptr);
      pthread_cond_init(&p->done, nullptr);
      p->caller_waiting = 0;
      p->workers = 0;
    }
}
static void pools_watch_fork() { pthread_atfork(pools_before_fork, pools_after_fork_parent, pools_after_fork_child); }

static void pool_register(os_worker_pool* p, os_worker_pool* replaces) {
  pthread_once(&pool_fork_once, pools_watch_fork);
  pthread_mutex_lock(&pool_registry_lock);
  for (os_worker_pool*& slot : pool_registry)
    if (slot == replaces) {
      slot = p;
      break;
    }
  pthread_mutex_unlock(&pool_registry_lock);
}

os_worker_pool* os_worker_pool_create(int workers) {
  if (workers < 0) workers = 0;
  os_worker_pool* p = new (std::nothrow) os_worker_pool;
  if (!p) return nullptr;
  p->slots = workers ? new (std::nothrow) os_worker_slot[workers] : nullptr;
  p->workers = 0;
  p->quit = 0;
  p->generation = 0;
  p->fn = nullptr;
  p->arg = nullptr;
  p->count = 0;
  p->cursor = 0;
  p->finished = 0;
  pthread_mutex_init(&p->done_lock, nullptr);
  pthread_cond_init(&p->done, nullptr);
  p->caller_waiting = 0;
  if (workers && !p->slots) {
    os_worker_pool_destroy(p);
    return nullptr;
  }
  for (int i = 0; i < workers; i++) {
    os_worker_slot* w = &p->slots[i];
    pthread_mutex_init(&w->lock, nullptr);
    pthread_cond_init(&w->wake, nullptr);
    w->ticket = 0;
    w->sleeping = 0;
    w->pool = p;
    if (pthread_create(&w->thread, nullptr, worker_entry, w) != 0) {
      pthread_cond_destroy(&w->wake);
      pthread_mutex_destroy(&w->lock);
      os_worker_pool_destroy(p);
      return nullptr;
    }
    p->workers++;
  }
  pool_register(p, nullptr);
  return p;
}

void os_worker_pool_destroy(os_worker_pool* pool) {
  if (!pool) return;
  pool_register(nullptr, pool);
  pool->quit.store(1, std::memory_order_seq_cst);
  for (int i = 0; i < pool->workers; i++) wake_worker(&pool->slots[i]);
  for (int i = 0; i < pool->workers; i++) {
    os_worker_slot* w = &pool->slots[i];
    pthread_join(w->thread, nullptr);
    pthread_cond_destroy(&w->wake);
    pthread_mutex_destroy(&w->lock);
  }
  delete[] pool->slots;
  pthread_cond_destroy(&pool->done);
  pthread_mutex_destroy(&pool->done_lock);
  delete pool;
}

void os_worker_pool_run(os_worker_pool* pool, os_job_fn fn, void* arg, int count, int threads) {
  if (count <= 0) return;
  int helpers = pool ? pool->workers : 0;
  if (threads > 0 && threads - 1 < helpers) helpers = threads - 1;
  if (count - 1 < helpers) helpers = count - 1;
  if (helpers <= 0) {
    for (int i = 0; i < count; i++) fn(arg, i);
    return;
  }
  // Every job of the last run has finished, so no worker touches these
  // until it reads the new cursor.
  const uint64_t generation = ++pool->generation;
  pool->fn.store(fn, std::memory_order_relaxed);
  pool->arg.store(arg, std::memory_order_relaxed);
  pool->count.store(count, std::memory_order_relaxed);
  pool->finished.store(0, std::memory_order_relaxed);
  pool->cursor.store(generation << 32, std::memory_order_release);
  for (int i = 0; i < helpers; i++) {
    os_worker_slot* w = &pool->slots[i];
    w->ticket.store(generation, std::memory_order_seq_cst);
    if (w->sleeping.load(std::memory_order_seq_cst)) wake_worker(w);
  }
  take_jobs(pool, generation);
  // The last jobs are short: wait for them awake a few microseconds first,
  // as a thread that sleeps may not get its processor back soon.
  for (int spin = 0; spin < 4096 && pool->finished.load(std::memory_order_acquire) < count; spin++) {
  }
  if (pool->finished.load(std::memory_order_acquire) < count) {
    pthread_mutex_lock(&pool->done_lock);
    pool->caller_waiting = 1;
    while (pool->finished.load(std::memory_order_acquire) < count) pthread_cond_wait(&pool->done, &pool->done_lock);
    pool->caller_waiting = 0;
    pthread_mutex_unlock(&pool->done_lock);
  }
}

int os_worker_pool_workers(const os_worker_pool* pool) { return pool ? pool->workers : 0; }
