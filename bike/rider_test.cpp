/*
 * Exercises rider records end to end: creation into a fixed slot table with bike-model fallback,
 * the bodies and joints each rider adds to the shared dynamics world, teardown, defaults, reset,
 * the activity rule, the finish rule and a short physics drop onto flat terrain. Before each test
 * the Riders fixture opens the world and empties the rider table and console ring. After each test
 * it destroys every table record and closes the world, so tests never see each other's riders.
 * Helpers read state the way other code sees it: count_world parses the world's own text export,
 * and console_has scans the message ring.
 */
#include "bike/rider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bike/rider_build.h"
#include "core/message_ring.h"
#include "bike/running_order.h"
#include "terrain/dynamics_world.h"
#include "terrain/terrain_files.h"
#include "terrain/tiles.h"
#include "terrain/track.h"

namespace {

// The loaded track's gates as the timing code reads them: whether there
// are any, the crossings of the first lap and of each later lap.
void set_lap_gates(int gates, int first, int normal) {
  // These are globals shared with the race timing, so a test that sets them must put them back;
  // HasFinishedAfterTheLeader resets them to zero at its end.
  checkpoint_count = gates;
  route.first_lap_gates = first;
  route.normal_lap_gates = normal;
}

struct world_counts {
  int bodies;
  int joints;
};

// Every body and joint the world holds, as its own export lists them.
world_counts count_world() {
  world_counts n{0, 0};
  // The export goes to an anonymous temporary file and is read back line by line, and only lines
  // starting with the body or joint prefix are counted, so the rest of the export format does not
  // matter.
  FILE* f = tmpfile();
  dWorldExportDIF(dynamics_world, f, "w");
  rewind(f);
  char line[512];
  while (fgets(line, sizeof line, f)) {
    if (strncmp(line, "wbody[", 6) == 0) n.bodies++;
    if (strncmp(line, "wjoint[", 7) == 0) n.joints++;
  }
  fclose(f);
  return n;
}

bool console_has(const std::string& text) {
  // Ring lines are read from index 1 up to message_ring_size; a missing line comes back null and
  // is skipped, and only an exact full-line match counts.
  for (int k = 1; k <= message_ring_size; ++k) {
    const char* line = message_ring_line(k);
    if (line && text == line) return true;
  }
  return false;
}

class Riders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fails the test at once if no world opens, since every rider needs one; the table and ring
    // are emptied so counts and console checks start from nothing.
    ASSERT_EQ(dynamics_open(), 1);
    rider_table_init();
    message_ring_clear();
  }
  void TearDown() override {
    // Destroys every table record, live or not; destroying twice is harmless, as
    // DestroyLeavesNoBodyOrJointAndTheSlotWorksAgain checks, so records a test already freed are
    // fine here.
    for (rider& r : rider_table) rider_destroy(&r);
    rider_table_init();
    dynamics_close();
  }
};

