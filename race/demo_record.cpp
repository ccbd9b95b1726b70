// Writing demos.
#include "race/demo_record.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bike/rider.h"
#include "bike/state_history.h"
#include "core/file.h"
#include "core/file_replace.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "core/staging_sweep.h"
#include "race/demo_file.h"
#include "race/net_link.h"
#include "race/net_values.h"
#include "race/race_settings.h"
#include "race/race_state.h"
#include "race/rider_identity.h"
#include "terrain/erode_queue.h"
#include "terrain/track.h"

demo_recorder_state demo_recorder;
char demo_save_name[1024];

// The header holds a rider for every recorded slot, and playback gives each
// of its riders a slot: the file's rider limit is the slot count.
static_assert((int)demo_rider_max == (int)RIDER_SLOT_COUNT, "a demo header holds a rider a slot");

static const char default_demo[] = "@demos/default.bkdemo";

// A recording is written beside its demo in a staging file of its own and
// renamed over it only once whole, so a full disk or a crash never costs
// the demo already there, and two games recording at once never write
// into one file.
static void drop_recording() {
  if (demo_recorder.staged_path[0]) ::unlink(demo_recorder.staged_path);
  demo_recorder.staged_path[0] = 0;
}

static void stop_after_failure() {
  const int error = errno;
  console_failure("Demo recording stopped: can't write \"%.200s\": %s", demo_recorder.path,
                  error ? std::strerror(error) : "write failed");
  stream_close(demo_recorder.file);
  demo_recorder.file = nullptr;
  drop_recording();
}

static int home_file_exists(const char* name) {
  char* path = home_file_path(name);
  const int exists = path && access(path, F_OK) == 0;
  check_free(path);
  return exists;
}

// The moves stopping a recording makes among the demos of the per-user
// folder ("@demos/..." names): on disk, or on a list of the names alone,
// so what the demo list will show is worked out by the same steps.
struct demo_moves {
  int (*exists)(const char* name, void* context);
  void (*move)(const char* from, const char* to, void* context);
  void* context;
};

static int exists_on_disk(const char* name, void*) { return home_file_exists(name); }

// A file that exists and cannot be moved is named on the console.
static void move_on_disk(const char* from, const char* to, void*) {
  if (!rename_home_file(from, to))
    console_failure("Can't rename \"%.200s\" to \"%.200s\": %s", from, to, std::strerror(errno));
}

static const demo_moves disk_moves = {exists_on_disk, move_on_disk, nullptr};

// Moves one demo of the rotation, when it is there. "namedemo default"
// names the recording's own place: nothing moves.
static void move_demo(const demo_moves& m, const char* from, const char* to) {
  if (std::strcmp(from, to) != 0 && m.exists(from, m.context)) m.move(from, to, m.context);
}

static void rotate_backups(const demo_moves& m) {
  int n = demo_backups;
  n = n < 0 ? 0 : n > 100 ? 100 : n;
  char from[64], to[64];
  for (int i = n - 2; i >= 0; i--) {
    std::snprintf(from, sizeof from, "@demos/default%02d.bkdemo", i);
    std::snprintf(to, sizeof to, "@demos/default%02d.bkdemo", i + 1);
    move_demo(m, from, to);
  }
  if (n > 0) move_demo(m, default_demo, "@demos/default00.bkdemo");
}

// The demo "namedemo" asked for takes the default recording's place.
static void take_save_name(const demo_moves& m) {
  if (!demo_save_name[0]) return;
  char to[sizeof demo_save_name + 8];
  std::snprintf(to, sizeof to, "@demos/%s", demo_save_name);
  move_demo(m, default_demo, to);
}

static std::vector<std::string>::iterator listed(std::vector<std::string>* names, const char* name) {
  return std::find(names->begin(), names->end(), std::string(name + 1));
}

static int exists_listed(const char* name, void* context) {
  auto* names = static_cast<std::vector<std::string>*>(context);
  return listed(names, name) != names->end();
}

