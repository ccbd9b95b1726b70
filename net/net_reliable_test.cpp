/*
 * Tests the client's reliable channel against a scripted loopback peer in simulated time. It
 * covers how server items are ordered and deduplicated, how the single in-flight outgoing item is
 * resent, text commands, redirects, file uploads, and race and terrain items. The Reliable fixture
 * connects the client and stops just past the accept, so each test starts in the client-info
 * state. ReliableRace adds a joined race and ReliableTerrain adds a dig field on top of it. Time
 * moves only through step(), and what the client sent is read by draining the peer.
 */
#include "net/net_reliable.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike_model.h"
#include "bike/rider.h"
#include "bike/rider_fall.h"
#include "bike/rider_timing.h"
#include "core/file.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "net/front_end_link.h"
#include "net/net_client.h"
#include "net/test_support_peer.h"
#include "race/bike_setup.h"
#include "race/net_link.h"
#include "race/net_values.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/results.h"
#include "race/startup_lists.h"
#include "race/test_support_race.h"
#include "terrain/dynamics_world.h"
#include "terrain/ruts.h"
#include "terrain/terrain_contact.h"
#include "terrain/test_support_ruts.h"
#include "terrain/track.h"

namespace {

// The id the tests treat as this race's own; commands and items naming any other id are expected
// to be ignored.
const uint32_t reliable_connection_id = 12;

std::string console_since(int first) { return race_test_console_since(first); }

// The client connected to a scripted server on the loopback, past the
// accept, in simulated time; the connection id is set as a race's would be.
class Reliable : public ::testing::Test {
 protected:
  // Order matters here. The clock and options are set before the connect, and the first step sends
  // the request. The server's kind-2 answer then moves the client to sending client info. The
  // drains throw away connection chatter so that tests see only their own traffic.
  void SetUp() override {
    stock_parts_ok = 1;
    sim_now = 100.0;
    sim_wall_second = 6000;
    net_clock = {sim_clock, sim_wall, sim_random};
    net_options.fake_lag = 0;
    net_options.fake_loss = 0;
    net_options.net_password = nullptr;
    net_keepalive_time = 5.0;
    ASSERT_TRUE(test_peer_open(&peer));
    ASSERT_EQ(net_request_connect(("127.0.0.1:" + std::to_string(peer.port)).c_str()), 1);
    // Set again after the handshake so that console() leaves out the connection messages.
    first_line = message_ring.write_index;
    step();
    sent();
    server(packet(2).u32(test_own_slot).u32(test_session_key).u32(6));
    ASSERT_EQ(net_client.state, net_sending_client_info);
    // Set by hand, so erode, timing and terrain items naming 12 count as this race's.
    net_client.connection_id = reliable_connection_id;
    sent();
    first_line = message_ring.write_index;
  }
  void TearDown() override {
    net_shutdown();
    test_peer_close(&peer);
  }
  // Sim time, the race tick and net_tick advance together, so resend and redirect delays are
  // measured in ticks of tick_length.
  void step(int ticks = 1) {
    for (int i = 0; i < ticks; i++) {
      sim_now += tick_length;
      race_clock.current_tick++;
      net_tick();
    }
  }
  // Each call also runs one tick, because that is when the client reads the datagram; waits in a
  // test therefore include these ticks.
  void server(const packet_bytes& p) {
    test_peer_send(&peer, p.b);
    step();
  }
  // Builds a kind-17 packet holding the sequence, a one-byte item kind, then the payload.
  packet_bytes reliable(uint32_t sequence, int item, const std::string& payload = "") {
    return packet(17).u32(sequence).u8(static_cast<uint32_t>(item)).text(payload);
  }
  // Clears before draining, so each call returns only datagrams sent since the previous call;
  // anything drained here is gone for later calls.
  std::vector<std::vector<uint8_t>> sent() {
    peer.received.clear();
    test_peer_drain(&peer);
    return peer.received;
  }
  // What the client sent of one kind.
  std::vector<std::vector<uint8_t>> sent(int kind) {
    std::vector<std::vector<uint8_t>> of_kind;
    for (auto& p : sent())
      if (p[0] == kind) of_kind.push_back(p);
    return of_kind;
  }
  // Reads the sequence of each kind-18 ack at offset 9, past the kind byte and two 32-bit words.
  std::vector<uint32_t> acks() {
    std::vector<uint32_t> sequences;
    for (auto& p : sent(18)) sequences.push_back(packet_u32(p, 9));
    return sequences;
  }
  // The server acknowledges the client's message.
  void ack(uint32_t sequence) { server(packet(18).u32(sequence)); }
  // Byte 13 of an outgoing item is its kind, so the payload starts at 14.
  static std::string item_text(const std::vector<uint8_t>& p) { return std::string(p.begin() + 14, p.end()); }
  std::string console() { return console_since(first_line); }

