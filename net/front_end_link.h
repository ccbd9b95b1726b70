#pragma once
// The front end boundary of the multiplayer client: what the client asks
// of the menus. The menus sit beside the client, not below it, so program/
// fills this table at start-up; an entry left null is skipped (the client
// then behaves as with no menu open).
struct net_front_end_table {
  // 1 while the player may still be changing the rider's settings (the bike
  // setup page or its list chooser): changed settings wait until they leave.
  int (*setup_page_open)();
};

extern net_front_end_table net_front_end;
