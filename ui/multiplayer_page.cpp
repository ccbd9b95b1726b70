// The Multiplayer page: it starts, ends or asks things of the connection;
// the client itself lives in net/ and is reached through the race hooks.
#include "ui/multiplayer_page.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "assets/font.h"
#include "core/race_clock.h"
#include "draw/screen_draw.h"
#include "race/net_values.h"
#include "race/race_reset.h"
#include "race/race_state.h"
#include "race/rider_identity.h"
#include "ui/game_settings.h"
#include "ui/menu.h"
#include "ui/net_link.h"

// Starts at -1, meaning the field holds the user's own text, so the first Page Up goes to entry 0,
// or to entry 1 when entry 0 already equals the field.
int server_history_index = -1;

// multiplayer_last is the highest selection index (0 Back, 1 Connect, 2 Restart, 3 the server
// field); the two states use the client's numbering given in net_link.h.
enum { multiplayer_last = 3, state_racing = 11, state_disconnecting = 15 };

static menu_button mp_back = {"Back to Main Menu", {0, 0, 0, 0}};
static menu_button mp_connect = {"Connect", {0, 0, 0, 0}};
static menu_button mp_restart = {"Request Restart", {0, 0, 0, 0}};
// The order must match the selection cases in multiplayer_page_key, since a hover selects the
// index of the rectangle it falls in; the trailing nullptr ends the list.
static const int* const mp_hits[] = {mp_back.rect, mp_connect.rect, mp_restart.rect,
                                     game_settings.server_name.rect, nullptr};

// Keeps the history's rows the same size as the row type of server_history_push, so the history
// array can be passed to it directly.
static_assert(sizeof front_end_values.server_name_hist[0] == server_name_size, "history entry size");

int net_ping_ms(int lag_ticks) {
  return static_cast<int>(static_cast<double>(lag_ticks) * 1000.0 / ticks_per_second);
}

// Gives 0 when the hook is missing, which never equals state_racing, so restart and the ping table
// stay off without a client.
static int client_state() { return front_end_net.client_state ? front_end_net.client_state() : 0; }

// Online, this only asks the client to disconnect. Offline, it records the name, asks for the
// connection and closes the menu.
static void connect_or_disconnect() {
  if (net_online) {
    // The page stays: a disconnect under way shows here until it is done.
    if (front_end_net.disconnect) front_end_net.disconnect();
    return;
  }
  const char* text = game_settings.server_name.text;
  // A push shifts every entry down one, so an index into the old order no longer names the text
  // shown; it goes back to "own text".
  if (server_history_push(front_end_values.server_name_hist, text)) server_history_index = -1;
  // An empty name still asks: the client says it cannot resolve it.
  net_request_connect(text);
  menu_go(-1);
}

// Clamps the cursor after swapping in a shorter entry, so it never points past the new text's end;
// for example, cursor 4 on "mine" becomes at most 1 on "a".
static void show_history_entry(menu_text_field* field) {
  text_field_set(field, front_end_values.server_name_hist[server_history_index]);
  const int length = static_cast<int>(std::strlen(field->text));
  if (field->cursor > length) field->cursor = length;
}

// Page Up walks to older entries. It is capped at the last entry, and if it lands on an empty
// entry it steps back, so it stops on the oldest filled one. Page Down from entry 0 returns to -1
// without changing the text; from a higher index it shows the newer entry. Every code, these two
// included, then also goes to the field's own key handling.
static void server_key(int code) {
  menu_text_field* field = &game_settings.server_name;
  char (*hist)[server_name_size] = front_end_values.server_name_hist;
  if (code == menu_keys.page_up) {
    server_history_index++;
    if (server_history_index > server_history_count - 1) server_history_index = server_history_count - 1;
    // The newest entry is skipped when the field already shows it.
    if (server_history_index == 0 && hist[0][0] && std::strcmp(hist[0], field->text) == 0) server_history_index = 1;
    // With an empty history this undoes the step, leaving index -1.
    if (hist[server_history_index][0])
      show_history_entry(field);
    else
      server_history_index--;
  } else if (code == menu_keys.page_down) {
    if (server_history_index == 0) {
      server_history_index = -1;
    } else if (server_history_index > 0) {
      server_history_index--;
      show_history_entry(field);
    }
  }
  text_field_key(field, code);
}

// The selection moves first, and the key then acts on whatever item is selected after the move.
void multiplayer_page_key(int code) {
  menu_move_selection(code, multiplayer_last);
  switch (menu_selection) {
    case 0:
      if (widget_activated(mp_back.rect, code)) menu_go(page_main);
      break;
    case 1:
      if (widget_activated(mp_connect.rect, code)) connect_or_disconnect();
      break;
    case 2:
      // The menu closes whether or not the restart request could be sent (offline, not racing, or
      // no hook).
      if (!widget_activated(mp_restart.rect, code)) break;
      if (net_online && client_state() == state_racing && front_end_net.request_restart)
        front_end_net.request_restart();
      menu_go(-1);
      break;
    case 3:
      server_key(code);
      break;
  }
}

