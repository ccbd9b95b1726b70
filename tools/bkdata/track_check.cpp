// bkdata check on a track folder: the whole track through the game's own
// loader, headless, then its robot lines and its script; and on one file
// of a track folder through its reader. A folder of a game data root is
// read with that root alone; any other folder as the per-user folder's
// copy of a track is, laid over the game data the game finds (BK_HOME,
// else the program's own folder), so "@" names (gate objects, sky, roost)
// resolve as they do in the game. Models, shapes and pictures are read as
// the game reads them; nothing is drawn.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/image.h"
#include "assets/model.h"
#include "assets/texture.h"
#include "assets/texture_anim.h"
#include "core/file.h"
#include "core/file_index.h"
#include "core/file_set.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "platform/os/os_shell.h"
#include "robot/lines.h"
#include "terrain/height_field.h"
#include "terrain/shape.h"
#include "terrain/terrain_files.h"
#include "terrain/tiles.h"
#include "terrain/track.h"
#include "terrain/track_lighting.h"
#include "terrain/track_objects.h"
#include "tools/bkdata/commands.h"

namespace {

std::map<std::string, uint32_t> found_textures;
std::map<std::string, std::string> missing_textures;  // name, why

// Reads a texture file as the game's texture loader does, without making a
// texture of it. "" when it would load, else why not.
std::string texture_fault(const char* name, int links) {
  stream* s = stream_open(name, "rb");
  if (!s) return "not found";
  char word[16];
  if (stream_scanf(s, "%15s", word) != 1) {
    stream_close(s);
    return "can't be read";
  }
  if (std::strcmp(word, "LINK") == 0) {
    char target[1024];
    const uint32_t n = stream_read(s, target, sizeof target - 1);
    stream_close(s);
    target[n] = 0;
    char* start = target + std::strspn(target, " \t\r\n");
    start[std::strcspn(start, " \t\r\n")] = 0;
    if (!*start) return "is an empty link";
    // A loop of links ends at white in the game: no picture of the track's.
    if (links >= 8) return "links on too far";
    int reduction;
    const std::string why = texture_fault(texture_strip_detail(start, &reduction), links + 1);
    return why.empty() ? why : "links to '" + std::string(start) + "', which is " + why;
  }
  if (std::strcmp(word, "ANIM1") == 0) {
    texture_animation* a = texture_anim_read(s, name);
    stream_close(s);
    if (!a) return "can't be read";
    texture_anim_free(a);
    return "";
  }
  uint8_t* pixels = nullptr;
  int width = 0, height = 0, ok = 0;
  // The reason of the reader the file's first word chose, which is what
  // is wrong with it, before the PNG reader's "not a PNG".
  std::string why;
  if (std::strcmp(word, "J7") == 0 || std::strcmp(word, "J6") == 0) {
    ok = image_read_raw(word, s, word[1] == '7' ? 4 : 3, &pixels, &width, &height, name);
    if (!ok) why = image_last_refusal();
  } else if (std::strcmp(word, "P3") == 0 || std::strcmp(word, "P6") == 0) {
    ok = image_read_ppm(word, s, &pixels, &width, &height, name);
    if (!ok) why = image_last_refusal();
  }
  stream_close(s);
  check_free(pixels);
  pixels = nullptr;
  if (!ok) {
    // What is no raw picture nor PPM is tried as a PNG, as the game does.
    int channels = 0;
    char* info = nullptr;
    ok = image_read_png(name, &pixels, &width, &height, &channels, &info);
    if (!ok && why.empty()) why = image_last_refusal();
    check_free(pixels);
    check_free(info);
  }
  return ok ? "" : why.empty() ? "can't be read" : "can't be read: " + why;
}

// A texture "loads" when its file reads as a picture: each such name gets
// an id of its own.
uint32_t look_up_texture(const char* name) {
  int reduction;
  const char* file = texture_strip_detail(name, &reduction);
  auto it = found_textures.find(file);
  if (it != found_textures.end()) return it->second;
  if (missing_textures.count(file)) return 0;
  const std::string why = texture_fault(file, 0);
  if (!why.empty()) {
    missing_textures[file] = why;
    return 0;
  }
  const uint32_t id = (uint32_t)found_textures.size() + 1;
  found_textures[file] = id;
  return id;
}

std::string parent_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int is_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string real_path(const char* path) {
  char real[PATH_MAX];
  return path && path[0] && realpath(path, real) ? std::string(real) : std::string();
}

// A folder made to stand as the per-user folder for a track folder that
// lies elsewhere (a link named "Brakkan" to the track's parent).
std::string scratch_home;

// BK_HOME as the user gave it: the checks point it elsewhere as they go.
const char* const given_game_data = std::getenv("BK_HOME");

// The game data the game finds: BK_HOME, else the folder of the program.
std::string game_data_root() {
  if (given_game_data && given_game_data[0]) return given_game_data;
  char program[PATH_MAX];
  if (!os_executable_path(program, sizeof program)) return std::string();
  return parent_of(program);
}

}  // namespace

