/*
 * Tests for the tileinfo and texturelist readers, the transition-code matcher and the tile curve
 * lookups. Each read goes through read_tiles, which writes the text to a fixture file, resets the
 * shared tiles_field, reads it through a stream and returns the console lines the read added to
 * message_ring. The tests then check the tile table of tiles_field and the warning text, including
 * its 1-based line number. The curve tests skip the reader: they fill tiles_field by hand after
 * terrain_reset and call the lookups directly.
 */
#include "terrain/tiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/message_ring.h"
#include "terrain/height_field.h"
#include "testing/test_env.h"

namespace {

// Shared by every test; read_tiles and the curve tests reset it first, so each check sees only the
// latest read or setup.
height_field tiles_field;

// Reads text as a tileinfo (or texturelist) and returns the console lines
// it printed.
std::vector<std::string> read_tiles(const std::string& text, bool texturelist = false) {
  // The same fixture path is rewritten on each call, so a read only ever sees its own text.
  const std::string path = std::string(test_root()) + "/tiles_fixture";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  // Resetting before the read makes tile_count and every default come from this read alone.
  terrain_reset(&tiles_field);
  stream* s = stream_open(path.c_str(), "rb");
  EXPECT_NE(s, nullptr);
  // A warning repeated from the read before would share its ring line.
  message_ring.repeats = 0;
  // The walk below goes from this index to the write index after the read, wrapping at
  // message_ring_size, so it collects one read's lines only while that read prints fewer lines
  // than the ring holds.
  const int first = message_ring.write_index;
  EXPECT_EQ(texturelist ? read_texturelist(&tiles_field, s) : read_tileinfo(&tiles_field, s), 1);
  stream_close(s);
  std::vector<std::string> lines;
  for (int k = first; k != message_ring.write_index; k = (k + 1) % message_ring_size)
    lines.push_back(message_ring.lines[k]);
  return lines;
}

// Friction points given out of order come back sorted by slip: (0.9, 10) then (1.2, 2) are stored
// as (1.2, 2), (0.9, 10). Leading spaces and a "\r\n" line end read cleanly, and with no name line
// the texture string becomes the name.
TEST(Tileinfo, FrictionPointsAreSortedAndTheNameFallsBackToTheTexture) {
  EXPECT_TRUE(read_tiles("texture sand.png\nfriction 0.9 10\n  friction 1.2 2\r\naddtile\n").empty());
  ASSERT_EQ(tiles_field.tile_count, 1);
  EXPECT_STREQ(tiles_field.tile_names[0], "sand.png");
  EXPECT_FLOAT_EQ(tiles_field.friction_value[0][0], 1.2f);
  EXPECT_FLOAT_EQ(tiles_field.friction_slip[0][0], 2.0f);
  EXPECT_FLOAT_EQ(tiles_field.friction_value[0][1], 0.9f);
  EXPECT_FLOAT_EQ(tiles_field.friction_slip[0][1], 10.0f);
  // The six unused friction points are padded with value 1 at slip 1048576.
  for (int k = 2; k < 8; k++) {
    EXPECT_FLOAT_EQ(tiles_field.friction_value[0][k], 1.0f);
    EXPECT_FLOAT_EQ(tiles_field.friction_slip[0][k], 1048576.0f);
  }
  // Defaults of a tile that gave nothing else.
  EXPECT_EQ(tiles_field.slip_function[0], 0);
  // Default rolling resistance: every pair is (5, 15), and the key curve is 1 at the first point
  // and 0 after it.
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_pair[0][0][0], 5.0f);
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_pair[0][7][1], 15.0f);
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_key[0][0], 1.0f);
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_key[0][1], 0.0f);
  const tile_params& p = tiles_field.tile_params[0];
  EXPECT_FLOAT_EQ(p.erode_upper, 150.0f);
  EXPECT_FLOAT_EQ(p.erode_min_slope, -0.5f);
  EXPECT_FLOAT_EQ(p.erode_slip_scale, 1.5f);
  EXPECT_FLOAT_EQ(p.erode_front_scale, 1.0f);
  // One default erode limit, at depth 0 with outer and inner scale 1.
  EXPECT_EQ(p.erode_limit_count, 1);
  EXPECT_FLOAT_EQ(p.erode_limit_depth[0], 0.0f);
  EXPECT_FLOAT_EQ(p.erode_limit_outer[0], 1.0f);
  EXPECT_FLOAT_EQ(p.erode_limit_inner[0], 1.0f);
  for (int k = 0; k < 4; k++) EXPECT_EQ(tiles_field.roost_types[0][k].mode, 0);
  EXPECT_EQ(tiles_field.transition_codes[0], 0);
}

