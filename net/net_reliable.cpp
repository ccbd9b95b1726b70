// Reliable messages and the items they carry, both ways.
#include "net/net_reliable.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/rider.h"
#include "bike/rider_fall.h"
#include "bike/rider_setters.h"
#include "bike/rider_timing.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/stream.h"
#include "net/front_end_link.h"
#include "net/net_connection.h"
#include "net/net_packets.h"
#include "race/bike_setup.h"
#include "race/demo_file.h"
#include "race/demo_record.h"
#include "race/net_values.h"
#include "race/race_state.h"
#include "race/results.h"
#include "terrain/erode_queue.h"
#include "terrain/ruts.h"

// Keeps the server's reliable channel going both ways and acts on the items it carries. Outgoing
// items become numbered packets appended to net_outgoing. net_reliable_step resends only the head
// packet every half second until net_reliable_ack removes it, so delivery is strictly in order.
// Incoming messages are acknowledged and interpreted in sequence order; those that arrive early
// wait in the sorted net_waiting list. Server commands set console physics values, erosion,
// redirects, version answers and the file upload state. A file upload goes out in timed parts
// after the server answers "sendready".
net_packet_node* net_outgoing;
net_packet_node* net_waiting;
uint32_t net_next_sequence;
uint32_t net_expected_sequence;
// The first keepalive may go out once the program clock reaches 5 seconds.
double net_keepalive_time = 5.0;
net_reliable_record net_reliable = {nullptr, 0, 0, {0}, 0, 0};
// While offline, terrain edits go to this hook; it defaults to the local erode queue.
void (*net_offline_terrain_edit)(const uint8_t* bytes, int32_t length) = erode_queue_add_stroke;

namespace {

const char keepalive_text[] = "Hello server, I'm still here!";
const char pong_text[] = "Roger that!  Still alive!";
const char version_text[] = "version 0 41 Brakkan";

// This has no bounds check, so every caller checks the payload length first.
uint32_t read_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

net_packet_node* new_node() {
  auto* node = static_cast<net_packet_node*>(xmalloc(sizeof(net_packet_node)));
  std::memset(node, 0, sizeof *node);
  return node;
}

void free_list(net_packet_node** list) {
  while (*list) {
    net_packet_node* next = (*list)->next;
    check_free(*list);
    *list = next;
  }
}

// A text that runs to the payload's end (or its first zero byte).
void payload_text(const uint8_t* payload, size_t length, char* out, size_t size) {
  // `size` must be at least 1. Longer texts are cut to size - 1 characters.
  size_t n = length < size - 1 ? length : size - 1;
  std::memcpy(out, payload, n);
  out[n] = 0;
}

// The word at the start of text, followed by a blank or the end.
int starts_with_word(const char* text, const char* word) {
  const size_t n = std::strlen(word);
  // "erode" matches "erode" and "erode 1 2" but not "eroded".
  return std::strncmp(text, word, n) == 0 && (text[n] == 0 || text[n] == ' ');
}

// One decimal integer at *p after blanks, clamped to int's range; 0 when
// there is none.
int read_int(const char** p, long long* out) {
  char* end;
  errno = 0;
  const long long v = std::strtoll(*p, &end, 10);
  // strtoll skips leading blanks itself. When no digits follow, end equals *p, and the cursor and
  // *out are left as they were.
  if (end == *p) return 0;
  *p = end;
  *out = v;
  return 1;
}

int clamp_int(long long v, long long low, long long high) {
  return static_cast<int>(v < low ? low : v > high ? high : v);
}

// "WORD %f": 1 and the number when the text has it and it is finite.
int word_float(const char* text, const char* word, float* out) {
  char format[40];
  // A blank in a sscanf format matches any run of whitespace, but the text must begin with the
  // word exactly, with no leading blanks.
  std::snprintf(format, sizeof format, "%s %%f", word);
  float v;
  if (std::sscanf(text, format, &v) != 1 || !std::isfinite(v)) return 0;
  *out = v;
  return 1;
}

void close_upload() {
  if (net_reliable.upload) stream_close(net_reliable.upload);
  net_reliable.upload = nullptr;
}

void command_no_arcade() {
  server_no_arcade = 1;
  // The message prints only when the local setup had arcade on, but every local rider is switched
  // off either way.
  if (bike_setup.arcade) console_print("Arcade physics disabled");
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++)
    if (rider_slot_kind[slot] == RIDER_LOCAL && rider_slots[slot]) rider_set_arcade(rider_slots[slot], 0);
}

