// The track script: loading it after a track, and its per-tick and
// per-frame hooks under their budgets.
#include "script/track_script.h"

#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/memory.h"
#include "core/message_ring.h"
#include "core/race_clock.h"
#include "platform/log.h"
#include "race/script_link.h"
#include "script/script_host.h"
#include "script/script_natives.h"

script_host* track_script = nullptr;
int track_script_hooks_off = 0;
// What the hooks have cost since the script was loaded, by the thread's
// CPU clock and the wall clock: the number of calls and the longest call
// of each kind (tic, frame) with the shown tick it had. Logged in one line
// when the script is freed.
struct track_script_hook_use {
  int calls;
  double worst_cpu_ms, worst_cpu_wall_ms;  // the longest call by CPU time, and its wall time
  double worst_wall_ms;
  int worst_cpu_tick;
  const char* worst_cpu_hook;
};
static track_script_hook_use track_script_use;
static int hook_error_logged = 0;
static char script_name[256];

const char* const script_prelude = R"js(
bk.get_running_order = function () {
  var order = [];
  var count = bk.get_running_count();
  for (var i = 0; i < count; i++)
    order.push({ slot: bk.get_running_order_slot(i), position: bk.get_running_order_position(i),
                 time: bk.get_running_order_time(i) * bk.seconds_per_tic });
  return order;
};
bk.frame_handler = function (tics) {};
bk.frame_handler_ = function (tics) {
  bk.seconds = tics * bk.seconds_per_tic;
  if ("frame_handler" in bk) bk.frame_handler(bk.seconds);
};
bk.tic_handler = function (tics) {};
bk.tic_handler_ = function (tics) {
  bk.seconds = tics * bk.seconds_per_tic;
  if ("tic_handler" in bk) bk.tic_handler(bk.seconds);
};
bk.lap_to_index = function (lap) {
  if (lap == 0) return 0;
  return bk.first_lap_length + bk.normal_lap_length * (lap - 1) - 1;
};
bk.index_to_lap = function (index) {
  if (bk.normal_lap_length == 0 || index < bk.first_lap_length) return 0;
  return 1 + Math.floor((index - bk.first_lap_length) / bk.normal_lap_length);
};
bk.get_position = function (slot) {
  var a = [0, 0, 0];
  return bk.get_position_(slot, a) ? a : null;
};
bk.get_velocity = function (slot) {
  var a = [0, 0, 0];
  return bk.get_velocity_(slot, a) ? a : null;
};
bk.max_slots = bk.get_max_slots();
bk.first_lap_length = bk.get_first_lap_length();
bk.normal_lap_length = bk.get_normal_lap_length();
bk.seconds_per_tic = bk.get_seconds_per_tic();
bk.tics_per_second = 1 / bk.seconds_per_tic;
)js";

// Where the last error came from, as "FILE:LINE: " or "FILE: " (the
// script's own file when the engine named none).
static void error_place(const script_host* host, char* out, size_t size) {
  const char* file = host->error_file[0] ? host->error_file : script_name;
  if (host->error_line > 0)
    std::snprintf(out, size, "%s:%d: ", file, host->error_line);
  else
    std::snprintf(out, size, "%s: ", file);
}

// After every entry: a script that ran over its budget is stopped for the
// rest of the race, with one line that says where it was.
static int check_budget(script_host* host) {
  if (!host->budget_spent) return 1;
  if (host->error_line > 0 && std::strcmp(host->error_file, script_name) == 0)
    console_printf("Track script \"%s\" stopped: it ran over %d ms at line %d\n", script_name, host->budget_ms,
                   host->error_line);
  else
    console_printf("Track script \"%s\" stopped: it ran over %d ms\n", script_name, host->budget_ms);
  track_script_hooks_off = 1;
  return 0;
}