TEST(Tileinfo, BadLinesWarnAndAreSkipped) {
  const struct {
    const char* text;
    const char* warning;
  } cases[] = {
      {"slip_function 3\n", "tileinfo warning: bad slip_function (line 1)\n"},
      {"slip_function x\n", "tileinfo warning: bad slip_function: has 'x' where its number 1 belongs (line 1)\n"},
      {"friction 1\n", "tileinfo warning: bad friction parameters: holds 1 of its 2 numbers (line 1)\n"},
      {"name dirt\n\n  friction nan 2\n", "tileinfo warning: bad friction parameters: has 'nan' where its number 1 belongs (line 3)\n"},
      {"roll_resist 1 2\n", "tileinfo warning: bad roll_resist parameters: holds 2 of its 3 numbers (line 1)\n"},
      {"erode_depth\n", "tileinfo warning: bad erode_depth: holds 0 of its 1 number (line 1)\n"},
      {"erode_front_scale q\n", "tileinfo warning: bad erode_front_scale: has 'q' where its number 1 belongs (line 1)\n"},
      {"erode_limit 1 2\n", "tileinfo warning: bad erode_limit: holds 2 of its 3 numbers (line 1)\n"},
      {"erode_limit 0.5 1 1\nerode_limit 0.5 2 2\n", "tileinfo warning: erode_limit depth <= prev depth (line 2)\n"},
      {"frictions 1 2\n", "tileinfo warning: Unknown identifier 'frictions' (line 1)\n"},
      {"roost count=abc\n", "tileinfo warning: bad count (line 1)\n"},
      {"roost fade_a=\n", "tileinfo warning: bad fade_a (line 1)\n"},
      {"roost colour=3\n", "tileinfo warning: unknown roost parameter 'colour=3' (line 1)\n"},
      {"roost a b c d\nroost\nroost\nroost\nroost count=1\n", "tileinfo warning: too many roost types (line 5)\n"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = read_tiles(std::string(c.text) + "addtile\n");
    ASSERT_FALSE(lines.empty()) << c.text;
    EXPECT_EQ(lines.back(), c.warning) << c.text;
    EXPECT_EQ(tiles_field.tile_count, 1) << c.text;
  }
  // What the warned lines left behind.
  read_tiles("slip_function 3\nerode_limit 0.5 1 1\nerode_limit 0.5 2 2\naddtile\n");
  EXPECT_EQ(tiles_field.slip_function[0], 3);
  EXPECT_EQ(tiles_field.tile_params[0].erode_limit_count, 1);
  EXPECT_FLOAT_EQ(tiles_field.tile_params[0].erode_limit_outer[0], 1.0f);
}

// Damage inside a line changes no value in silence: a line with a NUL
// byte is skipped, what stands after a line's numbers is named, a number
// run into junk is none; a file in "\r" line ends reads as it stands.
TEST(Tileinfo, DamageInALineIsNamedAndChangesNoValueInSilence) {
  const struct {
    std::string text;
    const char* warning;  // null: none
  } cases[] = {
      {std::string("roll_resist 6 18 4\0\n", 20), "tileinfo warning: the line holds a NUL byte and is skipped (line 1)\n"},
      {"slip_function 1 junk\n",
       "tileinfo warning: slip_function has 'junk' after its 1 number: the rest of the line is not read (line 1)\n"},
      {"slip_function 1friction 1 2\n",
       "tileinfo warning: bad slip_function: has '1friction' where its number 1 belongs (line 1)\n"},
      {"friction 1 2 3\n", "tileinfo warning: friction has more than its 2 numbers: the rest of the line is not read "
                           "(line 1)\n"},
      {"slip_function 1.5\n", "tileinfo warning: bad slip_function: '1.5' is no whole number; 1 is taken (line 1)\n"},
      {"slip_function 2\rroll_resist 6 18 40\r", nullptr},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = read_tiles(c.text + "addtile\n");
    // A case that warns must print exactly that one line; the case with a null warning must print
    // none.
    if (c.warning) {
      ASSERT_EQ(lines.size(), 1u) << c.text;
      EXPECT_EQ(lines[0], c.warning) << c.text;
    } else {
      EXPECT_TRUE(lines.empty()) << c.text << lines[0];
    }
    EXPECT_EQ(tiles_field.tile_count, 1) << c.text;
  }
  // What the lines left: the "\r" file's values; before it, the value
  // before the junk, and nothing of the skipped lines.
  EXPECT_EQ(tiles_field.slip_function[0], 2);
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_key[0][0], 40.0f);
  // 28 is the 20 bytes of the NUL line plus the 8 of "addtile\n"; because the line is skipped, the
  // first pair keeps its default 5.
  read_tiles(std::string("roll_resist 6 18 4\0\naddtile\n", 28));
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_pair[0][0][0], 5.0f) << "the NUL line is no point";
  // The number before the junk is kept.
  read_tiles("slip_function 1 junk\naddtile\n");
  EXPECT_EQ(tiles_field.slip_function[0], 1);
}

