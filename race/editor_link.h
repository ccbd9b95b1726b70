#pragma once
// The editor boundary of the race: the race reset's one call into the
// track editor, to free what it holds of the track being left. The editor
// sits above the race, so program/ fills this table at start-up; an entry
// left null is skipped.
struct race_editor_table {
  void (*editor_free)();
};

extern race_editor_table race_editor;
