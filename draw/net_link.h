#pragma once
// The net boundary of the view: the HUD's calls into the multiplayer
// client. The client sits beside the drawing, not below it, so program/
// fills this table at start-up; an entry left null is skipped (the HUD
// then shows no server time or remote names).
struct view_net_table {
  int (*server_time_estimate)();        // the client's tick estimate
  const char* (*rider_name)(int slot);  // null when unknown
};

extern view_net_table view_net;
