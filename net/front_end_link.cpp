// The client's table of calls into the menus.
#include "net/front_end_link.h"

net_front_end_table net_front_end;