void command_knockout(const char* args) {
  long long last = 0;
  int reading = 1;
  // Missing numbers repeat the last one read. For example, "knockout 3 5" with four entries gives
  // 3, 5, 5, 5; with no numbers, every entry is 0.
  for (int i = 0; i < knockout_extra_count; i++) {
    long long v;
    if (reading && read_int(&args, &v))
      last = clamp_int(v, 0, net_knockout_max);
    else
      reading = 0;
    knockout_extra[i] = static_cast<int32_t>(last);
  }
}

void command_erode(const char* args) {
  long long connection, level;
  if (!read_int(&args, &connection) || !read_int(&args, &level)) {
    console_print("Malformed erode command received");
    return;
  }
  // An erode command aimed at another connection is ignored.
  if (connection != static_cast<long long>(net_client.connection_id)) return;
  const int new_level = clamp_int(level, INT32_MIN, INT32_MAX);
  // Moving from -1 to 0 only records the level: no demo chunk is written and no reload is
  // requested.
  if (erosion_level == -1 && new_level == 0) {
    erosion_level = 0;
    return;
  }
  erosion_level = new_level;
  char text[32];
  std::snprintf(text, sizeof text, "erode %d", erosion_level);
  demo_write_chunk(demo_chunk_command, text, static_cast<uint32_t>(std::strlen(text)));
  // Only a positive level asks for the track to be reloaded; the demo records every level that
  // reaches this point.
  if (erosion_level > 0) track_reload_requested = 1;
}

void command_senddenied() {
  console_print("Send file denied");
  net_reliable.upload_ready = 0;
  if (net_reliable.upload) {
    close_upload();
    // Clearing the closing text keeps a later upload step from sending a "namefile" for the denied
    // transfer.
    net_reliable.closing_text[0] = 0;
  }
}

void command_redirect(const char* rest) {
  while (*rest == ' ') rest++;
  char target[net_redirect_max + 1];
  // Targets longer than net_redirect_max characters are truncated here.
  std::snprintf(target, sizeof target, "%s", rest);
  size_t n = std::strlen(target);
  while (n > 0 && target[n - 1] == ' ') target[--n] = 0;
  // With no target the disconnect would strand the client: ignore it.
  if (n == 0) return;
  std::memcpy(net_client.redirect_target, target, sizeof target);
  net_client.redirect_time = net_clock.now() + 10.0;
  console_printf("Redirecting to '%s' in 10 seconds", net_client.redirect_target);
}

void server_timing(const uint8_t* payload, size_t length) {
  if (length < 8) return;
  // Payload layout is connection id, entry count, then 12-byte entries of slot, index and tick.
  if (read_u32(payload) != net_client.connection_id) return;
  const uint32_t count = read_u32(payload + 4);
  size_t at = 8;
  // The loop stops at `count` or when fewer than 12 bytes remain. For example, a length of 30
  // holds one entry (8 + 12 = 20, with 10 left over).
  for (uint32_t i = 0; i < count && length - at >= 12; i++, at += 12) {
    const uint32_t slot = read_u32(payload + at);
    const uint32_t index = read_u32(payload + at + 4);
    const uint32_t tick = read_u32(payload + at + 8);
    // The client's own slot is skipped, so the server never overwrites its own crossings.
    if (slot >= RIDER_SLOT_COUNT || static_cast<int>(slot) == net_own_slot) continue;
    rider* r = rider_slots[slot];
    // The timing list grows to the index: one past a race's reach is refused.
    if (!r || index >= static_cast<uint32_t>(rider_timing_index_limit)) continue;
    rider_set_timing_tick(r, static_cast<int>(index), static_cast<int32_t>(tick));
    // Truncating after the index drops any later crossings the rider held.
    rider_truncate_timing(r, static_cast<int>(index) + 1);
  }
  finish_results();
}

void server_terrain(const uint8_t* payload, size_t length) {
  if (length < 4) return;
  const uint8_t* message = payload + 4;
  const int32_t n = static_cast<int32_t>(length - 4);
  // Only strokes tagged with this connection's id reach the erode queue, but every non-empty
  // stroke is written to the demo.
  if (read_u32(payload) == net_client.connection_id) erode_queue_add_stroke(message, n);
  if (n > 0) demo_write_chunk(demo_chunk_terrain, message, static_cast<uint32_t>(n));
}