void bkdata_track_roots_release() {
  if (scratch_home.empty()) return;
  unlink((scratch_home + "/Brakkan").c_str());
  rmdir(scratch_home.c_str());
  scratch_home.clear();
}

int bkdata_track_roots(const std::string& real, const char* shown) {
  bkdata_track_roots_release();
  const std::string parent = parent_of(real);
  const std::string data = game_data_root();
  const std::string data_real = real_path(data.c_str());
  std::snprintf(track_folder, sizeof track_folder, "%s", base_name(real).c_str());
  int as_the_game = 1;
  if (is_file(parent + "/zzzz.saf") || parent == data_real) {
    // A track of a data root, read with that root alone: nothing of the
    // user's own folder mixes in.
    setenv("BK_HOME", parent.c_str(), 1);
    setenv("XDG_DATA_HOME", (parent + "/.bkdata-no-user-folder").c_str(), 1);
  } else if (data_real.empty() || !is_file(data_real + "/zzzz.saf")) {
    std::printf("%s: '@' names are looked up in '%s' only: the game reads a track outside its data over the game data, "
                "which %s ('%s') does not hold (no zzzz.saf): set BK_HOME to it\n",
                shown, parent.c_str(), given_game_data && given_game_data[0] ? "BK_HOME" : "the program's folder",
                data.c_str());
    setenv("BK_HOME", parent.c_str(), 1);
    setenv("XDG_DATA_HOME", (parent + "/.bkdata-no-user-folder").c_str(), 1);
    as_the_game = 0;
  } else {
    // The per-user folder's copy of a track lies over the game data; a
    // folder elsewhere is read as that copy would be.
    setenv("BK_HOME", data_real.c_str(), 1);
    if (base_name(parent) == "Brakkan") {
      setenv("XDG_DATA_HOME", parent_of(parent).c_str(), 1);
    } else {
      char made[] = "/tmp/bkdata-check-XXXXXX";
      if (!mkdtemp(made) || symlink(parent.c_str(), (std::string(made) + "/Brakkan").c_str()) != 0) {
        std::printf("%s: can't make a per-user folder to read it in\n", shown);
        if (made[0]) rmdir(made);
        return 0;
      }
      scratch_home = made;
      setenv("XDG_DATA_HOME", made, 1);
    }
  }
  free_file_index();
  return as_the_game;
}

