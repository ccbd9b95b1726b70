// Shared fixtures of the race tests.
#include "race/test_support_race.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "assets/model.h"
#include "assets/texture.h"
#include "bike/rider.h"
#include "bike/rider_build.h"
#include "bike/state_history.h"
#include "core/file_index.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "bike/running_order.h"
#include "race/bike_setup.h"
#include "race/demo_file.h"
#include "race/demo_playback.h"
#include "race/demo_record.h"
#include "race/game_state.h"
#include "race/links.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "terrain/dynamics_world.h"
#include "terrain/erode_queue.h"
#include "terrain/height_field.h"
#include "terrain/shape.h"
#include "terrain/tiles.h"
#include "terrain/track.h"
#include "testing/test_env.h"

namespace {

std::map<std::string, uint32_t> fake_ids;
// Ids are handed out as 1, 2, 3 in order of first request, and a name asked for again gets its
// earlier id, so no image is ever loaded and no id is zero.
uint32_t fake_texture(const char* name) {
  auto it = fake_ids.find(name);
  if (it != fake_ids.end()) return it->second;
  const uint32_t id = (uint32_t)fake_ids.size() + 1;
  fake_ids[name] = id;
  return id;
}
// Holds the real texture hooks from open to close, where they are put back.
terrain_texture_hooks saved_hooks;

}  // namespace

bool race_test_make_data() {
  // The result is cached for the whole process: -1 means not yet tried, only 1 counts as success,
  // and a failure is never retried.
  static int made = -1;
  if (made < 0) made = test_make_game_data(std::getenv("BK_HOME"));
  return made == 1;
}

void race_test_open() {
  ASSERT_TRUE(race_test_make_data()) << "bkdata build failed";
  ASSERT_EQ(dynamics_open(), 1);
  saved_hooks = terrain_textures;
  // Every hook is cleared except load_texture, which hands out fake ids.
  terrain_textures = {};
  terrain_textures.load_texture = fake_texture;
  file_index_build();
  race_links_clear();
  race_clock = {};
  running_order_clear();
  game_state.track_dir = nullptr;
  track_folder[0] = 0;
  game_state.viewed_slot = RIDER_NO_SLOT;
  // The same track race_test_copy_track copies from.
  std::snprintf(race_track_choice, sizeof race_track_choice, "quarrybend");
  for (int i = 0; i < RIDER_SLOT_COUNT; i++) rider_slot_kind[i] = 1;
}

void race_test_close() {
  // Demo playback and recording stop before the riders are freed, and the world is closed last.
  demo_close_playback();
  demo_stop_recording();
  rider_slots_free();
  free_track();
  free_track_list();
  erode_queue_reset();
  shape_free_all();
  model_delete_stale(1);
  texture_delete_stale(1);
  free_file_index();
  terrain_textures = saved_hooks;
  race_links_clear();
  dynamics_close();
}

rider* race_test_recorded_rider(int slot) {
  // The third argument is 0 here, where the other fixtures pass 1.
  rider* r = rider_create(bike_name_alias("crf250"), (unsigned)slot, 0, "77", nullptr, nullptr, nullptr, nullptr);
  if (!r) return nullptr;
  rider_slots[slot] = r;
  rider_slot_kind[slot] = RIDER_REMOTE;
  // Deactivated so the world's stepping leaves the rider alone, as it does demo riders.
  rider_deactivate(r);
  return r;
}

std::string race_test_copy_track(const std::string& name, long terrain_bytes) {
  namespace fs = std::filesystem;
  const fs::path root = std::getenv("BK_HOME");
  std::error_code ec;
  // Errors land in ec and are ignored, so the name is returned even when the copy failed.
  fs::remove_all(root / name, ec);
  fs::copy(root / "quarrybend", root / name, fs::copy_options::recursive, ec);
  // Truncates terrain.hf to the given size; 0 or a negative size keeps the file whole.
  if (terrain_bytes > 0) fs::resize_file(root / name / "terrain.hf", (uintmax_t)terrain_bytes, ec);
  return name;
}

std::string race_test_console_since(int first) {
  std::string text;
  // Walks from first to the ring's write index, wrapping at message_ring_size; first equal to the
  // write index gives an empty string.
  for (int k = first; k != message_ring.write_index; k = (k + 1) % message_ring_size)
    text += std::string(message_ring.lines[k]) + "\n";
  return text;
}

std::string race_test_u32(uint32_t v) {
  std::string s(4, 0);
  // demo_put_u32 writes its four bytes into the string's own buffer.
  demo_put_u32(reinterpret_cast<uint8_t*>(&s[0]), v);
  return s;
}
