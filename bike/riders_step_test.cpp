#include "bike/riders_step.h"

#include <gtest/gtest.h>

#include <string>

#include "bike/rider.h"
#include "bike/rider_build.h"
#include "bike/test_support_riders.h"

namespace {

std::string calls;

void note(const std::string& what) { calls += what + " "; }
void whole_contacts() { note("contacts"); }
void remote(rider* r) { note("remote" + std::to_string(r->slot)); }
void before_step() { note("before_step"); }
void after_step() { note("after_step"); }
void before(int slot, rider*) { note("before" + std::to_string(slot)); }
void after(int slot, rider*) { note("after" + std::to_string(slot)); }

class RidersStep : public ::testing::Test {
 protected:
  void SetUp() override {
    test_track_open();
    race_clock = {};
    calls.clear();
    // Two riders stepped here around one posed from elsewhere.
    for (unsigned slot : {0u, 1u, 2u}) {
      rider* r = test_rider_place("cr125", slot, 100 + 10.0f * slot, 128);
      rider_slots[slot] = r;
      rider_slot_kind[slot] = slot == 1 ? RIDER_REMOTE : RIDER_LOCAL;
      if (slot == 1) rider_deactivate(r);
      else rider_activate(r);
    }
  }
  void TearDown() override {
    for (int s = 0; s < RIDER_SLOT_COUNT; s++) {
      rider_slots[s] = nullptr;
      rider_slot_kind[s] = RIDER_REMOTE;
    }
    race_clock = {};
    test_track_close();
  }
};

// The race puts its own parts among the riders' step through the hooks and
// relies on where each one runs, on one contact thread or several.
TEST_F(RidersStep, HooksRunInTheirPlacesAtAnyThreadCount) {
  for (int threads : {1, 3}) {
    calls.clear();
    riders_step_timing timing = {};
    // One rider a thread, so two stepped riders share two threads.
    riders_step_hooks hooks = {threads, nullptr, remote, before_step, after_step, before, after, &timing, 1};
    EXPECT_NE(riders_step(&hooks), 0);
    EXPECT_EQ(calls, "remote1 before_step after_step before0 after0 before1 after1 before2 after2 ")
        << threads << " threads";
    EXPECT_EQ(timing.threads, threads == 1 ? 1 : 2);
    EXPECT_GE(timing.contacts, 0);
    EXPECT_GT(timing.world_step + timing.control, 0);
  }
  // Contacts made by the caller take the place of the riders' own.
  calls.clear();
  riders_step_hooks hooks = {1, whole_contacts, remote, nullptr, nullptr, nullptr, nullptr, nullptr, 0};
  EXPECT_NE(riders_step(&hooks), 0);
  EXPECT_EQ(calls, "contacts ");
}

// Threads pay only for a field that shares out: two riders are stepped on
// one thread whatever the setting, and a step's count follows the riders
// stepped, not the riders posed from elsewhere.
TEST_F(RidersStep, AFewRidersAreSteppedOnOneThread) {
  for (int threads : {1, 2, 4, 8}) {
    riders_step_timing timing = {};
    riders_step_hooks hooks = {};
    hooks.threads = threads;
    hooks.timing = &timing;
    EXPECT_NE(riders_step(&hooks), 0);
    EXPECT_EQ(timing.threads, 1) << threads << " threads";
  }
  riders_step_timing timing = {};
  riders_step_hooks hooks = {};
  hooks.threads = 8;
  hooks.timing = &timing;
  hooks.riders_per_thread = 1;
  EXPECT_NE(riders_step(&hooks), 0);
  EXPECT_EQ(timing.threads, 2);
}

// Only a rider's first rider contact of a tick makes joints; the later ones
// push with forces and leave the riders' islands apart. Three rows of three
// riders side by side, each rider touching its neighbours: each row is an
// island of two and a lone rider (8 + 1 lone riders' worth), not one of
// three (27), so the work pays for a thread at 9 a thread but not at 16.
TEST(RidersStepWork, ForcePushesDoNotJoinIslands) {
  for (int per_thread : {16, 9}) {
    test_track_open();
    race_clock = {};
    race_clock.current_tick = 5;
    for (unsigned slot = 0; slot < 9; slot++) {
      rider* r = test_rider_place("cr125", slot, 100 + 1.0f * (slot % 3), 128 + 30.0f * (slot / 3));
      test_rider_give_shapes(r);
      rider_slots[slot] = r;
      rider_slot_kind[slot] = RIDER_LOCAL;
      rider_activate(r);
      // Distinct speeds give the pairs a known order.
      test_rider_velocity(r, 0, 0, 9.0f - slot);
    }
    riders_step_timing timing = {};
    riders_step_hooks hooks = {};
    hooks.threads = 8;
    hooks.timing = &timing;
    hooks.riders_per_thread = per_thread;
    EXPECT_NE(riders_step(&hooks), 0);
    for (unsigned slot = 0; slot < 9; slot++) EXPECT_EQ(rider_slots[slot]->contact_tick, 5) << slot;
    EXPECT_EQ(timing.threads, per_thread == 16 ? 1 : 3) << per_thread << " a thread";
    for (int s = 0; s < RIDER_SLOT_COUNT; s++) {
      rider_slots[s] = nullptr;
      rider_slot_kind[s] = RIDER_REMOTE;
    }
    test_track_close();
  }
}

}  // namespace
