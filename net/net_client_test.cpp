/*
 * Drives the multiplayer client under gtest against a scripted server peer on the loopback, in
 * simulated time. The Client fixture opens the race test harness, installs the client's hooks,
 * pins the program and wall clocks, and asks the client to connect to the peer's port. Three
 * helpers do most of the work: step advances both clocks and calls net_tick, server sends one
 * built packet and then steps once so the client reads it, and sent drains what the client sent.
 * join_to_track_ack and join_to_racing replay the join handshake so that later tests start from a
 * known state. The last two tests check text formatting, rider-info parsing and the packet reader
 * on their own.
 */
#include "net/net_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bike/bike_model.h"
#include "bike/rider.h"
#include "bike/rider_build.h"
#include "bike/state_history.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "core/rmd160.h"
#include "net/net_packets.h"
#include "net/test_support_peer.h"
#include "race/game_state.h"
#include "race/net_values.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/startup_lists.h"
#include "race/test_support_race.h"
#include "race/tick.h"
#include "terrain/track.h"

namespace {

// The connection id the scripted race info carries. The server's later packets must echo it, or a
// higher one for a restart, to be taken.
const uint32_t client_connection_id = 7;

// The client against a scripted server on the loopback, in simulated time:
// each step advances the program clock and the race clock by one tick.
class Client : public ::testing::Test {
 protected:
  // The hooks go in before any race is built. The clocks are pinned so every packet field drawn
  // from them is known. net_options is global and other tests change it, so each option is reset
  // here.
  void SetUp() override {
    race_test_open();
    scan_tracks();
    net_install_hooks();
    stock_parts_ok = 1;
    sim_now = 100.0;
    // The hello and the client info echo this wall second, and a redirect is followed only when it
    // carries the same value.
    sim_wall_second = 5000;
    net_clock = {sim_clock, sim_wall, sim_random};
    net_options.fake_lag = 0;
    net_options.fake_loss = 0;
    net_options.net_password = nullptr;
    // An ASSERT in SetUp ends the test at once if the peer or the connect request fails.
    ASSERT_TRUE(test_peer_open(&peer));
    ASSERT_EQ(net_request_connect(("127.0.0.1:" + std::to_string(peer.port)).c_str()), 1);
    // Taken after the connect request, so console() shows only what the test itself causes.
    first_line = message_ring.write_index;
  }
  void TearDown() override {
    // Shut-down runs while the peer is still open, and leaves the client offline for the next
    // test.
    net_shutdown();
    test_peer_close(&peer);
    race_test_close();
    free_track_list();
  }
  // One tick per pass. The program clock and the race clock move together, so timers and tick
  // stamps stay in step.
  void step(int ticks = 1) {
    for (int i = 0; i < ticks; i++) {
      sim_now += tick_length;
      race_clock.current_tick++;
      net_tick();
    }
  }
  // Sends, then lets the client take it on its next tick.
  void server(const packet_bytes& p) {
    test_peer_send(&peer, p.b);
    step();
  }
  std::vector<std::vector<uint8_t>> sent() {
    // The list is cleared first, so each call returns only what arrived since the last drain. A
    // bare sent() call therefore just discards traffic.
    peer.received.clear();
    test_peer_drain(&peer);
    return peer.received;
  }
  std::string console() { return race_test_console_since(first_line); }
  // A kind-4 packet: connection id, length, laps, the fixed 1000 that the whole-join test later
  // sees as the gate-drop tick, a 20-byte digest, then the track name. A null digest becomes 20
  // zero bytes, which does not match the sample track. The defaults, 7680 and 0 laps, give the "1
  // minutes" race text.
  packet_bytes race_info(uint32_t connection, const char* track, const uint8_t* digest, uint32_t length = 7680,
                         uint32_t laps = 0) {
    packet_bytes p = packet(4);
    p.u32(connection).u32(length).u32(laps).u32(1000);
    uint8_t zero[20] = {};
    p.raw(digest ? digest : zero, 20).text(track);
    return p;
  }
  // The first bike model's name, cut at BIKE_NAME_SIZE, and five empty fields after it. Then the
  // number and the name, each on its own line, as net_parse_rider_info reads them.
  std::string rider_text(const char* number, const char* name) {
    return std::string(bike_models[0].name, strnlen(bike_models[0].name, BIKE_NAME_SIZE)) + "|||||\n" + number +
           "\n" + name;
  }
  // The digest the sample track loads with.
  void sample_track_digest(uint8_t out[20]) {
    // Only the first line-up entry is set. The rest are zero.
    int line_up[RIDER_SLOT_COUNT] = {1};
    // Loading the sample track fills track_hash. A race info carrying that hash passes the
    // client's digest check.
    ASSERT_EQ(reset_session(line_up, 0, 0, 0, 3, 0), 1);
    std::memcpy(out, track_hash, 20);
  }
  void join_to_track_ack() {
    // This step sends the hello, and the peer learns the client's address from it; sent() then
    // throws it away.
    step();
    sent();
    // An accept with version 6, the one the client takes; the refusal test shows that 5 is turned
    // away.
    server(packet(2).u32(test_own_slot).u32(test_session_key).u32(6));
    server(race_info(client_connection_id, "quarrybend", digest));
    ASSERT_EQ(net_client.state, net_acknowledging_track);
  }
  void join_to_racing() {
    sample_track_digest(digest);
    join_to_track_ack();
    // The bike ack and the own info are both needed. Only after the own info does the client reach
    // net_loaded and build the race.
    server(packet(6).u32(client_connection_id).u32(5).text(rider_text("12", "Bob")));
    server(packet(8).u32(client_connection_id).u32(0).text(rider_text("7", "Me")));
    ASSERT_EQ(net_client.state, net_loaded);
    server(packet(10).u32(client_connection_id).u32(2000).u32(0));
    ASSERT_EQ(net_client.state, net_racing);
  }