rider* make(const char* bike, unsigned slot = 0) {
  // Slot 0 unless given, third argument 1 (stored as simulated, as
  // CreatedRecordHoldsListsNumberAndWheels shows with 0), number text "7" and no optional inputs.
  return rider_create(bike, slot, 1, "7", nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Riders, SlotOutOfRangeCreatesNothing) {
  // Both the named no-slot value and the largest unsigned value are refused, and neither leaves a
  // body or joint behind in the world.
  EXPECT_EQ(make("cr125", RIDER_NO_SLOT), nullptr);
  EXPECT_EQ(make("cr125", 0xFFFFFFFFu), nullptr);
  const world_counts n = count_world();
  EXPECT_EQ(n.bodies, 0);
  EXPECT_EQ(n.joints, 0);
}

TEST_F(Riders, UnknownBikeFallsBackByClass) {
  struct {
    const char* asked;
    const char* used;
  } cases[] = {
      {"xx125", "cr125"},
      {"CR125", "cr125"},  // exact case only; then "125" picks the first 125
      {"nosuch", "kx250f(2007)"},
      {"", "kx250f(2007)"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty ring, so the fallback line checked below comes from this
    // creation only. "xx125" and "CR125" fall back to the first 125 model, while a name with no
    // usable class, even an empty one, gets kx250f(2007).
    message_ring_clear();
    rider* r = make(c.asked);
    ASSERT_NE(r, nullptr) << c.asked;
    EXPECT_STREQ(rider_bike_model_name(r), c.used) << c.asked;
    EXPECT_TRUE(console_has(std::string("bike info for '") + c.asked + "' not found using '" +
                            c.used + "' instead"))
        << c.asked;
    rider_destroy(r);
  }
  message_ring_clear();
  // A name that exists needs no fallback: its own class and rev limit are read and no fallback
  // line is printed.
  rider* r = make("yz250(2012)");
  EXPECT_STREQ(rider_bike_class(r), "250");
  EXPECT_FLOAT_EQ(rider_bike_rev_limit(r), 10500);
  EXPECT_FALSE(console_has("bike info for 'yz250(2012)' not found using 'cr125' instead"));
}

TEST_F(Riders, DestroyLeavesNoBodyOrJointAndTheSlotWorksAgain) {
  rider* a = make("cr125", 0);
  rider* b = make("crf450(2018)", 159);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a, &rider_table[0]);
  EXPECT_EQ(b->slot, 159);
  world_counts n = count_world();
  // Each rider adds seven bodies and six joints, so two riders give 14 and 12, and destroying one
  // leaves 7 and 6.
  EXPECT_EQ(n.bodies, 14);
  EXPECT_EQ(n.joints, 12);

  rider_destroy(a);
  n = count_world();
  EXPECT_EQ(n.bodies, 7);
  EXPECT_EQ(n.joints, 6);
  // Destruction also frees the timing list and the followed line, leaving null data and zero
  // capacity; this is the state a second destroy then finds.
  EXPECT_EQ(a->timing_ticks.data, nullptr);
  EXPECT_EQ(a->followed_line.capacity, 0u);
  rider_destroy(a);  // twice is harmless

  // Created again in place; creating over a live record replaces it.
  ASSERT_EQ(make("cr125", 0), a);
  ASSERT_EQ(make("kx125", 0), a);
  n = count_world();
  EXPECT_EQ(n.bodies, 14);
  EXPECT_EQ(n.joints, 12);
  EXPECT_STREQ(rider_bike_model_name(a), "kx125");

  rider_destroy(a);
  rider_destroy(b);
  n = count_world();
  EXPECT_EQ(n.bodies, 0);
  EXPECT_EQ(n.joints, 0);
}

// A restart alone keeps the player's slot 0 and frees the rest; freeing
// from 0 empties the lot.
TEST_F(Riders, FreeingSlotsFromOneKeepsTheFirstRider) {
  // The test stores each new rider in rider_slots itself, at its own slot, before freeing.
  for (unsigned slot : {0u, 1u, 159u}) rider_slots[slot] = make("cr125", slot);
  // Freeing from 1 clears slots 1 and up and destroys their riders, leaving rider 0's seven
  // bodies; the default start frees everything.
  rider_slots_free(1);
  EXPECT_EQ(rider_slots[0], &rider_table[0]);
  EXPECT_EQ(rider_slots[1], nullptr);
  EXPECT_EQ(rider_slots[159], nullptr);
  EXPECT_EQ(count_world().bodies, 7);
  rider_slots_free();
  EXPECT_EQ(rider_slots[0], nullptr);
  EXPECT_EQ(count_world().bodies, 0);
}

TEST_F(Riders, NoWorldNoRider) {
  // With the world closed, creation fails with a console line and leaves table record 0 untouched:
  // no bodies and no timing list.
  dynamics_close();
  EXPECT_EQ(make("cr125"), nullptr);
  EXPECT_TRUE(console_has("Can't build a rider without a dynamics world"));
  EXPECT_EQ(rider_table[0].bodies[0], nullptr);
  EXPECT_EQ(rider_table[0].timing_ticks.data, nullptr);
  // Reopened so TearDown closes an open world, as it does after every other test.
  ASSERT_EQ(dynamics_open(), 1);
}

TEST_F(Riders, CreatedRecordHoldsListsNumberAndWheels) {
  // Ten characters of number text are kept as the first seven, and the third argument 0 is stored
  // as simulated.
  rider* r = rider_create("cr125", 3, 0, "1234567890", nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(rider_number_text(r), "1234567");
  EXPECT_EQ(r->slot, 3);
  EXPECT_EQ(r->simulated, 0);
  // Timing ticks are 4-byte entries and the two pass-sample lists and the followed line use
  // 20-byte entries; all four start with room for 16 and none used.
  EXPECT_EQ(r->timing_ticks.capacity, 16u);
  EXPECT_EQ(r->timing_ticks.element_size, 4u);
  for (const growable_array* list : {&r->pass_sample_lists[0], &r->pass_sample_lists[1], &r->followed_line}) {
    EXPECT_EQ(list->capacity, 16u);
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(list->element_size, 20u);
  }
  // Each wheel contact points at its wheel body and takes its rim and tyre radii from the model
  // row, here bike_models[0], the row cr125 is compared against.
  EXPECT_EQ(r->front_contact.body, r->bodies[RIDER_FRONT_WHEEL]);
  EXPECT_EQ(r->rear_contact.body, r->bodies[RIDER_REAR_WHEEL]);
  EXPECT_FLOAT_EQ(r->front_contact.axle[0], 1);
  EXPECT_FLOAT_EQ(r->rear_contact.rim_radius, bike_models[0].rear_rim_radius);
  EXPECT_FLOAT_EQ(r->front_contact.tyre_radius, bike_models[0].front_tyre_radius);
  EXPECT_EQ(rider_frame_body(r), r->bodies[0]);
  EXPECT_EQ(rider_person_body(r), r->bodies[6]);
}

void expect_near3(const dReal* got, const float* want, const char* what) {
  for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], 1e-5) << what << " [" << i << "]";
}

void expect_axis(const dReal* got, double x, double y, double z, const char* what) {
  // Normalises the expected direction, so callers may pass any non-zero vector, such as the raw
  // fork-upper minus fork-lower difference.
  const double len = std::sqrt(x * x + y * y + z * z);
  EXPECT_NEAR(got[0], x / len, 1e-6) << what;
  EXPECT_NEAR(got[1], y / len, 1e-6) << what;
  EXPECT_NEAR(got[2], z / len, 1e-6) << what;
}

double body_mass(dBodyID b) {
  dMass m;
  dBodyGetMass(b, &m);
  return m.mass;
}

