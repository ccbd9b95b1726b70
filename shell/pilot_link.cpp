// The test pilot's link: a state line out and a keys line in, every tick
// the player's bike is ridden.
#include "shell/pilot_link.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/rider.h"
#include "core/race_clock.h"
#include "platform/input.h"
#include "platform/log.h"

namespace {

// Names past this many distinct keys on one line are dropped.
const int most_keys = 16;

// Static storage starts at zero, so the first pilot_link_wanted reads the environment.
struct pilot_link_state {
  int checked;  // the environment read
  int ended;    // no pilot asked for, or it has gone
  std::FILE* state_out;
  std::FILE* keys_in;
  // The codes pressed through key_event and not yet released; comparing against them lets each
  // tick send changes only.
  int held[most_keys];
  int held_count;
};

pilot_link_state link_state;

// Nulling both pointers makes a second call harmless.
void close_files() {
  if (link_state.state_out) std::fclose(link_state.state_out);
  if (link_state.keys_in) std::fclose(link_state.keys_in);
  link_state.state_out = link_state.keys_in = nullptr;
}

// Opened on the first tick ridden, not at start-up: a FIFO's open waits
// for the other end, and the menus before the race must not.
int open_files() {
  // Both paths must be non-empty. The keys file is opened only after the state file succeeds, and
  // the log names whichever path failed.
  const char* state_path = std::getenv("BK_PILOT_STATE");
  const char* keys_path = std::getenv("BK_PILOT_KEYS");
  if (!state_path || !*state_path || !keys_path || !*keys_path) return 0;
  link_state.state_out = std::fopen(state_path, "w");
  link_state.keys_in = link_state.state_out ? std::fopen(keys_path, "r") : nullptr;
  if (!link_state.keys_in) {
    log_printf("Pilot: can't open \"%.200s\": %s\n", link_state.state_out ? keys_path : state_path,
               std::strerror(errno));
    close_files();
    return 0;
  }
  log_printf("Pilot rides from tick %d\n", (int)race_clock.current_tick);
  return 1;
}

// Releasing every held key first means the game is never left with a key down once the pilot is
// gone. ended stays set for the rest of the run.
void end_link(void (*key_event)(int, int), const char* why) {
  for (int i = 0; i < link_state.held_count; i++) key_event(link_state.held[i], 0);
  link_state.held_count = 0;
  close_files();
  link_state.ended = 1;
  log_printf("Pilot gone at tick %d: %s\n", (int)race_clock.current_tick, why);
}

int is_held(const int* codes, int count, int code) {
  for (int i = 0; i < count; i++)
    if (codes[i] == code) return 1;
  return 0;
}

}  // namespace

// Only BK_PILOT_STATE decides here; a missing keys path shows up later, when open_files fails.
int pilot_link_wanted() {
  if (!link_state.checked) {
    link_state.checked = 1;
    const char* state_path = std::getenv("BK_PILOT_STATE");
    link_state.ended = !(state_path && *state_path);
  }
  return !link_state.ended;
}

int pilot_link_step(const rider* r, void (*key_event)(int code, int pressed)) {
  if (!pilot_link_wanted() || !r) return 0;
  // A failed open ends the link, so later ticks never retry.
  if (!link_state.state_out && !open_files()) {
    link_state.ended = 1;
    return 0;
  }
  dBodyID body = rider_frame_body(r);
  const dReal* p = dBodyGetPosition(body);
  // Column 0 is m[0], m[4], m[8] and column 2 is m[2], m[6], m[10]; both are written.
  const dReal* m = dBodyGetRotation(body);  // rows of 4: column 0 the right axis, column 2 the back axis
  const dReal* v = dBodyGetLinearVel(body);
  std::fprintf(link_state.state_out,
               "t=%.7f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f v0=%f v1=%f v2=%f drop=%.7f\n",
               race_clock.current_tick * tick_length, p[0], p[1], p[2], m[0], m[4], m[8], m[2], m[6], m[10], v[0], v[1], v[2],
               race_clock.gate_drop_tick * tick_length);
  // Flushing each line makes the pilot see the state before this tick blocks on its keys line.
  if (std::fflush(link_state.state_out) != 0) {
    end_link(key_event, "its state file closed");
    return 0;
  }
  char line[512];
  if (!std::fgets(line, sizeof line, link_state.keys_in)) {
    end_link(key_event, "its keys file ended");
    return 0;
  }
  // Unknown names are logged and skipped, and duplicates are kept once. Releases go out before
  // presses, and then wanted becomes the held set.
  int wanted[most_keys];
  int count = 0;
  for (char* name = std::strtok(line, " \t\r\n"); name; name = std::strtok(nullptr, " \t\r\n")) {
    int code;
    if (!input_key_code_from_name(name, &code)) {
      log_printf("Pilot: no key is named \"%.40s\"\n", name);
      continue;
    }
    if (count < most_keys && !is_held(wanted, count, code)) wanted[count++] = code;
  }
  for (int i = 0; i < link_state.held_count; i++)
    if (!is_held(wanted, count, link_state.held[i])) key_event(link_state.held[i], 0);
  for (int i = 0; i < count; i++)
    if (!is_held(link_state.held, link_state.held_count, wanted[i])) key_event(wanted[i], 1);
  std::memcpy(link_state.held, wanted, sizeof wanted[0] * (size_t)count);
  link_state.held_count = count;
  return 1;
}

// Zeroing clears checked, so the next call reads the environment again.
void pilot_link_reset_for_tests() {
  close_files();
  link_state = {};
}
