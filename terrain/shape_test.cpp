/*
 * Googletest checks of the shape reader, cache and collisions, each test writing its .shp files
 * under test_root and loading them by full path, which is also the cache key. The fixture opens
 * the dynamics world before a test and afterwards closes the world and then empties the cache, so
 * every test starts with no cached shapes and the cache counts it checks are its own. The tests
 * free their own instances from shape_load_copy, and sphere_body makes bodies in the open world.
 * Collision tests pass positions and row-major 3x3 orientations; where a body moves, these are
 * copied from ODE's 3x4 rotation.
 */
#include "terrain/shape.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "core/message_ring.h"
#include "terrain/dynamics_world.h"
#include "terrain/height_field.h"
#include "terrain/terrain_contact.h"
#include "terrain/terrain_files.h"
#include "terrain/test_support_terrain.h"
#include "testing/test_env.h"

namespace {

// Row-major identity: with it, shape_move_to_world only adds the position.
const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

std::string shape_path(const std::string& file) { return std::string(test_root()) + "/" + file; }

// Writes the text byte for byte and returns the full path. Overwriting a file leaves an already
// cached shape of that name unchanged.
std::string write_shape(const std::string& file, const std::string& text) {
  const std::string path = shape_path(file);
  FILE* f = fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (f) {
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  return path;
}

class Shapes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(dynamics_open(), 1); }
  void TearDown() override {
    dynamics_close();
    shape_free_all();
  }
};

// A body with the mass of a solid sphere of radius 1 and the given total mass, placed at x, y, z.
dBodyID sphere_body(double x, double y, double z, double mass = 1.0) {
  dBodyID b = dBodyCreate(dynamics_world);
  dMass m;
  dMassSetSphereTotal(&m, mass, 1.0);
  dBodySetMass(b, &m);
  dBodySetPosition(b, x, y, z);
  return b;
}

// shape_sphere holds centre, radius, friction, spring and damper in that order, so mu, last here,
// goes third.
shape_sphere ball(float x, float y, float z, float r, float spring = 25000, float damper = 2500, float mu = 1) {
  return shape_sphere{{x, y, z}, r, mu, spring, damper};
}

TEST_F(Shapes, LoadsOnceAndCopiesAreIndependent) {
  const std::string path = write_shape("pair.shp", "2\n0 0.5 0 0.5 0.8 25000 2500\n1 0 0 0.25 1.0 20000 2000\n");
  shape* a = shape_load_copy(path.c_str());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 2);
  EXPECT_STREQ(shape_name(a), path.c_str());
  // 1.25 comes from the second sphere: distance 1 from the origin plus radius 0.25. The first
  // sphere reaches only 0.5 + 0.5.
  EXPECT_FLOAT_EQ(shape_bounding_radius(a), 1.25f);
  EXPECT_FLOAT_EQ(a->spheres[1].friction, 1.0f);
  EXPECT_FLOAT_EQ(a->spheres[1].spring, 20000.0f);
  EXPECT_FLOAT_EQ(a->spheres[1].damper, 2000.0f);
  float centre[3], radius;
  EXPECT_EQ(shape_get_element(a, 0, centre, &radius), 1);
  EXPECT_FLOAT_EQ(centre[1], 0.5f);
  EXPECT_FLOAT_EQ(radius, 0.5f);
  // Index 2 equals the count, so like -1 it is out of range.
  EXPECT_EQ(shape_get_element(a, 2, centre, &radius), 0);
  EXPECT_EQ(shape_get_element(a, -1, centre, &radius), 0);

  // The second load comes from the cache: the file is not read again.
  write_shape("pair.shp", "1\n0 0 0 9 1 1 1\n");
  shape* b = shape_load_copy(path.c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->count, 2);
  EXPECT_EQ(a->source, b->source);
  EXPECT_EQ(shape_cache_count(), 1u);
  EXPECT_NE(a->spheres, b->spheres);
  EXPECT_EQ((void*)a->spheres, (void*)(a + 1));  // one allocation

  const float far[3] = {100, 0, 0};
  // Only a moves; b and the cached source both keep the file's coordinates.
  shape_move_to_world(a, far, identity);
  EXPECT_FLOAT_EQ(a->spheres[0].centre[0], 100.0f);
  EXPECT_FLOAT_EQ(b->spheres[0].centre[0], 0.0f);
  EXPECT_FLOAT_EQ(a->source->spheres[0].centre[0], 0.0f);
  check_free(a);
  check_free(b);
}