// Every texture loads but those named "missing" and a name cut short.
uint32_t only_some_textures(const char* name) {
  return std::strstr(name, "missing") || std::strcmp(name, "@roos") == 0 ? 0 : 1;
}

// A texture that does not load is said with its line when its tile is
// committed: an entry the file ends inside is no tile, nor its textures a
// loss.
TEST(Tileinfo, TexturesThatDoNotLoadAreSaidForTheTilesThatHaveThem) {
  // The hooks are restored at 248, before any ASSERT can end the test, so later reads use the
  // original texture loader.
  const terrain_texture_hooks saved = terrain_textures;
  terrain_textures = {};
  terrain_textures.load_texture = only_some_textures;
  const std::string path = std::string(test_root()) + "/textured_tiles";
  FILE* f = std::fopen(path.c_str(), "wb");
  const std::string text = "name a\ntexture @missing.png\nroost count=1 texture=@missing_dirt.png\naddtile\n"
                           "name b\ntexture @b.png\nroost count=1 texture=@roos";
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  terrain_reset(&tiles_field);
  tiles_field.texture_mode = 2;
  stream* s = stream_open(path.c_str(), "rb");
  message_ring.repeats = 0;
  const int first = message_ring.write_index;
  read_tileinfo(&tiles_field, s);
  stream_close(s);
  terrain_textures = saved;
  std::vector<std::string> lines;
  for (int k = first; k != message_ring.write_index; k = (k + 1) % message_ring_size)
    lines.push_back(message_ring.lines[k]);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "tileinfo warning: tile 0's texture '@missing.png' can't be loaded (line 2)\n");
  EXPECT_EQ(lines[1], "tileinfo warning: tile 0's roost texture '@missing_dirt.png' can't be loaded (line 3)\n");
  // rfind with position 0 is a prefix test: the note may go on past the quoted text.
  EXPECT_EQ(lines[2].rfind("Note: tileinfo line 7: 'roost count=1 texture=@roos' has no line end", 0), 0u);
  EXPECT_EQ(tiles_field.tile_count, 1);
  EXPECT_EQ(tileinfo_unclosed_tile(), 1);
}

TEST(Tileinfo, TooManyPointsKeepTheFirstEight) {
  std::string text;
  for (int k = 0; k < 9; k++) {
    text += "friction 1 " + std::to_string(k) + "\n";
    text += "roll_resist 1 2 " + std::to_string(k + 1) + "\n";
    text += "erode_limit " + std::to_string(k) + " 1 1\n";
  }
  const std::vector<std::string> lines = read_tiles(text + "addtile\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "tileinfo warning: too many friction points (line 25)\n");
  EXPECT_EQ(lines[1], "tileinfo warning: too many roll_resist points (line 26)\n");
  EXPECT_EQ(lines[2], "tileinfo warning: too many erode limits (line 27)\n");
  EXPECT_FLOAT_EQ(tiles_field.friction_slip[0][7], 7.0f);
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_key[0][7], 8.0f);
  EXPECT_EQ(tiles_field.tile_params[0].erode_limit_count, 8);
}

