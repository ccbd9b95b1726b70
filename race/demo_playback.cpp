// Playing demos back, and the seek a skip through them starts with.
#include "race/demo_playback.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/packed_pose.h"
#include "bike/rider.h"
#include "bike/rider_timing.h"
#include "bike/state_history.h"
#include "bike/wheel_contacts.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "platform/log.h"
#include "race/demo_record.h"
#include "race/game_state.h"
#include "race/race_state.h"
#include "race/rider_identity.h"
#include "race/sound_link.h"
#include "terrain/erode_queue.h"
#include "terrain/ruts.h"
#include "terrain/track.h"

// Holds the one demo being played in demo_player and reads it a little ahead of the race clock.
// Opening reads the header, resets the read position to the header's end, and copies the race
// length, laps and gate drop into race_clock. Each demo_read_ahead call then either walks
// version-6 chunks or reads whole per-tick records for versions 4 and 5. Chunks are dispatched by
// type into state history, the console, erosion_level, the erode queue and per-slot crossings,
// which timing collects through demo_take_crossing. demo_map_rider must place riders in slots
// before reading, since slot_of skips unplaced ones. demo_seek moves the read position back or
// forward for a skip.
demo_player_state demo_player;
// Used by demo_open_playback when no demo argument was given; an empty string means no choice.
char demo_playback_choice[256];

// Set when the chunks ran out; a new file or a seek clears it.
static int chunks_ended;

// Crossings read ahead of the clock, per slot, until its rider is timed at
// them. The read-ahead keeps within a second of the clock, where a rider
// makes a gate or two; a file that crowds more in has the rest dropped,
// said once.
namespace {
struct demo_due_crossing {
  int32_t crossing, tick;
};
enum { demo_due_crossing_max = 16 };
demo_due_crossing demo_due_crossings[RIDER_SLOT_COUNT][demo_due_crossing_max];
int demo_due_crossing_count[RIDER_SLOT_COUNT];
// Cleared on each open, so the dropped-crossings line is logged at most once per file.
int demo_crossings_dropped_said;

void forget_due_crossings() {
  for (int& n : demo_due_crossing_count) n = 0;
}
}  // namespace

static int installed_track(const char* folder) { return track_folder_index(folder) >= 0; }

// Clearing rider_count and track means demo_next_rider_identity and slot_of find no riders until
// the next open.
void demo_close_playback() {
  if (demo_player.file) stream_close(demo_player.file);
  demo_player.file = nullptr;
  demo_player.header.rider_count = 0;
  demo_player.header.track[0] = 0;
  demo_player.next_rider = 0;
  demo_player.carries_crossings = 0;
  forget_due_crossings();
  demo_playback.playing = 0;
}

