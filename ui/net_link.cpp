// The front end's table of calls into the multiplayer client.
#include "ui/net_link.h"

front_end_net_table front_end_net;
