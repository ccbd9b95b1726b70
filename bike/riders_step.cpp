// The riders' part of the tick: contacts (terrain and statues per rider,
// on worker threads when there are several, then rider against rider), the
// world step and the control steps.
#include "bike/riders_step.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bike/rider.h"
#include "bike/rider_build.h"
#include "bike/rider_contacts.h"
#include "bike/rider_control.h"
#include "core/growable_array.h"
#include "core/heap_sort.h"
#include "core/race_clock.h"
#include "core/wall_clock.h"
#include "platform/os/os_thread.h"
#include "terrain/dynamics_world.h"
#include "terrain/shape.h"
#include "terrain/track_objects.h"

namespace {

// Farther apart than this, two riders' frames are not tested for contact.
constexpr dReal pair_reach = 24;

float frame_speed(const rider* r) {
  dBodyID body = rider_frame_body(r);
  if (!body) return 0;
  const dReal* v = dBodyGetLinearVel(body);
  return (float)std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// A stepped rider as the rider-rider contacts see it: its frame's speed
// (their order) and position, and how far its parts reach. None of these
// change while contacts are made, so each is worked out once a tick rather
// than once for every pair.
struct pair_candidate {
  rider* r;
  float speed;
  const dReal* frame;  // null: no frame body, never in reach
  dReal extent;
};

void measure_candidate(pair_candidate* c, rider* r) {
  c->r = r;
  c->speed = frame_speed(r);
  dBodyID frame = r->bodies[RIDER_FRAME];
  c->frame = frame ? dBodyGetPosition(frame) : nullptr;
  c->extent = frame ? rider_extent(r, c->frame) : 0;
}

int compare_candidate_speed(const void* a, const void* b) {
  const float va = static_cast<const pair_candidate*>(a)->speed;
  const float vb = static_cast<const pair_candidate*>(b)->speed;
  return va > vb ? -1 : va < vb ? 1 : 0;
}

// rider_pair_in_reach from the measured riders, with the same sums.
int candidates_in_reach(const pair_candidate& a, const pair_candidate& b) {
  if (!a.frame || !b.frame) return 0;
  const dReal d[3] = {a.frame[0] - b.frame[0], a.frame[1] - b.frame[1], a.frame[2] - b.frame[2]};
  const dReal d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (!(d2 <= pair_reach * pair_reach)) return 0;
  const dReal reach = a.extent + b.extent + 0.0625;
  return !(d2 > reach * reach);
}

// Each stepped rider's terrain and statue contacts, one job per rider, each
// into its own batch, and the rider measured for the pair tests.
struct rider_contact_jobs {
  rider* riders[RIDER_SLOT_COUNT];
  std::vector<int32_t> statues_near[RIDER_SLOT_COUNT];
  contact_batch batches[RIDER_SLOT_COUNT];
  pair_candidate measured[RIDER_SLOT_COUNT];
};

void rider_contact_job(void* arg, int index) {
  rider_contact_jobs* jobs = static_cast<rider_contact_jobs*>(arg);
  contact_recording = &jobs->batches[index];
  rider* r = jobs->riders[index];
  rider_collide_terrain(r);
  const std::vector<int32_t>& near = jobs->statues_near[index];
  collide_rider_listed_statues(r, near.data(), near.size());
  contact_recording = nullptr;
  measure_candidate(&jobs->measured[index], r);
}

os_worker_pool* contact_pool = nullptr;

// The pool for at least `threads` threads. It only grows: a tick given
// fewer threads than the pool has wakes fewer of them, and the others
// sleep, so the count may change from one tick to the next for nothing.
os_worker_pool* pool_for(int threads) {
  if (threads <= 1 || (contact_pool && os_worker_pool_workers(contact_pool) >= threads - 1)) return contact_pool;
  os_worker_pool_destroy(contact_pool);
  contact_pool = os_worker_pool_create(threads - 1);
  return contact_pool;
}

// The threads a tick's work pays for, the work counted in lone riders: a
// lone rider costs some twenty microseconds of contacts and world step,
// and waking, sharing out and joining threads costs several of them (more
// on a busy machine, where a helper may wait for its processor while the
// tick waits for it), so each thread beyond the first needs this much to
// share. Twelve riders a thread (a quarter millisecond of work) pays on a
// spread field as well as a packed one: a field of forty rides faster on
// four threads than on one from the gate to the flag.
// Riders joined by contact joints are one island, solved by one thread at
// a cost that grows with the cube of its rows: a group of k riders counts
// k cubed, and no more threads are paid for than the work holds largest
// groups. The count depends on the race alone, never on the clock; the
// result is the same at any count.
constexpr int game_riders_per_thread = 12;

struct tick_work {
  int64_t total;    // lone riders' worth
  int64_t largest;  // the largest group's share of it
};

int threads_for(int threads, tick_work work, int riders_per_thread) {
  int64_t paid = work.total / (riders_per_thread > 0 ? riders_per_thread : game_riders_per_thread);
  if (work.largest > 0 && work.total / work.largest < paid) paid = work.total / work.largest;
  if (paid < 1) return 1;
  return paid < threads ? (int)paid : threads;
}

// Groups of riders joined through this tick's rider-rider contact joints.
struct rider_groups {
  int parent[RIDER_SLOT_COUNT];
  int find(int i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  }
  tick_work work(int n) {
    int size[RIDER_SLOT_COUNT] = {};
    for (int i = 0; i < n; i++) size[find(i)]++;
    tick_work w = {0, 0};
    for (int i = 0; i < n; i++) {
      const int64_t k = (int64_t)size[i] * size[i] * size[i];
      w.total += k;
      if (k > w.largest) w.largest = k;
    }
    return w;
  }
};

// The world step's count rises at once and falls only once the work has
// stayed below it for half a second of race: riders touching and parting
// at the gate would otherwise switch the library's way of stepping back
// and forth every few ticks, which costs more than either way. A step that
// does not follow the last one's tick (a new race, a test) starts afresh.
int held_threads(int wanted) {
  static int held = 1, lower_ticks = 0;
  static int64_t last_tick = -2;
  const int64_t now = race_clock.current_tick;
  const bool follows = now == last_tick + 1;
  last_tick = now;
  if (!follows || wanted >= held) {
    held = wanted;
    lower_ticks = 0;
  } else if (++lower_ticks >= 64) {
    held = wanted;
    lower_ticks = 0;
  }
  return held;
}

int stepped_riders() {
  int n = 0;
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++)
    if (rider_slots[slot] && rider_slot_kind[slot] != RIDER_REMOTE) n++;
  return n;
}

// The terrain and statue contacts on the pool's threads, joined in slot
// order with the remote riders' contacts among them where one thread
// makes them; the stepped riders measured into `measured` in slot order.
int pooled_contacts(os_worker_pool* pool, int threads, void (*remote_contacts)(rider*), pair_candidate* measured,
                    riders_step_timing* timing) {
  static rider_contact_jobs jobs;
  int count = 0;
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++)
    if (rider* r = rider_slots[slot])
      if (rider_slot_kind[slot] != RIDER_REMOTE) {
        const growable_array* near = rider_statues_near(r);
        const int32_t* first = near && near->count ? static_cast<const int32_t*>(near->data) : nullptr;
        jobs.statues_near[count].assign(first, first ? first + near->count : nullptr);
        jobs.riders[count++] = r;
      }
  const auto t0 = wall_clock::now();
  os_worker_pool_run(pool, rider_contact_job, &jobs, count, threads);
  const auto t1 = wall_clock::now();
  if (timing) timing->contacts_own += wall_seconds(t0, t1);
  int k = 0;
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++) {
    rider* r = rider_slots[slot];
    if (!r) continue;
    if (rider_slot_kind[slot] == RIDER_REMOTE) {
      if (remote_contacts) remote_contacts(r);
      continue;
    }
    measured[k] = jobs.measured[k];
    contact_batch& batch = jobs.batches[k++];
    contact_batch_replay(&batch);
    for (int32_t index : batch.touched_statues)
      if (statue* s = statue_at(index)) s->touch_tick = race_clock.current_tick;
    batch.touched_statues.clear();
  }
  if (timing) timing->contacts_join += wall_seconds(t1, wall_clock::now());
  return k;
}