// say_missing: the player named this demo, so a file that does not open
// is said like a damaged one (a missing ghost or default demo is not news).
static int open_playback_file(const char* name, int say_missing) {
  demo_close_playback();
  // Every rider starts unplaced, so slot_of returns -1 for each until demo_map_rider sets its
  // slot.
  for (demo_rider& r : demo_player.header.riders) r.slot = -1;
  // Cleared so a failed open that sets no errno is reported as "can't open", not with an older
  // error.
  errno = 0;
  stream* s = stream_open(name, "rb");
  if (!s) {
    const int error = errno;
    if (say_missing)
      console_printf("Can't play demo \"%.200s\": %s\n", name, error ? std::strerror(error) : "can't open");
    return 0;
  }
  char reason[128];
  if (!demo_header_read(s, &demo_player.header, installed_track, reason, sizeof reason)) {
    console_printf("Can't play demo \"%.200s\": %s\n", name, reason);
    stream_close(s);
    // The refused read may have filled part of the header, so the count and track are cleared
    // again.
    demo_player.header.rider_count = 0;
    demo_player.header.track[0] = 0;
    return 0;
  }
  demo_player.file = s;
  // The body starts at the header's end, and the first chunk's word was XORed with 0.
  demo_player.next_chunk_offset = demo_player.header.length;
  demo_player.previous_length = 0;
  // -1 means no states chunk has been read yet; read_states uses it to place the clock or the
  // ghost's offset.
  demo_player.first_chunk_tick = -1;
  demo_player.tick_offset = 0;
  demo_player.next_tick = -1;
  demo_player.last_terrain_chunk = 0;
  // INT32_MIN never passes the 64-tick limit, so the first calls are not held back.
  demo_player.read_ahead_tick = INT32_MIN;
  demo_player.next_rider = 0;
  demo_player.ghost = 0;
  chunks_ended = 0;
  demo_player.damage_logged_at = -1;
  demo_player.carries_crossings = 0;
  forget_due_crossings();
  demo_crossings_dropped_said = 0;
  demo_playback.playing = 1;
  // Versions 5 and 6 carry the same pose.
  demo_playback.version = demo_player.header.version == 4 ? 4 : 5;
  // The race clock takes its length, laps and gate drop from the header.
  race_clock.race_length_ticks = demo_player.header.race_length_ticks;
  race_clock.race_laps = demo_player.header.race_laps;
  race_clock.gate_drop_tick = demo_player.header.gate_drop_tick;
  return 1;
}

int demo_open_playback_file(const char* name) { return open_playback_file(name, 0); }

// The name comes from the demo argument first, then the player's choice, then fastlap in a time
// trial or the default demo. Only the first two are reported when missing.
int demo_open_playback() {
  const char* name = game_state.demo_argument;
  if (!name && demo_playback_choice[0]) name = demo_playback_choice;
  const int chosen = name != nullptr;
  // Room for the folder plus "@" and "/fastlap.bkdemo", 16 bytes, with spare.
  char fast[track_folder_bytes + 32];
  if (!name) {
    if (time_trial) {
      std::snprintf(fast, sizeof fast, "@%s/fastlap.bkdemo", track_folder);
      name = fast;
    } else {
      name = "@demos/default.bkdemo";
    }
  }
  return open_playback_file(name, chosen);
}

const char* demo_open_for_reset() {
  return demo_open_playback() ? demo_player.header.track : nullptr;
}

int demo_open_ghost(const char* name) {
  if (!demo_open_playback_file(name)) return 0;
  demo_player.ghost = 1;
  return 1;
}

// Hands out header riders in order, one per call, until rider_count is reached. Empty skins and
// bike become null, while number and name are passed even when empty.
int demo_next_rider_identity(rider_identity* out, int* demo_index) {
  if (!demo_player.file || demo_player.next_rider >= demo_player.header.rider_count) return 0;
  const int i = demo_player.next_rider++;
  const demo_rider& r = demo_player.header.riders[i];
  auto or_null = [](const char* s) { return s[0] ? s : nullptr; };
  out->bike = or_null(r.bike);
  out->number = r.number;
  out->name = r.name;
  out->gear_skin = or_null(r.gear_skin);
  out->helmet_skin = or_null(r.helmet_skin);
  out->bike_skin = or_null(r.bike_skin);
  out->wheels_skin = or_null(r.wheels_skin);
  *demo_index = i;
  return 1;
}

void demo_map_rider(int demo_index, int slot) {
  // Bounded by the array, not by rider_count; slot_of checks the count when the slot is used.
  if (demo_index >= 0 && demo_index < demo_rider_max) demo_player.header.riders[demo_index].slot = slot;
}

// The slot a demo rider index plays in, or -1.
static int slot_of(int index) {
  if (index < 0 || index >= demo_player.header.rider_count) return -1;
  const int slot = demo_player.header.riders[index].slot;
  return slot >= 0 && slot < RIDER_SLOT_COUNT ? slot : -1;
}