namespace {

// The robot lines files the game reads, those of the folder that are there
// (in any of the forms the stream layer finds).
std::vector<std::string> lines_files_in(const std::string& folder) {
  std::vector<std::string> found;
  for (int k = 0; k < line_skill_count; k++) {
    const char* name = lines_file_name(k);
    for (const char* variant : {"", ".gz", ".scram", ".gz.scram"})
      if (name && is_file(folder + "/" + name + variant)) {
        found.push_back(name);
        break;
      }
  }
  return found;
}

// The heights as the game loaded them: the header gives a range, but a
// folder without its terrain.png is flat at the minimum.
void loaded_height_range(const height_field* field, float* low, float* high) {
  const size_t count = (size_t)field->size * field->size;
  *low = *high = field->heights[0];
  for (size_t k = 1; k < count; k++) {
    *low = std::min(*low, field->heights[k]);
    *high = std::max(*high, field->heights[k]);
  }
}

// A shading.ppm the game never reads, because shadingx2.ppm is there:
// damage to it does no harm, but is worth a note (checked alone it fails).
void note_unread_shading(const char* folder, const std::string& name, const height_field* field) {
  stream* s = stream_open(("@" + name + "/shadingx2.ppm").c_str(), "rb");
  if (!s) return;
  stream_close(s);
  const std::string unread = "@" + name + "/shading.ppm";
  if (!(s = stream_open(unread.c_str(), "rb"))) return;
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
  const int ok = image_read(s, &pixels, &width, &height, unread.c_str());
  stream_close(s);
  check_free(pixels);
  std::string why;
  if (!ok)
    why = image_last_refusal();
  else if (width != field->size || height != field->size)
    why = fmt("it is %d x %d, not %d x %d", width, height, field->size, field->size);
  if (!why.empty())
    bkdata_print_line(folder, ("note: '" + unread + "': " + why +
                               "; the game reads shadingx2.ppm in its place and never this file")
                                  .c_str());
}

// Loads the folder and prints what it found; 1 when the track loads with
// gates, *faults the count of what is damaged or missing.
int check_track_folder(const char* folder, int* faults) {
  *faults = 0;
  const std::string path = real_path(folder);
  if (path.empty()) {
    std::printf("%s: can't open\n%s: track refused\n", folder, folder);
    return 0;
  }
  const std::string name = base_name(path);
  if (name.empty() || name.size() >= sizeof track_folder) {
    std::printf("%s: not a track folder name\n%s: track refused\n", folder, folder);
    return 0;
  }
  *faults += !bkdata_track_roots(path, folder);
  // A save cut short may have its terrain.hf aside: the folder is made
  // whole first, as the game's start makes it. What the repair says is
  // shown, but a save finished or undone is no fault.
  const int recovery_line = message_ring.write_index;
  file_set_recover(path.c_str());
  bkdata_print_console_since(folder, recovery_line);
  // A track is a folder with heights: a data root, the per-user folder or
  // any other folder is no track, whatever it holds. A per-user track
  // folder may hold only what the editor or the robots' learning wrote:
  // its heights are the game data's.
  stream* heights = stream_open(("@" + name + "/terrain.hf").c_str(), "rb");
  if (heights) stream_close(heights);
  if (!heights) {
    std::printf("%s: not a track folder: it holds no terrain.hf\n%s: track refused\n", folder, folder);
    bkdata_track_roots_release();
    return 0;
  }

  const terrain_texture_hooks saved = terrain_textures;
  terrain_textures = {};
  terrain_textures.load_texture = look_up_texture;
  // Decals are read as images when the ground is composed on the processor.
  terrain_textures.load_image = image_load_cached;
  found_textures.clear();
  missing_textures.clear();
  const int first_line = message_ring.write_index;
  // A repeat of the last run's line would be counted into that line.
  message_ring.repeats = 0;
  scan_tracks();  // for the long name
  std::snprintf(track_folder, sizeof track_folder, "%s", name.c_str());
  int loaded = load_track();
  // The readers say, each with its file and line, what the game reads of
  // them otherwise than it stands (a fault) and what it goes without by
  // design (a note): the check prints their words.
  *faults += bkdata_print_console_since(folder, first_line);
  // The mini-map is optional: a track without one races with no map on the
  // HUD. Only a map that is there and can't be read is damage. (Every other
  // picture is named by the file that names it.)
  const std::string map = "@" + name + "/map.png";
  const auto lost_map = missing_textures.find(map);
  if (lost_map != missing_textures.end() && lost_map->second == "not found") {
    std::printf("%s: note: no map.png; the HUD shows no mini-map on this track\n", folder);
  } else if (lost_map != missing_textures.end()) {
    bkdata_print_line(folder, ("texture '" + map + "' " + lost_map->second).c_str());
    (*faults)++;
  }
  // The game refuses a track whose laps can't be ridden; one without gates
  // it rides untimed, which is worth a note but is no fault.
  char laps_why[timing_gates_fault_bytes + 100];
  const int laps = loaded ? track_lap_state(laps_why, sizeof laps_why) : 0;
  if (!loaded) {
    std::printf("%s: track refused\n", folder);
  } else if (laps == track_laps_unridable) {
    std::printf("%s: %s\n%s: track refused\n", folder, laps_why, folder);
    loaded = 0;
  } else {
    char hash[digest_hex_chars + 1];
    digest_to_hex(track_hash, hash);
    const int file_billboards = (int)billboards.count - first_file_billboard;
    const int file_statues = (int)statues.count - first_file_statue;
    const int flagger_count =
        (flaggers.start_billboard >= 0) + (flaggers.lap_billboard >= 0) + (int)course_flaggers.count;
    float lowest, highest;
    loaded_height_range(&track_field, &lowest, &highest);
    // SF and SN: the timing gates that start a robot's line segment, in
    // the first lap and in each later one.
    std::printf(
        "%s: track '%s', %dx%d heights at %g ft, heights %g to %g, %d tiles; %d gates in effect (F %d, N %d, SF %d, "
        "SN %d); %d slots, %d billboards, %d statues, %d flaggers, %d cameras, %d flares, map %s, %d decals; hash %s\n",
        folder, track_long_name, track_field.size, track_field.size, track_field.spacing, lowest, highest,
        track_field.tile_count, checkpoint_count, route.first_lap_gates,
        route.normal_lap_gates, route.first_lap_segments, route.normal_lap_segments, start_slot_count,
        file_billboards, file_statues, flagger_count, (int)track_cameras.count, (int)flares.count,
        map_texture ? "yes" : "no", track_field.decals.data ? (int)track_field.decals.count : 0, hash);
    // What a race reset reads next: the robots' lines for its skill. On a
    // track without gates the robots ride no line, and none is read.
    if (laps == track_without_gates)
      std::printf("%s: note: %s: laps are not timed and no robots' lines are read\n", folder, laps_why);
    else
      for (const std::string& lines : lines_files_in(path)) {
        int lines_faults = 0;
        bkdata_check_lines_of_loaded_track((path + "/" + lines).c_str(), (std::string(folder) + "/" + lines).c_str(),
                                           0, &lines_faults);
        *faults += lines_faults;
      }
  }
  if (loaded) note_unread_shading(folder, name, &track_field);
  // The script the race reset runs after the track loads, its top level
  // with the track still there for the natives it calls.
  if (is_file(path + "/frills.js")) *faults += !bkdata_check_script((std::string(folder) + "/frills.js").c_str());
  free_track_data();
  free_track_list();
  free_terrain(&track_field);
  shape_free_all();
  model_delete_stale(1);
  free_file_index();
  terrain_textures = saved;
  bkdata_track_roots_release();
  return loaded;
}

}  // namespace

