/*
 * Drives the Multiplayer page's keys with test doubles in the front-end net table: one returns a
 * chosen client state and the others count disconnects and restart requests. The fixture saves the
 * real server-name history, blanks it and resets the connect globals, and TearDown restores the
 * history and clears the table. Each key goes through key_on, which re-opens the page with a given
 * selection, because connecting and restarting close the menu. Further tests cover the 16-entry
 * history cap, Page Up and Down walking the history, ping conversion, and server_history_push on
 * its own.
 */
#include "ui/multiplayer_page.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "race/game_state.h"
#include "race/net_values.h"
#include "race/race_state.h"
#include "ui/game_settings.h"
#include "ui/menu.h"
#include "ui/net_link.h"

namespace {

// The state the client_state double returns, and counters the other doubles bump so tests can see
// whether the page called them.
int client_state_value;
int disconnects, restarts;
int state_double() { return client_state_value; }
void disconnect_double() { disconnects++; }
void restart_double() { restarts++; }

class MultiplayerPage : public ::testing::Test {
 protected:
  void SetUp() override {
    menu_keys_name(nullptr);
    menu_pages_install();
    // Zeroed first so line_up_entry, rider_info and the other hooks stay null; only the three the
    // page's keys use are set.
    front_end_net = {};
    front_end_net.client_state = state_double;
    front_end_net.disconnect = disconnect_double;
    front_end_net.request_restart = restart_double;
    client_state_value = 0;
    disconnects = restarts = 0;
    // The history is saved and cleared so each test starts from an empty list and the user's real
    // entries come back in TearDown.
    std::memcpy(saved_hist_, front_end_values.server_name_hist, sizeof saved_hist_);
    std::memset(front_end_values.server_name_hist, 0, sizeof saved_hist_);
    server_history_index = -1;
    net_online = 0;
    net_pending_server = nullptr;
    game_state.connect_target = nullptr;
    menu_page = page_multiplayer;
    menu_selection = 0;
  }
  void TearDown() override {
    std::memcpy(front_end_values.server_name_hist, saved_hist_, sizeof saved_hist_);
    net_online = 0;
    net_pending_server = nullptr;
    game_state.connect_target = nullptr;
    front_end_net = {};
    menu_page = -1;
  }
  // Sets page and selection on every call, since a previous connect or restart left menu_page at
  // -1.
  static void key_on(int item, int code) {
    menu_page = page_multiplayer;
    menu_selection = item;
    multiplayer_page_key(code);
  }
  static void connect_to(const char* name) {
    text_field_set(&game_settings.server_name, name);
    // Forced offline so Enter on item 1 takes the connect branch rather than disconnect.
    net_online = 0;
    key_on(1, menu_keys.enter);
  }
  static const char* field() { return game_settings.server_name.text; }
  static const char* hist(int i) { return front_end_values.server_name_hist[i]; }
  // The memcpy calls use sizeof saved_hist_, so this array's size decides how much of the history
  // is saved and restored.
  char saved_hist_[server_history_count][server_name_max + 1];
};

TEST_F(MultiplayerPage, ConnectOfflineAsksForTheServerAndClosesTheMenu) {
  connect_to("127.0.0.1:19811");
  EXPECT_EQ(menu_page, -1);
  EXPECT_STREQ(net_pending_server, "127.0.0.1:19811");
  // The pending server, the game state's target and the module's buffer are all the same pointer.
  EXPECT_EQ(game_state.connect_target, net_pending_server);
  EXPECT_EQ(net_pending_server, connect_target_buffer);
  EXPECT_STREQ(hist(0), "127.0.0.1:19811");
  // Three times: one history entry.
  connect_to("127.0.0.1:19811");
  connect_to("127.0.0.1:19811");
  EXPECT_STREQ(hist(1), "");
  // An empty name still asks (the client then fails to resolve it) but
  // stays out of the history.
  connect_to("");
  EXPECT_STREQ(net_pending_server, "");
  EXPECT_STREQ(hist(0), "127.0.0.1:19811");
  EXPECT_EQ(disconnects, 0);
}

// With 16 entries, pushing host0 to host16 loses host0: host16 ends newest and host1 oldest at
// entry 15.
TEST_F(MultiplayerPage, TheSeventeenthNameDropsTheOldest) {
  for (int i = 0; i < 17; i++) connect_to(("host" + std::to_string(i)).c_str());
  EXPECT_STREQ(hist(0), "host16");
  EXPECT_STREQ(hist(15), "host1");
}

TEST_F(MultiplayerPage, PageUpAndDownWalkTheHistory) {
  std::strcpy(front_end_values.server_name_hist[0], "a");
  std::strcpy(front_end_values.server_name_hist[1], "b");
  text_field_set(&game_settings.server_name, "a");
  key_on(3, menu_keys.page_up);  // entry 0 equals the field: skipped
  EXPECT_STREQ(field(), "b");
  EXPECT_EQ(server_history_index, 1);
  key_on(3, menu_keys.page_up);  // entry 2 is empty: stays on "b"
  EXPECT_STREQ(field(), "b");
  EXPECT_EQ(server_history_index, 1);
  key_on(3, menu_keys.page_down);
  EXPECT_STREQ(field(), "a");
  EXPECT_EQ(server_history_index, 0);
  // Page Down from entry 0 goes back to -1 but leaves "a" in the field.
  key_on(3, menu_keys.page_down);
  EXPECT_STREQ(field(), "a");
  EXPECT_EQ(server_history_index, -1);
  // With the user's own text, page up shows entry 0 itself.
  text_field_set(&game_settings.server_name, "mine");
  game_settings.server_name.cursor = 4;
  key_on(3, menu_keys.page_up);
  EXPECT_STREQ(field(), "a");
  EXPECT_LE(game_settings.server_name.cursor, 1);
}

TEST_F(MultiplayerPage, DisconnectAndRestartWhileOnline) {
  net_online = 1;
  // The disconnect goes out whatever the client state, and the page stays open in both cases.
  for (int state : {0, 11}) {
    client_state_value = state;
    disconnects = 0;
    key_on(1, menu_keys.enter);
    EXPECT_EQ(disconnects, 1) << state;
    EXPECT_EQ(menu_page, page_multiplayer) << state;  // the page stays
  }
  // Restart: only while racing, and the menu closes either way.
  client_state_value = 9;
  key_on(2, menu_keys.enter);
  EXPECT_EQ(restarts, 0);
  EXPECT_EQ(menu_page, -1);
  client_state_value = 11;
  key_on(2, menu_keys.enter);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(menu_page, -1);
  net_online = 0;
  // Offline, even with state 11 still reported, no restart is sent.
  key_on(2, menu_keys.enter);
  EXPECT_EQ(restarts, 1);
}

TEST_F(MultiplayerPage, PingInMilliseconds) {
  EXPECT_EQ(net_ping_ms(0), 0);
  EXPECT_EQ(net_ping_ms(13), 101);  // 101.56 truncated
  // 128 ticks make 1000 ms, so ticks_per_second is 128 here.
  EXPECT_EQ(net_ping_ms(128), 1000);
}

}  // namespace

namespace {

TEST(server_history_push, moves_down_unless_already_first) {
  char history[server_history_entries][server_name_size] = {};
  for (int i = 0; i < server_history_entries; i++) std::snprintf(history[i], server_name_size, "server%d", i);
  // Equal to entry 0: nothing moves, and 0 comes back.
  EXPECT_EQ(server_history_push(history, "server0"), 0);
  EXPECT_STREQ(history[1], "server1");

  EXPECT_EQ(server_history_push(history, "race.example.org"), 1);
  EXPECT_STREQ(history[0], "race.example.org");
  EXPECT_STREQ(history[1], "server0");
  // The old last entry, server15, is dropped.
  EXPECT_STREQ(history[server_history_entries - 1], "server14");

  EXPECT_EQ(server_history_push(history, ""), 0);
  EXPECT_STREQ(history[0], "race.example.org");

  // A name of server_name_size − 1 characters just fits with its terminator and is stored whole.
  const std::string longest(server_name_size - 1, 'x');
  EXPECT_EQ(server_history_push(history, longest.c_str()), 1);
  EXPECT_STREQ(history[0], longest.c_str());
}

}  // namespace