TEST_F(Riders, MassesAndJointsFollowTheRow) {
  for (const char* name : {"cr125", "crf450(2018)", "yz250(2012)", "rs50cr"}) {
    SCOPED_TRACE(name);
    const bike_model* row = bike_model_find(name);
    ASSERT_NE(row, nullptr);
    rider* r = make(name);
    ASSERT_NE(r, nullptr);
    dBodyID* b = r->bodies;

    // The rider's mass is split: two thirds go into the frame body and one third into the person
    // body, e.g. a rider mass of 60 adds 40 to the frame and 20 to the person.
    const double d = 1.0 / 3.0;
    EXPECT_NEAR(body_mass(b[RIDER_FRAME]), row->frame_mass + (1 - d) * row->rider_mass, 1e-5);
    EXPECT_NEAR(body_mass(b[RIDER_PERSON]), d * row->rider_mass, 1e-5);
    EXPECT_NEAR(body_mass(b[RIDER_FRONT_WHEEL]), row->front_hub_mass + row->front_tyre_mass, 1e-5);
    EXPECT_NEAR(body_mass(b[RIDER_REAR_WHEEL]), row->rear_hub_mass + row->rear_tyre_mass, 1e-5);
    EXPECT_NEAR(body_mass(b[RIDER_FORK_UPPER]), row->fork_mass, 1e-5);
    EXPECT_NEAR(body_mass(b[RIDER_FORK_LOWER]), row->fork_mass, 1e-5);
    // The swingarm body carries twice the row's swingarm mass, and total_mass must equal the sum
    // over all seven bodies.
    EXPECT_NEAR(body_mass(b[RIDER_SWINGARM]), 2 * row->swingarm_mass, 1e-5);
    double sum = 0;
    for (dBodyID body : r->bodies) sum += body_mass(body);
    EXPECT_NEAR(r->total_mass, sum, 1e-4);

    // The tyre ring spins the wheel: about its axle the wheel is stiffer
    // than the hub alone, and symmetric about the other two axes.
    dMass wheel;
    dBodyGetMass(b[RIDER_FRONT_WHEEL], &wheel);
    // Expected axial inertia: 0.4 m r² for the hub as a solid sphere, m r² for the tyre mass as a
    // ring at the rim radius, plus 0.4 m r² for the tyre mass at the tyre radius.
    const double hub = 0.4 * row->front_hub_mass * row->front_hub_radius * row->front_hub_radius;
    const double ring_axial = row->front_tyre_mass * row->front_rim_radius * row->front_rim_radius;
    EXPECT_NEAR(wheel.I[0], hub + ring_axial + 0.4 * row->front_tyre_mass * row->front_tyre_radius *
                                                     row->front_tyre_radius,
                1e-5);
    EXPECT_NEAR(wheel.I[5], wheel.I[10], 1e-6);
    EXPECT_EQ(wheel.c[0], 0);
    EXPECT_EQ(wheel.c[1], 0);

    expect_near3(dBodyGetPosition(b[RIDER_FRAME]), row->frame_position, "frame");
    expect_near3(dBodyGetPosition(b[RIDER_FRONT_WHEEL]), row->front_wheel_position, "front wheel");
    expect_near3(dBodyGetPosition(b[RIDER_SWINGARM]), row->swingarm_position, "swingarm");
    expect_near3(dBodyGetPosition(b[RIDER_PERSON]), row->rider_position, "rider");

    dJointID* j = r->joints;
    EXPECT_EQ(dJointGetType(j[RIDER_FRONT_AXLE]), dJointTypeHinge);
    EXPECT_EQ(dJointGetBody(j[RIDER_FRONT_AXLE], 0), b[RIDER_FORK_LOWER]);
    EXPECT_EQ(dJointGetBody(j[RIDER_FRONT_AXLE], 1), b[RIDER_FRONT_WHEEL]);
    EXPECT_EQ(dJointGetBody(j[RIDER_REAR_AXLE], 0), b[RIDER_SWINGARM]);
    EXPECT_EQ(dJointGetBody(j[RIDER_STEERING], 1), b[RIDER_FRAME]);
    EXPECT_EQ(dJointGetType(j[RIDER_FORK_SLIDER]), dJointTypeSlider);
    EXPECT_EQ(dJointGetType(j[RIDER_PERSON_JOINT]), dJointTypeHinge2);
    EXPECT_EQ(dJointGetBody(j[RIDER_PERSON_JOINT], 0), b[RIDER_PERSON]);

    dVector3 v;
    dJointGetHingeAnchor(j[RIDER_FRONT_AXLE], v);
    expect_near3(v, row->front_wheel_position, "front axle anchor");
    dJointGetHingeAnchor(j[RIDER_REAR_AXLE], v);
    expect_near3(v, row->rear_wheel_position, "rear axle anchor");
    dJointGetHingeAnchor(j[RIDER_STEERING], v);
    expect_near3(v, row->fork_upper_position, "steering anchor");
    dJointGetHingeAnchor(j[RIDER_SWINGARM_PIVOT], v);
    expect_near3(v, row->swingarm_pivot, "swingarm anchor");
    dJointGetHinge2Anchor(j[RIDER_PERSON_JOINT], v);
    // The rider joint is anchored at the rider's height but at x 0 and z -50, not at the rider
    // body's own position.
    const float person_anchor[3] = {0, row->rider_position[1], -50};
    expect_near3(v, person_anchor, "rider joint anchor");

    const float* fu = row->fork_upper_position;
    const float* fl = row->fork_lower_position;
    dJointGetHingeAxis(j[RIDER_STEERING], v);
    expect_axis(v, fu[0] - fl[0], fu[1] - fl[1], fu[2] - fl[2], "steering axis");
    dJointGetSliderAxis(j[RIDER_FORK_SLIDER], v);
    expect_axis(v, fu[0] - fl[0], fu[1] - fl[1], fu[2] - fl[2], "fork axis");
    dJointGetHingeAxis(j[RIDER_SWINGARM_PIVOT], v);
    expect_axis(v, 1, 0, 0, "swingarm axis");
    dJointGetHinge2Axis1(j[RIDER_PERSON_JOINT], v);
    expect_axis(v, 0, 1, 1, "rider axis 1");
    dJointGetHinge2Axis2(j[RIDER_PERSON_JOINT], v);
    expect_axis(v, 1, 0, 0, "rider axis 2");

    // Steering turns at most 45 degrees each way, the fork slides from minus its travel up to 0,
    // the swingarm's low stop is minus the linkage's travel entry, and the rider hinge2 has both
    // stops at zero.
    EXPECT_NEAR(dJointGetHingeParam(j[RIDER_STEERING], dParamLoStop), -M_PI / 4, 1e-9);
    EXPECT_NEAR(dJointGetHingeParam(j[RIDER_STEERING], dParamHiStop), M_PI / 4, 1e-9);
    EXPECT_NEAR(dJointGetSliderParam(j[RIDER_FORK_SLIDER], dParamLoStop), -row->fork_travel, 1e-6);
    EXPECT_EQ(dJointGetSliderParam(j[RIDER_FORK_SLIDER], dParamHiStop), 0);
    EXPECT_NEAR(dJointGetHingeParam(j[RIDER_SWINGARM_PIVOT], dParamLoStop),
                -row->shock_linkage[BIKE_SWINGARM_TRAVEL], 1e-6);
    EXPECT_EQ(dJointGetHinge2Param(j[RIDER_PERSON_JOINT], dParamLoStop), 0);
    EXPECT_EQ(dJointGetHinge2Param(j[RIDER_PERSON_JOINT], dParamHiStop), 0);
    // Every joint reports forces into the rider's own feedback array. No body uses the library's
    // gyroscopic mode; the torque comes from body_add_gyroscopic_torque instead, tested at the end
    // of this file.
    for (int i = 0; i < RIDER_JOINT_COUNT; i++) EXPECT_EQ(dJointGetFeedback(j[i]), &r->joint_feedback[i]);
    for (dBodyID body : r->bodies) EXPECT_EQ(dBodyGetGyroscopicMode(body), 0);
    rider_destroy(r);
  }
}