// The first wall-clock second after `second` that is a multiple of 3.
uint32_t next_third_second(uint32_t second) {
  // For example, 100 gives 102, and 102 gives 105.
  uint32_t due = second + 1;
  while (due % 3 != 0) due++;
  return due;
}

void send_version_answer(int kind) {
  uint8_t text[sizeof version_text];
  std::memcpy(text, version_text, sizeof text);
  const size_t n = sizeof version_text - 1;
  if (kind == net_item_version)
    for (size_t i = 0; i < n; i++) text[i] ^= 0x80;
  net_send_item(kind, text, n);
}

void version_step() {
  if (!net_reliable.version_kind) return;
  const uint32_t wall = net_clock.wall_seconds();
  // The first step after a request only chooses the due second; nothing is sent yet.
  if (net_reliable.version_due == 0) {
    net_reliable.version_due = next_third_second(wall);
    return;
  }
  if (wall < net_reliable.version_due) return;
  if (wall == net_reliable.version_due) {
    send_version_answer(net_reliable.version_kind);
    net_reliable.version_kind = 0;
    net_reliable.version_due = 0;
  } else {
    // If the wall clock skipped past the due second, the answer waits for the next multiple of 3.
    // For example, a due time of 102 seen at 103 moves to 105.
    net_reliable.version_due = next_third_second(wall);
  }
}

void upload_step(double now) {
  if (!net_reliable.upload_ready || !net_reliable.upload || now < net_reliable.next_part_time) return;
  // Parts go out at most every 0.25 seconds of program clock.
  net_reliable.next_part_time = now + 0.25;
  static const char head[] = "sendpart -";
  uint8_t part[sizeof head - 1 + net_upload_part_bytes];
  std::memcpy(part, head, sizeof head - 1);
  const uint32_t n = stream_read(net_reliable.upload, part + sizeof head - 1, net_upload_part_bytes);
  if (n > 0) net_send_item(net_item_command, part, sizeof head - 1 + n);
  // A short read, including 0 bytes at the end of a file whose size is an exact multiple of the
  // part size, ends the upload and sends the closing "namefile" text.
  if (n < net_upload_part_bytes) {
    close_upload();
    net_send_item(net_item_command, net_reliable.closing_text, std::strlen(net_reliable.closing_text));
  }
}

}  // namespace

net_packet_node* net_new_reliable_packet() {
  net_packet_node* node = new_node();
  // Sequences count up from 0 per connection; net_reliable_free_lists resets the counter.
  node->sequence = net_next_sequence++;
  uint8_t* d = node->datagram;
  d[0] = net_kind_reliable;
  put_u32(d + 1, static_cast<uint32_t>(net_own_slot));
  put_u32(d + 5, net_client.session_key);
  put_u32(d + 9, node->sequence);
  node->length = net_reliable_head_bytes;
  // Appending at the tail keeps packets in sequence order, which the head-only ack relies on.
  net_packet_node** tail = &net_outgoing;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  return node;
}

int net_send_item(int kind, const void* payload, size_t length) {
  if (net_client.socket < 0) {
    console_print("Not connected to server");
    return 0;
  }
  // Longer payloads are cut silently, so the item kind byte plus the payload still fit in the
  // datagram.
  if (length > net_reliable_payload_max) length = net_reliable_payload_max;
  net_packet_node* node = net_new_reliable_packet();
  node->datagram[node->length] = static_cast<uint8_t>(kind);
  if (length > 0) std::memcpy(node->datagram + node->length + 1, payload, length);
  node->length += static_cast<int32_t>(1 + length);
  return 1;
}

void net_send_text(const char* text) {
  if (!text) return;
  net_send_item(net_item_text, text, std::strlen(text));
}

void net_send_terrain_edit_online(const uint8_t* bytes, int32_t length) {
  if (length <= 0) return;
  if (net_client.socket < 0) {
    if (net_offline_terrain_edit) net_offline_terrain_edit(bytes, length);
    return;
  }
  uint8_t payload[4 + rut_message_max_bytes];
  const size_t n = static_cast<size_t>(length) < sizeof payload - 4 ? static_cast<size_t>(length) : sizeof payload - 4;
  put_u32(payload, net_client.connection_id);
  std::memcpy(payload + 4, bytes, n);
  net_send_item(net_item_terrain, payload, 4 + n);
}

