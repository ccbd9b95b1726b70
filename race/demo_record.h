#pragma once
// Demo recording: the header when the race starts, then the local and
// robot riders' states at 32 a second, written every 1/8 s, with text,
// commands and rut messages as chunks between them.
#include <cstdint>
#include <string>
#include <vector>

#include "bike/rider_record.h"
#include "core/stream.h"

struct demo_recorder_state {
  stream* file;                    // null: not recording
  uint32_t previous_length;        // L of the last chunk written
  int16_t recorded_index[RIDER_SLOT_COUNT];     // per slot: its index in the file, -1 not recorded
  char path[300];                  // the "@" name being written, for messages
  char staged_path[1100];          // the real path the recording is written to ("" none)
};
extern demo_recorder_state demo_recorder;

// The name "namedemo" gave the next recording ("" none): stopping moves
// "@demos/default.bkdemo" to "@demos/" + it.
extern char demo_save_name[1024];

// Opens the recording (the track's "lastlap.bkdemo" in a time trial, else
// "@demos/default.bkdemo") and writes the header; offline also the race's
// "erode" level. The recording is written to a staging file of its own
// beside it (NAME.PID-N.new) and takes the name (rotating default.bkdemo's
// backups) only when stopped whole; a failed write drops it and the demo
// already there stays.
void demo_start_recording();
// Keeps what a race cut short (a kill, a crash, a power cut) left of its
// recording: each stranded recording of "@demos/default.bkdemo" whose
// header reads becomes "@demos/unfinishedNN.bkdemo" (the first free NN),
// where the demo list shows it; one that never got its header is removed.
// A console line says which. Start-up calls it before the demo list is
// built; a recording of a game still running is left alone.
void demo_keep_stranded_recordings();
// Every tick with force 0: packs the local and robot riders every 4 ticks
// and writes what is pending every 16; force does both now.
void demo_write_states(int force);
// One chunk at the current tick; nothing when not recording.
void demo_write_chunk(int type, const void* data, uint32_t length);
// The crossing the race just timed for a rider it records (offline only:
// online the peers time their own riders).
void demo_write_crossing(const struct rider* r, int32_t crossing, int32_t tick);
// Writes what is still pending, closes, and renames to demo_save_name.
void demo_stop_recording();
// The demos of the per-user folder ("demos/..." names, as the file index
// gives them) there will be once demo_stop_recording has put the
// recording open now in place, from the names there now: the backups
// moved along, the recording under its name, the "namedemo" name taken.
// Nothing on disk changes.
void demo_names_after_stop(std::vector<std::string>* names);
// The offline terrain-edit handler: the rut message goes to the erode
// queue and, while recording, into the demo.
void demo_terrain_edit(const uint8_t* bytes, int32_t length);