  test_peer peer;
  int first_line = 0;
};

// Little-endian bytes of v, used to prefix terrain messages with a connection id; 12 gives the
// bytes 12, 0, 0, 0.
std::string u32_text(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; i++) s += static_cast<char>(v >> (8 * i));
  return s;
}

// Counts the out-of-order server items being held until the gap before them fills.
size_t waiting_count() {
  size_t n = 0;
  for (net_packet_node* w = net_waiting; w; w = w->next) n++;
  return n;
}

TEST_F(Reliable, ServerMessagesAreDeliveredInSequenceOnce) {
  // Sequence 2 is acked at once but held back. It prints only after 1 arrives, which leaves the
  // expected sequence at 3 and nothing waiting.
  server(reliable(0, 19, "zero"));
  EXPECT_EQ(acks(), std::vector<uint32_t>{0});
  server(reliable(2, 19, "two"));
  EXPECT_EQ(acks(), std::vector<uint32_t>{2});
  EXPECT_EQ(console().find("two"), std::string::npos);
  server(reliable(1, 19, "one"));
  EXPECT_EQ(acks(), std::vector<uint32_t>{1});
  EXPECT_EQ(console(), "zero\none\ntwo\n");
  EXPECT_EQ(net_expected_sequence, 3u);
  EXPECT_EQ(net_waiting, nullptr);

  // Repeats, delivered or waiting, are acknowledged and interpreted once.
  server(reliable(1, 19, "one again"));
  // Five is held, and its repeat is acked again without a second node being stored.
  server(reliable(5, 19, "five"));
  server(reliable(5, 19, "five again"));
  EXPECT_EQ(acks(), (std::vector<uint32_t>{1, 5, 5}));
  EXPECT_EQ(waiting_count(), 1u);
  server(reliable(4, 19, "four"));
  server(reliable(3, 19, "three"));
  EXPECT_EQ(console(), "zero\none\ntwo\nthree\nfour\nfive\n");
  EXPECT_EQ(waiting_count(), 0u);
}

TEST_F(Reliable, AnEarlyMessageFillingTheDatagramIsDeliveredWhole) {
  // The numbers sit past where a short node would have cut the text.
  const std::string command = "knockout" + std::string(900, ' ') + "100 200";
  // Sequence 1 arrives ahead of 0 and is held, so its knockout values apply only once sequence 0
  // has come in.
  server(reliable(1, 24, command));
  EXPECT_EQ(knockout_extra[0], 0);
  server(reliable(0, 19, "first"));
  EXPECT_EQ(knockout_extra[0], 100);
  EXPECT_EQ(knockout_extra[15], 200);
  // knockout_extra is global, so it is zeroed for the later tests.
  for (int32_t& k : knockout_extra) k = 0;
}