  // The scripted server. Its client address is learned from the first datagram the client sends.
  test_peer peer;
  int first_line = 0;
  // The digest race_info puts in. Tests fill it from sample_track_digest before joining.
  uint8_t digest[20] = {};
};

TEST_F(Client, WholeJoinFromHelloToRacing) {
  // The sample track's real digest, so the join gets past the track check.
  uint8_t good[20];
  sample_track_digest(good);
  std::memcpy(digest, good, 20);

  // Hello at once, again each second.
  step();
  auto out = sent();
  // The hello is 13 bytes: kind 0, then three words. The first is the password flag (1 with a
  // password, per PasswordCheckBytes), and the last is the wall second, 5000.
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 13u);
  EXPECT_EQ(out[0][0], 0);
  EXPECT_EQ(packet_u32(out[0], 1), 0u);
  EXPECT_EQ(packet_u32(out[0], 5), 41u);
  EXPECT_EQ(packet_u32(out[0], 9), 5000u);
  // Nothing goes out in the next 127 ticks, and one hello follows within two more. That is the
  // once-a-second resend.
  step(127);
  EXPECT_EQ(sent().size(), 0u);
  step(2);
  EXPECT_EQ(sent().size(), 1u);

  // The first accept is taken, a second ignored; client info at once.
  server(packet(2).u32(test_own_slot).u32(test_session_key).u32(6));
  // Once the first accept has moved the client to net_sending_client_info, a later accept with
  // other values changes neither the slot nor the key.
  server(packet(2).u32(9).u32(1).u32(6));
  EXPECT_EQ(net_own_slot, (int)test_own_slot);
  EXPECT_EQ(net_client.session_key, test_session_key);
  EXPECT_EQ(net_client.state, net_sending_client_info);
  out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][0], 3);
  EXPECT_EQ(packet_u32(out[0], 1), test_own_slot);
  EXPECT_EQ(packet_u32(out[0], 5), test_session_key);
  EXPECT_EQ(packet_u32(out[0], 9), 0u);  // no password
  EXPECT_EQ(packet_u32(out[0], 13), 5000u);
  // The client info carries the formatted text from byte 17 on. Before it come the slot, the
  // session key, the password check and the wall second.
  char text[net_client_info_bytes];
  net_format_client_info(text, sizeof text);
  EXPECT_EQ(std::string(out[0].begin() + 17, out[0].end()), text);

  // Race info: track acknowledgment with the connection id.
  server(race_info(client_connection_id, "quarrybend", good));
  EXPECT_EQ(net_client.state, net_acknowledging_track);
  out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), 13u);
  EXPECT_EQ(out[0][0], 5);
  EXPECT_EQ(packet_u32(out[0], 9), client_connection_id);

  // Bike acks in rising slot order; lower, equal or another id ignored.
  server(packet(6).u32(client_connection_id).u32(5).text(rider_text("12", "Bob")));
  server(packet(6).u32(client_connection_id).u32(5).text(rider_text("99", "Again")));
  server(packet(6).u32(client_connection_id).u32(4).text(rider_text("98", "Lower")));
  server(packet(6).u32(client_connection_id + 1).u32(9).text(rider_text("97", "Other id")));
  EXPECT_EQ(net_client.state, net_acknowledging_bikes);
  EXPECT_EQ(net_client.last_info_slot, 5u);
  EXPECT_STREQ(net_client.slot_info[5].name, "Bob");
  EXPECT_STREQ(net_client.slot_info[5].number, "12");
  EXPECT_EQ(net_client.slot_info[4].name, nullptr);
  out = sent();
  ASSERT_GE(out.size(), 1u);
  EXPECT_EQ(out[0][0], 7);
  // The ack, kind 7, is 17 bytes, and the acknowledged slot sits in its last word.
  EXPECT_EQ(out[0].size(), 17u);
  EXPECT_EQ(packet_u32(out[0], 13), 5u);

  // Own info: the reset builds the race from the line-up; loaded.
  server(packet(8).u32(client_connection_id).u32(0).text(rider_text("7", "Me")));
  EXPECT_EQ(net_client.state, net_loaded);
  EXPECT_EQ(own_start_position, 0);
  ASSERT_NE(slot_rider(test_own_slot), nullptr);
  ASSERT_NE(slot_rider(5), nullptr);
  EXPECT_EQ(rider_slot_kind[5], RIDER_REMOTE);
  EXPECT_EQ(race_clock.gate_drop_tick, 1000);
  out = sent();
  ASSERT_GE(out.size(), 1u);
  EXPECT_EQ(out.back()[0], 9);

  // Time sync: racing, the race text, the clock from the server.
  server(packet(10).u32(client_connection_id).u32(2000).u32(0));
  EXPECT_EQ(net_client.state, net_racing);
  // Length 7680 with no laps reads as one minute.
  EXPECT_NE(console().find("1 minutes"), std::string::npos) << console();
  EXPECT_EQ(net_client.newest_server_time, 2000u);

  // State packets every 4th tick with the server time and a rising tick.
  sent();
  // 16 ticks give 4 packets, one every 4th tick. Each is stamped with the newest server time and a
  // tick that is a multiple of 4 and rises.
  step(16);
  out = sent();
  ASSERT_EQ(out.size(), 4u);
  uint32_t previous = 0;
  for (const auto& p : out) {
    EXPECT_EQ(p.size(), 60u);
    EXPECT_EQ(p[0], 11);
    EXPECT_EQ(packet_u32(p, 9), client_connection_id);
    EXPECT_EQ(packet_u32(p, 13), 2000u);
    EXPECT_EQ(packet_u32(p, 17) % 4, 0u);
    EXPECT_GT(packet_u32(p, 17), previous);
    previous = packet_u32(p, 17);
  }
  // The estimate runs on past the last sync as ticks pass.
  EXPECT_GT(net_client.server_time_estimate, 2000);
}

