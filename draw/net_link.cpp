// The view's table of calls into the multiplayer client.
#include "draw/net_link.h"

view_net_table view_net;