static void move_listed(const char* from, const char* to, void* context) {
  auto* names = static_cast<std::vector<std::string>*>(context);
  const auto there = listed(names, to);
  if (there != names->end()) names->erase(there);
  *listed(names, from) = to + 1;
}

static int recording_default() { return demo_recorder.file && !std::strcmp(demo_recorder.path, default_demo); }

void demo_names_after_stop(std::vector<std::string>* names) {
  const demo_moves m = {exists_listed, move_listed, names};
  if (recording_default()) {
    rotate_backups(m);
    if (!exists_listed(default_demo, names)) names->push_back(default_demo + 1);
  }
  take_save_name(m);
}

static int is_recorded(int slot) {
  if (!slot_rider(slot)) return 0;
  const int kind = rider_slot_kind[slot];
  if (!net_online) return kind == RIDER_LOCAL || kind == RIDER_ROBOT;
  if (own_start_position == RIDER_NO_SLOT) return kind == RIDER_REMOTE || kind == RIDER_ROBOT;
  return 1;
}

static void copy_text(char* out, size_t room, const char* in) {
  std::snprintf(out, room, "%s", in ? in : "");
}

static void note_stranded(const char* staged, void* list) {
  static_cast<std::vector<std::string>*>(list)->push_back(staged);
}

// The recordings of target that no running game writes: the staging files
// of writers that are gone, and the one fixed name earlier builds used.
static std::vector<std::string> stranded_recordings(const char* target) {
  std::vector<std::string> found;
  const std::string fixed = std::string(target) + ".new";
  if (::access(fixed.c_str(), F_OK) == 0) found.push_back(fixed);
  staging_files_stranded(target, note_stranded, &found);
  return found;
}

// A lap cut short is no lap: the attempt's recording goes, said once.
static void drop_unfinished_laps(const char* target) {
  for (const std::string& path : stranded_recordings(target)) {
    ::unlink(path.c_str());
    console_printf("Removed the recording of a lap cut short: \"%.300s\"\n", path.c_str());
  }
}

// 1 when the file at path starts with a demo header that reads.
static int has_demo_header(const char* path) {
  stream s;
  if (!stream_open_path(&s, path, "rb")) return 0;
  static demo_header h;
  char reason[256];
  const int ok = demo_header_read(&s, &h, nullptr, reason, sizeof reason);
  stream_close_file(&s);
  return ok;
}

void demo_keep_stranded_recordings() {
  char* target = home_file_path(default_demo);
  if (!target) return;
  int next = 0;
  for (const std::string& path : stranded_recordings(target)) {
    if (!has_demo_header(path.c_str())) {
      ::unlink(path.c_str());
      console_printf("Removed the recording of a race cut short before its header was written: \"%.300s\"\n",
                     path.c_str());
      continue;
    }
    char name[64];
    char* kept = nullptr;
    for (; next < 100 && !kept; next++) {
      std::snprintf(name, sizeof name, "@demos/unfinished%02d.bkdemo", next);
      char* candidate = home_file_path(name);
      if (candidate && ::access(candidate, F_OK) != 0 && errno == ENOENT) kept = candidate;
      else check_free(candidate);
    }
    if (!kept) {
      console_failure("Can't keep the recording of a race cut short: demos/unfinished00 to 99 are all taken; it "
                      "stays as \"%.300s\"",
                      path.c_str());
      continue;
    }
    if (std::rename(path.c_str(), kept) == 0)
      console_printf("Kept the recording of a race cut short as \"%s\"\n", name + 1);
    else
      console_failure("Can't keep the recording of a race cut short (\"%.300s\"): %s", path.c_str(),
                      std::strerror(errno));
    check_free(kept);
  }
  check_free(target);
}