TEST_F(Client, StateRecordsReachOnlyNetworkRidersWithNewerTicks) {
  join_to_racing();
  // The pose bytes are not read by the assertions here. Only the slot, lag and tick fields matter.
  uint8_t pose[39] = {};
  pose[0] = 0x40;
  // Builds a kind-11 packet with a 17-byte header: connection, server time 2100, an echoed tick 8
  // behind now, and a count. Each record is 47 bytes: u16 slot, u16 lag 9, u32 tick and a 39-byte
  // pose.
  auto records = [&](std::vector<std::pair<uint32_t, uint32_t>> slot_ticks) {
    packet_bytes p = packet(11);
    p.u32(client_connection_id).u32(2100).u32(race_clock.current_tick - 8).u32(slot_ticks.size());
    for (auto& st : slot_ticks) p.u16(st.first).u16(9).u32(st.second).raw(pose, 39);
    return p;
  };
  const int echoed = race_clock.current_tick - 8;
  // Only slot 5 holds a network rider, so only it takes a state. The own slot takes no state, but
  // its lag is the round trip. The tick is echoed at T-8 and the client reads it at T+1, which
  // gives a lag of 9.
  server(records({{5, 2050}, {test_own_slot, 2050}, {7, 2050}}));
  EXPECT_EQ(net_state_time[5], 2050u);
  EXPECT_EQ(net_lag[5], 9);
  const state_history& h = state_histories[5];
  EXPECT_EQ(h.ticks[h.head & (state_history_size - 1)], 2050);
  EXPECT_EQ(net_state_time[test_own_slot], 0u);  // own slot: unchanged
  EXPECT_EQ(net_state_time[7], 0u);    // empty slot
  EXPECT_EQ(net_lag[test_own_slot], race_clock.current_tick - echoed);
  EXPECT_EQ(net_client.newest_server_time, 2100u);

  // A record must be newer than the slot's last tick; 2040 is older than 2050.
  server(records({{5, 2040}}));  // older: nothing
  EXPECT_EQ(net_state_time[5], 2050u);

  // A short record ends the packet before the server-time rule.
  packet_bytes cut = records({{5, 2060}, {5, 2070}});
  cut.u32(3000);  // no effect: the packet says two records
  // 17 + 47 keeps the header and one whole record. The extra 20 bytes are a second record cut
  // short, and the u32 added above is cut away.
  cut.b.resize(17 + 47 + 20);
  cut.b[5] = 0x30;  // server time 0x0830: newer, but never taken
  server(cut);
  // The first record was applied before the cut was found. The server-time update did not happen,
  // so the newest time stays 2100.
  EXPECT_EQ(net_state_time[5], 2060u);
  EXPECT_EQ(net_client.newest_server_time, 2100u);
  EXPECT_NE(console().find("State packet too small"), std::string::npos);
}

