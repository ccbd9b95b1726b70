#pragma once
// The multiplayer client: one state machine, stepped once per simulation
// tick by net_tick, that connects to the pending server, drains the socket,
// answers the server's packets and sends the local rider's state. The
// socket is polled, never waited on. What the race reads of it lives in
// race/net_values.h and race/race_state.h. The reliable messages
// (net_reliable.h) are stepped from here.
#include <cstddef>
#include <cstdint>

// The connection record and the clocks, for the callers that look for
// them here.
#include "net/net_connection.h"

// What the command line asks of the client: the password the hello
// announces and the join answers with, and the fake lag and loss its reads
// go through.
struct net_options_record {
  const char* net_password;  // "--password"; null: none
  double fake_lag;           // "--fake-lag": seconds, 0..1
  int fake_loss;             // "--fake-loss": percent, 0..100
};
extern net_options_record net_options;

void net_tick();
void net_receive_packets();
// The effects of one datagram known to come from the server: a kind the
// client does not take, a datagram shorter than its kind's fixed fields or
// one that fails its kind's conditions changes nothing.
void net_handle_datagram(const uint8_t* data, size_t length);
void net_send_hello();
void net_parse_rider_info(int slot, const char* text);

// The user's disconnect: at once in state 0, else via state 15.
void net_disconnect();
// Shut-down: one disconnect packet when online, then the socket closes
// and the client resets.
void net_shutdown();
// The Multiplayer page's restart request (state 11 only).
void net_request_restart();
// Back to offline: socket closed, every connection value cleared.
void net_reset();

// What the race, the view and the front end ask of the client: the
// estimate, the per-race tables and a slot's rider.
int net_server_time_estimate();
void net_clear_race_tables();
struct rider_identity;
int net_rider_info(int slot, rider_identity* out);
const char* net_rider_name(int slot);
// Fills the race's net table (race/net_link.h) and sends rut messages
// through the server while online.
void net_install_hooks();
// A slot's line-up entry as the server gave it; 0 outside the slots.
int net_line_up_entry(int slot);
