// The race's tables of calls upward, one per boundary.
#include "race/links.h"

#include "race/editor_link.h"
#include "race/front_end_link.h"
#include "race/net_link.h"
#include "race/robot_link.h"
#include "race/script_link.h"
#include "race/sound_link.h"
#include "race/view_link.h"

// Namespace-scope tables start zero-initialized, so their pointers are null until something above
// the race fills them in.
race_editor_table race_editor;
race_front_end_table race_front_end;
race_net_table race_net;
race_robot_table race_robot;
race_script_table race_script;
race_sound_table race_sound;
race_view_table race_view;

void race_links_clear() {
  // Each assignment value-initializes a table back to that same zeroed state.
  race_editor = {};
  race_front_end = {};
  race_net = {};
  race_robot = {};
  race_script = {};
  race_sound = {};
  race_view = {};
}
