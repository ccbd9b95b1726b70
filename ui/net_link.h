#pragma once
// The net boundary of the front end: the menus' and the console page's
// calls into the multiplayer client. The client sits beside the front end,
// not below it, so program/ fills this table at start-up; an entry left
// null is skipped (the front end then runs offline).
struct rider_identity;

struct front_end_net_table {
  // The console's upload of a file to the server, and its chat line (one
  // reliable text item).
  void (*send_file)(const char* name);
  void (*send_text)(const char* text);
  // Leaves the joined server (a no-op offline); the menus call it before
  // starting a race of their own.
  void (*leave_server)();
  // The Multiplayer page: the client's state (0 contacting .. 11 racing,
  // 15 disconnecting), the user's disconnect, the restart request (sent
  // only while racing) and a slot's line-up entry as the server gave it.
  int (*client_state)();
  void (*disconnect)();
  void (*request_restart)();
  int (*line_up_entry)(int slot);
  // A slot's rider as the server named it; 0 when unknown.
  int (*rider_info)(int slot, rider_identity* out);
};

extern front_end_net_table front_end_net;
