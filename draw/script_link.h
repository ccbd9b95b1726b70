#pragma once
// The script boundary of the view: the scene drawing's one call into the
// track script, its frame handler, run between the drawing's phases. The
// script library sits beside the drawing, not below it, so program/ fills
// this table at start-up; an entry left null is skipped.
struct view_script_table {
  void (*call_frame_handler)();
};

extern view_script_table view_script;