TEST_F(Riders, DefaultsAreWrittenAtCreation) {
  rider* r = make("cr125");
  ASSERT_NE(r, nullptr);
  // These values are written at creation. fork[4] starts at the midpoint of 322.5 and 860.1, and
  // an over-range setting below lands on 860.1.
  EXPECT_FLOAT_EQ(r->final_drive_ratio, 52.0f / 13.0f);
  EXPECT_FLOAT_EQ(r->fork[0], 60);
  EXPECT_FLOAT_EQ(r->fork[1], 0);
  EXPECT_FLOAT_EQ(r->fork[4], (322.5f + 860.1f) / 2);
  EXPECT_FLOAT_EQ(r->fork[6], 0.4167f);
  EXPECT_FLOAT_EQ(r->shock[0], 1600);
  EXPECT_FLOAT_EQ(r->shock[3], 150);
  EXPECT_FLOAT_EQ(r->rider_ydamping, 0.75f);
  EXPECT_FLOAT_EQ(rider_get_roll_damping(r), 60);
  EXPECT_FLOAT_EQ(rider_get_roll_limit_angle(r), (float)(M_PI / 4));
  EXPECT_FLOAT_EQ(rider_get_max_steering_force(r), 400);
  EXPECT_FLOAT_EQ(rider_get_slow_damping_factor(r), 1);
  EXPECT_FLOAT_EQ(r->restricted_lock, 0.0872665f);
  // The assist flags are checked both as the raw word and through each getter, so a change to the
  // bit layout must keep the two in step.
  EXPECT_EQ(r->assist_flags, 0x8D);
  EXPECT_EQ(rider_get_assist_bit0(r), 1);
  EXPECT_EQ(rider_get_stop_wheelies(r), 2);
  EXPECT_EQ(rider_get_front_antilock(r), 1);
  EXPECT_EQ(rider_get_rear_antilock(r), 0);
  EXPECT_EQ(rider_get_auto_shift(r), 0);
  EXPECT_EQ(rider_get_auto_dab(r), 0);
  // Suspension settings clamp before scaling.
  rider_set_fork(r, 10, -5, 0, 2, 1.5f, -1, 0.5f);
  EXPECT_FLOAT_EQ(r->fork[0], 4 * 60);
  EXPECT_FLOAT_EQ(r->fork[1], -60);
  EXPECT_FLOAT_EQ(r->fork[2], 0.25f * 30);
  EXPECT_FLOAT_EQ(r->fork[3], 30);
  EXPECT_FLOAT_EQ(r->fork[4], 860.1f);
  EXPECT_FLOAT_EQ(r->fork[5], 0);
}