// The states the server relays pose the network rider: it follows them.
TEST_F(Client, ANetworkRiderMovesAlongTheStatesItIsSent) {
  join_to_racing();
  rider* mine = slot_rider(test_own_slot);
  rider* other = slot_rider(5);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(other, nullptr);
  const double x0 = dBodyGetPosition(rider_frame_body(mine))[0];
  // The first record lands 8 ticks ahead, and each later one 8 ticks after the last. Before each
  // record the local rider moves one unit along x, so record k is posed k+1 units from x0.
  const uint32_t first = static_cast<uint32_t>(race_clock.current_tick) + 8;
  packet_bytes p = packet(11);
  p.u32(client_connection_id).u32(2000).u32(0).u32(5);
  for (uint32_t k = 0; k < 5; k++) {
    rider_translate(mine, 1.0f, 0, 0);
    packed_pose pose;
    rider_pack_pose(mine, &pose);
    p.u16(5).u16(0).u32(first + 8 * k).raw(pose.bytes, 39);
  }
  server(p);
  ASSERT_EQ(net_state_time[5], first + 32);
  race_clock.network_display_delay = 0;
  // With no display delay, at tick first+16 the remote rider is shown at record k=2. That is three
  // moves, so the frame should sit near x0+3.
  race_clock.current_tick = static_cast<int32_t>(first + 16);
  simulation_tick();
  EXPECT_NEAR(dBodyGetPosition(rider_frame_body(other))[0], x0 + 3, 0.05);
}

TEST_F(Client, RestartAndBothDisconnects) {
  join_to_racing();
  // A restart needs a connection id above the current one. The same id is ignored.
  server(packet(14).u32(client_connection_id));  // not above: ignored
  EXPECT_EQ(net_client.state, net_racing);
  server(packet(14).u32(client_connection_id + 1));
  EXPECT_EQ(net_client.state, net_restarting);
  // Pushes the program clock a second ahead, so the restart answer, kind 14, is due on the next
  // tick.
  sim_now += 1.0;
  sent();
  step();
  auto out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][0], 14);
  // While restarting, only a race info with the new connection id starts the join again.
  server(race_info(client_connection_id, "quarrybend", digest));  // the old id: ignored
  EXPECT_EQ(net_client.state, net_restarting);
  server(race_info(client_connection_id + 1, "quarrybend", digest));
  EXPECT_EQ(net_client.state, net_acknowledging_track);

  // Ours: state 15 and disconnect packets until the server answers.
  net_disconnect();
  EXPECT_EQ(net_client.state, net_disconnecting);
  // Makes the one-second repeat due, so exactly one 9-byte disconnect goes out: kind 15, slot,
  // session key.
  sim_now += 1.0;
  sent();
  step();
  out = sent();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), 9u);
  EXPECT_EQ(out[0][0], 15);
  EXPECT_EQ(packet_u32(out[0], 1), test_own_slot);
  EXPECT_EQ(packet_u32(out[0], 5), test_session_key);
  // The server's kind 15 ends the session. The client resets, and its own slot goes back to 160,
  // outside the slot tables.
  server(packet(15));
  EXPECT_EQ(net_client.socket, -1);
  EXPECT_EQ(net_pending_server, nullptr);
  EXPECT_EQ(game_state.connect_target, nullptr);
  EXPECT_EQ(net_own_slot, 160);
  EXPECT_EQ(net_online, 0);
  EXPECT_NE(console().find("Disconnected\n"), std::string::npos);
}

TEST_F(Client, LeavingFromTheMenusSendsOneDisconnectAndGoesOffline) {
  join_to_racing();
  sent();
  // Online at this point, so shut-down sends one disconnect before it closes and resets.
  net_shutdown();
  auto out = sent();
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].size(), 9u);
  EXPECT_EQ(out[0][0], 15);
  EXPECT_EQ(packet_u32(out[0], 1), test_own_slot);
  EXPECT_EQ(packet_u32(out[0], 5), test_session_key);
  EXPECT_NE(console().find("Disconnecting"), std::string::npos);
  EXPECT_EQ(net_client.socket, -1);
  EXPECT_EQ(net_online, 0);
  EXPECT_EQ(net_pending_server, nullptr);
  EXPECT_EQ(game_state.connect_target, nullptr);
  // The reset cleared the online flag, so this call finds nothing to send.
  net_shutdown();  // offline: nothing more goes out
  EXPECT_TRUE(sent().empty());
}

