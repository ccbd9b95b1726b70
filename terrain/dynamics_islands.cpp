// The world's islands stepped on a worker pool. The dynamics library asks
// its host for threads through a table of scheduling functions; ours runs
// every call an island's step posts on the thread that posted it, so each
// island is solved start to end by one thread in the order one thread would
// take, and only whole islands run side by side. Islands share no bodies or
// joints, so the world ends the step the same at every thread count. (The
// library's own pool shares one island's stages among threads, whose sums
// then depend on which thread came first.)
//
// Each thread keeps the calls it posts on a list of its own, run in order
// without a lock: the island loop posts its next island search and the
// island's stages from the thread that found the island, so a thread walks
// from island to island on its own list. Only the few calls posted before
// the threads start go through the shared, locked list. A thread whose own
// list and the shared one are empty can never be given more (nobody else
// posts to its list), so it leaves at once instead of waiting for the
// others: the pool's caller takes up any thread's share that has not yet
// woken, and a step never waits for a thread that is asleep.
#include "terrain/dynamics_islands.h"

#include <ode/threading.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <vector>

#include "platform/os/os_thread.h"

dynamics_islands_census dynamics_islands_last;

namespace {

struct island_wait {
  std::atomic<int> done{0};
};

struct island_call {
  dThreadedCallFunction* fn = nullptr;
  void* context = nullptr;
  dcallindex_t index = 0;
  // Before it runs: the calls it still waits for. While it runs: one for
  // itself and one for each call posted since that names it as dependent.
  std::atomic<ddiffint> pending{0};
  std::atomic<bool> started{false};
  island_call* dependent = nullptr;
  island_wait* wait = nullptr;
  int* summary_fault = nullptr;
  std::atomic<int> fault{0};
};

// One thread's calls: the records it posted (reused after every wait) and
// those of them, or of the calls it released, that are ready to run.
struct lane_calls {
  std::deque<island_call> records;
  size_t used = 0;
  std::vector<island_call*> ready;
  size_t next = 0;  // first ready call not yet run
  int ran = 0;
  char padding[64];  // keeps two threads' lists off one cache line
};

struct mutex_group {
  std::vector<os_mutex*> mutexes;
};

struct island_scheduler {
  os_mutex* lock = nullptr;  // guards the shared records and list
  lane_calls shared;
  std::atomic<int> shared_ready{0};
  std::deque<lane_calls> lanes_calls;  // grows only: the records stay put
  os_worker_pool* pool = nullptr;
  int lanes = 1;         // the pool's threads and the caller
  int step_lanes = 1;    // of those, the ones the next step may use
  dThreadingFunctionsInfo functions = {};
};

island_scheduler scheduler;
thread_local int current_lane = -1;

island_scheduler* of(dThreadingImplementationID impl) { return reinterpret_cast<island_scheduler*>(impl); }
island_call* of(dCallReleaseeID releasee) { return reinterpret_cast<island_call*>(releasee); }

// The calling thread's list, or the shared one (then under the lock).
void make_ready(island_scheduler* s, island_call* call) {
  if (current_lane >= 0) {
    s->lanes_calls[(size_t)current_lane].ready.push_back(call);
    return;
  }
  os_mutex_lock(s->lock);
  s->shared.ready.push_back(call);
  s->shared_ready.fetch_add(1, std::memory_order_release);
  os_mutex_unlock(s->lock);
}

void complete(island_scheduler* s, island_call* call);

// Takes `n` off the call's count: at nought a waiting call is ready to run
// and a running one is complete.
void release(island_scheduler* s, island_call* call, ddiffint n) {
  if (call->pending.fetch_sub(n, std::memory_order_acq_rel) != n) return;
  if (call->started.load(std::memory_order_acquire)) {
    complete(s, call);
    return;
  }
  make_ready(s, call);
}

void complete(island_scheduler* s, island_call* call) {
  const int fault = call->fault.load(std::memory_order_acquire);
  if (call->summary_fault) *call->summary_fault = fault;
  if (island_call* d = call->dependent) {
    if (fault) d->fault.store(1, std::memory_order_release);
    release(s, d, 1);
  }
  if (call->wait) call->wait->done.store(1, std::memory_order_release);
}

void run(island_scheduler* s, island_call* call) {
  call->started.store(true, std::memory_order_relaxed);
  call->pending.store(1, std::memory_order_release);
  if (!call->fn(call->context, call->index, reinterpret_cast<dCallReleaseeID>(call)))
    call->fault.store(1, std::memory_order_release);
  release(s, call, 1);
}

island_call* take_shared(island_scheduler* s) {
  if (s->shared_ready.load(std::memory_order_acquire) == 0) return nullptr;
  island_call* call = nullptr;
  os_mutex_lock(s->lock);
  if (s->shared.next < s->shared.ready.size()) {
    call = s->shared.ready[s->shared.next++];
    s->shared_ready.fetch_sub(1, std::memory_order_relaxed);
  }
  os_mutex_unlock(s->lock);
  return call;
}

void lane(void* arg, int index) {
  island_scheduler* s = static_cast<island_scheduler*>(arg);
  lane_calls& own = s->lanes_calls[(size_t)index];
  const int outer = current_lane;
  current_lane = index;
  for (;;) {
    island_call* call = nullptr;
    if (own.next < own.ready.size()) call = own.ready[own.next++];
    else call = take_shared(s);
    if (!call) break;
    run(s, call);
    own.ran++;
  }
  own.ready.clear();
  own.next = 0;
  current_lane = outer;
}

// The scheduling functions the dynamics library calls.

dMutexGroupID alloc_mutex_group(dThreadingImplementationID, dmutexindex_t count, const char* const*) {
  mutex_group* g = new mutex_group;
  for (dmutexindex_t i = 0; i < count; i++) g->mutexes.push_back(os_mutex_create());
  return reinterpret_cast<dMutexGroupID>(g);
}

void free_mutex_group(dThreadingImplementationID, dMutexGroupID group) {
  mutex_group* g = reinterpret_cast<mutex_group*>(group);
  for (os_mutex* m : g->mutexes) os_mutex_destroy(m);
  delete g;
}

void lock_group_mutex(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t index) {
  os_mutex_lock(reinterpret_cast<mutex_group*>(group)->mutexes[index]);
}

void unlock_group_mutex(dThreadingImplementationID, dMutexGroupID group, dmutexindex_t index) {
  os_mutex_unlock(reinterpret_cast<mutex_group*>(group)->mutexes[index]);
}

dCallWaitID alloc_call_wait(dThreadingImplementationID) { return reinterpret_cast<dCallWaitID>(new island_wait); }

void reset_call_wait(dThreadingImplementationID, dCallWaitID wait) {
  reinterpret_cast<island_wait*>(wait)->done.store(0);
}

void free_call_wait(dThreadingImplementationID, dCallWaitID wait) { delete reinterpret_cast<island_wait*>(wait); }

island_call* new_record(lane_calls& list) {
  if (list.used == list.records.size()) list.records.emplace_back();
  return &list.records[list.used++];
}

void post_call(dThreadingImplementationID impl, int* out_summary_fault, dCallReleaseeID* out_post_releasee,
               ddependencycount_t dependencies, dCallReleaseeID dependent, dCallWaitID wait,
               dThreadedCallFunction* fn, void* context, dcallindex_t index, const char*) {
  island_scheduler* s = of(impl);
  const bool on_lane = current_lane >= 0;
  if (!on_lane) os_mutex_lock(s->lock);
  island_call* call = new_record(on_lane ? s->lanes_calls[(size_t)current_lane] : s->shared);
  call->fn = fn;
  call->context = context;
  call->index = index;
  call->pending.store((ddiffint)dependencies, std::memory_order_relaxed);
  call->started.store(false, std::memory_order_relaxed);
  call->dependent = of(dependent);
  call->wait = reinterpret_cast<island_wait*>(wait);
  call->summary_fault = out_summary_fault;
  call->fault.store(0, std::memory_order_relaxed);
  if (call->wait) call->wait->done.store(0, std::memory_order_relaxed);
  if (out_post_releasee) *out_post_releasee = reinterpret_cast<dCallReleaseeID>(call);
  if (!on_lane) os_mutex_unlock(s->lock);
  if (dependencies == 0) make_ready(s, call);
}

void alter_call_dependencies_count(dThreadingImplementationID impl, dCallReleaseeID target, ddependencychange_t change) {
  island_call* call = of(target);
  if (change > 0) call->pending.fetch_add(change, std::memory_order_acq_rel);
  else if (change < 0) release(of(impl), call, -change);
}

void wait_call(dThreadingImplementationID impl, int* out_wait_status, dCallWaitID wait, const dThreadedWaitTime*,
               const char*) {
  island_scheduler* s = of(impl);
  island_wait* w = reinterpret_cast<island_wait*>(wait);
  for (lane_calls& l : s->lanes_calls) l.ran = 0;
  const auto t0 = std::chrono::steady_clock::now();
  // The caller is one of the lanes; every other lane is a pool thread.
  if (s->step_lanes > 1) os_worker_pool_run(s->pool, lane, s, s->step_lanes);
  // Whatever is left (all of it on one lane) runs here.
  if (!w->done.load(std::memory_order_acquire)) lane(s, 0);
  dynamics_islands_last.shared_seconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  for (size_t i = 0; i < s->lanes_calls.size() && i < 64; i++)
    dynamics_islands_last.calls_per_thread[i] = s->lanes_calls[i].ran;
  // Every call posted since the last wait has ended: their records are
  // free again.
  for (lane_calls& l : s->lanes_calls) l.used = 0;
  s->shared.used = 0;
  s->shared.ready.clear();
  s->shared.next = 0;
  s->shared_ready.store(0);
  if (out_wait_status) *out_wait_status = w->done.load(std::memory_order_acquire) ? 1 : 0;
}

unsigned retrieve_thread_count(dThreadingImplementationID impl) { return (unsigned)of(impl)->lanes; }

int preallocate_resources_for_calls(dThreadingImplementationID impl, ddependencycount_t count) {
  island_scheduler* s = of(impl);
  os_mutex_lock(s->lock);
  while (s->shared.records.size() < count) s->shared.records.emplace_back();
  os_mutex_unlock(s->lock);
  return 1;
}

}  // namespace