TEST_F(Riders, ResetRotateAndTranslate) {
  rider* r = make("cr125");
  ASSERT_NE(r, nullptr);
  const bike_model* row = &bike_models[0];

  // Translation adds the offset to each body's position, as the rear wheel's y and z show against
  // its row values.
  rider_translate(r, 10, 2, -3);
  const dReal* p = dBodyGetPosition(r->bodies[RIDER_REAR_WHEEL]);
  EXPECT_NEAR(p[0], 10, 1e-6);
  EXPECT_NEAR(p[1], row->rear_wheel_position[1] + 2, 1e-6);
  EXPECT_NEAR(p[2], row->rear_wheel_position[2] - 3, 1e-6);

  rider_reset(r);
  // A half turn about y from the reset pose flips the front wheel's z sign, and the swingarm's
  // rotation gets -1 in both its x and z diagonal entries.
  rider_rotate(r, 0, 1, 0, (float)M_PI);
  // Facing +z now: the front wheel lies at +z of the frame.
  const dReal* front = dBodyGetPosition(r->bodies[RIDER_FRONT_WHEEL]);
  const dReal* frame = dBodyGetPosition(r->bodies[RIDER_FRAME]);
  EXPECT_GT(front[2], frame[2]);
  EXPECT_NEAR(front[2], -row->front_wheel_position[2], 1e-5);
  const dReal* m = dBodyGetRotation(r->bodies[RIDER_SWINGARM]);
  EXPECT_NEAR(m[0], -1, 1e-6);
  EXPECT_NEAR(m[10], -1, 1e-6);

  dBodySetLinearVel(r->bodies[RIDER_FRAME], 0, 0, 22);
  // Forward speed is reported in mph from feet per second: 22 ft/s times 3600 over 5280 gives 15.
  EXPECT_NEAR(rider_forward_speed_mph(r), 15, 1e-4);

  // Everything a race changes goes back at reset.
  r->throttle = 1;
  r->gear = 3;
  r->down = 1;
  r->finished = 1;
  r->timing_count = 4;
  r->timing_ticks.count = 4;
  r->pass_sample_lists[1].count = 2;
  r->velocity_ring[2][1] = 5;
  r->robot.personality = 9;
  r->activity = 0.5f;
  r->joint_feedback[2].f1[0] = 3;
  r->front_rut.point_count = 5;
  r->front_rut.points[4] = {40, 41, 0.5f, 0.5f, 3};
  r->rear_rut.sample_count = 2;
  r->rear_rut.travelled = 0.7f;
  r->rear_rut.points[63].b = 1;
  // Detaching the rider joint models a fall; reset must reattach it between the person and the
  // frame.
  dJointAttach(r->joints[RIDER_PERSON_JOINT], nullptr, nullptr);  // fallen
  rider_reset(r);
  for (int i = 0; i < RIDER_BODY_COUNT; i++) {
    const dReal* q = dBodyGetQuaternion(r->bodies[i]);
    EXPECT_NEAR(q[0], 1, 1e-9) << i;
    const dReal* v = dBodyGetLinearVel(r->bodies[i]);
    EXPECT_EQ(v[2], 0) << i;
  }
  expect_near3(dBodyGetPosition(r->bodies[RIDER_FRONT_WHEEL]), row->front_wheel_position, "front wheel");
  expect_near3(dBodyGetPosition(r->bodies[RIDER_PERSON]), row->rider_position, "rider");
  EXPECT_EQ(dJointGetBody(r->joints[RIDER_PERSON_JOINT], 0), r->bodies[RIDER_PERSON]);
  EXPECT_EQ(dJointGetBody(r->joints[RIDER_PERSON_JOINT], 1), r->bodies[RIDER_FRAME]);
  EXPECT_EQ(r->throttle, 0);
  EXPECT_EQ(r->gear, 0);
  EXPECT_EQ(rider_is_down(r), 0);
  EXPECT_EQ(r->finished, 0);
  EXPECT_EQ(r->timing_count, 0);
  EXPECT_EQ(r->timing_ticks.count, 0u);
  EXPECT_EQ(r->timing_ticks.capacity, 16u);
  EXPECT_EQ(r->pass_sample_lists[1].count, 0u);
  EXPECT_EQ(r->velocity_ring[2][1], 0);
  EXPECT_EQ(r->robot.personality, 0);
  // Reset also writes non-zero start values: the robot's lean-limit tick far in the past, the
  // roost and contact ticks at -1, and land damping and activity at 1.
  EXPECT_EQ(r->robot.lean_limit_tick, -1000000);
  EXPECT_EQ(r->roost_tick, -1);
  EXPECT_EQ(r->contact_tick, -1);
  EXPECT_FLOAT_EQ(r->land_damping, 1);
  EXPECT_FLOAT_EQ(r->activity, 1);
  EXPECT_EQ(r->joint_feedback[2].f1[0], 0);
  // The strokes start over: a restart must not join old ruts to new ones.
  EXPECT_EQ(r->front_rut.point_count, 0);
  EXPECT_EQ(r->front_rut.points[4].x, 0);
  EXPECT_EQ(r->front_rut.points[4].b, 0);
  EXPECT_EQ(r->rear_rut.sample_count, 0);
  EXPECT_EQ(r->rear_rut.travelled, 0);
  EXPECT_EQ(r->rear_rut.points[63].b, 0);
}