TEST_F(Client, RestartRequestOnlyWhileRacingThroughTheHooks) {
  sample_track_digest(digest);
  join_to_track_ack();
  server(packet(6).u32(client_connection_id).u32(5).text(rider_text("12", "Bob")));
  server(packet(8).u32(client_connection_id).u32(0).text(rider_text("7", "Me")));
  ASSERT_EQ(net_client.state, net_loaded);
  sent();
  // In net_loaded the request is ignored. It sends only while racing.
  net_request_restart();
  EXPECT_TRUE(sent().empty());
  server(packet(10).u32(client_connection_id).u32(2000).u32(0));
  ASSERT_EQ(net_client.state, net_racing);
  // The line-up entries follow the own info and bike acks: the own slot is local and slot 5 is
  // from the network. Out-of-range slots give 0.
  EXPECT_EQ(net_line_up_entry(test_own_slot), line_up_local);
  EXPECT_EQ(net_line_up_entry(5), line_up_network);
  EXPECT_EQ(net_line_up_entry(-1), 0);
  EXPECT_EQ(net_line_up_entry(160), 0);
  sent();
  net_request_restart();
  std::vector<std::vector<uint8_t>> out;
  // State packets also go out while racing, so only kind 13 is kept.
  for (const auto& p : sent())
    if (p[0] == 13) out.push_back(p);
  ASSERT_EQ(out.size(), 1u);
  // Kind 13, the own slot (one byte wide here, then zeros), the session key in little-endian
  // order, and a final word of 1.
  const std::vector<uint8_t> expect = {13, test_own_slot, 0, 0, 0, 0x0d, 0xf0, 0xad, 0x0b, 1, 0, 0, 0};
  EXPECT_EQ(out[0], expect);
  EXPECT_NE(console().find("Requesting restart\n"), std::string::npos);
  // A send that fails names the socket error.
  net_client.server.port = 0;
  net_request_restart();
  EXPECT_NE(console().find("sendto error ("), std::string::npos) << console();
}

TEST_F(Client, RaceTextOnEnteringRacing) {
  sample_track_digest(digest);
  // Each row goes through the whole join once more, and skips the bike ack: the own info alone
  // reaches net_loaded.
  struct row {
    uint32_t length, laps;
    const char* text;
  } rows[] = {
      {0, 5, "5 laps"},
      {7680, 0, "1 minutes"},
      {19200, 2, "3 minutes + 2 laps"},  // 2.5 minutes round up
  };
  for (const row& r : rows) {
    net_reset();
    net_request_connect(("127.0.0.1:" + std::to_string(peer.port)).c_str());
    first_line = message_ring.write_index;
    step();
    sent();  // the peer learns the new socket's port
    server(packet(2).u32(test_own_slot).u32(test_session_key).u32(6));
    server(race_info(client_connection_id, "quarrybend", digest, r.length, r.laps));
    server(packet(8).u32(client_connection_id).u32(0).text(rider_text("7", "Me")));
    server(packet(10).u32(client_connection_id).u32(2000).u32(0));
    EXPECT_EQ(net_client.state, net_racing) << r.text;
    EXPECT_NE(console().find(std::string(r.text) + "\n"), std::string::npos) << r.text << ": " << console();
  }
}

TEST_F(Client, DisconnectWhileContactingResetsAtOnce) {
  // One step sends the first hello while still in state 0, net_contacting.
  step();
  // In state 0 the disconnect resets at once rather than entering state 15.
  net_disconnect();
  EXPECT_EQ(net_client.socket, -1);
  EXPECT_EQ(net_pending_server, nullptr);
  step(200);
  // The first drain removes the hello sent before the disconnect. The second shows that nothing
  // followed in 200 ticks.
  sent();
  EXPECT_EQ(sent().size(), 0u);
}

// Each row starts afresh, and each refusal ends in state 15 with its message on the console.
TEST_F(Client, RefusalsGoToDisconnecting) {
  struct row {
    const char* what;
    std::vector<packet_bytes> packets;
    const char* message;
  } rows[] = {
      {"version",
       {packet(2).u32(test_own_slot).u32(test_session_key).u32(5)},
       "Server version does not match client version\n"},
      {"track",
       {packet(2).u32(test_own_slot).u32(test_session_key).u32(6),
        race_info(client_connection_id, "nosuchtrack", nullptr)},
       "Can't find track 'nosuchtrack'\n"},
      {"digest",
       {packet(2).u32(test_own_slot).u32(test_session_key).u32(6),
        race_info(client_connection_id, "quarrybend", nullptr),
        packet(8).u32(client_connection_id).u32(0).text(rider_text("7", "Me"))},
       "Client track modified - does not match server's track (quarrybend)\n"},
      {"message", {packet(16).text("Kicked")}, "Kicked"},
  };
  for (row& r : rows) {
    net_reset();
    net_request_connect(("127.0.0.1:" + std::to_string(peer.port)).c_str());
    first_line = message_ring.write_index;
    step();
    sent();
    for (auto& p : r.packets) server(p);
    EXPECT_EQ(net_client.state, net_disconnecting) << r.what;
    EXPECT_NE(console().find(r.message), std::string::npos) << r.what << ": " << console();
  }
}

TEST_F(Client, RedirectFollowsOnlyOurSession) {
  // A second peer as the redirect target. Only it should hear the next hello.
  test_peer second;
  ASSERT_TRUE(test_peer_open(&second));
  step();
  sent();
  const std::string target = "127.0.0.1:" + std::to_string(second.port);
  // A redirect, kind 25, names a session value, the target text and a closing zero byte. Here 4999
  // does not match the hello's wall second 5000, so the client stays where it is.
  server(packet(25).u32(4999).text(target).u8(0));
  EXPECT_EQ(net_client.state, net_contacting);
  EXPECT_GE(net_client.socket, 0);
  server(packet(25).u32(5000).text(target).u8(0));
  // The reset left the target as the pending server; the next tick
  // connects there.
  EXPECT_EQ(net_client.socket, -1);
  ASSERT_NE(net_pending_server, nullptr);
  EXPECT_EQ(std::string(net_pending_server), target);
  EXPECT_EQ(net_pending_server, net_client.redirect_server);
  // The next tick opens a socket to the target and sends it a hello, kind 0.
  step();
  EXPECT_EQ(test_peer_drain(&second), 1);
  EXPECT_EQ(second.received[0][0], 0);
  test_peer_close(&second);
}