// One loading step under the load budget; 0 when it ran over.
static int run_loading(script_host* host, const char* source, size_t size, const char* name) {
  script_set_budget(host, script_load_budget_ms);
  const int ok = script_eval_text(host, source, size, name);
  if (!check_budget(host)) return 0;
  if (!ok && script_last_error(host)[0]) {
    char place[300];
    error_place(host, place, sizeof place);
    console_printf("javascript error: %s%.900s\n", place, script_last_error(host));
  }
  return 1;
}

int load_track_script(const char* path) {
  uint32_t size = 0;
  char* text = file_to_string_length(path, &size);
  if (!text) return 0;
  const int loaded = load_track_script_text(path, text, size);
  check_free(text);
  return loaded;
}

int load_track_script_text(const char* path, const char* text, size_t size) {
  script_host* host = script_host_create();
  if (!host) return 0;
  std::snprintf(script_name, sizeof script_name, "%s", path);
  std::snprintf(host->source_name, sizeof host->source_name, "%s", path);
  track_script_hooks_off = 0;
  hook_error_logged = 0;
  track_script_use = {};
  script_register_natives(host, "bk", script_native_names, script_native_functions, script_native_arg_counts);
  track_script = host;
  int nul_line = 0;
  const size_t text_size = script_text_size(text, size, &nul_line);
  if (nul_line)
    console_printf("Note: %s:%d: the script ends at a NUL byte; the %zu NUL bytes from there to the end of the "
                   "file are not read\n",
                   path, nul_line, size - text_size);
  if (run_loading(host, script_prelude, std::strlen(script_prelude), "prelude"))
    run_loading(host, text, text_size, path);
  script_set_budget(host, 0);
  return 1;
}

void free_track_script() {
  if (!track_script) return;
  const track_script_hook_use& u = track_script_use;
  if (u.calls > 0)
    log_printf("Track script \"%s\": %d hook calls, the longest %.3f ms of CPU (%.3f ms wall) in the %s hook at "
               "tick %d; the longest by the wall clock %.3f ms\n",
               script_name, u.calls, u.worst_cpu_ms, u.worst_cpu_wall_ms, u.worst_cpu_hook, u.worst_cpu_tick,
               u.worst_wall_ms);
  script_host_destroy(track_script);
  track_script = nullptr;
  track_script_hooks_off = 0;
}

static void call_hook(const char* path, const char* which) {
  if (!track_script || track_script_hooks_off) return;
  int shown = race_clock.current_tick - race_clock.network_display_delay;
  if (shown < 0) shown = 0;
  char tick[16];
  std::snprintf(tick, sizeof tick, "%d", shown);
  script_set_budget(track_script, script_hook_budget_ms);
  script_call(track_script, path, tick, (const char*)nullptr);
  const int in_budget = check_budget(track_script);
  script_set_budget(track_script, 0);
  const double cpu_ms = track_script->last_entry_cpu_ms;
  const double wall_ms = track_script->last_entry_wall_ms;
  track_script_hook_use& u = track_script_use;
  u.calls++;
  if (cpu_ms > u.worst_cpu_ms) {
    u.worst_cpu_ms = cpu_ms;
    u.worst_cpu_wall_ms = wall_ms;
    u.worst_cpu_tick = shown;
    u.worst_cpu_hook = which;
  }
  if (wall_ms > u.worst_wall_ms) u.worst_wall_ms = wall_ms;
  // A handler that fails every tick would flood the log; its first error
  // is enough to find it.
  if (in_budget && script_last_error(track_script)[0] && !hook_error_logged) {
    hook_error_logged = 1;
    char place[300];
    error_place(track_script, place, sizeof place);
    log_printf("javascript error in %s hook: %s%.900s\n", which, place, script_last_error(track_script));
  }
}

void call_tic_handler() { call_hook("bk.tic_handler_", "tic"); }
void call_frame_handler() { call_hook("bk.frame_handler_", "frame"); }

void script_install_hooks() {
  race_script.load_track_script = [](const char* path) { load_track_script(path); };
  race_script.free_track_script = free_track_script;
  // The tick hands the shown tick; the handler works it out the same way.
  race_script.call_tic_handler = [](int) { call_tic_handler(); };
}