TEST_F(Reliable, FarAheadSequencesAreNeitherKeptNorAcknowledged) {
  // With 0 expected, only sequences up to net_waiting_window ahead are held. Window+1 and 100000
  // are dropped without an ack.
  server(reliable(100000, 19, "far"));
  server(reliable(net_waiting_window + 1, 19, "just past the window"));
  server(reliable(net_waiting_window, 19, "last in the window"));
  // Only what is kept is acknowledged: the server resends the others.
  EXPECT_EQ(acks(), (std::vector<uint32_t>{net_waiting_window}));
  EXPECT_EQ(waiting_count(), 1u);
  EXPECT_EQ(net_waiting->sequence, static_cast<uint32_t>(net_waiting_window));
  EXPECT_EQ(console().find("far"), std::string::npos);
}

TEST_F(Reliable, OneMessageInFlightResentUntilAcknowledged) {
  // Two items are queued, but only the head goes out. Its header carries the slot, the session
  // key, sequence 0 and item kind 19.
  net_send_text("first");
  net_send_text("second");
  step();
  auto out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][0], 17);
  EXPECT_EQ(packet_u32(out[0], 1), test_own_slot);
  EXPECT_EQ(packet_u32(out[0], 5), test_session_key);
  EXPECT_EQ(packet_u32(out[0], 9), 0u);
  EXPECT_EQ(out[0][13], 19);
  EXPECT_EQ(item_text(out[0]), "first");
  const auto first = out[0];

  // Withheld acks: the head alone, unchanged, every half second.
  std::vector<int> gaps;
  int since = 0;
  // Three seconds with no ack give five resends, each 65 ticks after the one before.
  for (int t = 0; t < ticks_per_second * 3; t++) {
    step();
    since++;
    for (auto& p : sent(17)) {
      EXPECT_EQ(p, first);
      gaps.push_back(since);
      since = 0;
    }
  }
  ASSERT_EQ(gaps.size(), 5u);
  for (int g : gaps) EXPECT_EQ(g, 65);  // the first tick past 0.5 s

  // An ack for another sequence changes nothing; the head's lets the next
  // go out in the same tick.
  ack(1);
  EXPECT_TRUE(sent(17).empty());
  ack(0);
  out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(packet_u32(out[0], 9), 1u);
  EXPECT_EQ(item_text(out[0]), "second");
  ack(1);
  // Once the last item is acked, 200 ticks bring no resends and the outgoing list is empty.
  step(200);
  EXPECT_TRUE(sent(17).empty());
  EXPECT_EQ(net_outgoing, nullptr);
}

TEST_F(Reliable, PayloadsAreCutToTheDatagram) {
  // A 600-byte payload leaves as a 480-byte datagram, header included.
  net_send_text(std::string(600, 'x').c_str());
  step();
  auto out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), 480u);
}

TEST_F(Reliable, WithoutASocketItemsAreLost) {
  // After shutdown the item is not queued, and the console reports it instead.
  net_shutdown();
  const int before = message_ring.write_index;
  net_send_text("hello");
  EXPECT_EQ(net_outgoing, nullptr);
  EXPECT_EQ(console_since(before), "Not connected to server\n");
}

TEST_F(Reliable, PingIsAnsweredOnce) {
  // Item 20 gets one item-31 reply. Leaving it unacked for 100 ticks only repeats that reply, so
  // the next sequence stays at 1.
  server(reliable(0, 20));
  auto out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][13], 31);
  EXPECT_EQ(item_text(out[0]), "Roger that!  Still alive!");
  step(100);
  EXPECT_TRUE(sent(17).size() == 1u);  // the same message resent, nothing new
  EXPECT_EQ(net_next_sequence, 1u);
}