// A flood of datagrams: nothing from another address reaches the console,
// the server's own repeats take one line each with their count, message
// text is shown without its control bytes, and a stream of messages does
// not make the client send a disconnect for each.
TEST_F(Client, AFloodKeepsTheConsoleReadable) {
  step();
  sent();
  test_peer stranger;
  ASSERT_TRUE(test_peer_open(&stranger));
  // The stranger uses the client's address but sends from its own port. Only the server's address
  // is answered, so 200 forged datagrams print nothing.
  stranger.client = peer.client;
  console_print("my own line");
  first_line = message_ring.write_index;
  for (int i = 0; i < 100; i++) {
    test_peer_send(&stranger, packet(16).text("forged " + std::to_string(i)).b);
    test_peer_send(&stranger, packet(1).b);
  }
  step();
  EXPECT_EQ(console(), "");
  EXPECT_EQ(net_client.state, net_contacting);
  test_peer_close(&stranger);

  // 200 copies of kind 1 in one tick fold into a single console line that carries the count.
  for (int i = 0; i < 200; i++) test_peer_send(&peer, packet(1).b);
  step();
  const std::string full = console();
  EXPECT_NE(full.find("Server is full (repeated 200 times)\n"), std::string::npos) << full;
  EXPECT_EQ(full.find("Server is full"), full.rfind("Server is full")) << full;
  sent();
  int disconnects = 0;
  // 256 ticks, each with a message that has control bytes. The client must reach state 15 and keep
  // its disconnects to the one-per-second pace.
  for (int i = 0; i < 256; i++) {
    server(packet(16).text(std::string("bye\x01\x7f") + "\x02"));
    for (const auto& d : sent()) disconnects += !d.empty() && d[0] == 15;
  }
  EXPECT_EQ(net_client.state, net_disconnecting);
  EXPECT_LE(disconnects, 3) << "one at once, then one a second";
  EXPECT_GE(disconnects, 2);
  const std::string c = console();
  // The three control bytes 0x01, 0x7f and 0x02 each print as '?'.
  EXPECT_NE(c.find("bye???"), std::string::npos) << c;
  EXPECT_EQ(c.find('\x01'), std::string::npos) << c;
  EXPECT_LE(std::count(c.begin(), c.end(), '\n'), 12) << c;
  bool own_line_kept = false;
  // Walks every line of the message ring. The flood must not have pushed out the line printed
  // before it.
  for (int k = 1; k <= message_ring_size; k++) own_line_kept |= std::string(message_ring_line(k)) == "my own line";
  EXPECT_TRUE(own_line_kept);
}

TEST_F(Client, PasswordCheckBytes) {
  // With a password set, the hello's first word is 1.
  net_options.net_password = "secret";
  step();
  auto out = sent();
  EXPECT_EQ(packet_u32(out[0], 1), 1u);
  server(packet(2).u32(test_own_slot).u32(test_session_key).u32(6));
  out = sent();
  ASSERT_EQ(out.size(), 1u);
  // The check is the RIPEMD-160 of the password followed by the session key's four bytes, low byte
  // first. Digest bytes 0..3 go out reversed at bytes 9..12, so a little-endian read of that word
  // gives them in order.
  rmd160_context c;
  rmd160_init(&c);
  rmd160_update(&c, "secret", 6);
  const uint8_t k[4] = {0x0d, 0xf0, 0xad, 0x0b};
  rmd160_update(&c, k, 4);
  rmd160_final(&c);
  EXPECT_EQ(out[0][9], c.digest[3]);
  EXPECT_EQ(out[0][10], c.digest[2]);
  EXPECT_EQ(out[0][11], c.digest[1]);
  EXPECT_EQ(out[0][12], c.digest[0]);
  // net_options is global, so the password is cleared for later tests.
  net_options.net_password = nullptr;
}

TEST_F(Client, ConnectFailuresDropThePendingServer) {
  struct row {
    const char* target;
    int stock_ok;
    const char* message;
  } rows[] = {
      {"127.0.0.1:2000", 0, "Fixed file mismatch\n"},
      {"", 1, "Can't resolve address ''\n"},
      {":2000", 1, "Can't resolve address ':2000'\n"},
  };
  // Drops the fixture's connection, so each row starts offline.
  net_reset();
  for (const row& r : rows) {
    // A stock-parts check that fails refuses even a resolvable target.
    stock_parts_ok = r.stock_ok;
    first_line = message_ring.write_index;
    net_request_connect(r.target);
    step();
    EXPECT_EQ(net_pending_server, nullptr) << r.target;
    EXPECT_EQ(net_client.socket, -1) << r.target;
    EXPECT_NE(console().find(r.message), std::string::npos) << r.target;
  }
  stock_parts_ok = 1;
}

