// The view's table of calls into the menus.
#include "draw/front_end_link.h"

view_front_end_table view_front_end;
