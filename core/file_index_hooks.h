#pragma once
// The core -> program boundary of the file index: the one call the folder
// walk makes upward, to the program's loading refresh (which draws with
// the window and the drawing library, far above core/). The program fills
// it at start-up; an empty entry is skipped and the walk goes on without it.
struct file_index_hooks_table {
  // Called for every folder and archive walked, to keep the window alive.
  void (*refresh)();
};
extern file_index_hooks_table file_index_hooks;