// Every server kind cut short, empty and oversized datagrams, slots past
// the tables and a stranger's packets: nothing changes, nothing is read
// past the end (under the sanitizers), and the client still answers.
TEST_F(Client, MalformedInputLeavesTheStateAlone) {
  join_to_racing();
  // Every kind the client takes from the server, each sent at every length below its minimum. The
  // byte is 0xff, with the kind in byte 0. At n = 0 the datagram is empty.
  const int kinds[] = {1, 2, 4, 6, 8, 10, 11, 13, 14, 15, 16, 17, 18, 25};
  for (int kind : kinds) {
    const size_t minimum = net_server_min_length(kind);
    for (size_t n = 0; n < minimum; n++) {
      std::vector<uint8_t> p(n, 0xff);
      if (n) p[0] = static_cast<uint8_t>(kind);
      test_peer_send(&peer, p);
    }
  }
  // An oversized state packet whose count and slots are all 0xff.
  std::vector<uint8_t> big(3072, 0xff);
  big[0] = 11;
  test_peer_send(&peer, big);
  test_peer_send(&peer, {});
  step();
  // None of these datagrams changed the state or the own slot.
  EXPECT_EQ(net_client.state, net_racing);
  EXPECT_EQ(net_own_slot, (int)test_own_slot);

  // Counts and slots past every table.
  const uint32_t slots[] = {160, 200, 65535, 0xffffffffu};
  uint8_t pose[39] = {};
  for (uint32_t s : slots) {
    server(packet(11).u32(client_connection_id).u32(2000).u32(0).u32(1).u16(s).u16(1).u32(5000).raw(pose, 39));
  }
  // A count of 0xffffffff with one whole record. That record is applied, and reading stops at the
  // end of the datagram.
  server(packet(11).u32(client_connection_id).u32(2000).u32(0).u32(0xffffffffu).u16(5).u16(1).u32(2222).raw(pose, 39));
  EXPECT_EQ(net_state_time[5], 2222u);  // the one whole record, then the cut
  EXPECT_EQ(net_client.state, net_racing);

  // A server time at the race clock's end is refused.
  const int tick = race_clock.current_tick;
  // Server times at the top of the range are refused, so the newest stays 2000. The race clock
  // moved by only the two ticks the sends took.
  server(packet(10).u32(client_connection_id).u32(0x7fffffffu).u32(0));
  server(packet(10).u32(client_connection_id).u32(0xffffffffu).u32(0));
  EXPECT_EQ(net_client.newest_server_time, 2000u);
  EXPECT_EQ(race_clock.current_tick, tick + 2);

  // A stranger on another port, sending what the server would.
  test_peer stranger;
  ASSERT_TRUE(test_peer_open(&stranger));
  stranger.client = peer.client;
  // Disconnect and message kinds from a stranger's port are ignored: still racing, socket still
  // open.
  test_peer_send(&stranger, packet(15).b);
  test_peer_send(&stranger, packet(16).text("Go away").b);
  step();
  EXPECT_EQ(net_client.state, net_racing);
  EXPECT_GE(net_client.socket, 0);
  test_peer_close(&stranger);

  sent();
  step(8);
  // 8 ticks give 2 state packets, the normal one-per-4-ticks pace.
  EXPECT_EQ(sent().size(), 2u);  // still racing, still sending
}

TEST_F(Client, SlotsPastTheTablesAreRefusedWhileJoining) {
  const uint32_t slots[] = {160, 200, 65535, 0xffffffffu};
  step();
  // Slots of 160 and above are refused, so the client stays in contacting with no slot.
  for (uint32_t s : slots) server(packet(2).u32(s).u32(test_session_key).u32(6));
  EXPECT_EQ(net_client.state, net_contacting);
  EXPECT_EQ(net_own_slot, 160);
  join_to_track_ack();
  // Bike acks for slots past the tables are ignored. last_info_slot stays 160, the value it holds
  // before any ack, and 159, the last table entry, is taken.
  for (uint32_t s : slots) server(packet(6).u32(client_connection_id).u32(s).text("x\n1\nX"));
  EXPECT_EQ(net_client.state, net_acknowledging_track);
  EXPECT_EQ(net_client.last_info_slot, 160u);
  server(packet(6).u32(client_connection_id).u32(159).text("x\n1\nX"));
  EXPECT_EQ(net_client.last_info_slot, 159u);
}