// Returns the tick's work (see threads_for).
tick_work offline_contacts(os_worker_pool* pool, int threads, void (*remote_contacts)(rider*),
                           riders_step_timing* timing) {
  pair_candidate list[RIDER_SLOT_COUNT];
  int n = 0;
  const auto t0 = wall_clock::now();
  if (pool && threads > 1) {
    n = pooled_contacts(pool, threads, remote_contacts, list, timing);
  } else {
    for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++) {
      rider* r = rider_slots[slot];
      if (!r) continue;
      if (rider_slot_kind[slot] == RIDER_REMOTE) {
        if (remote_contacts) remote_contacts(r);
        continue;
      }
      collide_rider_statues(r);
      measure_candidate(&list[n++], r);
    }
    if (timing) timing->contacts_own += wall_seconds(t0, wall_clock::now());
  }
  const auto t1 = wall_clock::now();
  heap_sort(list, (size_t)n, sizeof(pair_candidate), compare_candidate_speed);
  rider_groups groups;
  for (int i = 0; i < n; i++) groups.parent[i] = i;
  const int32_t now = race_clock.current_tick;
  for (int i = 0; i < n; i++)
    for (int j = i + 1; j < n; j++) {
      if (!candidates_in_reach(list[i], list[j])) continue;
      // Only a pair's first contact of the tick joins its riders with
      // joints; the later ones push with forces, which leave the world's
      // islands apart.
      const bool joins = list[i].r->contact_tick != now && list[j].r->contact_tick != now;
      if (rider_collide_rider(list[i].r, list[j].r, 0, list[j].frame, list[j].extent) && joins)
        groups.parent[groups.find(i)] = groups.find(j);
    }
  if (timing) timing->contacts_pairs += wall_seconds(t1, wall_clock::now());
  return groups.work(n);
}

}  // namespace