TEST_F(Reliable, VersionAnswersInASecondThatIsAMultipleOfThree) {
  // The reply waits for a wall second divisible by three: 6001 is not, 6003 is. Each reply byte
  // has its top bit set, hence the xor before the comparison.
  sim_wall_second = 6001;
  server(reliable(0, 30));
  step(10);
  EXPECT_TRUE(sent(17).empty());
  sim_wall_second = 6003;
  step();
  auto out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][13], 30);
  std::string text = item_text(out[0]);
  for (char& c : text) c = static_cast<char>(c ^ 0x80);
  EXPECT_EQ(text.rfind("version 0 41", 0), 0u) << text;
  ack(0);

  // Asked as text and answered as text; a missed second picks the next.
  server(reliable(1, 24, "version"));
  sim_wall_second = 6007;  // past the due 6006
  step();
  EXPECT_TRUE(sent(17).empty());
  // 6009 is the first multiple of three after the missed 6006.
  sim_wall_second = 6009;
  step();
  out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][13], 24);
  EXPECT_EQ(item_text(out[0]).rfind("version 0 41", 0), 0u);
}

TEST_F(Reliable, TextCommands) {
  struct {
    const char* command;
    std::vector<int32_t> knockout;
  } knockouts[] = {
      {"knockout 100 200", {100, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200}},
      {"knockout -5", std::vector<int32_t>(16, 0)},
      {"  knockout 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"knockout 9999999 x 5", std::vector<int32_t>(16, 460800)},
      {"knockout", std::vector<int32_t>(16, 0)},
  };
  // Starting from 77 shows that each case writes all 16 slots. A short list repeats its last
  // value, values past sixteen are dropped, and 9999999 is held at 460800, with parsing stopping
  // at 'x'. A negative value or no value clears every slot.
  for (const auto& k : knockouts) {
    for (int32_t& v : knockout_extra) v = 77;
    net_server_command(k.command);
    EXPECT_EQ(std::vector<int32_t>(knockout_extra, knockout_extra + 16), k.knockout) << k.command;
  }
  for (int32_t& v : knockout_extra) v = 77;
  // A longer word that starts with knockout is not the knockout command.
  net_server_command("knockouts 5");
  EXPECT_EQ(knockout_extra[0], 77);
  for (int32_t& v : knockout_extra) v = 0;

  net_server_command("off_course_bias 3.5");
  net_server_command("off_course_scale 2.25");
  EXPECT_FLOAT_EQ(off_course_bias, 3.5f);
  EXPECT_FLOAT_EQ(off_course_scale, 2.25f);
  // A nan is refused and the earlier bias is kept.
  net_server_command("off_course_bias nan");
  EXPECT_FLOAT_EQ(off_course_bias, 3.5f);

  erosion_level = -1;
  track_reload_requested = 0;
  // erode takes the race id, then the level. Level 0 sets the level without asking for a track
  // reload, while level 1 asks for one.
  net_server_command("erode 13 1");  // another race's id
  EXPECT_EQ(erosion_level, -1);
  net_server_command("erode 12 0");
  EXPECT_EQ(erosion_level, 0);
  EXPECT_EQ(track_reload_requested, 0);
  net_server_command("erode 12 1");
  EXPECT_EQ(erosion_level, 1);
  EXPECT_EQ(track_reload_requested, 1);
  const int before = message_ring.write_index;
  net_server_command("erode 12");
  EXPECT_EQ(console_since(before), "Malformed erode command received\n");
  EXPECT_EQ(erosion_level, 1);
  // eroded is a different word, so the level stays at 1.
  net_server_command("eroded 12 5");
  EXPECT_EQ(erosion_level, 1);
  track_reload_requested = 0;

  server_no_arcade = 0;
  // no_arcade followed by an argument is ignored; only the bare word sets the flag.
  net_server_command("no_arcade please");
  EXPECT_EQ(server_no_arcade, 0);
  net_server_command("no_arcade");
  EXPECT_EQ(server_no_arcade, 1);
}

TEST_F(Reliable, RedirectWaitsTenSecondsThenMovesToTheTarget) {
  // A blank target is ignored, while a padded target is trimmed. The client stays connected
  // through nine seconds and is disconnecting past ten. The server's kind-15 packet then leaves
  // the target as the pending server.
  server(reliable(0, 24, "redirect   "));  // no target: ignored
  EXPECT_EQ(net_client.redirect_time, 0.0);
  server(reliable(1, 24, "redirect  127.0.0.1:19999  "));
  EXPECT_STREQ(net_client.redirect_target, "127.0.0.1:19999");
  EXPECT_NE(console().find("Redirecting to '127.0.0.1:19999' in 10 seconds"), std::string::npos);
  step(ticks_per_second * 9);
  EXPECT_EQ(net_client.state, net_sending_client_info);
  step(ticks_per_second + 2);
  EXPECT_EQ(net_client.state, net_disconnecting);
  server(packet(15));
  EXPECT_STREQ(net_pending_server, "127.0.0.1:19999");
  // Cleared so that no later test picks up a pending server.
  net_pending_server = nullptr;
}

TEST_F(Reliable, UploadGoesInPartsAfterTheServerIsReady) {
  // Writes a 600-byte file into the home outgoing folder for the upload to read.
  char* path = home_file_path("@outgoing/track.txt");
  ASSERT_NE(path, nullptr);
  make_parent_folders(path);
  std::string content;
  for (int i = 0; i < 600; i++) content += static_cast<char>('a' + i % 26);
  FILE* f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  std::free(path);

  struct {
    const char* name;
    const char* message;
  } refused[] = {
      {"../x", "Filename may only contain alphanumeric characters, '_' or '.'"},
      {"a b", "Filename may only contain alphanumeric characters, '_' or '.'"},
      {"", "Filename may only contain alphanumeric characters, '_' or '.'"},
      {"missing.txt", "Can't open file"},
  };
  for (const auto& r : refused) {
    // A line like the one before would only count up its repeats.
    message_ring_clear();
    const int before = message_ring.write_index;
    net_send_file(r.name);
    EXPECT_EQ(console_since(before), std::string(r.message) + "\n") << r.name;
  }
  // A 1014-character name is refused as too long.
  net_send_file(std::string(1014, 'a').c_str());
  net_send_file("track.txt");
  EXPECT_NE(console().find("Filename too long"), std::string::npos);
  EXPECT_NE(console().find("Sending file"), std::string::npos);
  step();
  auto out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][13], 24);
  EXPECT_EQ(item_text(out[0]), "sendfile");
  // Nothing more until the server is ready.
  ack(0);
  step(64);
  EXPECT_TRUE(sent(17).empty());
  server(reliable(0, 24, "sendready"));

  std::vector<std::string> items;
  // Each part is acked as soon as it is seen so the next one can go out. The loop ends at four
  // items or after three seconds.
  for (int t = 0; t < ticks_per_second * 3 && items.size() < 4; t++) {
    for (auto& p : sent(17)) {
      items.push_back(item_text(p));
      ack(packet_u32(p, 9));
    }
    step();
  }
  ASSERT_EQ(items.size(), 4u);
  // Parts carry 256 bytes each, so 600 bytes take three parts: 256, 256 and 88. The namefile item
  // follows them.
  EXPECT_EQ(items[0], "sendpart -" + content.substr(0, 256));
  EXPECT_EQ(items[1], "sendpart -" + content.substr(256, 256));
  EXPECT_EQ(items[2], "sendpart -" + content.substr(512));
  EXPECT_EQ(items[3], "namefile track.txt");
  EXPECT_EQ(net_reliable.upload, nullptr);

  // A denial stops a transfer under way.
  net_send_file("track.txt");
  server(reliable(1, 24, "senddenied"));
  EXPECT_EQ(net_reliable.upload, nullptr);
  EXPECT_EQ(net_reliable.upload_ready, 0);
  EXPECT_NE(console().find("Send file denied"), std::string::npos);
}

