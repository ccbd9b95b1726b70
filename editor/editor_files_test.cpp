// The editor's "edinfo" file and the "track.pov" export, headless.
#include "editor/editor_files.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "assets/image.h"
#include "assets/model.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "editor/editor.h"
#include "editor/editor_items.h"
#include "editor/editor_panel.h"
#include "editor/gradient.h"
#include "editor/test_support_sample_track.h"
#include "ui/menu_screen.h"
#include "terrain/editor_hooks.h"
#include "terrain/height_field.h"
#include "terrain/shape.h"
#include "terrain/terrain_files.h"
#include "terrain/track.h"
#include "terrain/track_objects.h"
#include "testing/test_env.h"

namespace {

// The height field the Files tests edit; SetUp creates it and TearDown frees it, and
// editor.terrain points at it for the whole test, so it lives at namespace scope rather than
// inside the fixture.
height_field files_field;

// The length counts the terminator, so "ab" takes 3 bytes; xmalloc is used so that rename_model
// and retexture can later release the copy with check_free.
char* copy_text(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* copy = (char*)xmalloc(n);
  std::memcpy(copy, text, n);
  return copy;
}

std::string console_since(int first) {
  // Walks the message ring from `first` up to write_index, wrapping modulo message_ring_size, and
  // ends each line with a newline so callers can count refusals by counting newlines; when `first`
  // already equals write_index the result is empty.
  std::string out;
  for (int k = first; k != message_ring.write_index; k = (k + 1) % message_ring_size) {
    out += message_ring.lines[k];
    out += "\n";
  }
  return out;
}

void write_file(const std::string& path, const std::string& text) {
  // Binary mode writes the text byte for byte; the ASSERT_NE on a failed open returns only from
  // this helper, not from the calling test.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Gradients as text: "start end | d h t; d h t ..." per gradient.
std::string describe() {
  std::string out;
  char text[128];
  for (size_t i = 0; i < editor.gradients.count; i++) {
    const gradient* g = (const gradient*)growable_array_at(&editor.gradients, i);
    // Each gradient becomes "(start_x,start_z)-(end_x,end_z)", and each point becomes "
    // distance:height:type", with the type taken from the parallel types array at the same index;
    // %g drops trailing zeros, so the point {50, -4} with type 1 prints as " 50:-4:1".
    std::snprintf(text, sizeof text, "(%g,%g)-(%g,%g)", g->start_x, g->start_z, g->end_x, g->end_z);
    out += text;
    for (size_t k = 0; k < g->points.count; k++) {
      const gradient_point* p = (const gradient_point*)growable_array_at(&g->points, k);
      std::snprintf(text, sizeof text, " %g:%g:%d", p->distance, p->height, ((const uint8_t*)g->types.data)[k]);
      out += text;
    }
    out += "\n";
  }
  return out;
}

class Files : public ::testing::Test {
 protected:
  // editor_track_loaded comes last, after track_source names the test folder, because loading
  // reads that folder's edinfo (SetUpReadsTheTrackFoldersEdinfo relies on this); the hooks are
  // installed and made active before it.
  void SetUp() override {
    editor_items_reset();
    menu_screen = {640, 480, 320, 240};
    editor_install_hooks();
    editor_hooks.active = 1;
    folder_ = std::string(test_root()) + "/files_track";
    ::mkdir(folder_.c_str(), 0755);
    std::snprintf(track_source, sizeof track_source, "%s", folder_.c_str());
    ASSERT_EQ(terrain_create(&files_field, 7, 4.0f), 1);
    // The height range runs from -2 to 6, so the exported ground is scaled by 6 - (-2) = 8 in y
    // and translated by -2.
    files_field.min_height = -2;
    files_field.max_height = 6;
    editor_track_loaded(&files_field);
    ASSERT_EQ(editor.terrain, &files_field);
  }
  void TearDown() override {
    editor_free();
    free_terrain(&files_field);
    editor_hooks.active = 0;
    // Removes each file a test may write; the rmdir that follows handles the case where a test
    // made track.pov a directory.
    for (const char* name : {"edinfo", "track.pov", "track_heights.png"}) std::remove((folder_ + "/" + name).c_str());
    ::rmdir((folder_ + "/track.pov").c_str());
    // An emptied track_source keeps later code from writing into this test folder.
    track_source[0] = 0;
  }
  static void clear_gradients() {
    // Frees each gradient's points and types before zeroing the count, so the list empties without
    // losing those arrays; -1 then means no gradient is selected.
    for (size_t i = 0; i < editor.gradients.count; i++) {
      gradient* g = (gradient*)growable_array_at(&editor.gradients, i);
      growable_array_free(&g->points);
      growable_array_free(&g->types);
    }
    editor.gradients.count = 0;
    editor.selected_gradient = -1;
  }
  std::string file(const char* name) { return test_read_file(folder_ + "/" + name); }
  // The gradients read from `text` into an emptied list; the refusals.
  int read_text(const std::string& text) {
    // The file is written before the list is cleared, so the reader starts from an empty list; the
    // result is the number of refused lines, or -1 when the file is missing.
    write_file(folder_ + "/edinfo", text);
    clear_gradients();
    return editor_read_edinfo((folder_ + "/edinfo").c_str());
  }
  std::string folder_;
};

TEST_F(Files, WriteReadWriteIsByteIdentical) {
  // Two gradients are made so the read can show which one ends up selected; the first one's
  // profile is emptied and refilled with four chosen points.
  ASSERT_EQ(editor_new_gradient(), 1);
  gradient* g = editor_selected_gradient();
  g->start_x = 1.5f, g->start_z = -2.25f, g->end_x = 100.125f, g->end_z = 7;
  g->points.count = g->types.count = 0;
  // 3.333333 and 98.7 check that the six-decimal text keeps the value unchanged through a
  // write-read-write cycle.
  const gradient_point pts[] = {{0, 0}, {3.333333f, 1.25f}, {50, -4}, {98.7f, 0.5f}};
  const uint8_t types[] = {1, 0, 1, 0};
  for (int i = 0; i < 4; i++) {
    growable_array_append(&g->points, &pts[i]);
    growable_array_append(&g->types, &types[i]);
  }
  ASSERT_EQ(editor_new_gradient(), 1);
  ASSERT_EQ(editor_save_edinfo(), 1);
  const std::string first = file("edinfo");
  // The gradient line carries the four end coordinates in %f form; each point follows as
  // "add_point type distance height".
  EXPECT_EQ(first.substr(0, first.find('\n') + 1), "add_gradient 1.500000 -2.250000 100.125000 7.000000\n");
  EXPECT_NE(first.find("add_point 0 3.333333 1.250000\nadd_point 1 50.000000 -4.000000\n"), std::string::npos);
  const std::string before = describe();
  EXPECT_EQ(read_text(first), 0);
  EXPECT_EQ(describe(), before);
  // With two gradients read, the second is the one selected, matching the selection before the
  // save.
  EXPECT_EQ(editor.selected_gradient, 1);
  ASSERT_EQ(editor_save_edinfo(), 1);
  EXPECT_EQ(file("edinfo"), first);
}

TEST_F(Files, TheReaderKeepsGoodGradientsAndNamesEachRefusedLine) {
  // More than a thousand characters on one line: the reader refuses that whole line and goes on
  // with the next.
  const std::string long_line = "add_point 0 5 5 " + std::string(1000, ' ') + "\n";
  struct row {
    std::string text;
    std::string gradients;
    std::vector<std::string> refused;  // per refusal, text the console line holds
  };
  // The rows, in order: leading spaces and tabs, an unknown word, a "#" line and a blank line all
  // pass silently, and type 2 is kept as 0; a second point at distance 10 is refused; a distance
  // going back from 5 to 4, a NaN height and an infinite height are each refused; a point before
  // any gradient is refused; a gradient with a NaN or with only three numbers is refused, and so
  // are the points that follow it, until a good gradient; the long line and a non-numeric type are
  // refused.
  const row rows[] = {
      {"  add_gradient 0 0 50 0\nadd_point 2 0 1\n\tadd_point 1 50 2\nadd_pointx 0 60 0\n# note\n\n",
       "(0,0)-(50,0) 0:1:0 50:2:1\n", {}},
      {"add_gradient 0 0 20 0\nadd_point 0 0 0\nadd_point 0 10 1\nadd_point 0 10 2\nadd_point 0 20 0\n",
       "(0,0)-(20,0) 0:0:0 10:1:0 20:0:0\n", {"line 4"}},
      {"add_gradient 0 0 20 0\nadd_point 0 5 0\nadd_point 0 4 0\nadd_point 0 nan 1\nadd_point 0 8 inf\n",
       "(0,0)-(20,0) 5:0:0\n", {"line 3", "line 4", "line 5"}},
      {"add_point 0 0 0\nadd_gradient 1 1 9 1\nadd_point 0 0 0\n", "(1,1)-(9,1) 0:0:0\n", {"line 1"}},
      {"add_gradient 0 0 10 0\nadd_point 0 0 0\nadd_gradient 5 nan 7 7\nadd_point 0 3 3\nadd_gradient 1 2 3\n"
       "add_point 0 4 4\nadd_gradient 0 0 0 9\nadd_point 0 1 1\n",
       "(0,0)-(10,0) 0:0:0\n(0,0)-(0,9) 1:1:0\n", {"line 3", "line 4", "line 5", "line 6"}},
      {"add_gradient 0 0 10 0\n" + long_line + "add_point 0 1 1\nadd_point x 2 2\n",
       "(0,0)-(10,0) 1:1:0\n", {"line 2", "line 4"}},
  };
  for (const row& r : rows) {
    const int first = message_ring.write_index;
    EXPECT_EQ(read_text(r.text), (int)r.refused.size()) << r.text;
    EXPECT_EQ(describe(), r.gradients) << r.text;
    const std::string console = console_since(first);
    // Each refusal puts exactly one console line naming "line N:", and nothing else reaches the
    // console, which the newline count below checks.
    for (const std::string& line : r.refused) EXPECT_NE(console.find(line + ":"), std::string::npos) << console;
    int lines = 0;
    for (char c : console) lines += c == '\n';
    EXPECT_EQ(lines, (int)r.refused.size()) << console;
  }
  // A missing file is no error and leaves the list empty.
  std::remove((folder_ + "/edinfo").c_str());
  clear_gradients();
  // -1 marks a missing file, distinct from 0 refusals, and the list stays empty.
  EXPECT_EQ(editor_read_edinfo((folder_ + "/edinfo").c_str()), -1);
  EXPECT_EQ(editor.gradients.count, 0u);
}

TEST_F(Files, SetUpReadsTheTrackFoldersEdinfo) {
  write_file(folder_ + "/edinfo", "add_gradient 512 512 562 512\nadd_point 0 0 0\nadd_point 0 50 0\n");
  // Loading the track again reads track_source's edinfo, selects its single gradient, and leaves
  // change_flags at 0, so loaded gradients do not count as an unsaved change.
  editor_track_loaded(&files_field);
  EXPECT_EQ(describe(), "(512,512)-(562,512) 0:0:0 50:0:0\n");
  EXPECT_EQ(editor.selected_gradient, 0);
  EXPECT_EQ(files_field.change_flags, 0);
}

TEST_F(Files, AnEdinfoThatCannotBeWrittenSaysSoAndKeepsTheGradients) {
  std::snprintf(track_source, sizeof track_source, "%s/edinfo_blocked", folder_.c_str());
  write_file(folder_ + "/edinfo_blocked", "a file where the folder should be");
  ASSERT_EQ(editor_new_gradient(), 1);
  const int first = message_ring.write_index;
  EXPECT_EQ(editor_save_edinfo(), 0);
  EXPECT_NE(console_since(first).find("Can't open '" + folder_ + "/edinfo_blocked/edinfo': Not a directory"),
            std::string::npos)
      << console_since(first);
  EXPECT_EQ(editor.gradients.count, 1u);
  // TearDown does not know this file, so the test removes it itself.
  std::remove((folder_ + "/edinfo_blocked").c_str());
}

TEST_F(Files, PovIdentifiers) {
  // The table shows the rules: the folder and a leading '@' are dropped, the last extension is
  // cut, '-' and '.' become '_', and a leading '_' is added when the name had a folder or starts
  // with a digit, as in "7up.jm" giving "_7up".
  const char* const rows[][2] = {{"statues/tree.jm", "_tree"}, {"@statues/tree.jm", "_tree"}, {"tree.jm", "tree"},
                                 {"3d/7up.jm", "_7up"},         {"7up.jm", "_7up"},           {"@a.b/c-d.e.png", "_c_d_e"},
                                 {"noext", "noext"},            {"@", ""}};
  for (const auto& r : rows) {
    char* text = nullptr;
    size_t size = 0;
    stream s{};
    // open_memstream collects the output into a buffer that is complete only after fclose, and the
    // buffer is released with std::free.
    s.file = open_memstream(&text, &size);
    ASSERT_EQ(pov_identifier(&s, r[0]), 1);
    std::fclose(s.file);
    EXPECT_EQ(std::string(text, size), r[1]) << r[0];
    std::free(text);
  }
}

TEST_F(Files, ATrackWithoutStatuesExportsBillboardsAndGround) {
  ASSERT_EQ(editor_export_pov(), 1);
  EXPECT_STREQ(editor.message, "Pov!");
  char ground[400];
  std::snprintf(ground, sizeof ground,
                "#declare billboards = union {\n}\n#declare ground = height_field {\n\tpng \"terrain.png\"\n"
                "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n\ttranslate <0,%f,0>\n}\n",
                files_field.extent, 8.0f, files_field.extent, -2.0f);
  EXPECT_EQ(file("track.pov"), ground);
}

// Heights edited and not saved: the scene's ground is the editor's own
// heights, in an image beside the scene with their own range, not the
// saved terrain.png under the edited range.
TEST_F(Files, UnsavedHeightsExportWithTheirOwnImageAndRange) {
  const int r = files_field.size;
  // Every height is 1 except one centre sample at 13, so the unsaved range is 13 - 1 = 12, which
  // is the expected y scale with a translate of 1.
  for (int k = 0; k < r * r; k++) files_field.heights[k] = 1.0f;
  files_field.heights[r / 2 + (size_t)r * (r / 2)] = 13.0f;  // a new mound
  files_field.change_flags = 7;
  ASSERT_EQ(editor_export_pov(), 1);
  char ground[400];
  std::snprintf(ground, sizeof ground,
                "#declare ground = height_field {\n\tpng \"track_heights.png\"\n"
                "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n\tscale <%f,%f,%f>\n\ttranslate <0,%f,0>\n}\n",
                files_field.extent, 12.0f, files_field.extent, 1.0f);
  const std::string pov = file("track.pov");
  EXPECT_NE(pov.find(ground), std::string::npos) << pov;
  uint16_t* samples = nullptr;
  int w = 0, h = 0;
  ASSERT_EQ(image_load_png_gray((folder_ + "/track_heights.png").c_str(), &samples, &w, &h), 1);
  ASSERT_EQ(w, r);
  ASSERT_EQ(h, r);
  // The 16-bit image spans the edited range, so the top height maps to 65535 and the lowest to 0.
  EXPECT_EQ(samples[r / 2 + (size_t)r * (r / 2)], 65535);
  EXPECT_EQ(samples[0], 0);
  check_free(samples);
  // Once saved, the ground is the track's terrain.png again.
  files_field.change_flags = 0;
  // With change_flags back to 0 the export refers to terrain.png again.
  ASSERT_EQ(editor_export_pov(), 1);
  EXPECT_NE(file("track.pov").find("png \"terrain.png\""), std::string::npos);
}

TEST_F(Files, ADirectoryInTheWayFailsTheExportAndChangesNothing) {
  // A directory named track.pov blocks the export, which returns 0; the directory survives and no
  // other file is left in the folder.
  ASSERT_EQ(::mkdir((folder_ + "/track.pov").c_str(), 0755), 0);
  const int first = message_ring.write_index;
  EXPECT_EQ(editor_export_pov(), 0);
  EXPECT_STREQ(editor.message, "Export failed!");
  EXPECT_NE(console_since(first).find("track.pov"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat((folder_ + "/track.pov").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Nothing left beside it.
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder_.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(d);
  }
  EXPECT_EQ(names, std::vector<std::string>{"track.pov"});
}

// The sample track's statues and billboards.
class PovSample : public Files {
 protected:
  // SetUp loads the sample track instead of building a field and does not run Files::SetUp;
  // folder_ is set after loading so file() reads the sample's track folder, and TearDown removes
  // only track.pov there.
  void SetUp() override {
    editor_items_reset();
    menu_screen = {640, 480, 320, 240};
    editor_install_hooks();
    editor_hooks.active = 1;
    ASSERT_NO_FATAL_FAILURE(track_.load());
    folder_ = std::string(test_root()) + "/xdg/Brakkan/quarrybend";
  }
  void TearDown() override {
    track_.unload();
    model_delete_stale(1);
    editor_hooks.active = 0;
    std::remove((folder_ + "/track.pov").c_str());
    track_source[0] = 0;
  }
  static void rename_model(statue* t, const char* name) {
    // The old name is freed and replaced by a check_free-able copy, so the statue keeps owning its
    // string.
    check_free(t->model_name);
    t->model_name = copy_text(name);
  }
  static void retexture(statue* t, const char* name) {
    check_free(t->texture_name);
    // A null name leaves the statue with no texture, which removes the texture line from its
    // exported object.
    t->texture_name = name ? copy_text(name) : nullptr;
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // Searching again from at + 1 counts overlapping matches, so "aa" occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
  sample_track track_;
};

TEST_F(PovSample, StatuesBillboardsAndGround) {
  ASSERT_GE(statues.count, 4u);
  size_t with_model = 0;
  for (size_t i = 0; i < statues.count; i++) with_model += statue_at((int32_t)i)->model != nullptr;
  ASSERT_GE(with_model, 4u);
  ASSERT_EQ(editor_export_pov(), 1);
  const std::string pov = file("track.pov");
  // One declaration per model file, one object per statue with a model.
  EXPECT_EQ(count(pov, "#declare _rock = "), 1u);
  EXPECT_EQ(count(pov, "#declare _bale = "), 1u);
  EXPECT_EQ(count(pov, "\tobject {\n"), with_model);
  EXPECT_EQ(count(pov, "/quarrybend/rock.png\"} }"), count(pov, "\t\t_rock\n"));
  // Every file the scene names is found from the folder it is written to
  // (POV-Ray's own folder): the statues' textures lie in the game data,
  // the ground's heights in the track folder.
  const std::string height_image = std::string(std::getenv("BK_HOME")) + "/quarrybend/terrain.png";
  // Names are written so they resolve from the folder track.pov is in: the ground's terrain.png
  // under BK_HOME is written as an absolute path.
  EXPECT_NE(pov.find("png \"" + height_image + "\""), std::string::npos);
  size_t files = 0;
  // Each ` "` opens a quoted file name; a relative name is joined to folder_, and every name must
  // exist on disk.
  for (size_t at = pov.find(" \""); at != std::string::npos; at = pov.find(" \"", at + 1)) {
    const size_t end = pov.find('"', at + 2);
    const std::string name = pov.substr(at + 2, end - at - 2);
    const std::string path = name[0] == '/' ? name : folder_ + "/" + name;
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << name;
    files++;
  }
  EXPECT_GT(files, with_model);
  // Billboards from the track's own file only, as macro calls.
  size_t textured = 0;
  // Only billboards from first_file_billboard onward, the track's own, are counted, and each
  // textured one must appear as a _tree() macro call.
  for (size_t i = (size_t)first_file_billboard; i < billboards.count; i++)
    textured += billboard_at((int32_t)i)->texture_name != nullptr;
  ASSERT_GT(textured, 0u);
  EXPECT_EQ(count(pov, "object {\n\t_tree()\n\ttranslate <"), textured);
  EXPECT_EQ(count(pov, "#declare statues = union {\n"), 1u);
  EXPECT_EQ(pov.find("#declare ground = height_field {") > pov.find("#declare billboards"), true);
}

// The track script moved and turned a statue and moved a billboard for
// the race: the scene places them as the track's files do.
TEST_F(PovSample, ObjectsAreExportedAsAuthoredNotAsAScriptMovedThem) {
  statue* t = nullptr;
  // Picks a statue from the track's file with a model whose angle is under 3.25, so adding 3 keeps
  // it under 6.25.
  for (size_t i = (size_t)first_file_statue; i < statues.count && !t; i++)
    if (statue_at((int32_t)i)->model && statue_at((int32_t)i)->angle < 3.25f) t = statue_at((int32_t)i);
  ASSERT_NE(t, nullptr);
  char placed[300];
  // The expected placement is captured before the script moves anything; the export must print the
  // basis transposed (0,3,6, then 1,4,7, then 2,5,8), with a zero translation row, and then the
  // authored position.
  std::snprintf(placed, sizeof placed, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n\t\ttranslate <%f,%f,%f>\n",
                t->basis[0], t->basis[3], t->basis[6], t->basis[1], t->basis[4], t->basis[7], t->basis[2],
                t->basis[5], t->basis[8], t->x, t->y, t->z);
  ASSERT_LT((size_t)first_file_billboard, billboards.count);
  billboard* b = billboard_at(first_file_billboard);
  char sprite[200];
  std::snprintf(sprite, sizeof sprite, "()\n\ttranslate <%f,%f,%f>\n", b->x, b->y, b->z);
  // The scripted moves, with the statue re-seated on the ground, must not reach the exported
  // scene.
  script_set_value(&t->script, script_slot_statue_x, &t->x, t->x + 20);
  script_set_value(&t->script, script_slot_statue_angle, &t->angle, t->angle + 3.0f);
  place_object_on_ground(t);
  script_set_value(&b->script, script_slot_billboard_z, &b->z, b->z - 15);
  ASSERT_EQ(editor_export_pov(), 1);
  const std::string pov = file("track.pov");
  EXPECT_NE(pov.find(placed), std::string::npos) << placed;
  EXPECT_NE(pov.find(sprite), std::string::npos) << sprite;
}

TEST_F(PovSample, ModelNamesTexturesAndTheMatrix) {
  ASSERT_GE(statues.count, 4u);
  // Keep four statues with models, all of one mesh.
  std::vector<statue*> t;
  // Keeps the first four statues with models and clears the rest, so only these four are exported.
  for (size_t i = 0; i < statues.count; i++) {
    statue* s = statue_at((int32_t)i);
    if (s->model && t.size() < 4)
      t.push_back(s);
    else
      s->model = nullptr;
  }
  ASSERT_EQ(t.size(), 4u);
  // One shared mesh but four names: a/tree.jm and b/tree.jm give _tree and _tree_2, so c/tree_2.jm
  // must become _tree_2_2.
  for (statue* s : t) s->model = t[0]->model;
  rename_model(t[0], "a/tree.jm");
  rename_model(t[1], "b/tree.jm");
  rename_model(t[2], "a/tree.jm");
  rename_model(t[3], "c/tree_2.jm");
  // Only "x.ppm" is exported as a ppm image_map; "a.PPM" and ".ppm" are exported as png, and the
  // null texture gives no texture line at all.
  retexture(t[0], "x.ppm");
  retexture(t[1], "a.PPM");
  retexture(t[2], nullptr);
  retexture(t[3], ".ppm");
  // Turned 90 degrees about y, upright.
  const float turned[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  // This basis printed transposed gives 0,0,-1,0,1,0,1,0,0, the matrix expected below.
  std::memcpy(t[0]->basis, turned, sizeof turned);
  t[0]->x = 1, t[0]->y = 2, t[0]->z = 3;
  ASSERT_EQ(editor_export_pov(), 1);
  const std::string pov = file("track.pov");
  // a/tree.jm and b/tree.jm stay two models; c/tree_2.jm gets its own.
  EXPECT_EQ(count(pov, "#declare _tree = "), 1u);
  EXPECT_EQ(count(pov, "#declare _tree_2 = "), 1u);
  EXPECT_EQ(count(pov, "#declare _tree_2_2 = "), 1u);
  // Six declarations in all: three models plus the statues, billboards and ground unions.
  EXPECT_EQ(count(pov, "#declare "), 6u);  // three models, statues, billboards, ground
  const std::string first_object =
      "\tobject {\n\t\t_tree\n\t\ttexture { uv_mapping pigment { image_map { ppm \"x.ppm\"} } scale <1,-1,1> }\n"
      "\t\tmatrix <0.000000,0.000000,-1.000000,0.000000,1.000000,0.000000,1.000000,0.000000,0.000000,0,0,0>\n"
      "\t\ttranslate <1.000000,2.000000,3.000000>\n\t}\n";
  EXPECT_NE(pov.find(first_object), std::string::npos) << pov.substr(pov.find("#declare statues"), 600);
  EXPECT_NE(pov.find("\t\t_tree_2\n\t\ttexture { uv_mapping pigment { image_map { png \"a.PPM\"} }"), std::string::npos);
  // The untextured statue goes straight from its model name to the matrix.
  EXPECT_NE(pov.find("\t\t_tree\n\t\tmatrix"), std::string::npos);
  EXPECT_NE(pov.find("\t\t_tree_2_2\n\t\ttexture { uv_mapping pigment { image_map { png \".ppm\"} }"),
            std::string::npos);
}

}  // namespace
