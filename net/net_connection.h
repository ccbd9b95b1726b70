#pragma once
// The connection to the server as both sides of the client read it: the
// client record (state, socket, keys, per-race tables), the clocks, sending
// finished packets and the rider-info text of the local setup. The state
// machine (net_client.h) drives it; the reliable messages (net_reliable.h)
// send through it.
#include <cstddef>
#include <cstdint>

#include "bike/rider_record.h"
#include "net/udp.h"

enum net_client_state {
  net_contacting = 0,
  net_sending_client_info = 3,
  net_acknowledging_track = 5,
  net_acknowledging_bikes = 7,
  net_loaded = 9,
  net_racing = 11,
  net_restarting = 14,
  net_disconnecting = 15,
};

enum {
  net_default_port = 19800,
  net_client_version = 41,
  net_server_protocol = 6,
  net_receive_max = 1023,
  net_client_info_bytes = 982,
  net_redirect_max = 127,
  fake_lag_entries = 1024,
  fake_lag_entry_bytes = 1024,
};

// Who rides a network slot, from the server's rider-info text. Strings are
// interned; null until a text names them.
struct net_slot_info_record {
  const char* bike;
  const char* rider_texture;
  const char* bike_texture;
  const char* wheel_texture;
  const char* head_texture;
  char number[4];
  const char* name;
};

struct net_client_record {
  int socket;  // -1 offline
  net_address server;
  int state;
  uint32_t session_number;  // wall-clock seconds when the connection opened
  uint32_t session_key;
  uint32_t connection_id;   // 0: none
  uint32_t last_info_slot;  // RIDER_NO_SLOT: none, on the wire too
  uint32_t race_length_ticks;
  uint32_t race_laps;
  uint32_t gate_drop_tick;
  uint8_t track_digest[20];
  const char* track_name;
  uint32_t newest_server_time;  // 0: none yet
  int server_time_estimate;
  double last_send_time;  // 0 forces a send on the next tick
  int line_up[RIDER_SLOT_COUNT];
  net_slot_info_record slot_info[RIDER_SLOT_COUNT];
  int last_crossing_count;
  char redirect_target[net_redirect_max + 1];
  double redirect_time;  // 0: none
  // The server a redirect named, kept here so the reset that follows it
  // cannot clear the text the pending server points at.
  char redirect_server[net_redirect_max + 1];
};
extern net_client_record net_client;

// The clocks the client reads: the program clock in seconds ("now"), the
// wall clock in whole seconds (the session number) and the fake-loss dice.
// Tests swap them for simulated ones.
struct net_clock_source {
  double (*now)();
  uint32_t (*wall_seconds)();
  int (*random)();  // 0..32767
};
extern net_clock_source net_clock;

struct net_writer;

// Sends a finished datagram to the server; 1 when it went out. A failed
// send prints "sendto error (...)".
int net_send_datagram(const uint8_t* data, size_t length);
// Sends a finished packet to the server; 1 when it went out.
int net_send_to_server(const net_writer& w);
// The head every client packet but the hello shares: kind, slot, key.
void net_write_client_head(net_writer* w, int kind);
// The ack of a server reliable message.
void net_send_ack(uint32_t sequence);

// The rider-info text of the local setup; the short form when the long
// one does not fit.
void net_format_client_info(char* buffer, size_t size);