TEST_F(Reliable, MalformedItemsLeaveTheClientAnswering) {
  const std::vector<std::string> payloads = {
      "",
      std::string("\x0c\x00\x00", 3),
      std::string("\x0c\x00\x00\x00", 4),
      std::string("\x0c\x00\x00\x00\xff\xff\xff\xff", 8),
      std::string("\x0c\x00\x00\x00\xff\xff\xff\xff", 8) + std::string(11, '\x01'),
      std::string("\x0c\x00\x00\x00\x01\x00\x00\x00", 8) +
          std::string("\x05\x00\x00\x00\xff\xff\xff\x7f\x01\x00\x00\x00", 12),
      std::string(1000, '\xff'),
  };
  uint32_t sequence = 0;
  // Every item kind, known or not, receives every malformed payload. Each must still be acked in
  // order while the client stays connected.
  for (int item : {0, 3, 19, 20, 21, 24, 27, 30, 31, 255}) {
    for (const auto& p : payloads) {
      server(reliable(sequence, item, p));
      EXPECT_EQ(acks(), std::vector<uint32_t>{sequence}) << item;
      sequence++;
    }
  }
  EXPECT_EQ(net_expected_sequence, sequence);
  EXPECT_EQ(net_client.state, net_sending_client_info);
  // Empties the erode queue so no queued work carries over into later tests.
  erode_queue_reset();
}