void dynamics_islands_use(dWorldID world, os_worker_pool* pool) {
  island_scheduler* s = &scheduler;
  const int lanes = 1 + os_worker_pool_workers(pool);
  if (lanes <= 1) {
    s->pool = nullptr;
    s->lanes = s->step_lanes = 1;
    dWorldSetStepThreadingImplementation(world, nullptr, nullptr);
    return;
  }
  if (!s->lock) {
    s->lock = os_mutex_create();
    s->functions.struct_size = sizeof(s->functions);
    s->functions.alloc_mutex_group = alloc_mutex_group;
    s->functions.free_mutex_group = free_mutex_group;
    s->functions.lock_group_mutex = lock_group_mutex;
    s->functions.unlock_group_mutex = unlock_group_mutex;
    s->functions.alloc_call_wait = alloc_call_wait;
    s->functions.reset_call_wait = reset_call_wait;
    s->functions.free_call_wait = free_call_wait;
    s->functions.post_call = post_call;
    s->functions.alter_call_dependencies_count = alter_call_dependencies_count;
    s->functions.wait_call = wait_call;
    s->functions.retrieve_thread_count = retrieve_thread_count;
    s->functions.preallocate_resources_for_calls = preallocate_resources_for_calls;
  }
  while ((int)s->lanes_calls.size() < lanes) s->lanes_calls.emplace_back();
  s->pool = pool;
  s->lanes = lanes;
  s->step_lanes = lanes;
  dWorldSetStepThreadingImplementation(world, &s->functions, reinterpret_cast<dThreadingImplementationID>(s));
}

void dynamics_islands_next_step(dWorldID world, int threads) {
  island_scheduler* s = &scheduler;
  const int lanes = threads < 1 || threads > s->lanes ? s->lanes : threads;
  dynamics_islands_last.threads = lanes;
  for (int& calls : dynamics_islands_last.calls_per_thread) calls = 0;
  if (!s->pool || lanes == s->step_lanes) return;
  // One thread steps the world through the library's own path, which
  // posts nothing (given our functions, it splits an island's stages for
  // the pool's threads, and those calls then run one after another). The
  // island loop keeps the pool's count of threads (and of working arenas)
  // whatever the step's: a loop left without a thread is taken up by one
  // that has finished its own.
  if (lanes == 1) dWorldSetStepThreadingImplementation(world, nullptr, nullptr);
  else if (s->step_lanes == 1)
    dWorldSetStepThreadingImplementation(world, &s->functions, reinterpret_cast<dThreadingImplementationID>(s));
  s->step_lanes = lanes;
}
