// The sample track loaded by a real driver (Mesa under Xvfb): every object,
// flagger, sky and map texture uploads, the rock finds its normal map with
// shaders on, and loading again gives the same hash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/gl_ext.h"
#include "assets/model.h"
#include "assets/shader.h"
#include "assets/texture.h"
#include "assets/texture_anim.h"
#include "core/file_index.h"
#include "platform/window.h"
#include "terrain/ground_texture.h"
#include "terrain/height_field.h"
#include "terrain/shape.h"
#include "terrain/track.h"
#include "terrain/track_lighting.h"
#include "terrain/track_objects.h"
#include "testing/test_env.h"

namespace {

// The sample track with the stock gate objects, made once by the data
// generator under this run's data root.
bool make_sample_data() {
  // The generator result is cached for the whole test program: -1 means not yet tried, 0 failed, 1
  // made. A failure is never retried, so every later test fails at once with the same message.
  static int made = -1;
  const std::string root = std::getenv("BK_HOME");
  // The shapes run comes first, and the && means the track run happens only when it succeeds. Both
  // must succeed for the data to count as made.
  if (made < 0) made = test_run_bkdata("shapes " + root) && test_run_bkdata("track quarrybend " + root);
  return made == 1;
}

struct TrackGl : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(make_sample_data()) << "bkdata failed";
    // SetUp stops at the first failed ASSERT, so the steps after this only run once a window
    // exists.
    window_ = gl_window_open("Track test", 64, 64, 24, 0, 16, 0, 0);
    ASSERT_NE(window_, nullptr);
    gl_load_extensions();
    ground_gl_install();
    // These reset the loader state so that each test starts its load_track from the same
    // generation and the same folder.
    asset_generation = 0;
    std::snprintf(track_folder, sizeof track_folder, "quarrybend");
  }
  // Track data, terrain and shapes are freed first, then the models, textures and shaders. The
  // window is closed last, so every delete runs while it is still open.
  void TearDown() override {
    free_track_data();
    free_terrain(&track_field);
    shape_free_all();
    model_delete_stale(1);
    texture_delete_stale(1);
    shader_delete_all();
    // Shaders are switched off again so that a test that never calls shaders_activate does not
    // inherit them from an earlier test.
    shaders_active = 0;
    free_file_index();
    gl_window_close(window_);
  }
  window_state* window_ = nullptr;
};

TEST_F(TrackGl, SampleLoadsWithRealTextures) {
  // Shaders have to be on before load_track, because load_track_object only looks for _norm and
  // _spec companion maps while shaders_active is set.
  ASSERT_EQ(shaders_activate(1), 1) << "the driver runs no shaders";
  ASSERT_EQ(load_track(), 1);

  // Requiring more than first_file_billboard billboards means the loop below checks at least one.
  ASSERT_GT((int)billboards.count, first_file_billboard);
  for (size_t i = (size_t)first_file_billboard; i < billboards.count; i++)
    EXPECT_NE(billboard_at((int32_t)i)->texture, 0u) << "billboard " << i;
  ASSERT_GT((int)statues.count, first_file_statue);
  int with_normal_map = 0;
  for (size_t i = 0; i < statues.count; i++) {
    const statue* s = statue_at((int32_t)i);
    EXPECT_NE(s->model, nullptr) << s->model_name;
    EXPECT_NE(s->texture, 0u) << s->texture_name;
    // find_companion tries the texture's stem with _norm and the endings .seq, .png and .ppm in
    // turn. So only a statue whose texture or model has a rock_norm file beside it gets a normal
    // map.
    if (s->normal_texture) {
      with_normal_map++;
      EXPECT_STREQ(texture_name(s->normal_texture), "@quarrybend/rock_norm.png");
      EXPECT_NE(std::strstr(s->texture_name, "rock"), nullptr);
    }
  }
  EXPECT_GT(with_normal_map, 0);

  // read_flaggers starts both indices at -1 and sets them only after reading that flagger's entry.
  // A value of 0 or more shows that both entries were read.
  ASSERT_GE(flaggers.start_billboard, 0);
  ASSERT_GE(flaggers.lap_billboard, 0);
  for (uint32_t t : flaggers.start_textures) EXPECT_NE(t, 0u);
  for (uint32_t t : flaggers.lap_textures) EXPECT_NE(t, 0u);
  ASSERT_EQ(course_flaggers.count, 2u);
  for (size_t i = 0; i < course_flaggers.count; i++) {
    const course_flagger* c = static_cast<const course_flagger*>(growable_array_at(&course_flaggers, i));
    EXPECT_NE(c->texture_idle, 0u);
    EXPECT_NE(c->texture_waving, 0u);
  }
  // These checks pass whether the sky came from the lighting file or from the @sky-*.ppm fallbacks
  // that read_lighting loads.
  for (uint32_t t : lighting.sky_textures) EXPECT_NE(t, 0u);
  EXPECT_NE(lighting.sky_env_texture, 0u);
  ASSERT_EQ(flares.count, 1u);
  const flare* f = static_cast<const flare*>(flares.data);
  ASSERT_EQ(f->element_count, 3);
  for (int k = 0; k < 3; k++) EXPECT_NE(f->element_texture[k], 0u);
  EXPECT_NE(map_texture, 0u);
}