// The race on the sample track, joined and racing with one network rider.
class ReliableRace : public Reliable {
 protected:
  // Opens a one-rider race before connecting and copies the track hash so the server's setup
  // packet matches. Then packets 4, 6, 8 and 10 take the client to racing.
  void SetUp() override {
    race_test_open();
    scan_tracks();
    net_install_hooks();
    int line_up[RIDER_SLOT_COUNT] = {1};
    ASSERT_EQ(reset_session(line_up, 0, 0, 0, 3, 0), 1);
    std::memcpy(digest, track_hash, 20);
    Reliable::SetUp();
    // Cleared so the client takes its id from the server's kind-4 packet.
    net_client.connection_id = 0;
    server(packet(4).u32(reliable_connection_id).u32(7680).u32(0).u32(1000).raw(digest, 20).text("quarrybend"));
    const std::string text = std::string(bike_models[0].name, strnlen(bike_models[0].name, BIKE_NAME_SIZE)) + "|||||\n";
    server(packet(6).u32(reliable_connection_id).u32(5).text(text + "12\nBob"));
    server(packet(8).u32(reliable_connection_id).u32(0).text(text + "7\nMe"));
    server(packet(10).u32(reliable_connection_id).u32(2000).u32(0));
    ASSERT_EQ(net_client.state, net_racing);
    // Whatever joining queued (the client info after the setup was
    // applied) is acknowledged, so each test starts with an empty list.
    for (int i = 0; i < 10 && net_outgoing; i++) ack(net_outgoing->sequence);
    ASSERT_EQ(net_outgoing, nullptr);
    sent();
    // The sequence of the first item a test sends.
    next_sequence = net_next_sequence;
  }
  uint32_t next_sequence = 0;
  void TearDown() override {
    Reliable::TearDown();
    race_test_close();
    free_track_list();
  }
  uint8_t digest[20] = {};
};

TEST_F(ReliableRace, OwnCrossingsGoOutAsTimingItems) {
  rider* me = slot_rider(test_own_slot);
  ASSERT_NE(me, nullptr);
  // A crossing: its tick, and the count past it.
  rider_set_timing_tick(me, 0, 1234);
  rider_truncate_timing(me, 1);
  step();  // queued in the racing step, sent at the next resend check
  step();
  auto out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][13], 21);
  // A crossing item is 26 bytes. After the item header come the connection id, the crossing index
  // and the tick.
  EXPECT_EQ(out[0].size(), 26u);
  EXPECT_EQ(packet_u32(out[0], 14), reliable_connection_id);
  EXPECT_EQ(packet_u32(out[0], 18), 0u);
  EXPECT_EQ(packet_u32(out[0], 22), 1234u);
  EXPECT_EQ(packet_u32(out[0], 9), next_sequence);
  ack(next_sequence);
  step(10);
  EXPECT_TRUE(sent(17).empty());  // no new crossing, no item
  // A reset takes the crossing away: the count drop goes out as index -1.
  rider_truncate_timing(me, 0);
  step();
  step();
  out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][13], 21);
  EXPECT_EQ(packet_u32(out[0], 18), 0xffffffffu);
  EXPECT_EQ(packet_u32(out[0], 22), 0xffffffffu);
}

