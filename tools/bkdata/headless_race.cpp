// Opening and closing the headless race the track generators ride.
#include "tools/bkdata/headless_race.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "assets/model.h"
#include "assets/texture.h"
#include "bike/rider.h"
#include "core/file_index.h"
#include "core/race_clock.h"
#include "bike/running_order.h"
#include "race/game_state.h"
#include "race/links.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "robot/auto_pilot.h"
#include "robot/lines.h"
#include "terrain/dynamics_world.h"
#include "terrain/erode_queue.h"
#include "terrain/shape.h"

// Terrain texture ids without GL: one number per name, as a texture table
// would hand out, so tiles that share a texture still share its id.
static std::map<std::string, uint32_t> texture_ids;
// Hands out an id per texture name: a name already in the table gets its stored id back, and a new
// one gets the table's size plus one. Under C++17 the right side of the assignment is evaluated
// before the insert, so "grass" gets 1, "rock" 2, and "grass" again 1.
static uint32_t fake_texture(const char* name) {
  auto it = texture_ids.find(name);
  if (it != texture_ids.end()) return it->second;
  return texture_ids[name] = (uint32_t)texture_ids.size() + 1;
}

int headless_race_open(headless_race* race, const char* data_root, const char* home, const char* track_name,
                       int learn_lines) {
  // The variables are set before the file index is rebuilt below, so that the index is built under
  // the new data root and home.
  setenv("BK_HOME", data_root, 1);
  setenv("XDG_DATA_HOME", home, 1);
  setenv("PAVO_LOGFILE", (std::string(">") + home + "/log.txt").c_str(), 1);
  // Drops any index built for earlier roots.
  free_file_index();

  // The game's hooks are kept in `race` so that headless_race_close can put them back.
  race->saved_textures = terrain_textures;
  terrain_textures = {};
  // Ids restart at 1 for each race.
  texture_ids.clear();
  terrain_textures.load_texture = fake_texture;
  // The result is only recorded: the setup below runs even when the world did not open, so closing
  // stays valid.
  const int ok = dynamics_open() == 1;
  file_index_build();
  race_links_clear();
  robot_install_hooks();
  race_clock = {};
  running_order_clear();
  game_state.track_dir = nullptr;
  ::learn_lines = learn_lines;
  // The track name is cut to fit race_track_choice.
  std::snprintf(race_track_choice, sizeof race_track_choice, "%s", track_name);
  // Every slot starts remote; a caller picks its local rider through its own line-up.
  for (int i = 0; i < RIDER_SLOT_COUNT; i++) rider_slot_kind[i] = RIDER_REMOTE;
  return ok;
}

void headless_race_close(const headless_race* race) {
  rider_slots_free();
  // Riders and the track are freed before the shape and asset caches, and the dynamics world is
  // closed after them.
  free_track();
  erode_queue_reset();
  shape_free_all();
  model_delete_stale(1);
  texture_delete_stale(1);
  free_file_index();
  race_links_clear();
  dynamics_close();
  // The texture hooks are restored last.
  terrain_textures = race->saved_textures;
}