TEST_F(Shapes, TheCacheGrowsAndFindsEveryShape) {
  std::vector<shape*> first;
  for (int i = 0; i < 40; i++) {
    // Each file holds one sphere at the origin of radius i + 1, so the bounding radius tells the
    // shapes apart when they are looked up again.
    const std::string path = write_shape("c" + std::to_string(i) + ".shp", "1\n0 0 0 " + std::to_string(i + 1) + " 1 1 1\n");
    first.push_back(shape_load(path.c_str()));
    ASSERT_NE(first.back(), nullptr);
  }
  EXPECT_EQ(shape_cache_count(), 40u);
  for (int i = 0; i < 40; i++) {
    shape* again = shape_load(shape_path("c" + std::to_string(i) + ".shp").c_str());
    EXPECT_EQ(again, first[i]);
    EXPECT_FLOAT_EQ(again->bounding_radius, (float)(i + 1));
  }
  // Names are matched exactly, case and all.
  EXPECT_EQ(shape_load(shape_path("C1.shp").c_str()), nullptr);
}

TEST_F(Shapes, MalformedFilesAreRefusedAndNotCached) {
  // Each malformed text comes with a phrase its console line must contain. The test expects "nan"
  // to stop the number read, which gives a short sphere. It expects 1e39 to be read and then fail
  // the finiteness check.
  struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "no sphere count"},
      {"two\n", "no sphere count"},
      {"2\n0 0 0 1 1 1 1\n", "sphere 2 of 2 is short"},
      {"1\n0 0 0 1 1 1\n", "sphere 1 of 1 is short"},
      {"0\n", "0 spheres"},
      {"-3\n", "-3 spheres"},
      {"1025\n", "1025 spheres"},
      {"1\n0 0 0 -1 1 1 1\n", "bad number"},
      {"1\n0 nan 0 1 1 1 1\n", "sphere 1 of 1 is short"},
      {"1\n0 1e39 0 1 1 1 1\n", "bad number"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = write_shape("bad" + std::to_string(n++) + ".shp", c.text);
    EXPECT_EQ(shape_load_copy(path.c_str()), nullptr) << c.text;
    EXPECT_NE(last_console_line().find(c.reason), std::string::npos) << c.text << " -> " << last_console_line();
  }
  // None of the refused files was cached. A missing file also gives null, and shape_read prints
  // nothing for it.
  EXPECT_EQ(shape_cache_count(), 0u);
  EXPECT_EQ(shape_load_copy(shape_path("none.shp").c_str()), nullptr);

  // Mended, the same name loads.
  const std::string path = write_shape("bad0.shp", "1\n0 0 0 1 1 1 1\n");
  // It loads because the failed read of bad0.shp left nothing in the cache.
  shape* s = shape_load_copy(path.c_str());
  ASSERT_NE(s, nullptr);
  check_free(s);
  // The largest count allowed loads.
  std::string many = "1024\n";
  for (int i = 0; i < 1024; i++) many += "0 0 0 1 1 1 1\n";
  s = shape_load_copy(write_shape("many.shp", many).c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->count, 1024);
  check_free(s);
}