int bkdata_check_track_loads(const char* folder) {
  int faults;
  return check_track_folder(folder, &faults);
}

int bkdata_check_track(const char* folder) {
  int faults;
  const int loaded = check_track_folder(folder, &faults);
  if (loaded && faults)
    std::printf("%s: %d fault%s above: the game would cut %s short or go without\n", folder, faults,
                faults == 1 ? "" : "s", faults == 1 ? "that file" : "those files");
  return loaded && !faults;
}

namespace {

const char* const track_file_kinds[] = {"billboards", "statues",  "timing_gates", "lighting",
                                        "cameras",    "flaggers", "terrain.hf",   "tilemap",
                                        "tileinfo",   "texturelist", "desc"};

// The header of terrain.hf, and the samples after it when it holds them.
int check_heights(const char* real, const char* path) {
  stream* s = stream_open(real, "rb");
  if (!s) {
    std::printf("%s: can't open\n", path);
    return 0;
  }
  int n = 0;
  float spacing = 0, minimum = 0, maximum = 0;
  const int first = message_ring.write_index;
  message_ring.repeats = 0;
  int good = read_terrain_header(s, real, &n, &spacing, &minimum, &maximum) &&
             terrain_header_is_sound(n, spacing, minimum, maximum);
  // What the header holds beyond its numbers, as the loader says it: a
  // warning is a fault, a note is none.
  const int warned = bkdata_print_console_since(path, first);
  if (!good) {
    char why[200];
    terrain_header_fault(real, why, sizeof why);
    bkdata_print_line(path, ("Bad height field parameters " + std::string(why)).c_str());
  } else {
    const uint64_t r = (uint64_t)terrain_size_for(n);
    const char* heights = "heights in terrain.png";
    if (stream_peekc(s) == ':') {
      heights = "heights in the file";
      if (stream_remaining(s) < 1 + 2 * r * r) {
        std::printf("%s: too short for a %d x %d grid\n", path, (int)r, (int)r);
        good = 0;
      }
    }
    if (good)
      std::printf("%s: terrain.hf, %d x %d heights at %g ft, heights %g to %g, %s\n", path, (int)r, (int)r, spacing,
                  minimum, maximum, heights);
  }
  stream_close(s);
  return good && !warned;
}

// The tilemap holds one tile byte for each of the 4^n ground cells.
int check_tilemap(const char* real, const char* path, const std::string& folder_name) {
  stream* s = stream_open(real, "rb");
  if (!s) {
    std::printf("%s: can't open\n", path);
    return 0;
  }
  uint64_t cells = 0;
  int highest = -1;
  uint8_t piece[65536];
  for (uint32_t got; (got = stream_read(s, piece, sizeof piece)) > 0;) {
    for (uint32_t k = 0; k < got; k++) highest = piece[k] > highest ? piece[k] : highest;
    cells += got;
  }
  const int intact = stream_verify(s);
  stream_close(s);
  if (!intact) {
    std::printf("%s: damaged\n", path);
    return 0;
  }
  int n = -1;
  for (int k = terrain_min_n; k <= terrain_max_n; k++)
    if (cells == (uint64_t)1 << (2 * k)) n = k;
  if (n < 0) {
    std::printf("%s: %llu bytes; a tilemap holds 4^n bytes for n %d..%d\n", path, (unsigned long long)cells,
                (int)terrain_min_n, (int)terrain_max_n);
    return 0;
  }
  // The terrain.hf the game would pair it with.
  const std::string hf = "@" + folder_name + "/terrain.hf";
  if (stream* h = stream_open(hf.c_str(), "rb")) {
    int hf_n = 0;
    float v[3];
    const int read = stream_scanf(h, "%d %f %f %f", &hf_n, &v[0], &v[1], &v[2]) == 4;
    stream_close(h);
    if (read && hf_n != n) {
      std::printf("%s: a %d x %d tilemap, but terrain.hf beside it has n %d\n", path, 1 << n, 1 << n, hf_n);
      return 0;
    }
  }
  // The tiles the game would pair it with: a cell past them shows the last.
  height_field tiles = {};
  const char* list = "tileinfo";
  stream* t = stream_open(("@" + folder_name + "/tileinfo").c_str(), "rb");
  if (t) {
    read_tileinfo(&tiles, t);
  } else if ((t = stream_open(("@" + folder_name + "/texturelist").c_str(), "rb"))) {
    list = "texturelist";
    read_texturelist(&tiles, t);
  }
  const int tile_count = tiles.tile_count;
  if (t) stream_close(t);
  free_terrain(&tiles);
  if (t && highest >= tile_count) {
    std::printf("%s: a cell names tile %d, but %s beside it has %d tiles (0..%d)\n", path, highest, list, tile_count,
                tile_count - 1);
    return 0;
  }
  std::printf("%s: tilemap, %d x %d cells, tiles 0..%d\n", path, 1 << n, 1 << n, highest);
  return 1;
}

// The cells of the tilemap beside a tile file that name tile `tile`, as
// the game reads them (0 without a tilemap).
uint32_t cells_naming_tile(const std::string& folder_name, int tile) {
  stream* s = stream_open(("@" + folder_name + "/tilemap").c_str(), "rb");
  if (!s) return 0;
  uint32_t cells = 0;
  uint8_t piece[65536];
  for (uint32_t got; (got = stream_read(s, piece, sizeof piece)) > 0;)
    for (uint32_t k = 0; k < got; k++) cells += piece[k] == tile;
  stream_close(s);
  return cells;
}

// A tileinfo cut inside an entry, as the loader says it: a fault where the
// tilemap beside it lays that tile, else a note. 1 when it is a fault.
int say_unclosed_tile(const char* path, const std::string& folder_name) {
  const int tile = tileinfo_unclosed_tile();
  if (tile < 0) return 0;
  const uint32_t cells = cells_naming_tile(folder_name, tile);
  char text[1000];
  if (!tileinfo_unclosed_text(path, cells, text, sizeof text)) return 0;
  bkdata_print_line(path, ((cells ? "Warning: " : "note: ") + std::string(text)).c_str());
  return cells > 0;
}

// tileinfo or texturelist: the tiles, their textures looked up; every
// warning of the reader is a fault.
int check_tiles(const char* real, const char* path, const std::string& kind, const std::string& folder_name) {
  stream* s = stream_open(real, "rb");
  if (!s) {
    std::printf("%s: can't open\n", path);
    return 0;
  }
  const terrain_texture_hooks saved = terrain_textures;
  terrain_textures = {};
  terrain_textures.load_texture = look_up_texture;
  found_textures.clear();
  missing_textures.clear();
  const int first = message_ring.write_index;
  message_ring.repeats = 0;
  height_field* tiles = new height_field();
  if (kind == "tileinfo")
    read_tileinfo(tiles, s);
  else
    read_texturelist(tiles, s);
  const int intact = stream_verify(s);
  stream_close(s);
  const int tile_count = tiles->tile_count;
  free_terrain(tiles);
  delete tiles;
  terrain_textures = saved;
  int faults = bkdata_print_console_since(path, first);
  faults += say_unclosed_tile(path, folder_name);
  if (!intact) {
    std::printf("%s: damaged: its compressed data break off or are corrupt\n", path);
    return 0;
  }
  if (tile_count == 0) {
    std::printf("%s: No tiles in '%s'\n", path, kind.c_str());
    return 0;
  }
  if (faults) {
    std::printf("%s: refused\n", path);
    return 0;
  }
  std::printf("%s: %s, %d tiles\n", path, kind.c_str(), tile_count);
  return 1;
}

// desc: the name the menus show.
int check_desc(const char* real, const char* path) {
  char name[track_long_name_bytes];
  stream* s = stream_open(real, "rb");
  if (!s) {
    std::printf("%s: can't open\n", path);
    return 0;
  }
  int length = 0;
  for (int c; length < (int)sizeof name - 1 && (c = stream_getc(s)) != EOF && c != '\r' && c != '\n' && c != 0;)
    name[length++] = (char)c;
  name[length] = 0;
  stream_close(s);
  bkdata_print_line(path, ("desc, long name '" + std::string(name) + "'").c_str());
  return 1;
}

// The object files of a track: billboards, statues, timing gates, lighting,
// cameras and flaggers, each through its reader alone.
int check_object_file(const char* real, const char* path, const std::string& kind, const std::string& folder_name) {
  const terrain_texture_hooks saved = terrain_textures;
  terrain_textures = {};
  terrain_textures.load_texture = look_up_texture;
  found_textures.clear();
  missing_textures.clear();
  free_track_data();
  growable_array_init(&billboard_extras, 2 * sizeof(int32_t), 16);
  growable_array_init(&billboards, sizeof(billboard), 16);
  growable_array_init(&statues, sizeof(statue), 16);
  growable_array_init(&course_flaggers, sizeof(course_flagger), 16);
  for (auto& row : statue_grid)
    for (auto& cell : row) growable_array_init(&cell, sizeof(int32_t), statue_grid_capacity);
  std::snprintf(track_folder, sizeof track_folder, "%s", folder_name.c_str());
  std::snprintf(track_source, sizeof track_source, "@%s", folder_name.c_str());
  const int first_line = message_ring.write_index;
  int opened = 0;
  char summary[200] = "";
  if (kind == "billboards") {
    opened = read_billboards(real);
    std::snprintf(summary, sizeof summary, "billboards, %d entries", (int)billboards.count);
  } else if (kind == "statues") {
    opened = read_statues(real);
    std::snprintf(summary, sizeof summary, "statues, %d entries", (int)statues.count);
  } else if (kind == "timing_gates") {
    opened = read_timing_gates(real);
    std::snprintf(summary, sizeof summary, "timing_gates, %d slots, %d gates read, %d in effect (F %d, N %d)",
                  start_slot_count, checkpoints_read, checkpoint_count, route.first_lap_gates,
                  route.normal_lap_gates);
  } else if (kind == "lighting") {
    opened = read_lighting(real);
    std::snprintf(summary, sizeof summary, "lighting, %d flares", flares.data ? (int)flares.count : 0);
  } else if (kind == "cameras") {
    opened = read_cameras(real);
    std::snprintf(summary, sizeof summary, "cameras, %d cameras", (int)track_cameras.count);
  } else if (kind == "flaggers") {
    opened = read_flaggers(real);
    std::snprintf(summary, sizeof summary, "flaggers, %d on the course", (int)course_flaggers.count);
  }
  // The readers warn and go on, and name every file they could not load;
  // a checked file must give no warning (a note is none).
  const int warned = bkdata_print_console_since(path, first_line);
  const int good = opened && !warned;
  if (!opened)
    std::printf("%s: can't open\n", path);
  else if (good)
    std::printf("%s: %s\n", path, summary);
  else
    std::printf("%s: refused\n", path);
  free_track_data();
  shape_free_all();
  model_delete_stale(1);
  free_file_index();
  terrain_textures = saved;
  return good;
}

}  // namespace