// A start position past the grid counts as watching the race.
TEST_F(Client, StartPositionPastTheGridWatches) {
  sample_track_digest(digest);
  join_to_track_ack();
  // Start position 0xffffffff is past the grid. The race still loads, with no own start position.
  server(packet(8).u32(client_connection_id).u32(0xffffffffu).text(rider_text("7", "Me")));
  EXPECT_EQ(net_client.state, net_loaded);
  EXPECT_EQ(own_start_position, RIDER_NO_SLOT);
}

TEST_F(Client, FakeLagHoldsDatagramsUntilDue) {
  net_options.fake_lag = 0.5;
  step();
  sent();
  // With 0.5 s of fake lag the accept is held: still unread after 61 ticks, taken within ten more.
  server(packet(2).u32(test_own_slot).u32(test_session_key).u32(6));
  EXPECT_EQ(net_client.state, net_contacting);
  step(60);
  EXPECT_EQ(net_client.state, net_contacting);
  step(10);
  EXPECT_EQ(net_client.state, net_sending_client_info);
  // Fake lag is global, so it is reset for the tests that follow.
  net_options.fake_lag = 0;
}

// More datagrams than the fake-lag ring holds arrive while they are held
// back: reading stops while the ring is full and none is overwritten, so
// every one is answered, in order, once it is due.
TEST_F(Client, FullFakeLagRingLosesNothing) {
  net_options.fake_lag = 0.5;
  step();
  sent();
  const uint32_t total = 1200;
  std::vector<uint32_t> acked;
  // Keeps only 13-byte kind-18 answers, the acks for reliable messages, recording each one's
  // sequence word.
  auto collect = [&]() {
    for (const auto& p : sent())
      if (p.size() == 13 && p[0] == 18) acked.push_back(packet_u32(p, 9));
  };
  for (uint32_t sequence = 0; sequence < total;) {
    // 100 reliable messages, kind 17, per tick, 1200 in all, while the lag holds them back. That
    // is more than the ring holds at once.
    for (int k = 0; k < 100; k++, sequence++) test_peer_send(&peer, packet(17).u32(sequence).u8(1).b);
    step();
    collect();
  }
  // 200 more ticks let the last held datagrams come due.
  for (int i = 0; i < 200; i++) {
    step();
    collect();
  }
  ASSERT_EQ(acked.size(), total);
  // Every sequence was answered exactly once, in the order sent.
  for (uint32_t k = 0; k < total; k++) ASSERT_EQ(acked[k], k);
  net_options.fake_lag = 0;
}

TEST(ClientText, RaceTextAndRiderInfo) {
  // The long form, then the short one when the long does not fit.
  char buffer[net_client_info_bytes];
  // The long form, with '|' separators, fits the full-size buffer. An 8-byte buffer gets the short
  // form, with no '|'.
  net_format_client_info(buffer, sizeof buffer);
  EXPECT_NE(std::strchr(buffer, '|'), nullptr);
  char small[8];
  net_format_client_info(small, sizeof small);
  EXPECT_EQ(std::strchr(small, '|'), nullptr);

  // The fields are split on '|' and newlines: the first field is the bike, the second the rider
  // texture, the fifth the head texture. The number is cut to three characters, "1234" becoming
  // "123". The sixth field and the line after the name are not read.
  net_parse_rider_info(10, "yz250|red|blue|black|white|extra\n1234\nAnn\ntrailing");
  const net_slot_info_record& i = net_client.slot_info[10];
  EXPECT_STREQ(i.bike, "yz250");
  EXPECT_STREQ(i.rider_texture, "red");
  EXPECT_STREQ(i.head_texture, "white");
  EXPECT_STREQ(i.number, "123");
  EXPECT_STREQ(i.name, "Ann");
  // A shorter text overwrites only the fields it has. The rest keep their earlier values.
  net_parse_rider_info(10, "kx125");  // missing fields keep theirs
  EXPECT_STREQ(i.bike, "kx125");
  EXPECT_STREQ(i.rider_texture, "red");
  EXPECT_STREQ(i.name, "Ann");
  net_parse_rider_info(160, "x");  // outside: nothing
}

}  // namespace

// A failed read zeroes its output and consumes nothing. A u32 from 3 bytes fails, the u16 then
// reads 0x2211 little-endian, and a 2-byte read from the 1 byte left fails and leaves that byte.
TEST(PacketReader, AReadPastTheEndGivesZerosAndConsumesNothing) {
  const uint8_t bytes[] = {0x11, 0x22, 0x33};
  net_reader r = net_reader_make(bytes, sizeof bytes);
  uint32_t word = 0xdeadbeef;
  EXPECT_EQ(net_read_u32(&r, &word), 0);
  EXPECT_EQ(word, 0u);
  uint16_t half = 0xbeef;
  ASSERT_EQ(net_read_u16(&r, &half), 1);
  EXPECT_EQ(half, 0x2211);
  uint8_t tail[2] = {0xaa, 0xbb};
  EXPECT_EQ(net_read_bytes(&r, tail, 2), 0);
  EXPECT_EQ(tail[0], 0);
  EXPECT_EQ(tail[1], 0);
  EXPECT_EQ(net_reader_left(&r), 1u);
}