TEST_F(Shapes, SpherePairGeometry) {
  dBodyID body = sphere_body(0, 0, 0);
  // Radii 1 and 1 with centres 1.5 apart give depth 2 - 1.5 = 0.5, normal +x, and a point 1.5 * (1
  // - 0.25) / 1.5 = 0.75 from a. Report-only mode makes no joint.
  const shape_sphere a = ball(0, 0, 0, 1), b = ball(1.5f, 0, 0, 1);
  sphere_pair_contact c;
  ASSERT_EQ(collide_sphere_pair(&a, body, &b, nullptr, shape_report_only, &c), 1);
  EXPECT_FLOAT_EQ(c.depth, 0.5f);
  EXPECT_FLOAT_EQ(c.normal[0], 1.0f);
  EXPECT_FLOAT_EQ(c.normal[1], 0.0f);
  EXPECT_FLOAT_EQ(c.point[0], 0.75f);
  EXPECT_EQ(dBodyGetNumJoints(body), 0);

  // Apart, and just touching, is no overlap.
  const shape_sphere touching = ball(2, 0, 0, 1);
  // Centres 2 apart with reach 2: the strict test gives 0.
  EXPECT_EQ(collide_sphere_pair(&a, body, &touching, nullptr, shape_contact_joint, &c), 0);
  // Without bodies only the overlap is answered.
  memset(&c, 0, sizeof c);
  EXPECT_EQ(collide_sphere_pair(&a, nullptr, &b, nullptr, shape_contact_joint, &c), 1);
  // depth stays 0 because out is not filled when neither sphere has a body.
  EXPECT_EQ(c.depth, 0.0f);

  // Coincident centres: an overlap, but no contact.
  const shape_sphere same = ball(0, 0, 0.001f, 0.5f);
  memset(&c, 0, sizeof c);
  EXPECT_EQ(collide_sphere_pair(&a, body, &same, nullptr, shape_contact_joint, &c), 1);
  EXPECT_EQ(c.depth, 0.0f);
  EXPECT_EQ(dBodyGetNumJoints(body), 0);

  // A joint in mode 0; none when spring and damper are both 0.
  EXPECT_EQ(collide_sphere_pair(&a, body, &b, nullptr, shape_contact_joint, nullptr), 1);
  EXPECT_EQ(dBodyGetNumJoints(body), 1);
  // Spring and damper are 0 here. The smaller of each pair is therefore 0, softness is 0, and no
  // joint is added.
  const shape_sphere limp = ball(1.5f, 0, 0, 1, 0, 0);
  EXPECT_EQ(collide_sphere_pair(&a, body, &limp, nullptr, shape_contact_joint, nullptr), 1);
  EXPECT_EQ(dBodyGetNumJoints(body), 1);
}

TEST_F(Shapes, PenaltyForcesUseTheSofterSpringAndCapIt) {
  // Dampers are 0 and the bodies start at rest, so the force is depth times the softer spring,
  // limited. Body two is pushed along +x and body one along -x.
  struct {
    float gap, spring_a, spring_b, force;
  } cases[] = {
      {1.9f, 25000, 3000, 300},   // depth 0.1 at 3000
      {1.8f, 3000, 25000, 600},   // depth 0.2, whichever sphere is softer
      {1.5f, 25000, 25000, 1000}, // 2500 capped, then clamped to 1000
  };
  for (const auto& c : cases) {
    dBodyID one = sphere_body(0, 0, 0), two = sphere_body(c.gap, 0, 0);
    const shape_sphere a = ball(0, 0, 0, 1, c.spring_a, 0), b = ball(c.gap, 0, 0, 1, c.spring_b, 0);
    ASSERT_EQ(collide_sphere_pair(&a, one, &b, two, shape_penalty_force, nullptr), 1);
    EXPECT_NEAR(dBodyGetForce(two)[0], c.force, 1e-3);
    EXPECT_NEAR(dBodyGetForce(one)[0], -c.force, 1e-3);
    // Each case gets fresh bodies, so forces from one case do not add to the next.
    dBodyDestroy(one);
    dBodyDestroy(two);
  }
  // A disabled body gets no force.
  dBodyID one = sphere_body(0, 0, 0), two = sphere_body(1.5, 0, 0);
  // dBodyIsEnabled is false for two, so only one is pushed.
  dBodyDisable(two);
  const shape_sphere a = ball(0, 0, 0, 1), b = ball(1.5f, 0, 0, 1);
  collide_sphere_pair(&a, one, &b, two, shape_penalty_force, nullptr);
  EXPECT_EQ(dBodyGetForce(two)[0], 0.0);
  EXPECT_LT(dBodyGetForce(one)[0], 0.0);
}