int riders_step(const riders_step_hooks* hooks) {
  static const riders_step_hooks bare = {};
  const riders_step_hooks& k = hooks ? *hooks : bare;
  const auto t0 = wall_clock::now();
  os_worker_pool* pool = pool_for(k.threads);
  // The riders' own contacts cost about half a lone rider's island each,
  // whoever touches, but share out evenly with no island to wait for: they
  // pay a thread at the same count of riders.
  const tick_work riders = {(int64_t)stepped_riders(), 1};
  const int contact_threads = pool ? threads_for(k.threads, riders, k.riders_per_thread) : 1;
  tick_work work = {stepped_riders(), 1};
  if (k.contacts) k.contacts();
  else work = offline_contacts(pool, contact_threads, k.remote_contacts, k.timing);
  // What the work pays for is held over the pool's whole count, so a tick
  // given fewer threads than the last one takes them at once.
  int threads = 1;
  if (pool) {
    threads = held_threads(threads_for(1 + os_worker_pool_workers(pool), work, k.riders_per_thread));
    if (threads > k.threads) threads = k.threads < 1 ? 1 : k.threads;
  }
  if (k.timing) k.timing->threads = threads;
  const auto t1 = wall_clock::now();
  if (k.before_world_step) k.before_world_step();
  const auto t2 = wall_clock::now();
  riders_add_gyroscopic_torques();
  // The contact threads are idle by now: the world's islands go to them.
  const int ok = dynamics_step(tick_length, pool, threads);
  const auto t3 = wall_clock::now();
  if (k.after_world_step) k.after_world_step();
  const auto t4 = wall_clock::now();
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++) {
    rider* r = rider_slots[slot];
    if (!r) continue;
    if (k.before_control) k.before_control(slot, r);
    rider_physics_tick(r);
    if (k.after_control) k.after_control(slot, r);
  }
  const auto t5 = wall_clock::now();
  if (k.timing) {
    k.timing->contacts += wall_seconds(t0, t1);
    k.timing->world_step += wall_seconds(t2, t3);
    k.timing->control += wall_seconds(t4, t5);
  }
  return ok;
}

int compare_rider_speed(const void* a, const void* b) {
  const float va = frame_speed(*static_cast<rider* const*>(a));
  const float vb = frame_speed(*static_cast<rider* const*>(b));
  return va > vb ? -1 : va < vb ? 1 : 0;
}

int rider_pair_in_reach(const rider* a, const rider* b) {
  // Parts of two bikes this far apart cannot touch; the shapes' own
  // bounding spheres would reject every pair, only more slowly.
  if (!a->bodies[RIDER_FRAME] || !b->bodies[RIDER_FRAME]) return 0;
  const dReal* pa = dBodyGetPosition(a->bodies[RIDER_FRAME]);
  const dReal* pb = dBodyGetPosition(b->bodies[RIDER_FRAME]);
  const dReal d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
  const dReal d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (!(d2 <= pair_reach * pair_reach)) return 0;
  // Nearer, two riders whose reaches about their frames do not overlap
  // cannot touch either: every test of their parts would find nothing. The
  // margin covers the parts' tests in single precision.
  const dReal reach = rider_extent(a, pa) + rider_extent(b, pb) + 0.0625;
  return !(d2 > reach * reach);
}
