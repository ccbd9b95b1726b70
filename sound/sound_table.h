#pragma once
// Engine-note tables ("SOUNDTABLE" files): recorded firing periods by
// engine speed and load.
struct stream;

enum {
  sound_table_max_side = 256,
  sound_table_max_cells = 4096,
};

// One cell of a table: one or more firing periods of a recorded engine note.
struct sound_table_cell {
  const float* samples;  // -1..1, owned by the sample cache
  int sample_count;
  int period_count;      // at least 1
  int* remap;            // period order, each entry 0..period_count-1; may be null
  int remap_count;
  float row_value;       // rpm
  float column_value;    // load 0..1
};

struct sound_table {
  sound_table* next;
  const char* name;      // file name, or "default_four_stroke" / "default_two_stroke"
  int rows;
  int columns;
  sound_table_cell* cells;  // rows x columns, row by row
};

// Reads a "SOUNDTABLE" file from a stream; null after the console lines
// when it is refused. The table is not yet on the list; free it with
// sound_table_free.
sound_table* sound_table_read(stream* s, const char* name);
void sound_table_free(sound_table* table);

// The loaded table of that name, loading and listing it when it is new;
// null after "Error reading" when it cannot be loaded.
const sound_table* sound_table_find_or_load(const char* name);
// The loaded tables ("Closing audio"). Voices must hold no table when the
// tables go.
void sound_tables_free();