TEST_F(Shapes, TwoShapeBodiesCollideAndSeparate) {
  // Three spheres with bounding radius 1: each side sphere reaches 0.5 + 0.5 and the top one 0.5 +
  // 0.4.
  const std::string path = write_shape("blob.shp", "3\n-0.5 0 0 0.5 0.5 25000 2500\n0.5 0 0 0.5 0.5 25000 2500\n0 0.5 0 0.4 0.5 25000 2500\n");
  dWorldSetGravity(dynamics_world, 0, 0, 0);
  shape* a = shape_load_copy(path.c_str());
  shape* b = shape_load_copy(path.c_str());
  ASSERT_TRUE(a && b);
  // With gravity off, the bodies start 6 apart and close at 10 each. A 0.2 offset in y keeps the
  // meeting from being head-on.
  dBodyID ba = sphere_body(-3, 0, 0, 5), bb = sphere_body(3, 0.2, 0, 5);
  dBodySetLinearVel(ba, 10, 0, 0);
  dBodySetLinearVel(bb, -10, 0, 0);
  int touches = 0;
  for (int tick = 0; tick < 256; tick++) {
    float pa[3], pb[3], ra[9], rb[9];
    for (int k = 0; k < 3; k++) {
      pa[k] = (float)dBodyGetPosition(ba)[k];
      pb[k] = (float)dBodyGetPosition(bb)[k];
    }
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) {
        // ODE's rotation rows have four entries; the fourth is skipped to give the row-major 3x3
        // the shapes take.
        ra[3 * r + c] = (float)dBodyGetRotation(ba)[4 * r + c];
        rb[3 * r + c] = (float)dBodyGetRotation(bb)[4 * r + c];
      }
    touches += collide_shapes(a, ba, pa, ra, b, bb, pb, rb, shape_contact_joint);
    // 256 steps of 1/128 s make two seconds, ample for meeting and separating.
    ASSERT_EQ(dynamics_step(1.0 / 128), 1);
  }
  EXPECT_GT(touches, 0);
  const dReal* va = dBodyGetLinearVel(ba);
  const dReal* vb = dBodyGetLinearVel(bb);
  EXPECT_LT(va[0], 0.0);  // bounced back
  EXPECT_GT(vb[0], 0.0);
  // The gap must exceed the sum of the two bounding radii, 1 + 1, so the shapes end apart.
  EXPECT_GT(dBodyGetPosition(bb)[0] - dBodyGetPosition(ba)[0], 2 * 1.0);
  for (int k = 0; k < 3; k++) EXPECT_TRUE(isfinite(va[k]) && isfinite(vb[k]));
  // Far apart, nothing is moved.
  const float here[3] = {0, 0, 0}, there[3] = {50, 0, 0};
  // A marker: 50 apart exceeds reach 2, so collide_shapes returns before shape_move_to_world and
  // the marker survives.
  a->spheres[0].centre[0] = 123;
  EXPECT_EQ(collide_shapes(a, nullptr, here, identity, b, nullptr, there, identity, shape_report_only), 0);
  EXPECT_EQ(a->spheres[0].centre[0], 123);
  check_free(a);
  check_free(b);
}

TEST_F(Shapes, ASphereFarOutOnItsShapeStillTouches) {
  // b reaches 3.5 ft along x through its second sphere; a is one sphere.
  const std::string long_path = write_shape("long.shp", "2\n0 0 0 0.5 0.5 25000 2500\n3 0 0 0.5 0.5 25000 2500\n");
  const std::string ball_path = write_shape("ball.shp", "1\n0 0 0 0.5 0.5 25000 2500\n");
  shape* b = shape_load_copy(long_path.c_str());
  shape* a = shape_load_copy(ball_path.c_str());
  ASSERT_TRUE(a && b);
  const float origin[3] = {0, 0, 0};
  const struct {
    float x;
    int touches;
  } cases[] = {{3.8f, 1}, {4.2f, 0}, {-0.8f, 1}, {-1.2f, 0}, {1.5f, 0}};
  // Trace for x = 3.8 with b as the long shape: b_reach is 3.5, and a's sphere lies 3.8 from b's
  // origin, inside 3.5 + 0.5 + 0.0625. It is 0.8 from b's sphere at x = 3, under reach 1. At 1.5,
  // a is 1.5 from both spheres, so nothing overlaps. Each case runs both ways so each shape takes
  // the pruned role.
  for (const auto& c : cases) {
    const float at[3] = {c.x, 0, 0};
    EXPECT_EQ(collide_shapes(a, nullptr, at, identity, b, nullptr, origin, identity, shape_report_only), c.touches)
        << c.x;
    EXPECT_EQ(collide_shapes(b, nullptr, origin, identity, a, nullptr, at, identity, shape_report_only), c.touches)
        << c.x;
  }
  check_free(a);
  check_free(b);
}