static const menu_color header_band = {0, 0, 0, 0.25f};
static const menu_color row_band = {1, 1, 1, 0.25f};

// Draws a header row, then one line per slot whose line-up entry is local or network. Each row
// steps one unit down inside its own matrix push, so the caller's transform is left as it was. The
// columns span 0.5–4, 4–8, 8–12, 12–20 and 20–39.5.
static void draw_ping_table() {
  glPushMatrix();
  fill_rect_color(header_band, 0, 1, 39.5f, 0);
  draw_text_centered(1, 1, 1, 1, 0.5f, 4, "Slot");
  draw_text_centered(1, 1, 1, 1, 4, 8, "Ping");
  draw_text_centered(1, 1, 1, 1, 8, 12, "No.");
  draw_text_centered(1, 1, 1, 1, 12, 20, "Bike");
  draw_text_centered(1, 1, 1, 1, 20, 39.5f, "Name");
  int listed = 0;
  for (int slot = 0; slot < RIDER_SLOT_COUNT; slot++) {
    const int entry = front_end_net.line_up_entry ? front_end_net.line_up_entry(slot) : 0;
    if (entry != line_up_local && entry != line_up_network) continue;
    glTranslatef(0, -1, 0);
    // Only every second listed row, counting from zero, gets the light band, giving alternating
    // stripes.
    if (listed++ % 2) fill_rect_color(row_band, 0, 1, 39.5f, 0);
    // Zeroed, so any name part the hook leaves unset, or every part when the hook is missing,
    // prints as an empty string.
    rider_identity who = {};
    if (front_end_net.rider_info) front_end_net.rider_info(slot, &who);
    char text[32];
    std::snprintf(text, sizeof text, "%d", slot);
    draw_text_centered(1, 1, 1, 1, 0.5f, 4, text);
    std::snprintf(text, sizeof text, "%d", net_ping_ms(net_lag[slot]));
    draw_text_centered(1, 1, 1, 1, 4, 8, text);
    draw_text_centered(1, 1, 1, 1, 8, 12, who.number ? who.number : "");
    draw_text_centered(1, 1, 1, 1, 12, 20, who.bike ? who.bike : "");
    glPushMatrix();
    glTranslatef(20, 0, 0);
    draw_text_color(1, 1, 1, 1, who.name ? who.name : "");
    glPopMatrix();
  }
  glPopMatrix();
}

void draw_multiplayer_page() {
  draw_menu_backdrop();
  float pen[2], scale[2];
  const int s = menu_selection;
  menu_begin_column(32, pen, scale);
  menu_translate(pen, menu_column_margin, -2);
  menu_button title = {"Multiplayer", {0, 0, 0, 0}};
  draw_label(&title, pen, scale, menu_button_width, 0, menu_colors.title.text, menu_colors.title.fill);
  menu_translate(pen, 0, -2);
  draw_button(&mp_back, s == 0, pen, scale, menu_button_width, 0);
  menu_translate(pen, 0, -menu_item_step);
  // The same button toggles its label with the connection, matching connect_or_disconnect's
  // branches.
  mp_connect.label = net_online ? "Disconnect" : "Connect";
  draw_button(&mp_connect, s == 1, pen, scale, menu_button_width, 0);
  menu_translate(pen, 0, -menu_item_step);
  draw_button(&mp_restart, s == 2, pen, scale, menu_button_width, 0);
  menu_translate(pen, 5.33f, -(1.5f + menu_item_step));
  draw_text_field(&game_settings.server_name, s == 3, pen, scale, 32, 0, 0.1875f);
  // The ping table shows only while online and in the racing state.
  if (net_online && client_state() == state_racing) {
    menu_translate(pen, 16, -16);
    draw_ping_table();
  }
  menu_pop_transform();
}

void multiplayer_page_install() {
  menu_pages[page_multiplayer] = {draw_multiplayer_page, multiplayer_page_key, mp_hits};
}

int server_history_push(char (*history)[server_name_size], const char* name) {
  // An empty name, or a repeat of the newest entry compared over the whole row, leaves the history
  // untouched and returns 0.
  if (!*name || std::strncmp(history[0], name, server_name_size) == 0) return 0;
  // memmove, because the source and destination overlap; rows 0 to 14 move to 1 to 15 and the old
  // row 15 is overwritten.
  std::memmove(history[1], history[0], (server_history_entries - 1) * sizeof history[0]);
  // snprintf truncates to server_name_size − 1 characters and always terminates.
  std::snprintf(history[0], server_name_size, "%s", name);
  return 1;
}