void net_reliable_receive(const uint8_t* datagram, size_t length) {
  if (!datagram || length < 6) return;
  const uint32_t sequence = read_u32(datagram + 1);
  // A message too far ahead to keep is dropped unacknowledged, so the server
  // sends it again once the gap has filled; acknowledging it would lose it.
  if (sequence > net_expected_sequence && sequence - net_expected_sequence > net_waiting_window) return;
  // Old duplicates are acknowledged again, so the server stops resending them if an earlier ack
  // was lost, but they are not interpreted twice.
  net_send_ack(sequence);
  if (sequence < net_expected_sequence) return;
  if (sequence > net_expected_sequence) {
    net_packet_node** at = &net_waiting;
    while (*at && (*at)->sequence < sequence) at = &(*at)->next;
    if (*at && (*at)->sequence == sequence) return;
    net_packet_node* node = new_node();
    node->sequence = sequence;
    node->length = static_cast<int32_t>(length < sizeof node->datagram ? length : sizeof node->datagram);
    std::memcpy(node->datagram, datagram, static_cast<size_t>(node->length));
    node->next = *at;
    *at = node;
    return;
  }
  net_expected_sequence++;
  net_interpret_item(datagram[5], datagram + 6, length - 6);
  // Waiting nodes run in order while they continue the sequence; any node below the expected
  // number is freed without being interpreted.
  while (net_waiting && net_waiting->sequence <= net_expected_sequence) {
    net_packet_node* node = net_waiting;
    net_waiting = node->next;
    if (node->sequence == net_expected_sequence) {
      net_expected_sequence++;
      net_interpret_item(node->datagram[5], node->datagram + 6, static_cast<size_t>(node->length) - 6);
    }
    check_free(node);
  }
}

void net_reliable_ack(uint32_t sequence) {
  // Only the head is ever sent, so an ack for any other sequence is ignored.
  if (!net_outgoing || net_outgoing->sequence != sequence) return;
  net_packet_node* head = net_outgoing;
  net_outgoing = head->next;
  check_free(head);
}

void net_reliable_step() {
  if (net_client.socket < 0) return;
  const double now = net_clock.now();
  upload_step(now);
  version_step();
  net_packet_node* head = net_outgoing;
  // A new node has a next_send_time of 0, so it goes out on the first step once the clock is above
  // 0, then again every half second until acknowledged.
  if (!head || !(now > head->next_send_time)) return;
  head->next_send_time = now + 0.5;
  net_send_datagram(head->datagram, static_cast<size_t>(head->length));
}

void net_racing_timing_item() {
  rider* own = slot_rider(net_own_slot);
  // Nothing is sent until the rider has a slot, a start position and a rider object.
  if (net_own_slot == RIDER_NO_SLOT || own_start_position == RIDER_NO_SLOT || !own) return;
  const int32_t count = rider_next_timing_index(own);
  // An item goes out only when the crossing count changed since the last one sent.
  if (count == net_client.last_crossing_count) return;
  net_client.last_crossing_count = count;
  // A count back at 0 goes out too (index and tick all ones), so the server
  // drops the crossings a reset took away.
  uint8_t payload[12];
  put_u32(payload, net_client.connection_id);
  put_u32(payload + 4, static_cast<uint32_t>(count - 1));
  put_u32(payload + 8, static_cast<uint32_t>(rider_timing_tick(own, count - 1)));
  net_send_item(net_item_timing, payload, sizeof payload);
}

void net_racing_late_items() {
  const double now = net_clock.now();
  // Keepalives are sent only while the client has no start position, every 10 seconds.
  if (own_start_position == RIDER_NO_SLOT && now >= net_keepalive_time) {
    net_keepalive_time = now + 10.0;
    net_send_item(net_item_ping, keepalive_text, sizeof keepalive_text - 1);
  }
  // Changed settings wait while the setup page reports itself open; without that callback they go
  // out at once.
  if (net_settings_changed && !(net_front_end.setup_page_open && net_front_end.setup_page_open())) {
    // The room left in a datagram less one.
    char text[net_reliable_payload_max - 1];
    net_format_client_info(text, sizeof text);
    net_send_item(net_item_client_info, text, std::strlen(text));
    net_settings_changed = 0;
  }
}