TEST_F(Shapes, ShapeBodyRestsOnTerrain) {
  height_field* f = new height_field;
  terrain_reset(f);
  ASSERT_EQ(terrain_create(f, 7, 4.0f), 1);
  // Four feet at (±1, 0, ±1) of radius 0.5 on a body of mass 2 that starts at (300, 3, 300).
  // collide_shape_terrain runs once before every step.
  const std::string path = write_shape("feet.shp", "4\n-1 0 -1 0.5 1 25000 2500\n1 0 -1 0.5 1 25000 2500\n-1 0 1 0.5 1 25000 2500\n1 0 1 0.5 1 25000 2500\n");
  shape* s = shape_load_copy(path.c_str());
  ASSERT_NE(s, nullptr);
  dBodyID b = sphere_body(300, 3, 300, 2);
  for (int tick = 0; tick < 1024; tick++) {
    const dReal* p = dBodyGetPosition(b);
    const float pos[3] = {(float)p[0], (float)p[1], (float)p[2]};
    float rot[9];
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) rot[3 * r + c] = (float)dBodyGetRotation(b)[4 * r + c];
    collide_shape_terrain(s, b, pos, rot, f);
    ASSERT_EQ(dynamics_step(1.0 / 128), 1);
  }
  // Four springs of 2500 lb/ft hold 64 lb: a sink of about 0.0064 ft.
  EXPECT_NEAR(dBodyGetPosition(b)[1], 0.5, 0.02);
  // After 1024 steps, eight seconds, the body must be at rest: height within 0.02 of 0.5 and
  // vertical speed within 0.01 of 0.
  EXPECT_NEAR(dBodyGetLinearVel(b)[1], 0.0, 0.01);
  check_free(s);
  free_terrain(f);
  delete f;
}

TEST_F(Shapes, ShapeAgainstTyre) {
  const std::string path = write_shape("post.shp", "1\n0 0 0 0.5 0.7 3000 300\n");
  shape* post = shape_load_copy(path.c_str());
  ASSERT_NE(post, nullptr);
  // Hub at (0, 2, 0), axle along x, rim 1, tyre 0.5; the post's sphere has radius 0.5.
  dBodyID wheel_body = sphere_body(0, 2, 0);
  wheel_contact w;
  memset(&w, 0, sizeof w);
  w.body = wheel_body;
  w.axle[0] = 1;  // wheel in the y-z plane
  w.rim_radius = 1.0f;
  w.tyre_radius = 0.5f;
  // The post's sphere sits 1.8 in front of the hub: 0.2 into the tyre.
  const float pos[3] = {0, 2, -1.8f};
  ASSERT_EQ(collide_shape_wheel(post, nullptr, pos, identity, &w, shape_report_only), 1);
  // The post is 1.8 from the hub in the wheel's plane, beyond the rim, and the expected point puts
  // the tyre sphere at z = -1. That gives distance 0.8, reach 1, depth 0.2 and normal -z from tyre
  // to post. The point is -1 - 0.8 * (0.5 - 0.1) / 0.8 = -1.4.
  EXPECT_NEAR(w.depth, 0.2f, 1e-5);
  EXPECT_NEAR(w.normal[2], -1.0f, 1e-5);
  EXPECT_NEAR(w.point[2], -1.0f - 0.5f + 0.1f, 1e-5);
  // A wheel that touches the ground keeps its terrain contact.
  w.depth = 0.05f;
  w.normal[1] = 1;
  w.normal[2] = 0;
  ASSERT_EQ(collide_shape_wheel(post, nullptr, pos, identity, &w, shape_report_only), 1);
  EXPECT_EQ(w.depth, 0.05f);
  EXPECT_EQ(w.normal[1], 1.0f);
  // With a joint: attached to the wheel body.
  w.depth = 0;
  // The post has no body, so the joint is attached to the wheel body alone; the earlier
  // report-only calls made none.
  ASSERT_EQ(collide_shape_wheel(post, nullptr, pos, identity, &w, shape_contact_joint), 1);
  EXPECT_EQ(dBodyGetNumJoints(wheel_body), 1);
  // Out of reach.
  const float far[3] = {0, 2, -2.1f};
  // 2.1 from the hub exceeds 1 + 0.5 + 0.5 = 2, so the first reach test gives 0.
  EXPECT_EQ(collide_shape_wheel(post, nullptr, far, identity, &w, shape_report_only), 0);
  check_free(post);
}