static void read_states(const demo_chunk& c) {
  stream* s = demo_player.file;
  // Only the first states chunk read after an open places time: in a time trial the offset maps
  // its tick onto the clock (clock 500, chunk tick 100, offset 400), otherwise the clock jumps to
  // the chunk.
  if (demo_player.first_chunk_tick == -1) {
    demo_player.first_chunk_tick = c.tick;
    // The ghost starts with the attempt; a demo starts where it was recorded.
    if (time_trial) demo_player.tick_offset = (int64_t)race_clock.current_tick - c.tick;
    else race_clock.current_tick = c.tick;
  }
  // read_ahead_chunks calls this only for lengths that are whole multiples of 44, so the count
  // loses nothing.
  for (uint32_t k = 0; k < c.length / demo_state_entry_bytes; k++) {
    uint8_t e[demo_state_entry_bytes];
    // A short read ends the chunk early; the caller still advances by the head's length.
    if (stream_read(s, e, sizeof e) != sizeof e) return;
    const int slot = slot_of(e[0]);
    // The stored tick is signed. With offset 400, a stored 116 plays at 516, and results outside 0
    // to INT32_MAX are skipped.
    const int64_t tick = (int64_t)(int32_t)demo_read_u32(e + 1) + demo_player.tick_offset;
    if (slot < 0 || tick < 0 || tick > INT32_MAX) continue;
    packed_pose p;
    std::memcpy(p.bytes, e + 5, packed_pose_size);
    add_state_to_history(slot, &p, (int32_t)tick);
  }
}

static void read_text(const demo_chunk& c) {
  char text[demo_text_bytes + 1];
  // At most 1023 bytes are kept, and text has one byte more for the terminator.
  const uint32_t want = c.length < (uint32_t)demo_text_bytes ? c.length : (uint32_t)demo_text_bytes;
  const uint32_t got = stream_read(demo_player.file, text, want);
  text[got] = 0;
  if (c.type == demo_chunk_text) {
    console_print(text);
    return;
  }
  // A command must have been read whole: one longer than 1023 bytes, and so cut, is ignored.
  if (got != c.length || std::strncmp(text, "erode ", 6) != 0) return;
  char* end;
  const long long v = std::strtoll(text + 6, &end, 10);
  if (end == text + 6) return;
  // As "--erode": 0..100, times 1024.
  erosion_level = (int)(v < 0 ? 0 : v > 102400 ? 102400 : v);
}

static void read_terrain(const demo_chunk& c) {
  // The size must lie within the rut message bounds, which also keeps the read inside bytes.
  if (c.length < rut_message_head_bytes || c.length > rut_message_max_bytes) return;
  // Offsets only grow while reading forward, so after a seek back, strokes already queued are not
  // queued again.
  if (c.offset <= demo_player.last_terrain_chunk) return;
  uint8_t bytes[rut_message_max_bytes];
  if (stream_read(demo_player.file, bytes, c.length) != c.length) return;
  demo_player.last_terrain_chunk = c.offset;
  erode_queue_add_stroke(bytes, (int32_t)c.length);
}

static void read_crossings(const demo_chunk& c) {
  // The recording's opening word: its riders are timed from here on.
  if (c.length == 0) {
    demo_player.carries_crossings = 1;
    return;
  }
  // The ghost's ticks are placed by its first states; none come before them.
  if (demo_player.first_chunk_tick == -1 && time_trial) return;
  // Each 9-byte entry holds a rider index, a crossing index and a tick, with the ghost offset
  // added as for states.
  for (uint32_t k = 0; k < c.length / demo_crossing_entry_bytes; k++) {
    uint8_t e[demo_crossing_entry_bytes];
    if (stream_read(demo_player.file, e, sizeof e) != sizeof e) return;
    const int slot = slot_of(e[0]);
    const uint32_t crossing = demo_read_u32(e + 1);
    const int64_t tick = (int64_t)(int32_t)demo_read_u32(e + 5) + demo_player.tick_offset;
    if (slot < 0 || crossing >= (uint32_t)rider_timing_index_limit || tick < 0 || tick > INT32_MAX) continue;
    int& n = demo_due_crossing_count[slot];
    // Once a slot holds 16 crossings, the rest are dropped until timing takes some.
    if (n == demo_due_crossing_max) {
      if (!demo_crossings_dropped_said)
        log_printf("Demo: more crossings at once than playback keeps for a rider, at byte %lld; the rest are dropped\n",
                   (long long)c.offset);
      demo_crossings_dropped_said = 1;
      continue;
    }
    demo_due_crossings[slot][n++] = {(int32_t)crossing, (int32_t)tick};
  }
}