// Friction value -1 and slip -5 clamp to 0; slip 3000000 clamps to 1048575, one below the padding
// slip. Roll_resist keys 0 and -7 both clamp to 1/1048576, and pairs clamp at 0.
TEST(Tileinfo, ValuesAreClampedAsTheyAreRead) {
  read_tiles(
      "friction -1 -5\nfriction 2 3000000\n"
      "roll_resist -1 -2 0\nroll_resist 3 4 -7\n"
      "name a_name_that_is_much_longer_than_the_forty_seven_characters_a_tile_can_hold\n"
      "erode_on_speed 12.5\n"
      "roost count=12 dig=0.5 r=300 g=20 b=-1 a=128.9 fade_a=-256 fade_r=300 splash=1 "
      "texture=\"@my roost.png\" slow_angle=0.25\n"
      "roost\n"
      "addtile\n");
  EXPECT_FLOAT_EQ(tiles_field.friction_value[0][0], 0.0f);
  EXPECT_FLOAT_EQ(tiles_field.friction_slip[0][0], 0.0f);  // negative speeds clamp to 0
  EXPECT_FLOAT_EQ(tiles_field.friction_slip[0][1], 1048575.0f);
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_pair[0][0][0], 0.0f);
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_pair[0][0][1], 0.0f);
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_key[0][0], 1.0f / 1048576.0f);
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_key[0][1], 1.0f / 1048576.0f);
  // The overlong name is cut to 47 characters.
  EXPECT_EQ(std::string(tiles_field.tile_names[0]).size(), 47u);
  EXPECT_FLOAT_EQ(tiles_field.tile_params[0].erode_on_speed, 12.5f);
  // The first roost, given parameters and a texture, gets mode 2. Its colours wrap as bytes (r =
  // 300 becomes 44, b = -1 becomes 255), a = 128.9 truncates to 128, and the fades are per tick:
  // fade_r = 300 gives 2 and fade_a = -256 gives -2.
  const roost_type& r = tiles_field.roost_types[0][0];
  EXPECT_EQ(r.mode, 2);
  EXPECT_FLOAT_EQ(r.count, 12.0f);
  EXPECT_FLOAT_EQ(r.dig, 0.5f);
  EXPECT_FLOAT_EQ(r.slow_angle, 0.25f);
  // fast_angle was not given and keeps its default, pi / 16.
  EXPECT_FLOAT_EQ(r.fast_angle, 0.19634955f);
  EXPECT_EQ(r.colour[0], 44);  // 300 as a byte
  EXPECT_EQ(r.colour[1], 20);
  EXPECT_EQ(r.colour[2], 255);
  EXPECT_EQ(r.colour[3], 128);
  EXPECT_EQ(r.fade[3], -2);  // -256 a second is -2 a tick
  EXPECT_EQ(r.fade[0], 2);
  // The bare "roost" line makes a second type with mode 1 and fast_speed 64; the third slot stays
  // unused, with mode 0.
  EXPECT_EQ(tiles_field.roost_types[0][1].mode, 1);
  EXPECT_FLOAT_EQ(tiles_field.roost_types[0][1].fast_speed, 64.0f);
  EXPECT_EQ(tiles_field.roost_types[0][1].fade[3], -2);
  EXPECT_EQ(tiles_field.roost_types[0][2].mode, 0);
}

// The 257th entry is not read once the table holds 256 tiles. In the second read, the entry the
// file ends inside, "lost", is dropped.
TEST(Tileinfo, ReadingStopsAtTheTableSizeAndDropsAnUncommittedTile) {
  std::string text;
  for (int k = 0; k < 257; k++) text += "name t" + std::to_string(k) + "\naddtile\n";
  read_tiles(text);
  EXPECT_EQ(tiles_field.tile_count, 256);
  EXPECT_STREQ(tiles_field.tile_names[255], "t255");
  read_tiles("name kept\naddtile\nname lost\n");
  EXPECT_EQ(tiles_field.tile_count, 1);
}