TEST_F(Riders, ActivityRule) {
  rider* r = make("cr125");
  ASSERT_NE(r, nullptr);
  auto enabled = [&] {
    int n = 0;
    for (dBodyID b : r->bodies) n += dBodyIsEnabled(b) ? 1 : 0;
    return n;
  };
  rider_deactivate(r);
  // Deactivation sets activity to 0 and disables all seven bodies; a contact then wakes the rider
  // fully to 1, and a second contact leaves it at 1.
  EXPECT_EQ(r->activity, 0);
  EXPECT_EQ(enabled(), 0);
  rider_wake_on_contact(r);
  EXPECT_EQ(r->activity, 1);
  EXPECT_EQ(enabled(), 7);
  rider_wake_on_contact(r);
  EXPECT_EQ(r->activity, 1);

  r->activity = 0.1f;
  rider_wake_on_contact(r);
  // From a low level a contact only raises activity to 0.25, which still counts as inactive, so
  // the bodies stay disabled.
  EXPECT_FLOAT_EQ(r->activity, 0.25f);
  EXPECT_EQ(enabled(), 0) << "0.25 is still inactive";

  rider_activate(r);
  r->activity = 0.25f + 1.0f / 128;
  // Fading steps activity down by 1/128 but stops first at 0.25: from 0.25 + 1/128 it lands on
  // 0.25, the next call goes below it, and a value under one step, such as 0.005, goes to 0 and
  // stays there.
  rider_fade_remote(r);
  EXPECT_FLOAT_EQ(r->activity, 0.25f);
  EXPECT_EQ(enabled(), 0);
  rider_fade_remote(r);
  EXPECT_FLOAT_EQ(r->activity, 0.25f - 1.0f / 128);
  r->activity = 0.005f;
  rider_fade_remote(r);
  EXPECT_EQ(r->activity, 0);
  rider_fade_remote(r);
  EXPECT_EQ(r->activity, 0);

  // Forces gathered while inactive are dropped when the rider wakes.
  dBodySetForce(r->bodies[RIDER_FRAME], 5, 5, 5);
  rider_activate(r);
  EXPECT_EQ(dBodyGetForce(r->bodies[RIDER_FRAME])[0], 0);
  EXPECT_EQ(enabled(), 7);
  dBodySetForce(r->bodies[RIDER_FRAME], 5, 5, 5);
  rider_activate(r);
  EXPECT_EQ(dBodyGetForce(r->bodies[RIDER_FRAME])[0], 5) << "active riders keep theirs";
}

// The leader, as the race timing keeps it.
void leader_is(int slot, int crossings) {
  // Writes the leader into both the running order's first entry and race_order, so both views of
  // the leader agree.
  running_order.count = 1;
  running_order.entries[0] = {slot, crossings, 0};
  race_order = {slot, crossings};
}

TEST_F(Riders, HasFinishedAfterTheLeader) {
  rider* leader = make("cr125", 0);
  rider* other = make("cr125", 1);
  ASSERT_NE(leader, nullptr);
  ASSERT_NE(other, nullptr);
  rider_slots[0] = leader;
  rider_slots[1] = other;
  auto set_ticks = [](rider* r, std::initializer_list<int32_t> ticks) {
    // Rebuilds the timing list through the normal append path and keeps timing_count equal to its
    // length.
    r->timing_ticks.count = 0;
    for (int32_t t : ticks) growable_array_append(&r->timing_ticks, &t);
    r->timing_count = (int32_t)ticks.size();
  };
  // Three crossings make lap 1, two each later lap; the race is two laps,
  // so crossing 4 finishes it.
  set_lap_gates(1, 3, 2);
  race_clock.finish_lap = 2;
  leader_is(0, 5);
  set_ticks(leader, {100, 200, 300, 400, 500});

  // The leader crossed index 4 at tick 500. Another rider finishes only when its own crossing 4
  // comes after that, so 490 is not yet a finish and 520 is.
  set_ticks(other, {110, 210, 310, 410});  // one crossing short
  EXPECT_EQ(rider_has_finished(other), 0);
  set_ticks(other, {110, 210, 310, 410, 490});  // before the leader finished
  EXPECT_EQ(rider_has_finished(other), 0);
  set_ticks(other, {110, 210, 310, 410, 520});
  EXPECT_EQ(rider_has_finished(other), 1);
  set_ticks(other, {});
  // Once set, finished stays set even after the ticks are cleared; the leader's own finish counts
  // too.
  EXPECT_EQ(rider_has_finished(other), 1) << "sticky";
  EXPECT_EQ(rider_has_finished(leader), 1);

  // Cleared by hand so the cases below test the rule again instead of the sticky flag.
  other->finished = 0;
  set_ticks(other, {110, 210, 310, 410, 520});
  leader_is(0, 4);  // leader not through crossing 4 yet
  EXPECT_EQ(rider_has_finished(other), 0);
  leader_is(7, 5);  // no rider in the leader's slot
  EXPECT_EQ(rider_has_finished(other), 0);
  set_lap_gates(0, 3, 2);
  leader_is(0, 5);
  EXPECT_EQ(rider_has_finished(other), 0) << "no gates, no finish";
  // Huge per-lap and finish counts put the finishing crossing far beyond any recorded list, and
  // the answer must still be 0.
  set_lap_gates(1, 3, 0x40000000);
  race_clock.finish_lap = 0x7FFFFFFF;
  EXPECT_EQ(rider_has_finished(other), 0) << "a lap count beyond reach";
  // Restores the shared timing globals and slots so later tests start from empty race state.
  set_lap_gates(0, 0, 0);
  race_clock = {};
  running_order_clear();
  rider_slots[0] = rider_slots[1] = nullptr;
}

