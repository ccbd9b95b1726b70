#pragma once
// The track script host: one Duktape heap per loaded track, the global
// object `bk` with the natives and the prelude, and the two hooks the game
// calls once per tick and once per drawn frame. Every entry into the engine
// is a protected call under a run-time budget, so a script can neither
// throw into the game nor hang it.
#include <cstddef>

#include "duktape.h"

#if DUK_VERSION < 20700
#error "the script host needs Duktape 2.7 or later"
#endif

enum {
  script_error_bytes = 1024,  // the last error keeps at most 1023 characters
  script_heap_limit = 64 << 20,
};

struct script_host {
  duk_context* context;
  char last_error[script_error_bytes];  // empty after a success
  // Where the last error came from, as far as the engine knows: the
  // innermost place in source_name's file when the error passed through
  // it, else the error's own file and line; "" and 0 when not known.
  char error_file[256];
  int error_line;
  char source_name[256];  // the file a modder reads: its lines are named first
  size_t heap_bytes;      // what the engine holds from us now
  double deadline;        // the thread's CPU seconds; negative: no CPU clock
  double wall_deadline;   // steady-clock seconds, used only without a CPU clock
  int budget_ms;          // of the current entry; 0 or less: no budget
  int budget_spent;       // the current entry ran over its budget
  int checks_past_budget;  // time-out checks of the current entry made after its budget ran out
  // The clocks as the current entry's budget was set, and what the last
  // entry cost by them once its budget was cleared.
  double entry_cpu, entry_wall;
  double last_entry_cpu_ms, last_entry_wall_ms;
};

// Budgets of one entry into the engine, in milliseconds: loading (the
// prelude, then the track's file) and each hook call. Tests lower them.
extern int script_load_budget_ms;
extern int script_hook_budget_ms;

// What a test puts in place of the host's calls; the game leaves it empty.
struct script_host_seams_record {
  // The clocks of a budget, in place of the thread's CPU clock
  // (os_thread_cpu_seconds; negative as for a system without one) and the
  // steady wall clock, in seconds.
  double (*cpu_seconds)();
  double (*wall_seconds)();
};
extern script_host_seams_record script_host_seams;

// A new host with a fresh heap of its own allocator (capped at
// script_heap_limit) and fatal handler; null when out of memory.
script_host* script_host_create();
void script_host_destroy(script_host* host);

// Registers the natives (names ended by a null, with the parallel function
// and argument-count tables) on a new global object `object_name`, or on the
// global object itself when the name is empty. 1, or 0 with the last error.
int script_register_natives(script_host* host, const char* object_name, const char* const* names,
                            const duk_c_function* functions, const int* arg_counts);

// Evaluates the text as a program; 1, or 0 with the error as the last error.
int script_eval(script_host* host, const char* source);
// The same, naming the source in error messages.
int script_eval_named(script_host* host, const char* source, const char* name);
// The same with the text's length: a text holding a NUL byte is refused
// whole, never run up to it.
int script_eval_text(script_host* host, const char* source, size_t size, const char* name);

// The line of the first bytes of a source the engine must not be handed:
// a NUL byte (the text would end there without a word) or bytes that are
// no UTF-8 as the engine decodes it (its own message names the line its
// look-ahead had reached, often lines before). Lines are counted as the
// engine counts them. 0 when there are none; else the line, with
// "SyntaxError: ... (line N)" in `error` and, when `at` is given, the
// fault's first byte in *at.
int script_source_fault(const char* source, size_t size, char error[script_error_bytes], size_t* at = nullptr);

// The size of the text a script file holds: a file whose NUL bytes all
// stand at its end (padding, a writer's terminator) holds the text up to
// the first of them, and *nul_line is that NUL's line; any other file is
// all text (a NUL with other bytes after it is then refused by the
// evaluation) and *nul_line is 0.
size_t script_text_size(const char* source, size_t size, int* nul_line);

// Calls the function at a dotted path from the global object ("bk.tic_handler_")
// with string arguments ended by a null. The call's numeric result (0 when
// it is not a number, saturated to int), or 0 with the last error set when
// the path does not lead to a function, or the engine's error code when the
// call threw.
int script_call(script_host* host, const char* path, ...);

const char* script_last_error(const script_host* host);
void script_collect_garbage(script_host* host);

// A budget counts the CPU time of the thread that runs the script, so a
// loaded machine, a stopped process or a wait inside a native never stops a
// script that keeps within it. The wall clock cannot stand in for that: a
// thread kept off the processor looks exactly like a script that hangs, and
// a native that truly hangs is never interrupted anyway (the engine looks
// at its clocks between bytecode instructions only). So the wall clock is
// only the backstop of a thread whose CPU clock can't be read, at this many
// budgets: well beyond the longest honest hook call seen on a loaded machine
// (1.4 s of wall time for 5 ms of CPU, 29 hook budgets, in a 39-robot race
// on four cores shared with sixteen busy processes).
enum { script_wall_backstop_factor = 100 };

// Neither clock tells a script's own work from time the machine charged to
// it: under a virtual machine the time the host takes the processor away
// is counted as the thread's, and the thread's clock was seen to run ahead
// of the wall clock by milliseconds. A hook of a few hundred instructions
// can so cross its budget without doing anything wrong. So a budget is
// spent only when the entry, once over it, goes on running this many
// time-out checks (4 Ki instructions each): a runaway loop gets there in
// well under a millisecond, an honest hook has long returned.
enum { script_budget_confirm_checks = 4 };

// Sets the budget of the next entry (0 or less: none) and clears the
// spent flag; the host's entries call it, tests may too. Clearing a budget
// ends its entry: what the entry cost is then in last_entry_cpu_ms and
// last_entry_wall_ms.
void script_set_budget(script_host* host, int ms);

// Compiles the text of `size` bytes only (up to its NULs where they end
// it, as script_text_size says): 1, or 0 with the engine's error (and its
// line) in `error`, or with script_source_fault's when the bytes can't be
// handed to the engine at all. For checking a script without a game
// around it.
int script_compile_check(const char* source, size_t size, const char* name, char error[script_error_bytes]);

// The array transfers the natives use: elements 0..n-1 of the script array
// at stack index `index`. Reads may run the script's getters, so they may
// throw; a missing or non-number element reads as NaN (as 0 for ints), a
// non-string as "". Writes store numbers or strings and throw on a frozen
// array.
void script_get_doubles(duk_context* context, duk_idx_t index, double* out, int n);
void script_get_floats(duk_context* context, duk_idx_t index, float* out, int n);
void script_get_ints(duk_context* context, duk_idx_t index, int* out, int n);
// Strings are cut to 255 bytes.
void script_get_strings(duk_context* context, duk_idx_t index, char (*out)[256], int n);
void script_put_doubles(duk_context* context, duk_idx_t index, const double* values, int n);
void script_put_floats(duk_context* context, duk_idx_t index, const float* values, int n);
void script_put_ints(duk_context* context, duk_idx_t index, const int* values, int n);
void script_put_strings(duk_context* context, duk_idx_t index, const char* const* values, int n);

// A double as an int: NaN gives 0, anything beyond int's range saturates.
int script_saturate_int(double value);

// The ground height of the loaded terrain at (x, z); 0 with no terrain or
// a point that is not finite.
float script_terrain_height(float x, float z);