void demo_start_recording() {
  if (demo_recorder.file) demo_stop_recording();
  if (time_trial)
    std::snprintf(demo_recorder.path, sizeof demo_recorder.path, "@%s/lastlap.bkdemo", track_folder);
  else
    std::snprintf(demo_recorder.path, sizeof demo_recorder.path, "%s", default_demo);
  demo_recorder.staged_path[0] = 0;
  char* target = home_file_path(demo_recorder.path);
  const int have_target = target != nullptr;
  if (target && time_trial) drop_unfinished_laps(target);
  char* staged = nullptr;
  errno = 0;
  int fd = -1;
  if (target) {
    make_parent_folders(target);
    fd = staging_file_create(target, &staged);
  }
  const int error = errno;
  if (fd >= 0) {
    ::close(fd);
    std::snprintf(demo_recorder.staged_path, sizeof demo_recorder.staged_path, "%s", staged);
  }
  check_free(staged);
  check_free(target);
  demo_recorder.file = static_cast<stream*>(check_malloc(sizeof(stream)));
  if (fd < 0 || !demo_recorder.file || !stream_open_path(demo_recorder.file, demo_recorder.staged_path, "wb")) {
    const int open_error = fd < 0 ? error : errno;
    console_failure("Can't record demo \"%.200s\": %s", demo_recorder.path,
                    !have_target ? "no per-user folder" : open_error ? std::strerror(open_error) : "can't open");
    check_free(demo_recorder.file);
    demo_recorder.file = nullptr;
    drop_recording();
    return;
  }
  static demo_header h;
  std::memset(&h, 0, sizeof h);
  h.version = demo_version;
  h.race_length_ticks = race_clock.race_length_ticks;
  h.race_laps = race_clock.race_laps;
  h.gate_drop_tick = race_clock.gate_drop_tick;
  copy_text(h.track, sizeof h.track, track_folder);
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++) {
    demo_recorder.recorded_index[slot] = -1;
    if (!is_recorded(slot)) continue;
    const rider* r = slot_rider(slot);
    demo_rider& d = h.riders[h.rider_count];
    copy_text(d.bike, sizeof d.bike, rider_bike_model_name(r));
    copy_text(d.number, sizeof d.number, rider_number_text(r));
    copy_text(d.name, sizeof d.name, rider_names[slot]);
    rider_identity who = {};
    if (net_online && race_net.rider_info && race_net.rider_info(slot, &who)) {
      copy_text(d.gear_skin, sizeof d.gear_skin, who.gear_skin);
      copy_text(d.helmet_skin, sizeof d.helmet_skin, who.helmet_skin);
      copy_text(d.bike_skin, sizeof d.bike_skin, who.bike_skin);
      copy_text(d.wheels_skin, sizeof d.wheels_skin, who.wheels_skin);
    } else {
      copy_text(d.gear_skin, sizeof d.gear_skin, rider_gear_skin_name(r));
      copy_text(d.helmet_skin, sizeof d.helmet_skin, rider_helmet_skin_name(r));
      copy_text(d.bike_skin, sizeof d.bike_skin, rider_bike_skin_name(r));
      copy_text(d.wheels_skin, sizeof d.wheels_skin, rider_wheels_skin_name(r));
    }
    demo_recorder.recorded_index[slot] = (int16_t)h.rider_count++;
  }
  demo_recorder.previous_length = 0;
  if (!demo_header_write(demo_recorder.file, &h)) {
    stop_after_failure();
    return;
  }
  // Offline nobody else says how deep the ruts are: the replay must dig
  // as this race does.
  if (!net_online) {
    char text[32];
    std::snprintf(text, sizeof text, "erode %d", erosion_level);
    demo_write_chunk(demo_chunk_command, text, (uint32_t)std::strlen(text));
    // Offline the race times every recorded rider, and says so here.
    demo_write_chunk(demo_chunk_crossings, nullptr, 0);
  }
  if (demo_recorder.file && stream_flush(demo_recorder.file) != 0) stop_after_failure();
}

void demo_write_chunk(int type, const void* data, uint32_t length) {
  if (!demo_recorder.file) return;
  if (!demo_chunk_write(demo_recorder.file, &demo_recorder.previous_length, race_clock.current_tick, type, data,
                        length))
    stop_after_failure();
}

