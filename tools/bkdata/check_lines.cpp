// bkdata check on a lines file ("lines_*"): the track folder beside it is
// loaded headless for its segments, read as the game reads that folder
// (a per-user folder's track over the game data), then the file goes
// through the game's own reader. Prints the lines and samples of each
// segment, or each fault the reader names with its line.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/model.h"
#include "core/file_index.h"
#include "core/message_ring.h"
#include "robot/lines.h"
#include "terrain/height_field.h"
#include "terrain/shape.h"
#include "terrain/terrain_files.h"
#include "terrain/track.h"
#include "tools/bkdata/commands.h"

int bkdata_is_lines_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return std::strncmp(slash ? slash + 1 : path, "lines_", 6) == 0;
}

int bkdata_check_lines_of_loaded_track(const char* path, const char* shown, int per_segment, int* faults) {
  const int first = message_ring.write_index;
  message_ring.repeats = 0;
  std::string refusal;
  int met = 0;
  lines_load_from(path, &refusal, &met);
  // The reader names each fault on the console, with its line; a refusal
  // it gave no line for (no file, no segments) is said here, and is one
  // fault though the reader counted none, as is a header for another track.
  const int said = bkdata_print_console_since(shown, first);
  if (faults) *faults = refusal.empty() ? 0 : std::max(met, 1);
  if (!refusal.empty()) {
    if (!said) bkdata_print_line(shown, refusal.c_str());
    return 0;
  }
  std::string summary;
  int lines = 0;
  for (int32_t k = 0; k < route_library_segments(); k++) {
    int used = 0;
    long samples = 0;
    for (int i = 0; i < line_slots_per_segment; i++) {
      const line_record& r = library_segment_slots(k)[i];
      used += r.sample_count > 0;
      samples += r.sample_count;
    }
    lines += used;
    char part[64];
    std::snprintf(part, sizeof part, "%s%d: %d lines %ld samples", k ? "; " : "", k, used, samples);
    summary += part;
  }
  if (per_segment)
    std::printf("%s: lines, %d in %d segments (%s)\n", shown, lines, route_library_segments(), summary.c_str());
  else
    std::printf("%s: lines, %d in %d segments\n", shown, lines, route_library_segments());
  return 1;
}

int bkdata_check_lines(const char* path) {
  char real[PATH_MAX];
  if (!realpath(path, real)) {
    std::printf("%s: can't open\n", path);
    return 0;
  }
  const std::string file = real;
  const std::string folder = file.substr(0, file.rfind('/'));
  const std::string name = folder.substr(folder.rfind('/') + 1);
  if (name.empty() || name.size() >= sizeof track_folder) {
    std::printf("%s: not in a track folder\n", path);
    return 0;
  }
  // Without the game data the track may still load; what it lacks is said.
  bkdata_track_roots(folder, path);
  const terrain_texture_hooks saved = terrain_textures;
  // Nothing of the track but its segments matters here: no texture is
  // looked up, nor said missing.
  terrain_textures = {};
  const int first = message_ring.write_index;
  message_ring.repeats = 0;
  int good = 0;
  if (!load_track()) {
    // Why not is the loader's to say.
    bkdata_print_console_since(path, first);
    std::printf("%s: the track folder '%s' did not load\n", path, folder.c_str());
  } else {
    good = bkdata_check_lines_of_loaded_track(file.c_str(), path, 1);
  }
  free_track_data();
  free_terrain(&track_field);
  shape_free_all();
  model_delete_stale(1);
  free_file_index();
  terrain_textures = saved;
  bkdata_track_roots_release();
  return good;
}