// Flat ground at y = 10 over 256 x 256 ft with one plain material.
height_field* flat_field() {
  // The caller owns the field and must free its terrain and then delete it. Heights and base
  // heights are both 10, and material 0 gets friction 1 at every curve point, with only the first
  // slip and roll-resistance key in use.
  height_field* f = new height_field;
  terrain_reset(f);
  EXPECT_EQ(terrain_create(f, 7, 2.0f), 1);
  const int n = f->size * f->size;
  for (int i = 0; i < n; i++) f->heights[i] = f->base_heights[i] = 10.0f;
  for (int k = 0; k < tile_curve_points; k++) {
    f->friction_value[0][k] = 1.0f;
    f->friction_slip[0][k] = k == 0 ? 1.0f : tile_unused_slip;
    f->roll_resist_pair[0][k][0] = 0.0f;
    f->roll_resist_pair[0][k][1] = 0.0f;
    f->roll_resist_key[0][k] = k == 0 ? 1.0f : 0.0f;
  }
  return f;
}

// The control step holds the steering, the suspension and the rider body
// with joint motors every tick; without it the test holds them still.
void hold_joints(rider* r) {
  // Each motor drives its joint to zero velocity under a large force cap, which holds the joint
  // near its pose instead of letting the bike fold under gravity.
  const double force = 1e4;
  for (int j : {RIDER_STEERING, RIDER_SWINGARM_PIVOT}) {
    dJointSetHingeParam(r->joints[j], dParamVel, 0);
    dJointSetHingeParam(r->joints[j], dParamFMax, force);
  }
  dJointSetSliderParam(r->joints[RIDER_FORK_SLIDER], dParamVel, 0);
  dJointSetSliderParam(r->joints[RIDER_FORK_SLIDER], dParamFMax, force);
  dJointSetHinge2Param(r->joints[RIDER_PERSON_JOINT], dParamVel2, 0);
  dJointSetHinge2Param(r->joints[RIDER_PERSON_JOINT], dParamFMax2, force);
}

TEST_F(Riders, DroppedOnFlatGroundSettlesOnItsWheels) {
  height_field* field = flat_field();
  for (const char* name : {"cr125", "crf450(2018)", "rs50cr"}) {
    SCOPED_TRACE(name);
    rider* r = make(name);
    ASSERT_NE(r, nullptr);
    const bike_model* row = rider_model(r);
    // A small yaw is applied first, so the bike does not face along an axis; the drop point is
    // near the middle of the field.
    rider_rotate(r, 0, 1, 0, 0.5f);
    // Dropped from half a foot above the ground.
    rider_translate(r, 128, 10 + 0.5f, 128);
    rider_activate(r);
    hold_joints(r);
    int front_touches = 0, rear_touches = 0;
    // 384 steps of 1/128 s make three seconds. Each tick collides both tyres, adds gyroscopic
    // torques and then steps the world.
    for (int tick = 0; tick < 384; tick++) {
      front_touches += collide_tyre_terrain(field, &r->front_contact, 1.0f);
      rear_touches += collide_tyre_terrain(field, &r->rear_contact, 1.0f);
      riders_add_gyroscopic_torques();
      ASSERT_EQ(dynamics_step(1.0 / 128), 1);
    }
    // More than 200 of 384 ticks with contact on each wheel means both tyres stayed on the ground
    // for most of the run.
    EXPECT_GT(front_touches, 200);
    EXPECT_GT(rear_touches, 200);
    for (int i = 0; i < RIDER_BODY_COUNT; i++) {
      const dReal* p = dBodyGetPosition(r->bodies[i]);
      const dReal* v = dBodyGetLinearVel(r->bodies[i]);
      const dReal* w = dBodyGetAngularVel(r->bodies[i]);
      for (int k = 0; k < 3; k++) {
        // Every position and velocity must be finite; at rest means a vertical speed under half a
        // foot per second for each body.
        ASSERT_TRUE(std::isfinite(p[k]) && std::isfinite(v[k]) && std::isfinite(w[k])) << i;
      }
      EXPECT_GT(p[1], 10) << "body " << i << " above the ground";
      EXPECT_LT(std::fabs(v[1]), 0.5) << "body " << i << " at rest";
    }
    // Wheels on the ground: centres one rim and tyre above it, pressed in a
    // little.
    const double front_y = dBodyGetPosition(r->bodies[RIDER_FRONT_WHEEL])[1];
    const double rear_y = dBodyGetPosition(r->bodies[RIDER_REAR_WHEEL])[1];
    // A wheel resting on y 10 has its centre about rim plus tyre radius above it, within 0.15 to
    // allow for the tyre pressing in, which the positive depth confirms.
    EXPECT_NEAR(front_y, 10 + row->front_rim_radius + row->front_tyre_radius, 0.15);
    EXPECT_NEAR(rear_y, 10 + row->rear_rim_radius + row->rear_tyre_radius, 0.15);
    EXPECT_GT(r->front_contact.depth, 0);
    EXPECT_GT(r->rear_contact.depth, 0);
    // Upright still: the frame's up axis points up.
    EXPECT_GT(dBodyGetRotation(r->bodies[RIDER_FRAME])[5], 0.9);
    rider_destroy(r);
  }
  free_terrain(field);
  delete field;
}

