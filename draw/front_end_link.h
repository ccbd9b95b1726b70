#pragma once
// The front end boundary of the view: what the drawing asks of the menus.
// The menus sit above the drawing, so program/ fills this table at
// start-up; an entry left null is skipped (the view then draws as with no
// menu open).
struct view_front_end_table {
  int (*menu_open)();  // 1 while a menu page is on show
};

extern view_front_end_table view_front_end;
