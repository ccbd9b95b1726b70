// The connection record, the clocks and the packets' way out.
#include "net/net_connection.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "bike/bike_model.h"
#include "core/game_clock.h"
#include "core/message_ring.h"
#include "net/net_packets.h"
#include "race/bike_setup.h"
#include "race/net_values.h"

// Holds the one connection record and the clock hooks, and turns finished packets into UDP
// datagrams to the server. A caller builds a net_writer, and net_send_to_server drops it if any
// write overflowed; otherwise net_send_datagram sends it, which needs an open socket in
// net_client. Every client packet other than the hello starts with net_write_client_head, so
// net_own_slot and net_client.session_key must be set before such packets are built. The record
// starts zeroed, with socket -1 and no info slot, and the rider-info formatter reads the shared
// bike_setup.
static net_client_record net_client_initial() {
  net_client_record c;
  std::memset(&c, 0, sizeof c);
  c.socket = -1;
  c.last_info_slot = RIDER_NO_SLOT;
  return c;
}

net_client_record net_client = net_client_initial();

static double clock_now() { return game_clock; }
static uint32_t clock_wall_seconds() { return static_cast<uint32_t>(std::time(nullptr)); }
// Masking to 15 bits keeps the result in 0..32767, as net_clock_source promises, even where rand
// can return more.
static int clock_random() { return std::rand() & 0x7fff; }
net_clock_source net_clock = {clock_now, clock_wall_seconds, clock_random};

static void print_send_error() {
  if (udp_last_error) console_printf("sendto error (%.100s)", udp_last_error);
}

int net_send_to_server(const net_writer& w) {
  if (w.failed) return 0;
  return net_send_datagram(w.data, w.at);
}

void net_write_client_head(net_writer* w, int kind) {
  net_write_u8(w, static_cast<uint8_t>(kind));
  net_write_u32(w, static_cast<uint32_t>(net_own_slot));
  net_write_u32(w, net_client.session_key);
}

int net_send_datagram(const uint8_t* data, size_t length) {
  // Without a socket nothing is sent and nothing is printed; only a failed udp_send prints an
  // error.
  if (net_client.socket < 0) return 0;
  if (udp_send(net_client.socket, data, length, &net_client.server) < 0) {
    print_send_error();
    return 0;
  }
  return 1;
}

void net_send_ack(uint32_t sequence) {
  // 13 bytes hold the kind (1), slot (4), key (4) and sequence (4); if the head grew, the writer
  // would fail and nothing would be sent.
  uint8_t buffer[13];
  net_writer w = net_writer_make(buffer, sizeof buffer);
  net_write_client_head(&w, net_kind_ack);
  net_write_u32(&w, sequence);
  net_send_to_server(w);
}

void net_format_client_info(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  const int row = bike_setup.bike;
  // A bike row outside the model table gives an empty name instead of a read past bike_models.
  const char* bike = row >= 0 && row < BIKE_MODEL_COUNT ? bike_models[row].name : "";
  char bike_name[BIKE_NAME_SIZE + 1];
  std::snprintf(bike_name, sizeof bike_name, "%.*s", static_cast<int>(BIKE_NAME_SIZE), bike);
  const char* texts[7] = {bike_name,
                          bike_setup.rider_texture,
                          bike_setup.bike_texture,
                          bike_setup.wheel_texture,
                          bike_setup.head_texture,
                          bike_setup.number,
                          bike_setup.name};
  // The 6 counts the four '|' and two newlines. For example, texts totalling 100 characters need
  // 106 bytes plus the terminator, so a size of 107 or more takes the long form.
  size_t total = 6;
  for (const char* t : texts) total += std::strlen(t);
  if (total < size)
    std::snprintf(buffer, size, "%s|%s|%s|%s|%s\n%s\n%s", texts[0], texts[1], texts[2], texts[3], texts[4],
                  texts[5], texts[6]);
  else
    std::snprintf(buffer, size, "%s\n%s\n%s", texts[0], texts[5], texts[6]);
}