void net_reliable_free_lists() {
  free_list(&net_outgoing);
  free_list(&net_waiting);
  // Resetting both counters means the next connection numbers messages from 0 on both sides.
  net_next_sequence = 0;
  net_expected_sequence = 0;
}

void net_reliable_shutdown() {
  close_upload();
  net_reliable.closing_text[0] = 0;
}

void net_interpret_item(int kind, const uint8_t* payload, size_t length) {
  switch (kind) {
    case net_item_text: {
      char text[net_node_bytes];
      payload_text(payload, length, text, sizeof text);
      console_print(text);
      demo_write_chunk(demo_chunk_text, text, static_cast<uint32_t>(std::strlen(text)));
      break;
    }
    // Each ping is answered with a pong item through the reliable channel.
    case net_item_ping: net_send_item(net_item_pong, pong_text, sizeof pong_text - 1); break;
    case net_item_timing: server_timing(payload, length); break;
    case net_item_command: {
      char text[net_node_bytes];
      payload_text(payload, length, text, sizeof text);
      net_server_command(text);
      break;
    }
    case net_item_terrain: server_terrain(payload, length); break;
    case net_item_version:
      // The answer is not sent here; version_step sends it at the next wall second that is a
      // multiple of 3.
      net_reliable.version_kind = net_item_version;
      net_reliable.version_due = 0;
      break;
    default: break;
  }
}

void net_server_command(const char* text) {
  float value;
  const char* knock = text;
  while (*knock == ' ') knock++;
  // The tests run in this order. "no_arcade" and "sendready" need an exact match, and only
  // knockout skips leading blanks.
  if (std::strcmp(text, "no_arcade") == 0) {
    command_no_arcade();
  } else if (word_float(text, "off_course_bias", &value)) {
    off_course_bias = value;
  } else if (word_float(text, "off_course_scale", &value)) {
    off_course_scale = value;
  } else if (starts_with_word(knock, "knockout")) {
    // The arguments start right after the 8 letters of "knockout".
    command_knockout(knock + 8);
  } else if (starts_with_word(text, "erode")) {
    command_erode(text + 5);
  } else if (std::strcmp(text, "sendready") == 0) {
    net_reliable.upload_ready = 1;
  } else if (starts_with_word(text, "senddenied")) {
    command_senddenied();
  } else if (starts_with_word(text, "version")) {
    net_reliable.version_kind = net_item_command;
    net_reliable.version_due = 0;
  } else if (starts_with_word(text, "redirect")) {
    command_redirect(text + 8);
  }
}

void net_send_file(const char* name) {
  if (!name) return;
  const size_t n = std::strlen(name);
  // An empty name fails this check, as does any character other than a letter, digit, '_' or '.'.
  int ok = n > 0;
  for (size_t i = 0; i < n && ok; i++)
    ok = std::isalnum(static_cast<unsigned char>(name[i])) || name[i] == '_' || name[i] == '.';
  if (!ok) {
    console_print("Filename may only contain alphanumeric characters, '_' or '.'");
    return;
  }
  static const char folder[] = "@outgoing/";
  static const char closing[] = "namefile ";
  // Both the folder path and the closing text must fit in net_upload_name_max with their
  // terminator.
  if (sizeof folder - 1 + n >= net_upload_name_max || sizeof closing - 1 + n >= net_upload_name_max) {
    console_print("Filename too long");
    return;
  }
  if (net_reliable.upload) {
    close_upload();
    console_print("Stopping previous transfer");
  }
  char path[net_upload_name_max];
  std::snprintf(path, sizeof path, "%s%s", folder, name);
  // Files are read only from the "@outgoing/" folder.
  net_reliable.upload = stream_open(path, "rb");
  if (!net_reliable.upload) {
    console_print("Can't open file");
    return;
  }
  std::snprintf(net_reliable.closing_text, sizeof net_reliable.closing_text, "%s%s", closing, name);
  // Parts are not sent until the server answers "sendready", which sets upload_ready.
  net_send_item(net_item_command, "sendfile", 8);
  console_print("Sending file");
}