TEST_F(ReliableRace, ServerTimingCorrectsOtherRiders) {
  rider* bob = slot_rider(5);
  rider* me = slot_rider(test_own_slot);
  ASSERT_NE(bob, nullptr);
  // Bob gets five crossings, at ticks 100 to 500.
  for (int i = 0; i < 5; i++) rider_set_timing_tick(bob, i, 100 * (i + 1));
  rider_truncate_timing(bob, 5);
  // Builds an item-21 payload: the connection id and a count, then records of slot, index and
  // tick.
  auto timing = [](uint32_t connection, std::vector<std::array<uint32_t, 3>> records, uint32_t count) {
    packet_bytes p;
    p.u32(connection).u32(count);
    for (auto& r : records) p.u32(r[0]).u32(r[1]).u32(r[2]);
    return std::string(p.b.begin(), p.b.end());
  };
  // Another race's id leaves Bob untouched.
  server(reliable(0, 21, timing(reliable_connection_id + 1, {{5, 1, 999}}, 1)));  // another race
  EXPECT_EQ(rider_timing_tick(bob, 1), 200);
  EXPECT_EQ(rider_next_timing_index(bob), 5);
  // Bob's crossing 2 moves and the later ones go; our own slot, an empty
  // slot and an index past any race are left alone; the count runs past
  // the end of the records.
  server(reliable(
      1, 21, timing(reliable_connection_id, {{5, 2, 777}, {test_own_slot, 0, 5}, {99, 0, 5}, {5, 1u << 30, 5}}, 1000)));
  EXPECT_EQ(rider_timing_tick(bob, 2), 777);
  EXPECT_EQ(rider_next_timing_index(bob), 3);
  EXPECT_EQ(rider_next_timing_index(me), 0);
  EXPECT_EQ(net_client.state, net_racing);
}

TEST_F(ReliableRace, SpectatorsSendKeepAlives) {
  // With no start slot the client is a spectator. It sends one item-20 keep-alive, then none for
  // nine seconds, then another past ten.
  own_start_position = RIDER_NO_SLOT;
  step();
  step();
  auto out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][13], 20);
  EXPECT_EQ(item_text(out[0]), "Hello server, I'm still here!");
  ack(next_sequence);
  step(ticks_per_second * 9);
  EXPECT_TRUE(sent(17).empty());
  step(ticks_per_second + 2);
  EXPECT_EQ(sent(17).size(), 1u);
}

TEST_F(ReliableRace, ChangedSettingsResendTheClientInfoOffTheSetupPages) {
  // Changed settings are held back while a setup page reports open. After it closes, client info
  // goes out as item 3, matching net_format_client_info, and the flag is cleared.
  net_settings_changed = 1;
  static int setup_open;
  net_front_end.setup_page_open = [] { return setup_open; };
  setup_open = 1;
  step(3);
  EXPECT_TRUE(sent(17).empty());
  setup_open = 0;
  step(2);
  auto out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][13], 3);
  char text[465];
  net_format_client_info(text, sizeof text);
  EXPECT_EQ(item_text(out[0]), text);
  EXPECT_EQ(net_settings_changed, 0);
  // Clears the hook so later tests see no setup page.
  net_front_end = {};
}

