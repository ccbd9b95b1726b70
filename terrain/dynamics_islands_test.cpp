#include "terrain/dynamics_islands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/os/os_thread.h"
#include "terrain/dynamics_world.h"

namespace {

constexpr int islands = 48;
constexpr int links = 5;

// Every body's position, orientation and velocities, bit for bit.
std::vector<dReal> world_state(const std::vector<dBodyID>& bodies) {
  std::vector<dReal> out;
  for (dBodyID b : bodies) {
    for (const dReal* v : {dBodyGetPosition(b), dBodyGetLinearVel(b), dBodyGetAngularVel(b)})
      out.insert(out.end(), v, v + 3);
    const dReal* q = dBodyGetQuaternion(b);
    out.insert(out.end(), q, q + 4);
  }
  return out;
}

// Chains of hinged links that fall, swing and land on the ground plane
// (y = 0) through contact joints made every tick; two neighbouring chains
// are tied by a ball joint so islands differ in size. Returns the state
// after `ticks` steps on `threads` of `pool` (null: the calling thread
// alone; 0: all of its threads; -1: 1, 2, 3, 4 threads in turn, a step
// each).
std::vector<dReal> ride(os_worker_pool* pool, int ticks, int threads = 0) {
  EXPECT_EQ(dynamics_open(), 1);
  std::vector<dBodyID> bodies;
  for (int i = 0; i < islands; i++) {
    dBodyID previous = nullptr;
    for (int k = 0; k < links; k++) {
      dBodyID b = dBodyCreate(dynamics_world);
      dMass m;
      dMassSetBox(&m, 1 + 0.1 * k, 1, 0.5, 0.5);
      dBodySetMass(b, &m);
      dBodySetPosition(b, 4.0 * i + k, 2.0 + 0.25 * i + 0.5 * k, 0.1 * k);
      dBodySetAngularVel(b, 0.3 * k, 0.1 * i, 0);
      if (previous) {
        dJointID j = dJointCreateHinge(dynamics_world, nullptr);
        dJointAttach(j, previous, b);
        dJointSetHingeAnchor(j, 4.0 * i + k - 0.5, 2.0 + 0.25 * i + 0.5 * k - 0.25, 0.1 * k);
        dJointSetHingeAxis(j, 0, 0, 1);
      }
      previous = b;
      bodies.push_back(b);
    }
    if (i % 3 == 2) {
      dJointID j = dJointCreateBall(dynamics_world, nullptr);
      dJointAttach(j, bodies[(size_t)(i - 1) * links], bodies[(size_t)i * links]);
      dJointSetBallAnchor(j, 4.0 * i - 2, 2.0 + 0.25 * i, 0);
    }
  }
  for (int t = 0; t < ticks; t++) {
    for (dBodyID b : bodies) {
      const dReal* p = dBodyGetPosition(b);
      if (p[1] > 0.25) continue;
      dContact c;
      std::memset(&c, 0, sizeof c);
      c.surface.mode = dContactSoftERP | dContactSoftCFM | dContactApprox1;
      c.surface.mu = 0.8;
      c.surface.soft_erp = 0.2;
      c.surface.soft_cfm = 1e-4;
      c.geom.pos[0] = p[0];
      c.geom.pos[2] = p[2];
      c.geom.normal[1] = 1;
      c.geom.depth = 0.25 - p[1];
      dynamics_add_contact(&c, b, nullptr, nullptr);
    }
    EXPECT_EQ(dynamics_step(1.0 / 128, pool, threads < 0 ? t % 4 + 1 : threads), 1);
  }
  std::vector<dReal> state = world_state(bodies);
  dynamics_close();
  return state;
}

TEST(DynamicsIslands, EveryThreadCountEndsTheStepsAsOneThreadDoes) {
  const std::vector<dReal> alone = ride(nullptr, 384);
  for (int workers : {1, 3, 7}) {
    os_worker_pool* pool = os_worker_pool_create(workers);
    ASSERT_NE(pool, nullptr);
    for (int run = 0; run < 2; run++) {
      const std::vector<dReal> shared = ride(pool, 384);
      ASSERT_EQ(shared.size(), alone.size());
      EXPECT_EQ(std::memcmp(shared.data(), alone.data(), alone.size() * sizeof(dReal)), 0)
          << workers << " workers, run " << run;
    }
    os_worker_pool_destroy(pool);
  }
}

// A step given fewer of the pool's threads than it has, and the count
// changing between steps, as the race does when its field grows or thins.
TEST(DynamicsIslands, FewerThreadsThanThePoolHasEndTheSame) {
  const std::vector<dReal> alone = ride(nullptr, 256);
  os_worker_pool* pool = os_worker_pool_create(3);
  ASSERT_NE(pool, nullptr);
  for (int threads : {1, 2, 3, 4, -1}) {
    const std::vector<dReal> shared = ride(pool, 256, threads);
    ASSERT_EQ(shared.size(), alone.size());
    EXPECT_EQ(std::memcmp(shared.data(), alone.data(), alone.size() * sizeof(dReal)), 0) << threads << " threads";
    if (threads > 0) {
      EXPECT_EQ(dynamics_islands_last.threads, threads);
    }
  }
  os_worker_pool_destroy(pool);
}

}  // namespace
