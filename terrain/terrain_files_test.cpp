/*
 * Tests the terrain loader, saver and creator against track folders built on the disk under
 * test_root(). Each test writes a folder with put_file, calls load_terrain through load() and
 * checks both the height_field it fills and the console lines it prints. Those lines are read from
 * message_ring between the write index before the load and the one after it. Every test loads into
 * the one shared loaded_field, and TearDown frees it after each test. The folders are real paths,
 * so reads and writes both go to the test root.
 */
#include "terrain/terrain_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/image.h"
#include "assets/verbose.h"
#include "core/rmd160.h"
#include "core/scram.h"
#include "platform/log.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "terrain/height_field.h"
#include "terrain/test_support_terrain.h"
#include "testing/test_env.h"

namespace {

// Shared by all the tests: load() fills it, and TearDown releases it so the next test starts from
// a freed record.
height_field loaded_field;
// A field of exponent 7 has 2^7 + 1 = 257 samples a side, and its tile map has 128 x 128 = 16384
// one-byte cells.
const int n7_size = 257, n7_map = 128;

std::string folder_path(const std::string& name) { return std::string(test_root()) + "/" + name; }

// Lays out a terrain.hf with binary heights: the header text, a ':' separator, then size * size
// samples, each two bytes with the low byte first. Rows run in j and columns in i, so sample (i,
// j) sits at byte 2 * (i + size * j) after the colon.
std::string binary_heights(const std::string& header, int size, uint16_t (*sample)(int i, int j)) {
  std::string bytes = header + ":";
  for (int j = 0; j < size; j++)
    for (int i = 0; i < size; i++) {
      const uint16_t v = sample(i, j);
      bytes += (char)(v & 255);
      bytes += (char)(v >> 8);
    }
  return bytes;
}

// A PPM (P6, 3 channels) or PGM (P5, 1 channel) with maxval 255 whose every byte is value. For
// example, pnm("P5", 2, 2, 1, 1) gives "P5\n2 2\n255\n" and then four bytes of 1.
std::string pnm(const char* magic, int width, int height, int channels, uint8_t value) {
  return std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
         std::string((size_t)width * height * channels, (char)value);
}

// A varied sample that wraps at 65536. (3, 1) gives 3 * 251 + 65 = 818, and (256, 256) gives 80896
// % 65536 = 15360.
uint16_t ramp_sample(int i, int j) { return (uint16_t)((i * 251 + j * 65) % 65536); }

// A good track folder: binary heights 0..65535 over 0..100 ft at 2 ft,
// shadingx2.ppm, four tiles, a tile map counting up.
std::string make_track(const std::string& name) {
  const std::string dir = folder_path(name);
  // A failed mkdir for a folder that is already there is ignored, so calling make_track again with
  // a used name rewrites that folder's files in place.
  mkdir(dir.c_str(), 0755);
  // Header n 7, spacing 2 ft, heights 0 to 100, so each sample step is 100 / 65535 ft.
  put_file(dir + "/terrain.hf", binary_heights("7 2 0 100\n", n7_size, ramp_sample));
  put_file(dir + "/shadingx2.ppm", pnm("P6", n7_size, n7_size, 3, 90));
  put_file(dir + "/tileinfo", "name a\naddtile\nname b\naddtile\nname c\naddtile\nname d\naddtile\n");
  std::string map;
  // The cells cycle 0, 1, 2, 3, so every cell names one of the four tiles in tileinfo.
  for (int k = 0; k < n7_map * n7_map; k++) map += (char)(k % 4);
  put_file(dir + "/tilemap", map);
  return dir;
}

// Loads and returns the console lines the load printed.
std::vector<std::string> load(const std::string& dir, int* result) {
  // Only lines written after this index belong to this load. The loop walks forward modulo
  // message_ring_size until it reaches the index after the load.
  const int first = message_ring.write_index;
  *result = load_terrain(&loaded_field, dir.c_str(), 1);
  std::vector<std::string> lines;
  for (int k = first; k != message_ring.write_index; k = (k + 1) % message_ring_size)
    lines.push_back(message_ring.lines[k]);
  return lines;
}

struct TerrainFiles : ::testing::Test {
  void TearDown() override { free_terrain(&loaded_field); }
};

TEST_F(TerrainFiles, BinaryHeightsShadingTilesAndTilemapLoad) {
  const std::string dir = make_track("good");
  std::string map = test_read_file(dir + "/tilemap");
  // A tile number past the last tile (3 of 4) is expected to read as the last tile, as the check
  // on tilemap[5] shows.
  map[5] = 9;  // above the last tile
  put_file(dir + "/tilemap", map);
  int ok;
  load(dir, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(loaded_field.n, 7);
  EXPECT_EQ(loaded_field.size, n7_size);
  EXPECT_FLOAT_EQ(loaded_field.spacing, 2.0f);
  EXPECT_FLOAT_EQ(loaded_field.double_spacing, 4.0f);
  // The extent is (size - 1) * spacing = 256 * 2 = 512.
  EXPECT_FLOAT_EQ(loaded_field.extent, 512.0f);
  EXPECT_EQ(loaded_field.texture_mode, 1);
  EXPECT_EQ(loaded_field.edit_count, 1);
  // Each height is minimum + sample * (maximum - minimum) / 65535. For example, (3, 0) has sample
  // 753 and so height 753 * 100 / 65535, about 1.149.
  for (int j : {0, 1, 100, 256})
    for (int i : {0, 3, 200, 256})
      EXPECT_NEAR(loaded_field.heights[i + n7_size * j], ramp_sample(i, j) * 100.0 / 65535.0, 1e-4) << i << "," << j;
  EXPECT_EQ(std::memcmp(loaded_field.heights, loaded_field.base_heights, sizeof(float) * n7_size * n7_size), 0);
  EXPECT_EQ(loaded_field.shading[0], 90);
  // With no shadows.pgm the shadow buffer is expected to be zero.
  EXPECT_EQ(loaded_field.shadows[1234], 0);  // no shadows.pgm
  EXPECT_EQ(loaded_field.tile_count, 4);
  EXPECT_EQ(loaded_field.tilemap[5], 3);
  EXPECT_EQ(loaded_field.tilemap[6], 2);
  EXPECT_EQ(loaded_field.block_stamps[0], -1);
  EXPECT_EQ(loaded_field.triangle_dirty[0], 0xFF);
  EXPECT_EQ(loaded_field.vertex_dirty[0], 0);
}

// This header ends in a space rather than a line end, and its range is -5 to 10. Sample 0 must
// give exactly the minimum and sample 65535 exactly the maximum.
TEST_F(TerrainFiles, ExtremeSamplesGiveTheEndsOfTheRange) {
  const std::string dir = make_track("extremes");
  put_file(dir + "/terrain.hf",
           binary_heights("7 1 -5 10 ", n7_size, [](int i, int) -> uint16_t { return i ? 65535 : 0; }));
  int ok;
  load(dir, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_FLOAT_EQ(loaded_field.heights[0], -5.0f);
  EXPECT_FLOAT_EQ(loaded_field.heights[1], 10.0f);
}

TEST_F(TerrainFiles, HeightsFromTerrainPngOrTheMinimum) {
  const std::string dir = make_track("png");
  // A header with no ':' body takes its heights from terrain.png. When that file is absent the
  // field is flat at the minimum, and a note is printed first.
  put_file(dir + "/terrain.hf", "7 4 10 20\n");
  int ok;
  const std::vector<std::string> lines = load(dir, &ok);
  ASSERT_EQ(ok, 1);  // no terrain.png: flat at the minimum, and said
  for (int k : {0, 999, n7_size * n7_size - 1}) EXPECT_FLOAT_EQ(loaded_field.heights[k], 10.0f);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Note: '" + dir + "/terrain.png' is not there: every height is the minimum, 10, so the track is flat");

  // A 64 x 64 map repeats its last row and column over the rest.
  std::vector<uint16_t> samples(64 * 64);
  for (int j = 0; j < 64; j++)
    for (int i = 0; i < 64; i++) samples[i + 64 * j] = (uint16_t)(i * 1000 + j);
  ASSERT_EQ(image_write_png((dir + "/terrain.png").c_str(), samples.data(), 64, 64), 1);
  load(dir, &ok);
  ASSERT_EQ(ok, 1);
  // For example, (5, 7) gives 10 + 5007 * 10 / 65535, about 10.764. Column 200 and row 256 lie
  // past the 64-sample map, so they take column 63 and row 63.
  auto want = [](int i, int j) { return 10.0f + (float)(i * 1000 + j) * 10.0f / 65535.0f; };
  EXPECT_NEAR(loaded_field.heights[5 + n7_size * 7], want(5, 7), 1e-4f);
  EXPECT_NEAR(loaded_field.heights[200 + n7_size * 7], want(63, 7), 1e-4f);
  EXPECT_NEAR(loaded_field.heights[3 + n7_size * 256], want(3, 63), 1e-4f);
  EXPECT_NEAR(loaded_field.heights[256 + n7_size * 256], want(63, 63), 1e-4f);
}

// Heights read from a scrambled file lock the terrain against saving; the
// plain file does not, and freeing the terrain lifts the lock.
TEST_F(TerrainFiles, ScrambledHeightsSetTheSaveLock) {
  const std::string dir = make_track("locked");
  // Writes name + ".scram" through scram_write and deletes the plain file, so the loader can only
  // find the scrambled form. The ASSERTs here return from the lambda alone.
  auto scramble = [&dir](const std::string& name) {
    const std::string plain = test_read_file(dir + "/" + name);
    FILE* f = std::fopen((dir + "/" + name + ".scram").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(scram_write(f, plain.data(), plain.size()), 1);
    std::fclose(f);
    std::remove((dir + "/" + name).c_str());
  };
  int ok;
  load(dir, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(loaded_field.save_lock, 0);
  scramble("terrain.hf");  // a binary body, scrambled
  load(dir, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(loaded_field.save_lock, 1);
  free_terrain(&loaded_field);
  EXPECT_EQ(loaded_field.save_lock, 0);

  // A plain header with its heights in a scrambled terrain.png.
  std::remove((dir + "/terrain.hf.scram").c_str());
  put_file(dir + "/terrain.hf", "7 4 10 20\n");
  std::vector<uint16_t> samples(64 * 64, 300);
  ASSERT_EQ(image_write_png((dir + "/terrain.png").c_str(), samples.data(), 64, 64), 1);
  load(dir, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(loaded_field.save_lock, 0);
  scramble("terrain.png");
  load(dir, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(loaded_field.save_lock, 1);
  // The scrambled PNG still gives the same heights: 10 + 300 * 10 / 65535, about 10.0458.
  EXPECT_NEAR(loaded_field.heights[0], 10.0f + 300 * 10.0f / 65535.0f, 1e-4f);
}

TEST_F(TerrainFiles, ShadingShadowsAndTexturelistVariants) {
  const std::string dir = make_track("variants");
  std::remove((dir + "/shadingx2.ppm").c_str());
  put_file(dir + "/shading.ppm", pnm("P6", n7_size, n7_size, 3, 200));
  put_file(dir + "/shadows.pgm", pnm("P5", n7_size, n7_size, 1, 55));
  std::remove((dir + "/tileinfo").c_str());
  put_file(dir + "/texturelist", "0.9 5 15 a.png\n1 2 3 b.png\n");
  int ok;
  load(dir, &ok);
  ASSERT_EQ(ok, 1);
  // shading.ppm stores twice the held light, so 200 in the file loads as 100. The shadows are held
  // as 255 - 55 = 200.
  EXPECT_EQ(loaded_field.shading[77], 100);  // shading.ppm holds twice the light
  EXPECT_EQ(loaded_field.shadows[77], 200);  // held inverted
  EXPECT_EQ(loaded_field.tile_count, 2);
  // texturelist has two entries, so cells naming tiles 2 and 3 read as tile 1.
  EXPECT_EQ(loaded_field.tilemap[2], 1);  // 2 and 3 read as the last tile
  EXPECT_EQ(loaded_field.tilemap[3], 1);

  const std::string saved = folder_path("variants_saved");
  // The save writes shading.ppm doubled back to 200 and shadingx2.ppm at the held 100, so both can
  // be checked at pixel 77.
  ASSERT_EQ(save_terrain(&loaded_field, saved.c_str()), 1);
  const std::string header = "P6\n257 257\n255\n";
  const std::string doubled = test_read_file(saved + "/shading.ppm"), held = test_read_file(saved + "/shadingx2.ppm");
  ASSERT_EQ(doubled.size(), header.size() + 3 * n7_size * n7_size);
  EXPECT_EQ(doubled.substr(0, header.size()), header);
  EXPECT_EQ((uint8_t)doubled[header.size() + 77], 200);
  EXPECT_EQ((uint8_t)held[header.size() + 77], 100);
  std::string map = test_read_file(dir + "/tilemap");
  // The tilemap is expected to be saved as it was loaded, so the original map is clamped to the
  // two tiles before comparing.
  for (char& c : map) c = c > 1 ? 1 : c;
  EXPECT_TRUE(test_read_file(saved + "/tilemap") == map);
}

TEST_F(TerrainFiles, SaveThenLoadKeepsHeightsWithinHalfAQuantisationStep) {
  // terrain_create gives a flat field at height 0, and the sine-and-slope surface written over it
  // gives the save a real height range to quantise.
  ASSERT_EQ(terrain_create(&loaded_field, 7, 3.0f), 1);
  for (int j = 0; j < n7_size; j++)
    for (int i = 0; i < n7_size; i++)
      loaded_field.heights[i + n7_size * j] =
          (float)(40.0 * std::sin(i * 0.05) * std::cos(j * 0.031) + 0.37 * j - 12.5);
  std::vector<float> before(loaded_field.heights, loaded_field.heights + n7_size * n7_size);
  loaded_field.tile_count = 2;
  loaded_field.tilemap[9] = 1;
  const std::string dir = folder_path("saved");
  ASSERT_EQ(save_terrain(&loaded_field, dir.c_str()), 1);
  // save_terrain writes no tileinfo, and a load needs one. Two tiles are written here so that
  // tilemap[9] = 1 is still a valid tile after the reload.
  put_file(dir + "/tileinfo", "name a\naddtile\nname b\naddtile\n");
  // The quantisation step is read after save_terrain, from the range held in min_height and
  // max_height. The check allows half a step plus a little float slack.
  const float step = (loaded_field.max_height - loaded_field.min_height) / 65535.0f;
  int ok;
  load(dir, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_FLOAT_EQ(loaded_field.spacing, 3.0f);
  float worst = 0;
  for (size_t k = 0; k < before.size(); k++) worst = std::fmax(worst, std::fabs(loaded_field.heights[k] - before[k]));
  EXPECT_LE(worst, step * 0.5f + 1e-5f);
  EXPECT_EQ(loaded_field.tilemap[9], 1);
}

TEST_F(TerrainFiles, AFlatFieldSavesZeroSamples) {
  ASSERT_EQ(terrain_create(&loaded_field, 7, 1.0f), 1);
  for (int k = 0; k < n7_size * n7_size; k++) loaded_field.heights[k] = 7.5f;
  const std::string dir = folder_path("flat");
  ASSERT_EQ(save_terrain(&loaded_field, dir.c_str()), 1);
  // n is written as a whole number, and the spacing, minimum and maximum with six decimals each.
  EXPECT_EQ(test_read_file(dir + "/terrain.hf"), "7 1.000000 7.500000 7.500000\n");
  uint16_t* samples = nullptr;
  int width = 0, height = 0;
  ASSERT_NE(image_load_png_gray((dir + "/terrain.png").c_str(), &samples, &width, &height), 0);
  ASSERT_EQ(width, n7_size);
  int nonzero = 0;
  for (int k = 0; k < width * height; k++) nonzero += samples[k] != 0;
  EXPECT_EQ(nonzero, 0);
  // The samples buffer from image_load_png_gray is released with check_free.
  check_free(samples);
}

TEST_F(TerrainFiles, TheHeightDigestAndBadShadowsGoToTheLog) {
  const std::string dir = make_track("logged");
  // A 5 x 4 shadows.pgm does not fit the 257-sample field. The load fails, and its reason goes to
  // the log file only.
  put_file(dir + "/shadows.pgm", pnm("P5", 5, 4, 1, 1));
  const std::string log_path = folder_path("terrain_log.txt");
  log_reset_for_tests();
  // With verbose at 2 and PAVO_LOGFILE pointing at a test file, the reason and the height digest
  // are both written to that file.
  setenv("PAVO_LOGFILE", log_path.c_str(), 1);
  verbose = 2;
  int ok;
  load(dir, &ok);
  EXPECT_EQ(ok, 0);
  std::remove((dir + "/shadows.pgm").c_str());
  load(dir, &ok);
  EXPECT_EQ(ok, 1);
  verbose = 0;
  // The log is closed, and the environment restored, before the file is read back below.
  log_close();
  log_reset_for_tests();
  unsetenv("PAVO_LOGFILE");

  const std::string body = test_read_file(dir + "/terrain.hf");
  const size_t colon = body.find(':');
  rmd160_context digest;
  rmd160_init(&digest);
  // The digest covers only the raw sample bytes after the first ':' and not the header. The log
  // line is expected to end with its hex form after "] ".
  rmd160_update(&digest, body.data() + colon + 1, body.size() - colon - 1);
  rmd160_final(&digest);
  char hex[digest_hex_chars + 1];
  digest_to_hex(digest.digest, hex);
  const std::string log = test_read_file(log_path);
  EXPECT_NE(log.find("Bad shadow dimensions (5x4)\n"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string("] ") + hex + "\n"), std::string::npos) << log;
}

// A header that takes its heights from terrain.png, and the picture cut to
// the given share of its bytes.
void png_heights(const std::string& dir, double share) {
  // The header has no ':' body, so the heights come from terrain.png.
  put_file(dir + "/terrain.hf", "7 4 10 20\n");
  std::vector<uint16_t> samples(64 * 64);
  for (size_t k = 0; k < samples.size(); k++) samples[k] = (uint16_t)(k * 2654435761u >> 16);
  const std::string path = dir + "/terrain.png";
  image_write_png(path.c_str(), samples.data(), 64, 64);
  const std::string bytes = test_read_file(path);
  // The PNG is cut to share of its bytes: 0.5 keeps half of it and 1.0 keeps it whole.
  put_file(path, bytes.substr(0, (size_t)((double)bytes.size() * share)));
}

TEST_F(TerrainFiles, MalformedTracksAreRefusedAndAGoodOneStillLoadsAfter) {
  using edit = std::function<void(const std::string&)>;
  // Each builder returns an edit that damages one file of a fresh good copy of the track folder.
  auto hf = [](const std::string& text) { return [text](const std::string& d) { put_file(d + "/terrain.hf", text); }; };
  auto file = [](const char* name, std::string bytes) {
    return [name, bytes](const std::string& d) { put_file(d + "/" + name, bytes); };
  };
  auto remove = [](const char* name) {
    return [name](const std::string& d) { std::remove((d + "/" + name).c_str()); };
  };
  // A 5000-byte file is far short of the header plus 2 * 257 * 257 = 132098 sample bytes.
  const std::string short_heights = binary_heights("7 1 0 1 ", n7_size, ramp_sample).substr(0, 5000);
  const struct {
    const char* what;
    edit change;
    // A null message means no console line is checked, as with the small shadows case, which only
    // logs.
    const char* message;  // the last console line, with "@" for the folder
  } cases[] = {
      {"no terrain.hf", remove("terrain.hf"), "Can't open '@/terrain.hf'"},
      {"three header values", hf("7 1 0\n"), "Error reading heights"},
      {"n 6", hf("6 1 0 10\n"), "Error reading heights"},
      {"n 13", hf("13 1 0 10\n"), "Error reading heights"},
      {"spacing 0", hf("7 0 0 10\n"), "Error reading heights"},
      {"negative spacing", hf("7 -2 0 10\n"), "Error reading heights"},
      {"max below min", hf("7 1 10 0\n"), "Error reading heights"},
      {"short heights", hf(short_heights), "Error reading heights"},
      {"no shading", remove("shadingx2.ppm"), "Can't open '@/shading.ppm'"},
      {"small shading", file("shadingx2.ppm", pnm("P6", 3, 3, 3, 1)), "Bad shading dimensions (3x3)"},
      // The picture reader's own reason, with the file it is about.
      {"short shading", file("shadingx2.ppm", pnm("P6", n7_size, n7_size, 3, 1).substr(0, 1000)),
       "Error reading shading: '@/shadingx2.ppm': the file is truncated: too short for 257 x 257 pixels"},
      {"short shading.ppm",
       [](const std::string& d) {
         std::remove((d + "/shadingx2.ppm").c_str());
         put_file(d + "/shading.ppm", pnm("P6", n7_size, n7_size, 3, 1).substr(0, 1000));
       },
       "Error reading shading: '@/shading.ppm': the file is truncated: too short for 257 x 257 pixels"},
      {"not a picture", file("shadingx2.ppm", "hello"),
       "Error reading shading: '@/shadingx2.ppm': not a PPM, J6 or J7 file"},
      {"short shadows", file("shadows.pgm", pnm("P5", n7_size, n7_size, 1, 1).substr(0, 900)),
       "Error reading shadows: '@/shadows.pgm': the file is truncated: too short for 257 x 257 pixels"},
      {"small shadows", file("shadows.pgm", pnm("P5", 2, 2, 1, 1)), nullptr},  // a log line only
      {"no tile files",
       [](const std::string& d) { std::remove((d + "/tileinfo").c_str()); },
       "Can't open '@/texturelist'"},
      {"no tiles in tileinfo", file("tileinfo", "name lonely\n"), "No tiles in 'tileinfo'"},
      {"no tiles in texturelist",
       [](const std::string& d) {
         std::remove((d + "/tileinfo").c_str());
         put_file(d + "/texturelist", "\n\n");
       },
       "No tiles in 'texturelist'"},
      // Heights from a terrain.png that is there but damaged: refused, not
      // a flat track (only a missing one means flat).
      {"short terrain.png", [](const std::string& d) { png_heights(d, 0.5); }, "Error reading heights"},
      {"terrain.png not a picture",
       [](const std::string& d) {
         png_heights(d, 1.0);
         put_file(d + "/terrain.png", "hello");
       },
       "Error reading heights"},
      {"no tilemap", remove("tilemap"), "Can't open '@/tilemap'"},
      {"short tilemap", file("tilemap", std::string(n7_map * n7_map - 1, '\0')),
       "Error reading tilemap: '@/tilemap' holds 16383 of the 16384 bytes of a 128 x 128 tile map"},
  };
  // The good track is built once, and each case reloads it to show that a refused load leaves
  // nothing behind that stops the next load.
  const std::string good = make_track("good_after");
  for (const auto& c : cases) {
    // The same "bad" folder is reused: make_track rewrites its files so that each case starts from
    // a good track.
    const std::string dir = make_track("bad");
    c.change(dir);
    int ok = -1;
    const std::vector<std::string> lines = load(dir, &ok);
    EXPECT_EQ(ok, 0) << c.what;
    // A refused load must leave the record released, with its buffers null.
    EXPECT_EQ(loaded_field.heights, nullptr) << c.what;
    EXPECT_EQ(loaded_field.tilemap, nullptr) << c.what;
    if (c.message) {
      std::string want = c.message;
      const size_t at = want.find('@');
      // Only the first '@' is replaced with the folder.
      if (at != std::string::npos) want.replace(at, 1, dir);
      ASSERT_FALSE(lines.empty()) << c.what;
      EXPECT_EQ(lines.back(), want) << c.what;
    }
    load(good, &ok);
    EXPECT_EQ(ok, 1) << "after " << c.what;
    // make_track writes neither texturelist nor shadows.pgm, so the copies that some cases add are
    // removed here.
    std::remove((dir + "/texturelist").c_str());
    std::remove((dir + "/shadows.pgm").c_str());
  }
}

// A tileinfo cut inside its last entry loses that tile and still loads;
// the entry is named with its file, line and name, as a warning where the
// tilemap lays the tile (its cells show the tile before it) and as a note
// where it does not.
TEST_F(TerrainFiles, ATileinfoCutInsideAnEntryNamesIt) {
  const std::string dir = make_track("cut_tiles");
  put_file(dir + "/tileinfo", "name a\naddtile\nname b\naddtile\nname c\naddtile\nname d\nfriction 1 2\n");
  int ok;
  std::vector<std::string> lines = load(dir, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(loaded_field.tile_count, 3);
  // The one line about tileinfo (the loader also says how it draws).
  auto about_tileinfo = [&lines]() {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (line.find("/tileinfo'") != std::string::npos) found.push_back(line);
    // Returns the single line about tileinfo, or else a count of such lines so that a wrong number
    // shows in the failure.
    return found.size() == 1 ? found[0] : "(" + std::to_string(found.size()) + " lines)";
  };
  EXPECT_EQ(about_tileinfo(), "Warning: '" + dir +
                          "/tileinfo' line 7: the file ends inside the entry of tile 3 'd', before its addtile: the "
                          "tile is not read, and the 4096 tilemap cells that name it show tile 2");
  EXPECT_EQ(loaded_field.tilemap[3], 2);

  std::string map(n7_map * n7_map, '\0');
  // A k % 3 map never names tile 3, so the same cut entry only earns a note.
  for (size_t k = 0; k < map.size(); k++) map[k] = (char)(k % 3);
  put_file(dir + "/tilemap", map);
  lines = load(dir, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(about_tileinfo(), "Note: '" + dir +
                          "/tileinfo' line 7: the file ends inside the entry of tile 3 'd', before its addtile: the "
                          "tile is not read, and no tilemap cell names it");
}

// A header the game can't use is named with its file, its line and what
// is wrong, before the loader's own "Error reading heights".
TEST_F(TerrainFiles, ABadHeaderIsNamedWithItsFileLineAndReason) {
  const struct {
    const char* header;
    const char* reason;
  } cases[] = {
      {"7 1 0\n", "line 1: the header ends after 3 of its 4 numbers (n spacing minimum maximum)"},
      {"", "line 1: the header ends after 0 of its 4 numbers (n spacing minimum maximum)"},
      {"7\n1\nlow 10\n", "line 3: the minimum is 'low', not a number"},
      {"7.5 1 0 10\n", "line 1: the n is '7.5', not a whole number"},
      {"13 1 0 10\n", "line 1: n is 13; the game holds n 7 to 12"},
      {"7 -2 0 10\n", "line 1: the spacing is -2; it must be above 0"},
      {"7 1 10\n\n 0\n", "line 3: the maximum 0 is below the minimum 10"},
  };
  for (const auto& c : cases) {
    const std::string dir = make_track("bad_header");
    put_file(dir + "/terrain.hf", c.header);
    int ok = -1;
    const std::vector<std::string> lines = load(dir, &ok);
    EXPECT_EQ(ok, 0) << c.header;
    ASSERT_GE(lines.size(), 2u) << c.header;
    // The second-to-last line names the file, the line and the reason. The last line is the
    // loader's own "Error reading heights".
    EXPECT_EQ(lines[lines.size() - 2], "Bad height field parameters in '" + dir + "/terrain.hf' " + c.reason)
        << c.header;
    EXPECT_EQ(lines.back(), "Error reading heights") << c.header;
  }
}

}  // namespace
