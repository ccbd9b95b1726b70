/*
 * Checks how a track folder is loaded, saved and listed, by driving the loader's global tables
 * from small text files written to disk. make_flat_track writes a flat height field, a one-tile
 * tileinfo and the chosen files under the test data root. The Track fixture swaps in fake_texture
 * as the texture loader, so the textures each table ends up with can be named again through
 * texture_of. Each case then calls load and checks the tables, the console lines of that load and
 * the fault strings. Within a test, free_track_data must run between loads so the next one starts
 * from empty tables; TearDown frees everything else.
 */
#include "terrain/track.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/shader.h"
#include "core/file_index.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "terrain/height_field.h"
#include "terrain/shape.h"
#include "terrain/terrain_files.h"
#include "terrain/test_support_terrain.h"
#include "terrain/tiles.h"
#include "terrain/track_lighting.h"
#include "terrain/track_objects.h"
#include "testing/test_env.h"

namespace {

// Textures "exist" unless their name holds "missing"; each name gets its
// own id, so tests can tell which file a texture came from.
std::map<std::string, uint32_t> texture_ids;
// Names holding "missing" load as 0; any other name gets a stable id in first-seen order, so 0 is
// never a found texture. For example "a.png" gets 1, then "b.png" gets 2, and "a.png" asked for
// again gets 1.
uint32_t fake_texture(const char* name) {
  if (std::strstr(name, "missing")) return 0;
  auto it = texture_ids.find(name);
  if (it != texture_ids.end()) return it->second;
  // The size is taken before the insert, so the first name gets 1, not 0.
  const uint32_t id = (uint32_t)texture_ids.size() + 1;
  texture_ids[name] = id;
  return id;
}
// Finds a name from an id by a linear scan of the map. An id of 0, or any id the fake never handed
// out, gives "", so a comparison with a name fails instead of crashing.
std::string texture_of(uint32_t id) {
  for (const auto& entry : texture_ids)
    if (entry.second == id) return entry.first;
  return "";
}

std::string data_root() { return std::string(test_root()) + "/bkhome"; }

// A flat 257 x 257 field at 4 ft (extent 1024) under the data root, with
// the given files beside it.
void make_flat_track(const std::string& name, const std::map<std::string, std::string>& files) {
  // mkdir results are ignored, so a folder left by an earlier case or test is reused and its files
  // are overwritten by put_file.
  mkdir(data_root().c_str(), 0755);
  const std::string dir = data_root() + "/" + name;
  mkdir(dir.c_str(), 0755);
  // Level 7 with a 4 ft step gives the 257-square field described above. The field is static only
  // while it is built; it is freed once saved, and the track's own copy is read back from disk.
  static height_field field;
  ASSERT_EQ(terrain_create(&field, 7, 4.0f), 1);
  // Every height is 10, so an object's y is 10 plus its offset: a billboard at offset 1 stands at
  // 11, and a camera at 6 stands at 16.
  for (int k = 0; k < field.size * field.size; k++) field.heights[k] = 10.0f;
  ASSERT_EQ(save_terrain(&field, dir.c_str()), 1);
  free_terrain(&field);
  // One tile only; the tilemap case expects "past the 1 tiles" because of this.
  put_file(dir + "/tileinfo", "name dirt\naddtile\n");
  for (const auto& f : files) put_file(dir + "/" + f.first, f.second);
  // The gate shape sits in the data root, beside the track folders; the '@gate.shp' references in
  // the files are expected to load from here with a non-null shape.
  put_file(data_root() + "/gate.shp", "1\n0 1 0 0.5 1 2500 250\n");
}

// Joins the ring's lines from first up to write_index, wrapping at message_ring_size, one line per
// text line. When nothing was written since first, the result is empty.
std::string console_since(int first) {
  std::string text;
  for (int k = first; k != message_ring.write_index; k = (k + 1) % message_ring_size)
    text += std::string(message_ring.lines[k]) + "\n";
  return text;
}

// The per-user folder, where the writers' files land.
std::string home_track(const std::string& name) { return std::string(test_root()) + "/xdg/Brakkan/" + name; }

// Gives each test a fresh fake texture loader and no shaders, and undoes both after it. load
// records where the console stood, so console() shows only the latest load's lines.
class Track : public ::testing::Test {
 protected:
  void SetUp() override {
    // The real hooks are kept here and put back in TearDown, so the fake loader never outlives the
    // test.
    saved = terrain_textures;
    // Every hook is cleared first, so only load_texture is set during the test.
    terrain_textures = {};
    terrain_textures.load_texture = fake_texture;
    // Ids restart at 1 in each test, so texture_of answers only for this test's names.
    texture_ids.clear();
    // Normal and specular companions load only with shaders on, so tests that want them set this
    // themselves.
    shaders_active = 0;
  }
  void TearDown() override {
    // Frees the track tables, the terrain and all shapes before the hooks are restored, leaving
    // nothing for the next test to inherit.
    free_track_data();
    free_terrain(&track_field);
    shape_free_all();
    terrain_textures = saved;
    shaders_active = 0;
  }
  int load(const std::string& name) {
    // snprintf bounds the copy by the buffer and keeps it NUL-terminated.
    std::snprintf(track_folder, sizeof track_folder, "%s", name.c_str());
    // Lines written before this index belong to earlier loads and are left out of console().
    first_line = message_ring.write_index;
    // Gives 1 for a track that loads, including one with damaged side files, and 0 when the
    // terrain or tilemap fails.
    return load_track();
  }
  std::string console() { return console_since(first_line); }
  terrain_texture_hooks saved;
  int first_line = 0;
};

// Two starting slots (only the second names its own model, texture and shape) and three gates. The
// first lap holds a flagged entry naming gate 3, past the last gate 2, and a negative entry; the
// normal lap holds a flagged entry naming gate 2.
const char* const gate_file =
    "startinggate:\n"
    "[100 0 200] 0\n"
    "[110 0 200] 0 @gate.jm @gate.ppm @gate.shp\n"
    "checkpoints:\n"
    "20 [100 10 300] [1 0 0]\n"
    "25 [300 10 300] [0 0 1]\n"
    "20 [300 10 100] [-1 0 0]\n"
    "firstlap:\n"
    "0 1 2 100003 -5\n"
    "normallap:\n"
    "0 1 100002 2\n";

TEST_F(Track, TimingGatesSlotsChecksAndRoute) {
  make_flat_track("gates", {{"timing_gates", gate_file}});
  ASSERT_EQ(load("gates"), 1) << console();
  // Both slot lines are read, so there are two slots, each with its own statue.
  ASSERT_EQ(start_slot_count, 2);
  // At angle 0 the gate object stands 3 ft towards -z of the slot.
  const statue* g = statue_at(start_slots[0].statue);
  EXPECT_FLOAT_EQ(g->x, 100.0f);
  // The slot is at z 200, so the gate object 3 ft towards -z stands at 197.
  EXPECT_FLOAT_EQ(g->z, 197.0f);
  // A slot that names no files gets the startgate model and shape.
  EXPECT_STREQ(g->model_name, "@startgate.jm");
  EXPECT_STREQ(g->shape_name, "@startgate.shp");
  EXPECT_STREQ(statue_at(start_slots[1].statue)->texture_name, "@gate.ppm");
  EXPECT_NE(statue_at(start_slots[1].statue)->shape, nullptr);
  EXPECT_EQ(race_clock.start_gate_count, 2);
  EXPECT_EQ(race_clock.start_gate_statues[1], start_slots[1].statue);
  // The two slots' statues take indices 0 and 1, so the file's statues would start at 2.
  EXPECT_EQ(first_file_statue, 2);

  EXPECT_EQ(checkpoint_count, 3);
  EXPECT_FLOAT_EQ(checkpoints[1].half_width, 25.0f);
  EXPECT_FLOAT_EQ(checkpoints[1].x, 300.0f);
  EXPECT_FLOAT_EQ(checkpoints[1].dz, 1.0f);
  float end[3];
  checkpoint_far_end(&checkpoints[1], end);
  // The far end is the centre plus half_width along the direction: 300 + 25 × 1 = 325 in z.
  EXPECT_FLOAT_EQ(end[2], 325.0f);
  // A flagged entry keeps its flag with the gate clamped; below 0 is 0.
  const std::vector<int32_t> want = {0, 1, 2, 100002, 0, 0, 1, 100002, 2};
  EXPECT_EQ(std::vector<int32_t>(route.entries, route.entries + 9), want);
  EXPECT_EQ(route.first_lap_gates, 5);
  EXPECT_EQ(route.normal_lap_gates, 4);
  // A flagged entry starts no segment: the first lap's 5 entries hold one flag, giving 4 segments,
  // and the normal lap's 4 entries hold one, giving 3.
  EXPECT_EQ(route.first_lap_segments, 4);
  EXPECT_EQ(route.normal_lap_segments, 3);
  ASSERT_NE(route.line_library, nullptr);
  // The library has line_slots_per_segment records for each of the 4 + 3 = 7 segments. Every
  // record is empty after a load, with no samples, no times and no id.
  for (int k = 0; k < 7 * line_slots_per_segment; k++) {
    const line_record& r = route.line_library[k];
    ASSERT_EQ(r.samples, nullptr);
    ASSERT_EQ(r.sample_count, 0);
    ASSERT_EQ(r.own_time, line_time_none);
    ASSERT_EQ(r.best_pass_time, line_time_none);
    ASSERT_EQ(r.unique_id, 0);
  }
  EXPECT_EQ(route.id_serial, 0);
}

TEST_F(Track, GatesTakeEffectOnlyWithLongEnoughLists) {
  struct {
    const char* file;
    int effect;
  } cases[] = {
      // A first lap of two entries: no gates at all.
      {"checkpoints:\n5 [0 0 0] [1 0 0]\n5 [9 0 0] [1 0 0]\nfirstlap: 0 1\nnormallap: 0 1 0 1\n", 0},
      // Three entries, but only two start segments.
      {"checkpoints:\n5 [0 0 0] [1 0 0]\nfirstlap: 0 1 100001\nnormallap: 0 1 0\n", 0},
      {"checkpoints:\n5 [0 0 0] [1 0 0]\nfirstlap: 0 0 0\nnormallap: 0 0 0\n", 1},
      // No gates.
      {"checkpoints:\nfirstlap: 0 0 0\nnormallap: 0 0 0\n", 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "lists" + std::to_string(n++);
    make_flat_track(name, {{"timing_gates", c.file}});
    ASSERT_EQ(load(name), 1);
    // Gates in effect, lap counts and the line library appear together or not at all.
    EXPECT_EQ(checkpoint_count > 0, c.effect == 1) << c.file;
    EXPECT_EQ(route.first_lap_gates > 0, c.effect == 1) << c.file;
    EXPECT_EQ(route.line_library != nullptr, c.effect == 1) << c.file;
    // The tables are freed between cases so each load starts from nothing.
    free_track_data();
  }
}

// A gates file without gates in effect leaves the track without timing,
// with the reason kept: the line that ended the reading of a damaged file,
// which the console names, or why the lists give no lap, which is no fault
// and so no warning.
TEST_F(Track, DamagedTimingGatesSayWhyTheTrackHasNoGates) {
  // Two gates and a valid pair of lap lists, put together with damaged parts in the cases below.
  const std::string gates = "checkpoints:\n5 [0 0 0] [1 0 0]\n5 [9 0 0] [1 0 0]\n";
  const std::string laps = "firstlap: 0 1 0\nnormallap: 0 1 0\n";
  struct {
    const char* what;
    std::string file;
    const char* fault;
  } cases[] = {
      {"garbage", "\n\x01\x7fjunk [1 2 3]\n", "timing_gates line 2: starts with '\\x01\\x7fjunk', not"},
      {"garbage from a NUL on", std::string("\0\x01junk\n", 7), "timing_gates line 1: holds a NUL byte; the rest of the file is not read"},
      {"a NUL line in the grid", "startinggate:\n[1 0 2] 0\n" + std::string("\0\0\n", 3) + gates + laps,
       "timing_gates line 3: holds a NUL byte"},
      {"a NUL line after the gates", gates + std::string("\0\0\n", 3) + laps,
       "timing_gates line 4: holds a NUL byte; the rest of the file is not read"},
      {"empty", "", "timing_gates: the file is empty"},
      {"blank", " \n\n", "timing_gates: the file is empty"},
      {"zero gates", "checkpoints:\n" + laps, "timing_gates: it holds no gates"},
      {"only a grid", "startinggate:\n[1 0 2] 0\n", "timing_gates: it holds no gates"},
      {"negative entries", gates + "firstlap: -1 -2\nnormallap: -1 -2 -3\n",
       "timing_gates: the first lap lists 2 crossings, 2 of them starting a segment"},
      {"negative entries in the normal lap", gates + "firstlap: 0 1 0\nnormallap: -1 100001 -3\n",
       "timing_gates: the normal lap lists 3 crossings, 2 of them starting a segment"},
      {"NaN in a gate", gates + "5 [nan 0 0] [1 0 0]\n" + laps, "timing_gates line 4: gate 2 has 'nan' where its x belongs"},
      {"a word for a number", gates + "5 [9 0 0] [1 abc]\n" + laps, "timing_gates line 4: gate 2 has 'abc' where its y direction belongs"},
      {"a number missing", gates + "5 [9 0] [1 0 0]\n" + laps, "timing_gates line 4: gate 2 has ']' where its z belongs"},
      {"a bracket missing", gates + "5 9 0 0 [1 0 0]\n" + laps, "timing_gates line 4: gate 2 has '9' where '[' belongs"},
      {"a NUL in a gate", gates + "5 [9 0 " + std::string("\0", 1) + "] [1 0 0]\n" + laps,
       "timing_gates line 4: holds a NUL byte"},
      {"a huge number", gates + "5 [1e39 0 0] [1 0 0]\n" + laps, "timing_gates line 4: gate 2 has a number out of range"},
      {"NaN in a slot", "startinggate:\n[1 0 2] 0\n[1 nan 2] 0\ncheckpoints:\n" + gates + laps,
       "timing_gates line 3: a starting gate number is out of range"},
      {"cut in a gate", gates + "5 [9 0", "timing_gates line 4: gate 2 is cut short: the file ends after its y"},
      {"cut before a bracket", gates + "5 [9 0 4", "timing_gates line 4: gate 2 is cut short: the file ends after its z"},
      {"cut in the lists", gates + "firstlap: 0 1 0\nnorma", "timing_gates line 5: 'norma' where 'normallap:'"},
      {"cut after a list", gates + "firstlap: 0 1 0\n", "timing_gates: the normal lap lists 0 crossings"},
      {"junk in a list", gates + "firstlap: 0 1 0\nnormallap: 0 1 x 0\n",
       "timing_gates line 5: 'x' where a lap entry belongs"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "damaged" + std::to_string(n++);
    make_flat_track(name, {{"timing_gates", c.file}});
    // Damaged gates never fail the load; they only leave the track with no timing.
    ASSERT_EQ(load(name), 1) << c.what << ": only the terrain fails a track";
    EXPECT_EQ(checkpoint_count, 0) << c.what;
    EXPECT_EQ(route.first_lap_gates, 0) << c.what;
    // rfind at position 0 checks that the kept reason starts with the expected text and ignores
    // the rest of the message.
    EXPECT_EQ(std::string(timing_gates_fault).rfind(c.fault, 0), 0u) << c.what << ": " << timing_gates_fault;
    // Reasons with a line number come from a damaged file and warn on the console. The others
    // (empty, no gates, short laps) are not faults and print nothing about timing gates.
    if (std::strstr(c.fault, " line "))
      EXPECT_NE(console().find("the track has no timing gates in effect"), std::string::npos) << c.what << "\n"
                                                                                              << console();
    else
      EXPECT_EQ(console().find("timing gates"), std::string::npos) << c.what << "\n" << console();
    free_track_data();
  }
  // A sound file clears the reason.
  make_flat_track("sound", {{"timing_gates", gates + laps}});
  // A clean file empties the kept reason and warns about nothing.
  ASSERT_EQ(load("sound"), 1);
  EXPECT_EQ(checkpoint_count, 2);
  EXPECT_STREQ(timing_gates_fault, "");
  EXPECT_EQ(console().find("Warning"), std::string::npos) << console();
}

TEST_F(Track, OnlyAFlaggedEntrysGateIsClamped) {
  make_flat_track("flagged", {{"timing_gates", "checkpoints:\n5 [0 0 0] [1 0 0]\n5 [9 0 0] [1 0 0]\n"
                                          "firstlap: 100003 0 1 1 7\nnormallap: 0 1 0 300\n"}});
  ASSERT_EQ(load("flagged"), 1);
  const std::vector<int32_t> want = {100001, 0, 1, 1, 7, 0, 1, 0, 300};
  EXPECT_EQ(std::vector<int32_t>(route.entries, route.entries + 9), want);
  EXPECT_EQ(route.first_lap_gates, 5);
  EXPECT_EQ(route.first_lap_segments, 4);
  // No normal-lap entry is flagged, so all 4 entries start a segment.
  EXPECT_EQ(route.normal_lap_segments, 4);
}

TEST_F(Track, ABlankLineEndsTheStartingGatesAndTheFile) {
  const std::string gates = "checkpoints:\n5 [0 0 0] [1 0 0]\nfirstlap: 0 0 0\nnormallap: 0 0 0\n";
  struct {
    const char* what;
    std::string file;
    int slots, gates;
  } cases[] = {
      {"blank lines after the heading come before the first slot", "startinggate:\n\n \n[1 0 2] 0\n" + gates, 1, 1},
      {"a slot on the heading's line", "startinggate: [1 0 2] 0\n[2 0 2] 0\n" + gates, 2, 1},
      {"a blank line between slots", "startinggate:\n[1 0 2] 0\n\n[2 0 2] 0\n" + gates, 1, 0},
      {"a line of spaces before the gates", "startinggate:\n[1 0 2] 0\n[2 0 2] 0\n  \t\n" + gates, 2, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "blank" + std::to_string(n++);
    make_flat_track(name, {{"timing_gates", c.file}});
    ASSERT_EQ(load(name), 1) << c.what;
    EXPECT_EQ(start_slot_count, c.slots) << c.what;
    // checkpoints_read counts the gates parsed; checkpoint_count counts those in effect. They
    // agree here because every read gate list takes effect.
    EXPECT_EQ(checkpoints_read, c.gates) << c.what;
    EXPECT_EQ(checkpoint_count, c.gates) << c.what;
    EXPECT_EQ(console().find("a blank line ends the starting gates") != std::string::npos, c.gates == 0)
        << c.what << "\n" << console();
    free_track_data();
  }
}

TEST_F(Track, A161stStartingGateEndsTheFileWithAWarning) {
  std::string file = "startinggate:\n";
  // 161 slot lines with x from 10 to 170 and no files for their statues.
  for (int k = 0; k < 161; k++) file += "[" + std::to_string(10 + k) + " 0 100] 0 null null null\n";
  file += "checkpoints:\n5 [0 0 0] [1 0 0]\nfirstlap: 0 0 0\nnormallap: 0 0 0\n";
  make_flat_track("crowded", {{"timing_gates", file}});
  ASSERT_EQ(load("crowded"), 1);
  // The 161st slot is dropped and reading stops there, so the gates after it are never read.
  EXPECT_EQ(start_slot_count, 160);
  EXPECT_EQ(race_clock.start_gate_count, 160);
  EXPECT_EQ(checkpoints_read, 0) << "nothing after the 161st line is read";
  EXPECT_NE(console().find("more than 160 starting gates"), std::string::npos) << console();
}

TEST_F(Track, LapListsShareTheTableOf256) {
  std::string file = "checkpoints:\n5 [0 0 0] [1 0 0]\n5 [9 0 0] [1 0 0]\nfirstlap:\n";
  // 200 first-lap entries leave room for only 256 - 200 = 56 normal-lap entries in the shared
  // table; the other 44 are dropped with a note naming their count.
  for (int k = 0; k < 200; k++) file += "1 ";
  file += "\nnormallap:\n";
  for (int k = 0; k < 100; k++) file += "0 ";
  make_flat_track("long", {{"timing_gates", file}});
  ASSERT_EQ(load("long"), 1);
  EXPECT_EQ(route.first_lap_gates, 200);
  EXPECT_EQ(route.normal_lap_gates, 56);
  // None of the kept entries is flagged, so each of the 56 starts a segment.
  EXPECT_EQ(route.normal_lap_segments, 56);
  EXPECT_NE(console().find("44 normal-lap entries"), std::string::npos) << console();
}

TEST_F(Track, BillboardsStatuesAndColourPrefix) {
  // "#ff000#" holds only five hex digits, so it is not read as a colour and stays in the texture
  // name. "#20a0Ff#" holds six, in mixed case, and is stripped off as a colour.
  make_flat_track("objects", {{"billboards",
                          "[10 1 20] 4 0.5 #ff000#tree.png\n"
                          "[30 0 40] 2 1 #20a0Ff#bush.png\n"
                          "[50 0 60] 2 1 missing.png\n"},
                         {"statues",
                          "[100 2 100] 0.5 null rock.png @gate.shp\n"
                          "[120 0 100] 3.5 @nothing.jm null null\n"}});
  ASSERT_EQ(load("objects"), 1) << console();
  ASSERT_EQ((int)billboards.count - first_file_billboard, 3);
  const billboard* b = billboard_at(first_file_billboard);
  EXPECT_STREQ(b->texture_name, "#ff000#tree.png");
  EXPECT_EQ(texture_of(b->texture), "#ff000#tree.png");
  // The unread prefix leaves the colour channels summing to 3 × 255.
  EXPECT_EQ(b->colour[0] + b->colour[1] + b->colour[2], 3 * 255);
  // Ground 10 plus the offset of 1.
  EXPECT_FLOAT_EQ(b->y, 11.0f);
  b = billboard_at(first_file_billboard + 1);
  EXPECT_STREQ(b->texture_name, "bush.png");
  EXPECT_EQ(b->colour[0], 0x20);
  EXPECT_EQ(b->colour[1], 0xa0);
  EXPECT_EQ(b->colour[2], 0xff);
  b = billboard_at(first_file_billboard + 2);
  // A texture that fails to load gives id 0, but its name is kept so a save writes the line back
  // unchanged.
  EXPECT_EQ(b->texture, 0u);
  EXPECT_STREQ(b->texture_name, "missing.png") << "the name stays for saving";
  // The roost particles' sprites come before the file's billboards.
  EXPECT_GE(first_file_billboard, 2000);

  ASSERT_EQ((int)statues.count - first_file_statue, 2);
  const statue* s = statue_at(first_file_statue);
  EXPECT_EQ(s->model, nullptr);
  // rock.png exists, but with a null model no texture is loaded.
  EXPECT_EQ(s->texture, 0u) << "a texture needs a model";
  EXPECT_NE(s->shape, nullptr);
  // Ground 10 plus the offset of 2.
  EXPECT_FLOAT_EQ(s->y, 12.0f);
  EXPECT_EQ(s->facing_value, 0.0f);
  s = statue_at(first_file_statue + 1);
  // An angle of 3.5 shows up as 2 to the power 3.5, about 11.31, in facing_value.
  EXPECT_FLOAT_EQ(s->facing_value, std::exp2(3.5f));
  // A "null" shape leaves no shape name at all, not the text "null".
  EXPECT_EQ(s->shape_name, nullptr);
}

TEST_F(Track, NormalAndSpecularCompanionsWithShaders) {
  shaders_active = 1;
  make_flat_track("maps", {{"statues",
                       "[100 0 100] 0 @box.jm @rock.png null\n"
                       "[110 0 100] 0 @box.jm @stone null\n"
                       "[120 0 100] 0 @wall.jm @brick-repeat.png null\n"}});
  ASSERT_EQ(load("maps"), 1);
  const statue* s = statue_at(first_file_statue);
  // The companions replace ".png" with "_norm.seq" and "_spec.seq".
  EXPECT_EQ(texture_of(s->normal_texture), "@rock_norm.seq");
  EXPECT_EQ(texture_of(s->specular_texture), "@rock_spec.seq");
  // A name without '.' takes the endings whole.
  EXPECT_EQ(texture_of(statue_at(first_file_statue + 1)->normal_texture), "@stone_norm.seq");
  // The "_norm" goes before the "-repeat" part of the name, and the ending becomes ".seq".
  EXPECT_EQ(texture_of(statue_at(first_file_statue + 2)->normal_texture), "@brick_norm-repeat.seq");
  // The variant swaps the given ending for the new one and loads that name.
  EXPECT_EQ(load_texture_variant("@a.png", ".png", "_x.png"), fake_texture("@a_x.png"));
  // A name that does not end with the given ending loads nothing and gives 0.
  EXPECT_EQ(load_texture_variant("@a.png", ".ppm", "_x.png"), 0u);

  // The same folder is reloaded with shaders off to show the companions depend on them.
  free_track_data();
  shaders_active = 0;
  ASSERT_EQ(load("maps"), 1);
  EXPECT_EQ(statue_at(first_file_statue)->normal_texture, 0u) << "no maps without shaders";
}

TEST_F(Track, CamerasAndLighting) {
  make_flat_track("view", {{"cameras",
                       "fov 60\naddcamera 10 5 20\naddcamera 30 6 40\n"
                       "autofovsize -3\ngate 2 7 300 x 4\nfov -45\naddcamera 1 2 3\nsomething else\n"},
                      {"lighting",
                       "sun_vector [ 0 2 0 ]\n\tsun_color [0.5 0.6 0.7]  \nfar_plane 0.1\nnear_plane 0.5\n"
                       "sky_n @north.ppm\nfog [0.1 0.2 0.3] 0.004\ndynamic_lighting 1\n"
                       "flare_element [0 1] [1 0.5 0.25] 2 @flare1.png\n"
                       "flare_element [0.5 1] [1 1 1] 1 @flare2.png\n"
                       "flare_vector [1 1 0]\n"
                       "flare_point [10 20 30]\n"}});
  ASSERT_EQ(load("view"), 1) << console();
  ASSERT_EQ(track_cameras.count, 3u);
  const track_camera* c = (const track_camera*)track_cameras.data;
  EXPECT_FLOAT_EQ(c[0].fov, 60.0f);
  // No fov line comes before the second addcamera, so it has 90.
  EXPECT_FLOAT_EQ(c[1].fov, 90.0f);
  // Ground 10 plus the camera's 6.
  EXPECT_FLOAT_EQ(c[1].y, 16.0f);
  EXPECT_FLOAT_EQ(c[2].fov, 45.0f);
  EXPECT_FLOAT_EQ(c[2].autofovsize, 3.0f);
  EXPECT_EQ(gate_cameras[2], 2);
  EXPECT_EQ(gate_cameras[7], 2);
  EXPECT_EQ(gate_cameras[4], -1) << "the list ends at the first token that is not a gate";

  EXPECT_FLOAT_EQ(lighting.near_plane, 0.5f);
  // far_plane 0.1 is read while near_plane is still 0.25, so it is refused and 5000 stays;
  // near_plane 0.5 is applied after it.
  EXPECT_FLOAT_EQ(lighting.far_plane, 5000.0f) << "a far plane before the near one keeps the default";
  // The sun vector [0 2 0] is scaled to unit length, so y becomes 1.
  EXPECT_FLOAT_EQ(lighting.sun_vector[1], 1.0f);
  EXPECT_FLOAT_EQ(lighting.sun_color[2], 0.7f);
  EXPECT_EQ(lighting.dynamic_lighting, 1);
  EXPECT_EQ(lighting.fog_on, 1);
  EXPECT_FLOAT_EQ(lighting.fog_density, 0.004f);
  EXPECT_EQ(texture_of(lighting.sky_textures[sky_north]), "@north.ppm");
  // Sky faces the file does not name load from the default names, and so does the environment map.
  EXPECT_EQ(texture_of(lighting.sky_textures[sky_up]), "@sky-u.ppm");
  EXPECT_EQ(texture_of(lighting.sky_env_texture), "@sky-env.ppm");
  ASSERT_EQ(flares.count, 2u);
  const flare* f = (const flare*)flares.data;
  // The flare_element lines gather elements until a flare_vector or flare_point closes a flare.
  // The vector flare takes both elements; the point flare after it takes none.
  EXPECT_EQ(f[0].is_direction, 1);
  EXPECT_EQ(f[0].element_count, 2);
  EXPECT_FLOAT_EQ(f[0].element_colour[0][2], 0.25f);
  EXPECT_EQ(texture_of(f[0].element_texture[1]), "@flare2.png");
  EXPECT_EQ(f[1].is_direction, 0);
  EXPECT_EQ(f[1].element_count, 0);
  EXPECT_FLOAT_EQ(f[1].element_size[0], 1.0f);

  // Without a lighting file the defaults come back: no sky, no fog.
  free_track_data();
  make_flat_track("plain", {});
  ASSERT_EQ(load("plain"), 1);
  EXPECT_EQ(lighting.sky_textures[sky_north], 0u);
  EXPECT_EQ(lighting.fog_on, 0);
  // The near plane is back to its default of 0.25.
  EXPECT_FLOAT_EQ(lighting.near_plane, 0.25f);
}

// Values no view can be drawn with keep their defaults, with a warning;
// sound ones are clamped into range as before.
TEST_F(Track, ImpossibleLightingValuesKeepTheDefaults) {
  const struct {
    const char* text;
    float near_plane, far_plane, fog;
    const char* warning;  // null: none
  } cases[] = {
      {"near_plane 0\n", 0.25f, 5000, 0, "near_plane 0 is not above 0; the default 0.25 is kept"},
      {"near_plane -3\n", 0.25f, 5000, 0, "near_plane -3 is not above 0"},
      {"far_plane -5\n", 0.25f, 5000, 0, "far_plane -5 is not beyond near_plane 0.25; the default 5000 is kept"},
      {"near_plane 0.5\nfar_plane 0.5\n", 0.5f, 5000, 0, "far_plane 0.5 is not beyond near_plane 0.5"},
      {"fog [1 1 1] 1e30\n", 0.25f, 5000, 0, "fog density 1e+30 is outside 0 to 1; the default 0 is kept"},
      {"fog [1 1 1] -0.5\n", 0.25f, 5000, 0, "fog density -0.5 is outside 0 to 1"},
      {"near_plane 0.0001\nfar_plane 1e9\nfog [1 1 1] 0.002\n", 1.0f / 1024, 1048576, 0.002f, nullptr},
      {"near_plane 3\nfar_plane 2\n", 0.875f, 2, 0, nullptr},
  };
  for (const auto& c : cases) {
    // Freeing first means the loop starts clean even when an earlier test left a track loaded.
    free_track_data();
    make_flat_track("light", {{"lighting", c.text}});
    const int first = message_ring.write_index;
    ASSERT_EQ(load("light"), 1) << c.text;
    std::string said;
    // The same walk as console_since, but without line breaks, since only substrings are searched.
    for (int i = first; i != message_ring.write_index; i = (i + 1) % message_ring_size)
      said += message_ring.lines[i];
    EXPECT_FLOAT_EQ(lighting.near_plane, c.near_plane) << c.text;
    EXPECT_FLOAT_EQ(lighting.far_plane, c.far_plane) << c.text;
    EXPECT_FLOAT_EQ(lighting.fog_density, c.fog) << c.text;
    if (c.warning) {
      EXPECT_NE(said.find(c.warning), std::string::npos) << said;
      EXPECT_NE(said.find("Warning: lighting line "), std::string::npos) << said;
    }
    else EXPECT_EQ(said.find("Warning: lighting"), std::string::npos) << said;
  }
}

TEST_F(Track, Flaggers) {
  make_flat_track("flags", {{"timing_gates", gate_file},
                       {"flaggers",
                        "[10 0 20] [30 0 40] 5 0.5 2\n@s1.png @s2.png @s3.png @s4.png @s5.png\n"
                        "[50 1 60] 5 0.5 @l1.png @l2.png @l3.png @l4.png\n"
                        "[70 0 80] 4 0.5 0 -7 2 9 @idle.png @wave.png\n"
                        "[90 0 80] 4 0.5 1 -1 -1 -1 @idle.png\n"}});
  ASSERT_EQ(load("flags"), 1);
  EXPECT_FLOAT_EQ(flaggers.start_walk_time, 2.0f);
  ASSERT_GE(flaggers.start_billboard, 0);
  EXPECT_EQ(texture_of(billboard_at(flaggers.start_billboard)->texture), "@s1.png");
  EXPECT_EQ(flaggers.start_textures[0], billboard_at(flaggers.start_billboard)->texture);
  EXPECT_EQ(texture_of(flaggers.start_textures[4]), "@s5.png");
  // Ground 10 plus the offset of 1.
  EXPECT_FLOAT_EQ(billboard_at(flaggers.lap_billboard)->y, 11.0f);
  EXPECT_EQ(texture_of(flaggers.lap_textures[3]), "@l4.png");
  // The second course flagger lacks its waving texture: reading stops there.
  ASSERT_EQ(course_flaggers.count, 1u);
  // Reading stops at the second course flagger, so only the first is kept.
  EXPECT_NE(console().find("flaggers line 5: course flagger 2 is cut short: the file ends after its texture"), std::string::npos) << console();
  const course_flagger* c = (const course_flagger*)course_flaggers.data;
  EXPECT_EQ(texture_of(c->texture_waving), "@wave.png");
  EXPECT_EQ(c->gates[0], 0);
  EXPECT_EQ(c->gates[1], -1);
  EXPECT_EQ(c->gates[3], 2) << "clamped to the last gate";
  // The start flagger's billboard is made before the billboards file is read.
  EXPECT_LT(flaggers.start_billboard, first_file_billboard);
}

// Everything the writers save, as read back.
struct saved_objects {
  std::vector<std::string> lines;
};
// Turns every table a writer saves into text lines with %g, so a save and reload can be compared
// line by line. Billboards start at first_file_billboard, while statues start at 0 and so include
// the slot statues. Gates and lap entries use the read counts, so lists that did not take effect
// are compared as well.
std::vector<std::string> object_records() {
  std::vector<std::string> out;
  char text[4096];
  for (size_t i = (size_t)first_file_billboard; i < billboards.count; i++) {
    const billboard* b = billboard_at((int32_t)i);
    std::snprintf(text, sizeof text, "b %g %g %g %g %g %s %d %d %d", b->x, b->height_offset, b->z, b->size, b->aspect,
                  b->texture_name, b->colour[0], b->colour[1], b->colour[2]);
    out.push_back(text);
  }
  for (size_t i = 0; i < statues.count; i++) {
    const statue* s = statue_at((int32_t)i);
    std::snprintf(text, sizeof text, "s %g %g %g %g %s %s %s", s->x, s->height_offset, s->z, s->angle,
                  s->model_name ? s->model_name : "-", s->texture_name ? s->texture_name : "-",
                  s->shape_name ? s->shape_name : "-");
    out.push_back(text);
  }
  for (int i = 0; i < start_slot_count; i++) {
    std::snprintf(text, sizeof text, "slot %g %g %g %g", start_slots[i].x, start_slots[i].y, start_slots[i].z,
                  start_slots[i].angle);
    out.push_back(text);
  }
  for (int i = 0; i < checkpoints_read; i++) {
    const checkpoint* c = &checkpoints[i];
    std::snprintf(text, sizeof text, "gate %g %g %g %g %g %g %g", c->half_width, c->x, c->y, c->z, c->dx, c->dy, c->dz);
    out.push_back(text);
  }
  // The first lap's entries come first in route.entries, followed by the normal lap's.
  for (int i = 0; i < lap_list_read[0] + lap_list_read[1]; i++) out.push_back("entry " + std::to_string(route.entries[i]));
  out.push_back("lists " + std::to_string(lap_list_read[0]) + " " + std::to_string(lap_list_read[1]));
  return out;
}

// Each case writes all three files, reloads, and expects the same records. A working gate file,
// one whose gates never take effect, and one with only a slot are each saved as read.
TEST_F(Track, WriteThenReloadGivesEqualRecords) {
  struct {
    const char* name;
    const char* gates;
  } cases[] = {
      {"save_working", gate_file},
      // Gates that do not take effect are saved as read.
      {"save_idle", "checkpoints:\n5.5 [1 2 3] [0 0 0]\nfirstlap:\n0 0\nnormallap:\n0\n"},
      {"save_slots_only", "startinggate:\n[1 0 2] 0.5 @other.jm missing.png null\n"},
  };
  for (const auto& c : cases) {
    make_flat_track(c.name, {{"timing_gates", c.gates},
                        {"billboards", "[10.5 1 20] 4 0.5 #ff8000#tree.png\n[30 0 40] 2 1 missing.png\n"},
                        {"statues", "[100 2 100] 0.5 null missing.png @gate.shp\n[120 0 100] -7.25 @nothing.jm null null\n"}});
    ASSERT_EQ(load(c.name), 1);
    const std::vector<std::string> before = object_records();
    // Each writer returns 1 when its file was written.
    EXPECT_EQ(write_billboards(), 1);
    EXPECT_EQ(write_statues(), 1);
    EXPECT_EQ(write_timing_gates(), 1);
    // The saved files lie in the per-user folder, which the next load reads first.
    EXPECT_NE(test_read_file(home_track(c.name) + "/statues"), "");
    free_track_data();
    // This reload reads the per-user copies just written.
    ASSERT_EQ(load(c.name), 1);
    EXPECT_EQ(object_records(), before) << c.name;
    free_track_data();
  }
  // A save of the start-gate statues' track does not duplicate them.
  ASSERT_EQ(load("save_working"), 1);
  // Two slot statues plus the two file statues: the slot statues were not written into the statues
  // file.
  EXPECT_EQ((int)statues.count, 4);
}

TEST_F(Track, WritersReportAFolderTheyCannotWrite) {
  make_flat_track("unwritable", {});
  ASSERT_EQ(load("unwritable"), 1);
  // A path under /proc that does not exist, so every writer's open fails.
  std::snprintf(track_source, sizeof track_source, "%s/no/such/\x01", "/proc");
  const int first = message_ring.write_index;
  // Each writer returns 0 when it cannot open its file.
  EXPECT_EQ(write_billboards(), 0);
  EXPECT_EQ(write_statues(), 0);
  EXPECT_EQ(write_timing_gates(), 0);
  const std::string lines = console_since(first);
  // Named where they would have been, with the reason.
  EXPECT_NE(lines.find("Can't open '/proc/no/such/\x01/billboards': No such file or directory"), std::string::npos)
      << lines;
  EXPECT_NE(lines.find("Can't open '/proc/no/such/\x01/timing_gates': No such file or directory"), std::string::npos)
      << lines;
}

// The digest is of the bytes as read, so a packed height field hashes as
// the plain one and a server set up from either admits the same clients.
TEST_F(Track, HashOfAGzippedHeightFieldIsThePlainOnes) {
  make_flat_track("packed", {});
  ASSERT_EQ(load("packed"), 1);
  uint8_t plain[digest_bytes];
  // The digest of the plain height field is kept to compare with the packed one.
  std::memcpy(plain, track_hash, sizeof plain);
  const std::string hf = data_root() + "/packed/terrain.hf";
  const std::string bytes = test_read_file(hf);
  ASSERT_FALSE(bytes.empty());
  // The same bytes are gzipped beside the plain file, which is then removed, so only terrain.hf.gz
  // is left to read.
  gzFile out = gzopen((hf + ".gz").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())), static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(out), Z_OK);
  ASSERT_EQ(std::remove(hf.c_str()), 0);
  free_track_data();
  // The terrain is freed too, so it is read again from the packed file.
  free_terrain(&track_field);
  ASSERT_EQ(load("packed"), 1) << console();
  EXPECT_EQ(std::memcmp(plain, track_hash, sizeof plain), 0);
}

TEST_F(Track, HashFollowsTerrainAndShapesButNotLighting) {
  make_flat_track("hashed", {{"statues", "[100 2 100] 0.5 null null @hashed.shp\n"}, {"lighting", "near_plane 1\n"}});
  put_file(data_root() + "/hashed.shp", "1\n0 1 0 0.5 1 2500 250\n");
  ASSERT_EQ(load("hashed"), 1);
  uint8_t first[digest_bytes];
  std::memcpy(first, track_hash, sizeof first);
  // Three reloads of the same files give the same digest each time.
  for (int round = 0; round < 3; round++) {
    free_track_data();
    free_terrain(&track_field);
    ASSERT_EQ(load("hashed"), 1);
    EXPECT_EQ(std::memcmp(first, track_hash, sizeof first), 0) << "round " << round;
  }
  // A different near and far plane leave the digest as it was.
  put_file(data_root() + "/hashed/lighting", "near_plane 0.5\nfar_plane 100\n");
  free_track_data();
  ASSERT_EQ(load("hashed"), 1);
  EXPECT_EQ(std::memcmp(first, track_hash, sizeof first), 0) << "lighting is not hashed";
  put_file(data_root() + "/hashed.shp", "1\n0 1 0 0.75 1 2500 250\n");
  free_track_data();
  // Loaded shapes are freed so the changed shape file is read from disk, changing the digest.
  shape_free_all();
  ASSERT_EQ(load("hashed"), 1);
  EXPECT_NE(std::memcmp(first, track_hash, sizeof first), 0) << "a shape file is hashed";
}

// What the readers pass over by design is said as a note: a line of
// "cameras" with no word the file knows, a gate list ended by a word that
// is no gate, a file the track goes without, a last line without its line
// end (read as it stands); a "\r" ends a line as "\n" does.
TEST_F(Track, WhatTheGameGoesWithoutByDesignIsANote) {
  // "gate 1 x" gives gate 1 camera 0, since no camera exists yet, and stops at x. "gate 0\r2" is
  // two lines: gate 0 gets camera 0, and "2" is a line with no known word. The last camera line
  // has no line end but is read as it stands.
  make_flat_track("noted", {{"cameras", "zoom 2\ngate 1 x\ngate 0\r2\naddcamera 1 2 3"},
                            {"statues", "[1 0 2] 0 null null null"}});
  ASSERT_EQ(load("noted"), 1);
  const std::string said = console();
  for (const char* note :
       {"Note: cameras line 1: 'zoom 2': no word the cameras file knows (addcamera, fov, autofovsize, gate); the "
        "line is ignored",
        "Note: cameras line 2: the gate list ends at 'x' (not a gate 0 to 255); the rest of the line is ignored",
        "Note: cameras line 4: '2': no word the cameras file knows", "Note: cameras line 5: 'addcamera 1 2 3' has no "
        "line end: the file may be cut short",
        "Note: statues line 1: '[1 0 2] 0 null null null' has no line end", "Note: no lighting file: the track is lit "
        "by the defaults, with no sky and no fog",
        "Note: no flaggers file: the track has no flaggers", "Note: no billboards file: the track has no billboards"})
    EXPECT_NE(said.find(note), std::string::npos) << note << "\n" << said;
  // Everything here is a note; no warning is printed.
  EXPECT_EQ(said.find("Warning"), std::string::npos) << said;
  EXPECT_EQ(gate_cameras[0], 0);
  EXPECT_EQ(gate_cameras[1], 0);
  EXPECT_EQ(gate_cameras[2], -1) << "the \"2\" after a \\r is a line of its own";
  EXPECT_EQ(track_cameras.count, 1u);
  // The statues line without its line end is still read.
  EXPECT_EQ(statues.count - first_file_statue, 1u);
}

TEST_F(Track, MalformedFoldersLoadPartlyAndAGoodTrackStillLoads) {
  struct {
    const char* file;
    const char* text;
    const char* console;  // a line the load must print
  } cases[] = {
      {"timing_gates", "checkpoints:\n5 [0 0 0] [1 0 0]\n5 [9 0", "cut short"},
      {"timing_gates", "checkpoints:\n5 [0 0 0] [0 5 0]\nfirstlap: 0 0 0\nnormallap: 0 0 0\n", "no horizontal direction"},
      {"timing_gates", "gates:\n5 [0 0 0] [1 0 0]\n", "timing_gates line 1: starts with 'gates:'"},
      {"timing_gates", "checkpoints:\n1e39 [0 0 0] [1 0 0]\n", "out of range"},
      {"timing_gates", "startinggate:\n[1 2 3] 0\n[1 2 3]\ncheckpoints:\n", "bad starting gate line"},
      {"billboards", "[1 0 2] 3 1 a.png\n[nan 0 2] 3 1 b.png\n[1 0 2] 3 1 c.png\n", "billboards line 2: entry 2 has 'nan' where its x belongs"},
      {"lighting", "sun_vector [0 0 0]\n", "sun vector has no length"},
      {"lighting", "near_plane 0.5\nshine 3\nfar_plane 2\n", "Unknown identifier 'shine'"},
      {"lighting", "far_plane 1e39\n", "far_plane takes a number, not '1e39'; the line is skipped"},
      {"cameras", "fov 0\naddcamera 1 2 3\n", "kept at 90"},
      {"cameras", "fov 1e39\naddcamera 1 2 3\n", "fov has '1e39' where its number 1 belongs"},
      {"statues", "[1 0 2] 0 null null @nowhere.shp\n", "statues line 1: entry 1's shape '@nowhere.shp' is not found; it is not solid"},
      {"statues", "[1 0 2] 0 null null null\n[1 0 2] 0 null", "statues line 2: entry 2 is cut short: the file ends after its model"},
      {"flaggers", "[1 0 2] [3 0 4] 5 0.5 0 @a.png @b.png @c.png @d.png @e.png\n", nullptr},
  };
  // Each bad folder must still load; where the case names a line, the console must hold it.
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "bad" + std::to_string(n++);
    make_flat_track(name, {{c.file, c.text}});
    ASSERT_EQ(load(name), 1) << c.text;
    if (c.console) {
      EXPECT_NE(console().find(c.console), std::string::npos) << c.text << "\n" << console();
    }
    free_track_data();
  }
  // What the bad files left behind.
  ASSERT_EQ(load("bad1"), 1);
  float end[3];
  // bad1's gate direction [0 5 0] has no horizontal part, so its far end stays at the centre, x 0.
  checkpoint_far_end(&checkpoints[0], end);
  EXPECT_TRUE(std::isfinite(end[0]) && end[0] == 0.0f) << "a gate without direction ends at its centre";
  free_track_data();
  // bad5's NaN entry stops reading, leaving only the first billboard.
  ASSERT_EQ(load("bad5"), 1);
  EXPECT_EQ((int)billboards.count - first_file_billboard, 1);
  free_track_data();
  ASSERT_EQ(load("bad6"), 1);
  // bad6's zero sun vector leaves the default, whose x is 1/√3.
  EXPECT_FLOAT_EQ(lighting.sun_vector[0], 1.0f / std::sqrt(3.0f));
  free_track_data();
  ASSERT_EQ(load("bad7"), 1);
  EXPECT_FLOAT_EQ(lighting.near_plane, 0.5f);
  // bad7 stops at "shine", so near_plane 0.5 is kept but far_plane 2 is never read.
  EXPECT_FLOAT_EQ(lighting.far_plane, 5000.0f) << "reading stopped at the unknown keyword";
  free_track_data();
  ASSERT_EQ(load("bad9"), 1);
  // bad9's fov 0 is replaced by 90.
  EXPECT_FLOAT_EQ(((const track_camera*)track_cameras.data)[0].fov, 90.0f);
  free_track_data();
  ASSERT_EQ(load("bad13"), 1);
  // bad13's walk time of 0 is kept and prints nothing.
  EXPECT_FLOAT_EQ(flaggers.start_walk_time, 0.0f) << "kept as read";
  free_track_data();

  // A good track still loads after all the damaged ones.
  make_flat_track("good", {{"timing_gates", gate_file}});
  ASSERT_EQ(load("good"), 1);
  EXPECT_EQ(checkpoint_count, 3);
}

// Every damaged track file is named in the log with its file, line (or
// byte) and the field or entry at fault, and the track still loads: the
// lighting values the game cannot use, entries cut short or missing what
// they name, and lap lists that can't be ridden as laps.
TEST_F(Track, DamagedTrackFilesAreNamedWithFileLineAndField) {
  // Four gates, 0 to 3, shared by the lap cases below.
  const std::string gates =
      "checkpoints:\n5 [0 0 0] [1 0 0]\n5 [9 0 0] [1 0 0]\n5 [18 0 0] [1 0 0]\n5 [27 0 0] [1 0 0]\n";
  // All cells name tile 0 except the one at byte 5, which names tile 200, while tileinfo defines
  // only one tile.
  std::string wild_tile(16384, '\0');
  wild_tile[5] = (char)200;
  struct {
    const char* file;
    std::string text;
    const char* said;
  } cases[] = {
      {"lighting", "sun_vector [ 0.45 zz 0.35 ]\n", "lighting line 1: sun_vector takes [ x y z ], not '[ 0.45 zz"},
      {"lighting", "near_plane 1\nsun_vector [ 0.45 0.8 ]\n", "lighting line 2: sun_vector takes [ x y z ]"},
      {"lighting", "sun_color [ -1 0.96 99 ]\n", "lighting line 1: sun_color has -1, outside 0 to 16"},
      {"lighting", "ambient [ 0.5 0.5 99 ]\n", "lighting line 1: ambient has 99, outside 0 to 16"},
      {"lighting", "fog [ 0.5 0.5 ] 0.01\n", "lighting line 1: fog takes [ r g b ] density"},
      {"lighting", "near_plane abc\n", "lighting line 1: near_plane takes a number, not 'abc'"},
      {"lighting", "flare_element [ 0 x ]\n", "lighting line 1: flare_element takes [ x y ] [ r g b ] size texture"},
      {"lighting", "dynamic_lighting yes\n", "lighting line 1: dynamic_lighting takes a whole number"},
      {"lighting", "\n\nshine 1\n", "lighting line 3: Unknown identifier 'shine'"},
      {"lighting", "near_plane 0.5\n" + std::string("\0\0\0\n", 4) + "far_plane 100\n", "lighting line 2: holds a NUL byte"},
      {"lighting", std::string("sun_color\0 [1 1 1]\n", 19), "lighting line 1: holds a NUL byte"},
      {"cameras", "addcamera 1 2 3\n" + std::string("\0\n", 2) + "addcamera 4 5 6\n", "cameras line 2: holds a NUL byte"},
      {"lighting", "far_plane 1e39\n", "lighting line 1: far_plane takes a number, not '1e39'"},
      {"lighting", "near_plane 0.5\nflare_element [0 0] [1 1 1] 1 @a.png\nflare_element [1 1] [1 1 1] 1 @b.png\n",
       "lighting line 2: 2 flare elements have no flare_point or flare_vector after them"},
      {"cameras", "fov sixty\naddcamera 1 2 3\n", "cameras line 1: fov has 'sixty' where its number 1 belongs; the line is skipped"},
      {"cameras", "addcamera 1 2 3\naddcamera 1 2\n", "cameras line 2: addcamera holds 2 of its 3 numbers; the line is skipped"},
      {"cameras", "autofovsize big\n", "cameras line 1: autofovsize has 'big' where its number 1 belongs"},
      {"billboards", "[", "billboards line 1: entry 1 is cut short: the file ends after its '['"},
      {"billboards", "[1 0 2] 3 1 a.png\n[1 0 2] 3 1 missing_tre", "billboards line 2: entry 2's texture 'missing_tre' is not found"},
      {"billboards", "[1 0 2] 3 1 a.png\n\n[1 0 2] 3 q a.png\n", "billboards line 3: entry 2 has 'q' where its aspect belongs"},
      {"statues", "[", "statues line 1: entry 1 is cut short: the file ends after its '['"},
      {"statues", "[1 0 2] 0 @nomodel.jm null null\n", "statues line 1: entry 1's model '@nomodel.jm' is not found; it is not drawn"},
      {"decals", "[", "Error reading decals line 1: entry 1 is cut short: the file ends after its '['"},
      {"decals", "[1 2] 0 4 4 a.png\n[3 4] 0 4 4 missing_sk", "decals line 2: entry 2: can't load decal texture 'missing_sk'"},
      {"flaggers", "[1 0 2] [3", "flaggers line 1: the start flagger is cut short: the file ends after its walk-to x"},
      {"tilemap", wild_tile, "tilemap byte 5: 1 cells name tiles up to 200, past the 1 tiles"},
      {"timing_gates", gates + "firstlap: 0 1 2 3\nnormallap: 0 1 2\n",
       "timing_gates line 7: gate 3 is never in the normal lap"},
      {"timing_gates", gates + "firstlap: 0 1 2 3\nnormallap:\n1 2 3 0\n",
       "timing_gates line 8: the normal lap ends at gate 0 but the first lap at gate 3"},
      {"timing_gates", gates + "firstlap: 0 1 2 9\nnormallap: 0 1 2 3\n",
       "timing_gates line 6: firstlap entry 4 names gate 9; the gates are 0 to 3"},
      // What a line holds past what its reader takes, and the files it
      // names that do not load, are said with the line.
      {"lighting", "near_plane 0.5 junk\n", "Warning: lighting line 1: 'junk' after near_plane's value is not read"},
      {"lighting", "sky_n @missing.ppm\n", "Warning: lighting line 1: sky_n texture '@missing.ppm' is not found"},
      {"lighting", "flare_element [0 0] [1 1 1] 1 @a.png b\nflare_point [1 2 3]\n",
       "Warning: lighting line 1: 'b' after flare_element's value is not read"},
      {"cameras", "fov 60 junk\naddcamera 1 2 3\n",
       "Warning: cameras line 1: fov has 'junk' after its 1 number: the rest of the line is not read"},
      {"cameras", "addcamera 1 2 3 4\n",
       "Warning: cameras line 1: addcamera has more than its 3 numbers: the rest of the line is not read"},
      {"statues", "[1 0 2] 0 @rock.jm @missing.png null\n", "Warning: statues line 1: entry 1's texture '@missing.png' "
                                                             "is not found"},
      {"statues", "[1 0 2] 0junk @rock.jm null null\n", "Warning: statues line 1: entry 1 has 'junk' right after its "
                                                          "angle; the rest of the file is not read"},
      {"flaggers", "[1 0 2] [3 0 4] 5 0.5 2\n@s1.png @s2.png @missing.png @s4.png\n",
       "Warning: flaggers line 2: the start flagger's texture 3 '@missing.png' is not found"},
      {"flaggers", "[1 0 2] [3 0 4] 5 0.5 2\n@s1.png @s2.png @s3.png",
       "Warning: flaggers line 2: the start flagger's textures end at the end of the file: 3 of its 5 are there"},
      {"timing_gates", "startinggate:\n[1 0 2] 0 @gate.jm @gate.ppm @gate.shp extra\ncheckpoints:\n" + gates,
       "Warning: timing_gates line 2: 'extra' after starting gate 1's model, texture and shape is not read"},
      {"timing_gates", "startinggate:\n[1 0 2] 0 @gate.jm @missing.ppm null\ncheckpoints:\n" + gates,
       "Warning: timing_gates line 2: starting gate 1's texture '@missing.ppm' is not found"},
      {"timing_gates", gates + "firstlap: 0 1 2 3junk\nnormallap: 0 1 2 3\n",
       "Warning: timing_gates line 6: first-lap entry 4 has 'junk' right after it; the rest of the file is not read"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "named" + std::to_string(n++);
    make_flat_track(name, {{c.file, c.text}});
    ASSERT_EQ(load(name), 1) << c.file << ": only the terrain fails a track";
    EXPECT_NE(console().find(c.said), std::string::npos) << c.file << ": " << c.text << "\n" << console();
    free_track_data();
    // The terrain is freed too, so the next folder's terrain is read afresh.
    free_terrain(&track_field);
  }
  // The laps that can't be ridden stay in effect, with the reason kept for
  // the tools to refuse them; sound laps clear it.
  make_flat_track("unclosed", {{"timing_gates", gates + "firstlap: 0 1 2 3\nnormallap: 0 1 2\n"}});
  ASSERT_EQ(load("unclosed"), 1);
  EXPECT_EQ(checkpoint_count, 4);
  EXPECT_NE(std::string(timing_gates_fault).find("gate 3 is never in the normal lap"), std::string::npos);
  free_track_data();
  // The first lap's last entry, flagged with gate 3, and a normal lap covering 0 to 3 leave no
  // reason and no warning.
  make_flat_track("closed", {{"timing_gates", gates + "firstlap: 0 1 2 100003\nnormallap: 0 1 2 3\n"}});
  ASSERT_EQ(load("closed"), 1);
  EXPECT_STREQ(timing_gates_fault, "");
  EXPECT_EQ(console().find("Warning"), std::string::npos) << console();
}

// A per-user terrain.png cut short: the shipped one serves while the
// terrain.hf in use is the shipped one's, with the reason in the log;
// beside a per-user terrain.hf of other heights it can't, and the load
// says why it fails.
TEST_F(Track, ADamagedPerUserTerrainPngFallsBackToTheShippedOne) {
  make_flat_track("cutpng", {});
  const std::string shipped = data_root() + "/cutpng";
  const std::string png = test_read_file(shipped + "/terrain.png");
  ASSERT_GT(png.size(), 100u);
  ::mkdir((std::string(test_root()) + "/xdg").c_str(), 0755);
  ::mkdir((std::string(test_root()) + "/xdg/Brakkan").c_str(), 0755);
  ::mkdir(home_track("cutpng").c_str(), 0755);
  // Only the first half of the shipped picture is written to the per-user folder.
  put_file(home_track("cutpng") + "/terrain.png", png.substr(0, png.size() / 2));
  // The file index is dropped so the next load looks at the folders again and sees the per-user
  // file.
  free_file_index();
  ASSERT_EQ(load("cutpng"), 1) << console();
  // The heights come from the shipped picture, so the ground still reads 10.
  EXPECT_FLOAT_EQ(terrain_height(&track_field, 500, 500), 10.0f);
  EXPECT_NE(console().find("the shipped terrain.png is used"), std::string::npos) << console();
  EXPECT_NE(console().find("xdg/Brakkan/cutpng/terrain.png"), std::string::npos) << console();
  free_track_data();
  free_terrain(&track_field);
  // The same header beside it still pairs with the shipped picture.
  put_file(home_track("cutpng") + "/terrain.hf", test_read_file(shipped + "/terrain.hf"));
  free_file_index();
  ASSERT_EQ(load("cutpng"), 1) << console();
  free_track_data();
  free_terrain(&track_field);
  // A per-user header that differs from the shipped one cannot pair with the shipped picture, so
  // the load fails.
  put_file(home_track("cutpng") + "/terrain.hf", "7 4.000000 0.000000 50.000000\n");
  free_file_index();
  EXPECT_EQ(load("cutpng"), 0);
  EXPECT_NE(console().find("the per-user terrain.hf beside it gives other heights"), std::string::npos) << console();
  free_file_index();
}

TEST_F(Track, AFailedLoadFreesWhatItBuiltAndTheNextLoadWorks) {
  make_flat_track("broken", {{"lighting", "flare_vector [1 1 1]\n"}});
  // A tilemap this short fails the load after the lighting file has built a flare.
  put_file(data_root() + "/broken/tilemap", "short");
  EXPECT_EQ(load("broken"), 0);
  // A failed load clears the folder name, the long name and the tables it built: flares,
  // billboards and heights.
  EXPECT_STREQ(track_folder, "");
  EXPECT_STREQ(track_long_name, "");
  EXPECT_EQ(flares.data, nullptr);
  EXPECT_EQ(billboards.data, nullptr);
  EXPECT_EQ(track_field.heights, nullptr);
  EXPECT_NE(console().find("Error reading tilemap"), std::string::npos);
  make_flat_track("fine", {{"timing_gates", gate_file}});
  EXPECT_EQ(load("fine"), 1);
  // With no desc file the long name is the folder name.
  EXPECT_STREQ(track_long_name, "fine");
}

TEST_F(Track, ScanListsTracksByLongNameIgnoringCase) {
  // The long name is the first line of desc; "b\r\nmore" gives "b".
  make_flat_track("zeta", {{"desc", "b\r\nmore"}});
  make_flat_track("alpha", {{"desc", "Cee"}});
  make_flat_track("omega", {{"desc", "A"}});
  make_flat_track("nodesc", {});
  // A ".saving" folder inside a track is not listed as a track.
  make_flat_track("alpha/.saving", {});  // a save cut short: no track of its own
  // The index is dropped so the scan sees the folders just made.
  free_file_index();
  ASSERT_EQ(scan_tracks(), 1);
  std::vector<std::string> names, folders;
  for (int i = 0; i < track_count; i++) {
    names.push_back(track_long_names[i]);
    folders.push_back(track_folders[i]);
  }
  // Other tests' folders may be there too; these four keep their order.
  std::vector<std::string> mine;
  for (size_t i = 0; i < names.size(); i++)
    if (folders[i] == "zeta" || folders[i] == "alpha" || folders[i] == "omega" || folders[i] == "nodesc")
      mine.push_back(names[i]);
  // The order ignores case: A, b, Cee, then "nodesc", the folder name of the track without a desc
  // file.
  EXPECT_EQ(mine, (std::vector<std::string>{"A", "b", "Cee", "nodesc"}));
  EXPECT_EQ(std::count(folders.begin(), folders.end(), "alpha/.saving"), 0);
  std::snprintf(track_folder, sizeof track_folder, "omega");
  // Loading by folder name gives the same long name the scan found.
  ASSERT_EQ(load_track(), 1);
  EXPECT_STREQ(track_long_name, "A");
  free_track_list();
  free_file_index();
}

}  // namespace