int demo_carries_crossings() { return demo_player.file && demo_player.carries_crossings; }

// Takes the earliest crossing at or before tick, not the first stored, and shifts the rest down in
// order. Example: stored ticks 50, 40, 90 at tick 60 give 40, then 50, while 90 waits.
int demo_take_crossing(int slot, int32_t tick, int32_t* crossing, int32_t* at) {
  if (slot < 0 || slot >= RIDER_SLOT_COUNT) return 0;
  demo_due_crossing* list = demo_due_crossings[slot];
  int& n = demo_due_crossing_count[slot];
  int best = -1;
  for (int i = 0; i < n; i++)
    if (list[i].tick <= tick && (best < 0 || list[i].tick < list[best].tick)) best = i;
  if (best < 0) return 0;
  *crossing = list[best].crossing;
  *at = list[best].tick;
  for (int i = best + 1; i < n; i++) list[i - 1] = list[i];
  n--;
  return 1;
}

// A ghost never counts as played out, even after its chunks run out.
int demo_played_out() { return demo_player.file && !demo_player.ghost && chunks_ended; }

static void read_ahead_chunks() {
  // At most 128 chunks per call.
  for (int n = 0; n < 128; n++) {
    // Once states have placed the timeline, reading stops when the last chunk read is more than 64
    // ticks past the clock.
    if (demo_player.first_chunk_tick != -1 && demo_player.read_ahead_tick > (int64_t)race_clock.current_tick + 64)
      return;
    demo_chunk c;
    const int r = demo_chunk_read_head(demo_player.file, demo_player.next_chunk_offset, demo_player.previous_length, &c);
    chunks_ended = r <= 0;
    if (r == 0) return;
    if (r < 0) {
      // Each damaged offset is logged once, however often the reader comes back to it; the fuzz
      // test compares it with the check's damage_offset.
      if (demo_player.damage_logged_at != demo_player.next_chunk_offset)
        log_printf("Demo ends at byte %lld: a chunk is cut short\n", (long long)demo_player.next_chunk_offset);
      demo_player.damage_logged_at = demo_player.next_chunk_offset;
      return;
    }
    const int64_t tick = (int64_t)c.tick + demo_player.tick_offset;
    // States chunks with a negative tick are passed over, as are states whose length is not a
    // multiple of 44, crossings whose length is not a multiple of 9, and unknown types. Crossings
    // are taken whatever their tick.
    if (tick >= 0 || c.type != demo_chunk_states) {
      if (c.type == demo_chunk_states && c.length % demo_state_entry_bytes == 0 && c.tick >= 0) read_states(c);
      else if ((c.type == demo_chunk_text || c.type == demo_chunk_command) && tick >= 0) read_text(c);
      else if (c.type == demo_chunk_terrain && tick >= 0) read_terrain(c);
      else if (c.type == demo_chunk_crossings && c.length % demo_crossing_entry_bytes == 0) read_crossings(c);
    }
    // The next offset follows from the head's length alone, whatever the dispatched reader took.
    demo_player.previous_length = c.length;
    demo_player.next_chunk_offset += (int64_t)c.length + demo_chunk_head_bytes;
    if (demo_player.first_chunk_tick != -1) demo_player.read_ahead_tick = (int64_t)c.tick + demo_player.tick_offset;
  }
}