TEST(RiderParts, SkinVariantNames) {
  struct {
    const char* path;
    const char* skin;
    const char* extension;
    const char* want;  // null: no variant
  } cases[] = {
      {"@cr125_frame.jm", "@skins/bike-red-fast.png", ".jm", "@cr125_frame-red.jm"},
      {"@cr125_frame-blue.jm", "@bike-red-fast.png", ".jm", "@cr125_frame-red.jm"},
      {"@skins/bike-red-fast.png", "@skins/bike-red-fast.png", ".foo", "@skins/bike-red.foo"},
      {"@cr125.png", "@skins/bike-red-fast.png", ".foo", "@cr125-red.foo"},
      {"@cr125_frame.jm", "@skins/bike-red.png", ".jm", nullptr},  // one "-" only
      {"@cr125_frame.jm", "@sk-a-b/bike.png", ".jm", nullptr},      // dashes before the "/"
      {"@dir.x/frame", "@bike-red-fast.png", ".jm", nullptr},       // the "." is in a folder
  };
  for (const auto& c : cases) {
    char out[128];
    // The word between the first and second dashes of the skin's file name, after its last '/',
    // replaces any dash suffix of the path's file name, and the extension is swapped:
    // "@cr125_frame-blue.jm" with "bike-red-fast" gives "@cr125_frame-red.jm". A skin with one
    // dash, dashes only in its folder, or a path whose only '.' is in a folder gives no variant.
    const int got = skin_variant_name(out, sizeof out, c.path, c.skin, c.extension);
    if (c.want) {
      EXPECT_EQ(got, 1) << c.path << " " << c.skin;
      EXPECT_STREQ(out, c.want);
    } else {
      EXPECT_EQ(got, 0) << c.path << " " << c.skin;
    }
  }
  char tiny[8];
  // An output too small for the result, here 8 bytes for the 19-character "@cr125_frame-red.jm",
  // returns 0.
  EXPECT_EQ(skin_variant_name(tiny, sizeof tiny, "@cr125_frame.jm", "@bike-red-fast.png", ".jm"), 0);
}

TEST(RiderParts, PlateColoursFromTheInfoText) {
  struct {
    const char* info;
    uint8_t want[3];
  } cases[] = {
      {"[numberbackground:2,0.5,-1]", {255, 127, 0}},
      {"x [numberbackground:0.2,0.4,0.6] y", {51, 102, 153}},
      {"[numberbackground:0.5,0.5]", {9, 9, 9}},  // two numbers: unchanged
      {"[numberforeground:0,0,0]", {9, 9, 9}},    // another key
      {nullptr, {9, 9, 9}},
  };
  for (const auto& c : cases) {
    uint8_t colour[3] = {9, 9, 9};
    // Three numbers after the key are clamped to 0..1 and scaled by 255 with truncation: 2 gives
    // 255, 0.5 gives 127, -1 gives 0, and 0.2, 0.4, 0.6 give 51, 102, 153. Fewer numbers, another
    // key or null info leave the colour as it was.
    rider_read_plate_colour(c.info, "[numberbackground:", colour);
    EXPECT_EQ(colour[0], c.want[0]) << (c.info ? c.info : "null");
    EXPECT_EQ(colour[1], c.want[1]);
    EXPECT_EQ(colour[2], c.want[2]);
  }
}

TEST(RiderBuild, GyroscopicTorqueIsMinusOmegaCrossAngularMomentum) {
  ASSERT_EQ(dynamics_open(), 1);
  dBodyID b = dBodyCreate(dynamics_world);
  dMass m;
  // A box with three different sides is turned off-axis so its world inertia is not diagonal, and
  // the result is checked against -ω × (I_world ω) computed by hand.
  dMassSetBoxTotal(&m, 2, 1, 2, 3);
  dBodySetMass(b, &m);
  dMatrix3 turn;
  dRFromAxisAndAngle(turn, 1, 1, 0, 0.7);
  dBodySetRotation(b, turn);
  const double w[3] = {0.5, -1.5, 2.0};
  dBodySetAngularVel(b, w[0], w[1], w[2]);
  body_add_gyroscopic_torque(b);
  // I_world = R I R^T, written out.
  double iw[3] = {0, 0, 0};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      double e = 0;
      // dMatrix3 rows are padded to four, so turn[i*4+k] is R(i,k); the box inertia is diagonal in
      // body axes, so only I[k*4+k] enters R diag(I) Rᵀ.
      for (int k = 0; k < 3; k++) e += turn[i * 4 + k] * m.I[k * 4 + k] * turn[j * 4 + k];
      iw[i] += e * w[j];
    }
  const double want[3] = {-(w[1] * iw[2] - w[2] * iw[1]), -(w[2] * iw[0] - w[0] * iw[2]),
                          -(w[0] * iw[1] - w[1] * iw[0])};
  const dReal* t = dBodyGetTorque(b);
  for (int i = 0; i < 3; i++) EXPECT_NEAR(t[i], want[i], 1e-9) << i;
  // Guards against an expected torque near zero, which would let the check above pass trivially.
  EXPECT_GT(std::fabs(want[0]) + std::fabs(want[1]) + std::fabs(want[2]), 0.1);

  // Zeroed first so any torque seen after the call on the disabled body could only come from that
  // call.
  dBodySetTorque(b, 0, 0, 0);
  dBodyDisable(b);
  body_add_gyroscopic_torque(b);
  EXPECT_EQ(dBodyGetTorque(b)[0], 0) << "disabled bodies are left alone";
  dBodyDestroy(b);
  dynamics_close();
}

}  // namespace
