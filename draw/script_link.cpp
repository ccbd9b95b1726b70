// The view's table of calls into the track script.
#include "draw/script_link.h"

view_script_table view_script;