// Record k lies at header.length + k × size × count: for version 5 with two riders, 78 bytes each,
// tick 10 starts 780 bytes in.
static void read_ahead_records() {
  const int size = demo_state_size(demo_player.header.version);
  const int count = demo_player.header.rider_count;
  const int64_t record = (int64_t)size * count;
  const int64_t now = race_clock.current_tick;
  // Reading starts at the current clock, and never below tick 0.
  if (demo_player.next_tick < 0) demo_player.next_tick = now < 0 ? 0 : now;
  if (record == 0) {
    // No rider, nothing to read: the records are empty.
    if (demo_player.next_tick <= now + 8) demo_player.next_tick = now + 9;
    return;
  }
  // Keeps records read through eight ticks past the clock.
  while (demo_player.next_tick <= now + 8) {
    const int64_t at = demo_player.header.length + demo_player.next_tick * record;
    // Stream positions are 32-bit, so records past 4 GiB are not reached.
    if (at > 0xffffffffLL) return;
    // Seeks only when the stream is not already there.
    if (demo_player.file->position != (uint32_t)at && !stream_seek(demo_player.file, (uint32_t)at)) return;
    for (int i = 0; i < count; i++) {
      packed_pose p = {};
      const int slot = slot_of(i);
      const int whole = stream_read(demo_player.file, p.bytes, (uint32_t)size) == (uint32_t)size;
      // Old demos carry no engine state: a rider's engine is heard while
      // its records keep coming, and falls silent where the file ends.
      if (!whole) {
        // The rest of this tick's record is past the end too.
        for (int j = i; j < count; j++) {
          const int s = slot_of(j);
          if (s >= 0 && rider_slot_kind[s] == RIDER_REMOTE && race_sound.set_engine_presence)
            race_sound.set_engine_presence(s, 0.0f);
        }
        return;
      }
      // Only slots playing remote riders take the record; the others are read and passed over.
      if (slot >= 0 && rider_slot_kind[slot] == RIDER_REMOTE) {
        if (race_sound.set_engine_presence) race_sound.set_engine_presence(slot, 1.0f);
        add_state_to_history(slot, &p, (int32_t)demo_player.next_tick);
      }
    }
    demo_player.next_tick++;
  }
}

void demo_read_ahead() {
  if (!demo_player.file) return;
  if (demo_player.header.version == demo_version) read_ahead_chunks();
  else read_ahead_records();
}

// For version 6, steps back until a chunk plays at or before c - 64, or 0 (c = 1000 stops at tick
// 936 or earlier), or until the first chunk. It resets the read-ahead limit and the end flag. For
// versions 4 and 5, it goes straight to record c.
int demo_seek(int64_t c) {
  if (demo_player.header.version == demo_version) {
    const int64_t floor_tick = c - 64 > 0 ? c - 64 : 0;
    int64_t offset = demo_player.next_chunk_offset;
    uint32_t previous = demo_player.previous_length;
    demo_chunk ch;
    while (demo_chunk_step_back(demo_player.file, demo_player.header.length, &offset, &previous, &ch))
      if ((int64_t)ch.tick + demo_player.tick_offset <= floor_tick) break;
    demo_player.next_chunk_offset = offset;
    demo_player.previous_length = previous;
    demo_player.read_ahead_tick = INT32_MIN;
    chunks_ended = 0;
    // They are read again from there.
    forget_due_crossings();
  } else {
    const int64_t record = (int64_t)demo_state_size(demo_player.header.version) * demo_player.header.rider_count;
    const int64_t at = demo_player.header.length + c * record;
    if (at > 0xffffffffLL || !stream_seek(demo_player.file, (uint32_t)at)) return 0;
  }
  // Both forms leave next_tick at c; for version 6 only the per-tick reader uses it.
  demo_player.next_tick = c;
  return 1;
}

// Terrain edits that would go to the network are handed to demo_terrain_edit instead.
void demo_install_hooks() { net_send_terrain_edit = demo_terrain_edit; }