int bkdata_is_track_file_name(const char* path) {
  const std::string name = base_name(path);
  for (const char* kind : track_file_kinds)
    if (name == kind) return 1;
  return 0;
}

int bkdata_check_track_file(const char* path) {
  char real[PATH_MAX];
  // The file of a save cut short may be aside, or one of a mixed set: its
  // folder is made whole first, as the game's start makes it.
  if (realpath(parent_of(path).c_str(), real)) {
    const int recovery_line = message_ring.write_index;
    file_set_recover(real);
    bkdata_print_console_since(path, recovery_line);
  }
  if (!realpath(path, real) || !is_file(real)) {
    std::printf("%s: can't open\n", path);
    return 0;
  }
  const std::string file = real;
  const std::string folder = parent_of(file);
  const std::string kind = base_name(file), folder_name = base_name(folder);
  // Without the game data what the file names may be missing; that is said.
  bkdata_track_roots(folder, path);
  int good = 0;
  if (kind == "terrain.hf")
    good = check_heights(real, path);
  else if (kind == "tilemap")
    good = check_tilemap(real, path, folder_name);
  else if (kind == "tileinfo" || kind == "texturelist")
    good = check_tiles(real, path, kind, folder_name);
  else if (kind == "desc")
    good = check_desc(real, path);
  else
    good = check_object_file(real, path, kind, folder_name);
  bkdata_track_roots_release();
  return good;
}
