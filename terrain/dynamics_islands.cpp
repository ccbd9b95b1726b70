// The world's islands stepped on a worker pool. The dynamics library asks
// its host for threads through a table of scheduling functions; ours runs
// every call an island's step posts on the thread that stepped into that
// island, so each island is solved start to end by one thread in the order
// one thread would take, and only whole islands run side by side. Islands
// share no bodies or joints, so the world ends the step the same at every
// thread count. (The library's own pool shares one island's stages among
// threads, whose sums then depend on which thread came first.)
#include "terrain/dynamics_islands.h"

#include <ode/threading.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

#include "platform/os/os_thread.h"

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
  int lane = -1;  // the queue it goes to once ready; -1: any lane's
};

struct mutex_group {
  std::vector<os_mutex*> mutexes;
};

struct island_scheduler {
  os_mutex* lock = nullptr;
  std::deque<island_call> calls;  // reused from the start after every wait
  size_t calls_used = 0;
  // Queue 0 is any lane's; queue k + 1 is lane k's own.
  std::vector<std::deque<island_call*>> queues;
  std::vector<std::atomic<int>> queued;
  os_worker_pool* pool = nullptr;
  int lanes = 1;
  dThreadingFunctionsInfo functions = {};
};

island_scheduler scheduler;
thread_local int current_lane = -1;

island_scheduler* of(dThreadingImplementationID impl) { return reinterpret_cast<island_scheduler*>(impl); }
island_call* of(dCallReleaseeID releasee) { return reinterpret_cast<island_call*>(releasee); }

// Under the scheduler's lock.
void enqueue(island_scheduler* s, island_call* call) {
  const size_t q = (size_t)(call->lane + 1);
  s->queues[q].push_back(call);
  s->queued[q].fetch_add(1, std::memory_order_release);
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
  os_mutex_lock(s->lock);
  enqueue(s, call);
  os_mutex_unlock(s->lock);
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

island_call* take(island_scheduler* s, int lane) {
  const size_t own = (size_t)lane + 1;
  for (size_t q : {own, (size_t)0}) {
    if (s->queued[q].load(std::memory_order_acquire) == 0) continue;
    os_mutex_lock(s->lock);
    island_call* call = nullptr;
    if (!s->queues[q].empty()) {
      call = s->queues[q].front();
      s->queues[q].pop_front();
      s->queued[q].fetch_sub(1, std::memory_order_relaxed);
    }
    os_mutex_unlock(s->lock);
    if (call) return call;
  }
  return nullptr;
}

struct lane_run {
  island_scheduler* scheduler;
  island_wait* wait;
};

void lane(void* arg, int index) {
  lane_run* r = static_cast<lane_run*>(arg);
  current_lane = index;
  int idle = 0;
  while (!r->wait->done.load(std::memory_order_acquire)) {
    if (island_call* call = take(r->scheduler, index)) {
      run(r->scheduler, call);
      idle = 0;
    } else if (++idle > 64) {
      std::this_thread::yield();
    }
  }
  current_lane = -1;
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

void post_call(dThreadingImplementationID impl, int* out_summary_fault, dCallReleaseeID* out_post_releasee,
               ddependencycount_t dependencies, dCallReleaseeID dependent, dCallWaitID wait,
               dThreadedCallFunction* fn, void* context, dcallindex_t index, const char*) {
  island_scheduler* s = of(impl);
  os_mutex_lock(s->lock);
  if (s->calls_used == s->calls.size()) s->calls.emplace_back();
  island_call* call = &s->calls[s->calls_used++];
  call->fn = fn;
  call->context = context;
  call->index = index;
  call->pending.store((ddiffint)dependencies, std::memory_order_relaxed);
  call->started.store(false, std::memory_order_relaxed);
  call->dependent = of(dependent);
  call->wait = reinterpret_cast<island_wait*>(wait);
  call->summary_fault = out_summary_fault;
  call->fault.store(0, std::memory_order_relaxed);
  call->lane = current_lane;
  if (call->wait) call->wait->done.store(0, std::memory_order_relaxed);
  if (out_post_releasee) *out_post_releasee = reinterpret_cast<dCallReleaseeID>(call);
  if (dependencies == 0) enqueue(s, call);
  os_mutex_unlock(s->lock);
}

void alter_call_dependencies_count(dThreadingImplementationID impl, dCallReleaseeID target, ddependencychange_t change) {
  island_call* call = of(target);
  if (change > 0) call->pending.fetch_add(change, std::memory_order_acq_rel);
  else if (change < 0) release(of(impl), call, -change);
}

void wait_call(dThreadingImplementationID impl, int* out_wait_status, dCallWaitID wait, const dThreadedWaitTime*,
               const char*) {
  island_scheduler* s = of(impl);
  lane_run r = {s, reinterpret_cast<island_wait*>(wait)};
  // The caller is one of the lanes; every other lane is a pool thread.
  os_worker_pool_run(s->pool, lane, &r, s->lanes);
  // Every call posted since the last wait has ended: their records are
  // free again.
  s->calls_used = 0;
  if (out_wait_status) *out_wait_status = 1;
}

unsigned retrieve_thread_count(dThreadingImplementationID impl) { return (unsigned)of(impl)->lanes; }

int preallocate_resources_for_calls(dThreadingImplementationID impl, ddependencycount_t count) {
  island_scheduler* s = of(impl);
  os_mutex_lock(s->lock);
  while (s->calls.size() < count) s->calls.emplace_back();
  os_mutex_unlock(s->lock);
  return 1;
}

}  // namespace

void dynamics_islands_use(dWorldID world, os_worker_pool* pool) {
  island_scheduler* s = &scheduler;
  const int lanes = 1 + os_worker_pool_workers(pool);
  if (lanes <= 1) {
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
  if ((int)s->queues.size() != lanes + 1) {
    s->queues.assign((size_t)lanes + 1, {});
    s->queued = std::vector<std::atomic<int>>((size_t)lanes + 1);
  }
  s->pool = pool;
  s->lanes = lanes;
  dWorldSetStepThreadingImplementation(world, &s->functions, reinterpret_cast<dThreadingImplementationID>(s));
}