TEST_F(Shapes, ATyreIsSolidToTheHub) {
  // Another bike's part that has come in from the side sits inside the
  // rim's circle, where the tube round the rim does not reach it: the hub,
  // as wide as the tyre, pushes it back out along the axle, the way it came.
  const std::string path = write_shape("frame_ball.shp", "1\n0 0 0 0.35 0.6 5000 500\n");
  shape* ball_shape = shape_load_copy(path.c_str());
  ASSERT_NE(ball_shape, nullptr);
  wheel_contact w;
  memset(&w, 0, sizeof w);
  w.body = sphere_body(0, 2, 0);
  w.axle[0] = 2;  // wheel in the y-z plane; the axle need not be a unit vector
  w.rim_radius = 0.8333f;
  w.tyre_radius = 0.3333f;
  // Trace for the first case: axle (2, 0, 0) and offset (0.2, 0, 0) give along = 0.4 / 4 = 0.1 and
  // a zero in_plane, so the tyre sphere sits at the hub. Depth is then 0.3333 + 0.35 - 0.2 =
  // 0.4833, with normal +x. The second case has in_plane (0, 0.3, 0), inside the rim, at distance
  // 0.5. The third is at distance 0.6 with normal -x.
  struct {
    float side, up;  // the ball's offset along the axle and up from the hub
    float depth, normal_x;
  } cases[] = {
      {0.2f, 0.0f, 0.4833f, 1},    // at the hub
      {0.5f, 0.3f, 0.1833f, 1},    // off the hub, still inside the rim's circle
      {-0.6f, 0.0f, 0.0833f, -1},  // nearly clear of the hub's other side
  };
  for (const auto& c : cases) {
    // Reset for each case so the new contact is copied into the record.
    w.depth = 0;
    const float pos[3] = {c.side, 2 + c.up, 0};
    ASSERT_EQ(collide_shape_wheel(ball_shape, nullptr, pos, identity, &w, shape_report_only), 1)
        << "side " << c.side << " up " << c.up;
    EXPECT_NEAR(w.depth, c.depth, 1e-4) << "side " << c.side << " up " << c.up;
    EXPECT_NEAR(w.normal[0], c.normal_x, 1e-5) << "side " << c.side << " up " << c.up;
  }
  // Beyond the rim's circle the tyre is the tube round the rim, as before.
  w.depth = 0;
  const float beside_tyre[3] = {0.5f, 2, -1.0f};
  ASSERT_EQ(collide_shape_wheel(ball_shape, nullptr, beside_tyre, identity, &w, shape_report_only), 1);
  // Here in_plane has length 1, beyond the 0.8333 rim, so the rim point is used; to_rim is the
  // ball's distance from it.
  const float to_rim = sqrtf(0.5f * 0.5f + (1.0f - 0.8333f) * (1.0f - 0.8333f));
  EXPECT_NEAR(w.depth, 0.3333f + 0.35f - to_rim, 1e-4);
  const float clear[3] = {0.7f, 2, 0};
  // 0.7 from the hub along the axle passes the reach test's 1.5166. It is past the 0.6833 at which
  // the hub sphere and ball can overlap.
  EXPECT_EQ(collide_shape_wheel(ball_shape, nullptr, clear, identity, &w, shape_report_only), 0);
  check_free(ball_shape);
}

}  // namespace