// The terrain: a wheel digging on the game's own field while connected.
class ReliableTerrain : public Reliable {
 protected:
  void SetUp() override {
    // The field and the net hooks are set up before connecting, so wheel strokes are routed to the
    // server.
    ASSERT_EQ(dynamics_open(), 1);
    rut_test_make_field();
    net_install_hooks();
    Reliable::SetUp();
  }
  void TearDown() override {
    Reliable::TearDown();
    // Points both edit hooks back at erode_queue_add_stroke, which net_install_hooks had replaced.
    net_send_terrain_edit = erode_queue_add_stroke;
    net_offline_terrain_edit = erode_queue_add_stroke;
    race_net = {};
    rut_test_free_field();
    dynamics_close();
  }
  // Drives a slipping wheel over the field until a stroke is sent.
  void ride() {
    wheel_contact wheel = {};
    wheel.body = dBodyCreate(dynamics_world);
    rut_stroke stroke;
    std::memset(&stroke, 0, sizeof stroke);
    const float velocity[3] = {20.0f, 0.0f, 0.0f}, force[3] = {300.0f, -500.0f, 0.0f};
    float x = 300.0f;
    for (int t = 0; t < 600; t++, x += 20.0f / 128.0f) {
      dBodySetLinearVel(wheel.body, velocity[0], velocity[1], velocity[2]);
      const float point[3] = {x, 0.0f, 501.3f}, slip[3] = {5.0f, 0.0f, 0.0f};
      std::memcpy(wheel.point, point, sizeof point);
      std::memcpy(wheel.point_velocity, slip, sizeof slip);
      wheel.depth = 0.1f;
      for (int c = 0; c < 3; c++) wheel.feedback.f1[c] = force[c];
      rut_update_wheel(&stroke, &wheel, 0);
      rut_test_tick++;
    }
    dBodyDestroy(wheel.body);
  }
  // Runs the queue dry and returns the heights. It then restores the base heights so the next dig
  // starts from the same field.
  std::vector<float> dig() {
    while (erode_queue.count > 0) erode_queue_process(nullptr, 1.0f);
    std::vector<float> h(track_field.heights, track_field.heights + track_field.size * track_field.size);
    for (int k = 0; k < track_field.size * track_field.size; k++) track_field.heights[k] = track_field.base_heights[k];
    return h;
  }
};

TEST_F(ReliableTerrain, EditsGoThroughTheServerAndDigAsOffline) {
  ride();
  EXPECT_EQ(erode_queue.count, 0);  // online nothing digs before the server says so
  step();
  // The stroke leaves as item 27, and the message bytes start at 18, after the connection id.
  auto out = sent(17);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][13], 27);
  EXPECT_EQ(packet_u32(out[0], 14), reliable_connection_id);
  const std::string message(out[0].begin() + 18, out[0].end());
  ASSERT_GE(message.size(), 17u);

  // The server's echo digs; another race's edit does not.
  server(reliable(0, 27, "abc"));  // shorter than its id
  server(reliable(1, 27, u32_text(reliable_connection_id + 1) + message));
  EXPECT_EQ(erode_queue.count, 0);
  server(reliable(2, 27, u32_text(reliable_connection_id) + message));
  EXPECT_GT(erode_queue.count, 0);
  const std::vector<float> online = dig();

  // The same bytes offline dig the same heights.
  net_shutdown();
  // Offline, the hook queues the same bytes directly, and the heights must match the online ones
  // exactly.
  net_send_terrain_edit(reinterpret_cast<const uint8_t*>(message.data()), static_cast<int32_t>(message.size()));
  EXPECT_GT(erode_queue.count, 0);
  const std::vector<float> offline = dig();
  EXPECT_EQ(online, offline);
  double changed = 0;
  // Counts the cells that changed, showing that digging really happened and the match above is not
  // two untouched fields.
  for (size_t k = 0; k < online.size(); k++) changed += online[k] != track_field.base_heights[k];
  EXPECT_GT(changed, 0);
}

}  // namespace