// A file cut inside its last entry loses that tile; the reader keeps its
// line and name for the loader to say, and nothing when the file ends on a
// whole entry or reading stopped at a full table.
TEST(Tileinfo, AnEntryTheFileEndsInsideIsNamedWithItsLine) {
  std::string full;
  for (int k = 0; k < 256; k++) full += "name t" + std::to_string(k) + "\naddtile\n";
  const struct {
    std::string text;
    int tiles;
    int unclosed;
    const char* said;  // with 3 cells of the tilemap naming it
  } cases[] = {
      {"name kept\naddtile\n\nname lost\ntexture lost.png\nfriction 1", 1, 1,
       "'x/tileinfo' line 4: the file ends inside the entry of tile 1 'lost', before its addtile: the tile is not "
       "read, and the 3 tilemap cells that name it show tile 0"},
      {"name kept\naddtile\ntexture @tiles/grass.png\n", 1, 1, "tile 1 '@tiles/grass.png', before"},
      {"name a\naddtile\nname b\naddtile\nfriction 1 2\n", 2, 2, "line 5: the file ends inside the entry of tile 2,"},
      {"name kept\naddtile\n\n   \r\n", 1, -1, nullptr},
      {full + "name t256\n", 256, -1, nullptr},
  };
  for (const auto& c : cases) {
    read_tiles(c.text);
    EXPECT_EQ(tiles_field.tile_count, c.tiles) << c.text;
    EXPECT_EQ(tileinfo_unclosed_tile(), c.unclosed) << c.text;
    char text[1000] = "";
    // tileinfo_unclosed_text must return nonzero exactly when a text is expected.
    EXPECT_EQ(tileinfo_unclosed_text("x/tileinfo", 3, text, sizeof text), c.said != nullptr) << c.text;
    if (c.said) {
      EXPECT_NE(std::string(text).find(c.said), std::string::npos) << text;
    }
  }
  // Where no cell lays it, that is said instead; a texturelist has no
  // entries to cut, and forgets the tileinfo read before it.
  read_tiles("name kept\naddtile\nname lost\n");
  char text[1000];
  ASSERT_TRUE(tileinfo_unclosed_text("x/tileinfo", 0, text, sizeof text));
  EXPECT_NE(std::string(text).find("the tile is not read, and no tilemap cell names it"), std::string::npos) << text;
  // A texturelist read sets the unclosed index back to -1.
  read_tiles("sand.png\n", true);
  EXPECT_EQ(tileinfo_unclosed_tile(), -1);
}