// One states chunk of every recorded rider's entries not yet written,
// oldest first; none when nothing is pending. The histories outlive the
// riders, so a stop after shut-down freed them still keeps their last
// states.
static void write_pending() {
  static uint8_t buffer[RIDER_SLOT_COUNT * state_history_size * demo_state_entry_bytes];
  uint32_t length = 0;
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++) {
    state_history& h = state_histories[slot];
    const int index = demo_recorder.recorded_index[slot];
    if (index < 0) continue;
    const int count = h.count < 0 ? 0 : h.count > state_history_size ? state_history_size : h.count;
    for (int k = count - 1; k >= 0; k--) {
      const int e = ((h.head - k) % state_history_size + state_history_size) % state_history_size;
      if (h.ticks[e] < 0) continue;
      uint8_t* p = buffer + length;
      p[0] = (uint8_t)index;
      demo_put_u32(p + 1, (uint32_t)h.ticks[e]);
      std::memcpy(p + 5, h.poses[e].bytes, packed_pose_size);
      length += demo_state_entry_bytes;
    }
    h.count = 0;
  }
  if (length == 0) return;
  demo_write_chunk(demo_chunk_states, buffer, length);
  if (demo_recorder.file && stream_flush(demo_recorder.file) != 0) stop_after_failure();
}

void demo_write_states(int force) {
  if (!demo_recorder.file) return;
  const int32_t tick = race_clock.current_tick;
  if (force || tick % 4 == 0) {
    for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++) {
      const rider* r = slot_rider(slot);
      if (!r || (rider_slot_kind[slot] != RIDER_LOCAL && rider_slot_kind[slot] != RIDER_ROBOT)) continue;
      packed_pose p;
      rider_pack_pose(r, &p);
      add_state_to_history(slot, &p, tick);
    }
  }
  if (!force && tick % 16 != 0) return;
  write_pending();
}

void demo_stop_recording() {
  if (demo_recorder.file) {
    // The last eighth of a second is already packed: keep it.
    write_pending();
    if (demo_recorder.file) {
      errno = 0;
      const int closed = stream_close_file(demo_recorder.file) == 0;
      const int error = errno;
      check_free(demo_recorder.file);
      demo_recorder.file = nullptr;
      char* to = home_file_path(demo_recorder.path);
      if (!closed) {
        console_failure("Demo recording: can't finish \"%.200s\": %s", demo_recorder.path,
                        error ? std::strerror(error) : "write failed");
        drop_recording();
      } else {
        // Whole: only now do the demos before it move along.
        if (!std::strcmp(demo_recorder.path, default_demo)) rotate_backups(disk_moves);
        if (!to || std::rename(demo_recorder.staged_path, to) != 0) {
          console_failure("Demo recording: can't keep \"%.200s\": %s", demo_recorder.path, std::strerror(errno));
          drop_recording();
        }
        demo_recorder.staged_path[0] = 0;
      }
      check_free(to);
    }
  }
  take_save_name(disk_moves);
  demo_save_name[0] = 0;
}

void demo_write_crossing(const rider* r, int32_t crossing, int32_t tick) {
  if (!demo_recorder.file || net_online || !r || r->slot < 0 || r->slot >= RIDER_SLOT_COUNT) return;
  const int index = demo_recorder.recorded_index[r->slot];
  if (index < 0) return;
  uint8_t entry[demo_crossing_entry_bytes];
  entry[0] = (uint8_t)index;
  demo_put_u32(entry + 1, (uint32_t)crossing);
  demo_put_u32(entry + 5, (uint32_t)tick);
  demo_write_chunk(demo_chunk_crossings, entry, sizeof entry);
}

void demo_terrain_edit(const uint8_t* bytes, int32_t length) {
  erode_queue_add_stroke(bytes, length);
  if (!net_online && length > 0) demo_write_chunk(demo_chunk_terrain, bytes, (uint32_t)length);
}