// The lap flagger's four flags and the course flaggers' waving flag are
// looping sequences of four 64 x 128 frames, both loaded by name and as
// the track's flaggers hold them.
TEST_F(TrackGl, FlaggerSequencesLoadAsAnimations) {
  // The lambda checks one id against the flag sequence: four frames, a sequence of four, 16 ticks
  // a step, looping, and every frame 64 x 128 with 4 channels.
  auto expect_waving = [](uint32_t id, const char* what) {
    const texture_animation* a = texture_anim_find(id);
    // A failed ASSERT here returns only from the lambda, so the loop that called it goes on to the
    // next name.
    ASSERT_NE(a, nullptr) << what;
    EXPECT_EQ(a->frame_count, 4) << what;
    EXPECT_EQ(a->sequence_length, 4) << what;
    EXPECT_EQ(a->ticks_per_step, 16) << what;
    EXPECT_NE(a->loop, 0) << what;
    for (int k = 0; k < a->frame_count; k++) {
      EXPECT_EQ(a->frames[k].width, 64) << what << " frame " << k;
      EXPECT_EQ(a->frames[k].height, 128) << what << " frame " << k;
      EXPECT_EQ(a->frames[k].channels, 4) << what << " frame " << k;
    }
  };
  for (const char* name : {"@quarrybend/flagger_green.seq", "@quarrybend/flagger_halfway.seq",
                           "@quarrybend/flagger_white.seq", "@quarrybend/flagger_chequered.seq",
                           "@quarrybend/flagger_yellow.seq"}) {
    // Each sequence is loaded by name before load_track runs, so this loop checks the sequences on
    // their own, apart from the track's flaggers.
    const unsigned id = texture_load(name);
    ASSERT_NE(id, 0u) << name;
    expect_waving(id, name);
  }
  ASSERT_EQ(load_track(), 1);
  for (uint32_t t : flaggers.lap_textures) expect_waving(t, "lap flag");
  ASSERT_EQ(course_flaggers.count, 2u);
  for (size_t i = 0; i < course_flaggers.count; i++) {
    const course_flagger* c = static_cast<const course_flagger*>(growable_array_at(&course_flaggers, i));
    expect_waving(c->texture_waving, "waving flag");
    // The idle texture is a still image, so no animation is registered for its id.
    EXPECT_EQ(texture_anim_find(c->texture_idle), nullptr);
  }
}

TEST_F(TrackGl, LoadingAgainGivesTheSameHash) {
  ASSERT_EQ(load_track(), 1);
  // The first hash is copied out because each later load_track writes over track_hash.
  uint8_t first[digest_bytes];
  std::memcpy(first, track_hash, sizeof first);
  // Both the track data and the terrain are freed before each reload, as TearDown does. Three
  // rounds check that repeated loads keep giving the first hash.
  for (int round = 0; round < 3; round++) {
    free_track_data();
    free_terrain(&track_field);
    ASSERT_EQ(load_track(), 1);
    EXPECT_EQ(std::memcmp(first, track_hash, sizeof first), 0) << "round " << round;
  }
}

}  // namespace