TEST(Tileinfo, AnOverlongLineIsSkippedWhole) {
  const std::vector<std::string> lines =
      read_tiles("name " + std::string(2000, 'x') + "\nname ok\nfriction 1\naddtile\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "tileinfo warning: the line is longer than 1024 bytes and is skipped (line 1)\n");
  // The skipped line still counts.
  EXPECT_EQ(lines[1], "tileinfo warning: bad friction parameters: holds 1 of its 2 numbers (line 3)\n");
  EXPECT_STREQ(tiles_field.tile_names[0], "ok");
}

// The expected codes are (first tile << 16) | (second tile << 8) | corner bits. A plain tile gives
// its own index twice, so dirt at index 0 gives 0.
TEST(Tileinfo, TransitionCodesFromTextureNames) {
  read_tiles(
      "texture dirt.png\naddtile\n"
      "texture @grass.png\naddtile\n"
      "texture @tiles/dirt-grass-0110.png\naddtile\n"
      "texture dirt-alt2.png\naddtile\n"
      "texture dirt-grass.png\naddtile\n"
      "texture dirt-grass-01x0.png\naddtile\n"
      "texture @tiles/rock.png\naddtile\n"
      "texture @tiles/rock-dirt-0001.png\naddtile\n"
      "texture dirt-/rock-0001.png\naddtile\n");
  ASSERT_EQ(tiles_field.tile_count, 9);
  EXPECT_EQ(tiles_field.transition_codes[0], 0);                          // plain: itself twice
  EXPECT_EQ(tiles_field.transition_codes[1], (1 << 16) | (1 << 8));
  EXPECT_EQ(tiles_field.transition_codes[2], (2 << 16) | (2 << 8));       // "/dirt-..." is not "dirt-..."
  EXPECT_EQ(tiles_field.transition_codes[3], 0);                          // a variant of dirt
  EXPECT_EQ(tiles_field.transition_codes[4], (int32_t)0xFFFFFF00u);       // no second tile
  EXPECT_EQ(tiles_field.transition_codes[5], (0 << 16) | (1 << 8));       // corner digits unreadable
  EXPECT_EQ(tiles_field.transition_codes[6], (6 << 16) | (6 << 8));
  EXPECT_EQ(tiles_field.transition_codes[7], (6 << 16) | (0 << 8) | 1);   // "/rock" as a first part
  EXPECT_EQ(tiles_field.transition_codes[8], (int32_t)0xFFFFFF00u);       // but never as a second
}

// The corner digits read as four bits, first digit highest: "0110" is 4 + 2 = 6 and "1000" is 8.
// Both parts must match a listed name: "mud" matches none, and "noext", although listed, gives -1
// as a first part. "sand" matches "sand.jpg", so the listed name need not end in ".png".
TEST(Tileinfo, TheMatcherOnItsOwn) {
  const char* names[] = {"dirt.png", "grass.png", "noext", "sand.jpg"};
  const struct {
    const char* name;
    int32_t want;
  } cases[] = {
      {"dirt-grass-0110.png", (0 << 16) | (1 << 8) | 6},
      {"dirt-grass-1111", (0 << 16) | (1 << 8) | 15},
      {"grass-dirt-1000.png", (1 << 16) | (0 << 8) | 8},
      {"dirt-alt2.png", 0},
      {"dirt-altx.png", (int32_t)0xFFFFFF00u},
      {"dirt.png", -1},
      {"noext-dirt-0000.png", -1},
      {"sand-dirt-0011.png", (3 << 16) | (0 << 8) | 3},
      {"mud-dirt-0011.png", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(match_tile_transitions(c.name, names, 4), c.want) << c.name;
}

// Each non-blank line is one tile: the blank line is skipped, which gives 3 tiles from 4 lines. A
// line's first number fills all eight friction values and the next two fill all eight
// rolling-resistance pairs. The "x" in the last line leaves it fewer than three numbers, so its
// roll_resist keeps the defaults. This note has no "\n", unlike the warnings.
TEST(Texturelist, OneTileALine) {
  // Its last line has no line end: read, and noted.
  const std::vector<std::string> said = read_tiles("0.8 4 12 sand.png\n\n   rock.png\r\n0.5 1 x mud.png", true);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "Note: texturelist line 4: '0.5 1 x mud.png' has no line end: the file may be cut short");
  ASSERT_EQ(tiles_field.tile_count, 3);
  // A texturelist gives no names, so each name is empty.
  EXPECT_STREQ(tiles_field.tile_names[0], "");
  for (int k = 0; k < 8; k++) {
    EXPECT_FLOAT_EQ(tiles_field.friction_value[0][k], 0.8f);
    EXPECT_FLOAT_EQ(tiles_field.roll_resist_pair[0][k][0], 4.0f);
    EXPECT_FLOAT_EQ(tiles_field.roll_resist_pair[0][k][1], 12.0f);
    EXPECT_FLOAT_EQ(tiles_field.friction_value[1][k], 1.0f);
    EXPECT_FLOAT_EQ(tiles_field.roll_resist_pair[2][k][1], 15.0f);  // fewer than three numbers: defaults
  }
  EXPECT_FLOAT_EQ(tiles_field.friction_slip[0][0], 1.0f);
  EXPECT_FLOAT_EQ(tiles_field.friction_slip[0][1], 1048576.0f);
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_key[0][0], 1.0f);
  EXPECT_FLOAT_EQ(tiles_field.roll_resist_key[0][1], 0.0f);
  // A texturelist tile gets a mode 1 roost in its first slot, which a tileinfo tile without roost
  // lines does not.
  EXPECT_EQ(tiles_field.roost_types[0][0].mode, 1);
  EXPECT_EQ(tiles_field.roost_types[0][1].mode, 0);
  EXPECT_EQ(tiles_field.tile_params[0].erode_limit_count, 1);
  EXPECT_EQ(tiles_field.transition_codes[2], (2 << 16) | (2 << 8));
}

TEST(TileCurves, FrictionRollingResistanceAndRampsAtATableOfPoints) {
  terrain_reset(&tiles_field);
  tiles_field.tile_count = 1;
  // The curve is (0, 1.2), (10, 0.8), then padding points.
  const float slips[8] = {0, 10, 1048576, 1048576, 1048576, 1048576, 1048576, 1048576};
  const float values[8] = {1.2f, 0.8f, 1, 1, 1, 1, 1, 1};
  for (int k = 0; k < 8; k++) {
    tiles_field.friction_slip[0][k] = slips[k];
    tiles_field.friction_value[0][k] = values[k];
    tiles_field.roll_resist_pair[0][k][0] = k == 0 ? 4.0f : k == 1 ? 6.0f : 5.0f;
    tiles_field.roll_resist_pair[0][k][1] = k == 0 ? 12.0f : k == 1 ? 18.0f : 15.0f;
    tiles_field.roll_resist_key[0][k] = k == 0 ? 1.0f : k == 1 ? 10.0f : 0.0f;
  }
  // Slip functions 1 and 2 give 1.0 at v = 5, halfway between (0, 1.2) and (10, 0.8). Function 0
  // gives 1.1 there, and 3 gives the same as 0. Values below the first point give 1.2.
  const struct {
    int slip_function;
    float v, want;
  } friction[] = {
      {1, 5, 1.0f}, {0, 5, 1.1f}, {3, 5, 1.1f}, {2, 5, 1.0f},  // 3 reads as 0
      {1, 20, 0.8f}, {0, 20, 0.8f}, {1, 10, 0.8f}, {1, 0, 1.2f}, {2, -3, 1.2f},
  };
  for (const auto& c : friction) {
    tiles_field.slip_function[0] = c.slip_function;
    EXPECT_NEAR(tile_friction(&tiles_field, 0, c.v), c.want, 1e-6f) << c.slip_function << " at " << c.v;
  }
  const struct {
    float e, a, b;
  } roll[] = {{0.5f, 4, 12}, {1, 4, 12}, {5.5f, 5, 15}, {10, 6, 18}, {100, 6, 18}};
  for (const auto& c : roll) {
    float a, b;
    tile_roll_resist(&tiles_field, 0, c.e, &a, &b);
    EXPECT_NEAR(a, c.a, 1e-6f) << c.e;
    EXPECT_NEAR(b, c.b, 1e-6f) << c.e;
  }
  const struct {
    float x, low, high, want;
  } ramps[] = {{12.5f, 10, 15, 0.5f}, {9, 10, 15, 0}, {20, 10, 15, 1}, {5, 5, 5, 0}, {5.01f, 5, 5, 1}, {4, 5, 5, 0}};
  for (const auto& c : ramps) EXPECT_FLOAT_EQ(tile_param_ramp(c.x, c.low, c.high), c.want) << c.x;
}

TEST(TileCurves, TileUnderAPointIsClampedToTheMap) {
  terrain_reset(&tiles_field);
  tiles_field.n = 7;
  tiles_field.spacing = 2.0f;
  // Static so the tilemap pointer stays valid for the whole test; the map has 128 texels a side,
  // indexed x + 128 z.
  static uint8_t map[128 * 128];
  map[0] = 1;
  map[3 + 128 * 2] = 2;
  map[127 + 128 * 127] = 3;
  tiles_field.tilemap = map;
  // With spacing 2 a texel is 4 units: 13.9 / 4 truncates to 3 and 8 / 4 is 2, so the texel is (3,
  // 2), which holds tile 2.
  EXPECT_EQ(tile_at(&tiles_field, 13.9f, 8.0f), 2);  // texel (3, 2): 4 ft a texel
  // Negative coordinates clamp to texel (0, 0), and huge ones clamp to (127, 127).
  EXPECT_EQ(tile_at(&tiles_field, -50, -1), 1);
  EXPECT_EQ(tile_at(&tiles_field, 1e9f, 1e9f), 3);
  // Cleared so the shared field does not keep pointing at this test's map.
  tiles_field.tilemap = nullptr;
}

}  // namespace
