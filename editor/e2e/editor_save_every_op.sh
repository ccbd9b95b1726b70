#!/usr/bin/env bash
# A kill at every file operation of an editor save, in turn, on a track
# that lives in the per-user folder alone (so nothing of the game data
# stands in for a file the save has moved aside).
# 1. A save with the kill shim below preloaded but no stop counts the calls
#    that change the track's folder (each create, close, rename, unlink,
#    folder made or removed).
# 2. For each call N (every BK_SAVE_OP_STRIDE-th from BK_SAVE_OP_FIRST,
#    all by default): the old set in place, "s" in the editor, the game
#    stopped with SIGKILL just before call N. Then "brakkan --track solo"
#    must list and load the track, with the whole old set or the whole new
#    one and no staging folder left.
set -u
exe=$1
data=$2
stride=${BK_SAVE_OP_STRIDE:-1}
first=${BK_SAVE_OP_FIRST:-1}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../e2e/lib.sh"
enter_temp_home
write_windowed_config
user=$dir/xdg/Brakkan
track=$user/solo
log=$user/lastlog.txt
game=
fail() {
  echo "$*"
  tail -n 30 "$log" 2>/dev/null
  cat err.txt 2>/dev/null
  [ -n "$game" ] && kill -KILL "$game" 2>/dev/null
  exit 1
}
# Counts the calls that change files whose path holds BK_KILL_MATCH (the
# track's folder) and kills the process with SIGKILL just before the one
# numbered BK_KILL_AT, as a power cut or kill -9 would stop it there. Each
# counted call is logged to BK_KILL_LOG as "N CALL PATH". A stream written
# in the folder counts again when it is closed, so a stop there loses what
# its buffer held.
cat >kill_at_file_op.c <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static long counted;

// The log is written with raw system calls: nothing here may come back
// into the wrappers.
static void note(const char* call, const char* path, const char* other) {
  const char* log = getenv("BK_KILL_LOG");
  if (!log) return;
  char line[2200];
  const int n = snprintf(line, sizeof line, "%ld %s %s%s%s\n", counted, call, path, other ? " " : "",
                         other ? other : "");
  const int fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  if (n > 0) syscall(SYS_write, fd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
  syscall(SYS_close, fd);
}

static int matches(const char* path) {
  const char* match = getenv("BK_KILL_MATCH");
  return match && path && strstr(path, match);
}

// Called before each file-changing call: counts it when it touches the
// folder, and stops the process dead at the chosen one.
static void step(const char* call, const char* path, const char* other) {
  if (!matches(path) && !matches(other)) return;
  counted++;
  const char* at = getenv("BK_KILL_AT");
  if (at && atol(at) == counted) {
    note("killed-before", call, path);
    kill(getpid(), SIGKILL);
  }
  note(call, path, other);
}

static int writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }
static int writes_mode(const char* mode) { return mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+')); }

#define REAL(name) \
  static __typeof__(&name) real_##name; \
  if (!real_##name) real_##name = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

int rename(const char* from, const char* to) {
  REAL(rename);
  step("rename", from, to);
  return real_rename(from, to);
}

int unlink(const char* path) {
  REAL(unlink);
  step("unlink", path, NULL);
  return real_unlink(path);
}

int rmdir(const char* path) {
  REAL(rmdir);
  step("rmdir", path, NULL);
  return real_rmdir(path);
}

int mkdir(const char* path, mode_t mode) {
  REAL(mkdir);
  step("mkdir", path, NULL);
  return real_mkdir(path, mode);
}

int remove(const char* path) {
  REAL(remove);
  step("remove", path, NULL);
  return real_remove(path);
}

// Streams opened for writing in the folder, by path, so that a stop just
// before one is closed loses what its buffer held, as a kill does.
enum { tracked_max = 64 };
static FILE* tracked[tracked_max];
static char tracked_path[tracked_max][1024];

static FILE* track_stream(FILE* f, const char* path) {
  if (!f || !matches(path)) return f;
  for (int i = 0; i < tracked_max; i++)
    if (!tracked[i]) {
      tracked[i] = f;
      snprintf(tracked_path[i], sizeof tracked_path[i], "%s", path);
      break;
    }
  return f;
}

FILE* fopen(const char* path, const char* mode) {
  REAL(fopen);
  if (!writes_mode(mode)) return real_fopen(path, mode);
  step("fopen", path, mode);
  return track_stream(real_fopen(path, mode), path);
}

FILE* fopen64(const char* path, const char* mode) {
  REAL(fopen64);
  if (!writes_mode(mode)) return real_fopen64(path, mode);
  step("fopen64", path, mode);
  return track_stream(real_fopen64(path, mode), path);
}

int fclose(FILE* f) {
  REAL(fclose);
  for (int i = 0; i < tracked_max; i++)
    if (f && tracked[i] == f) {
      tracked[i] = NULL;
      step("fclose", tracked_path[i], NULL);
      break;
    }
  return real_fclose(f);
}

int open(const char* path, int flags, ...) {
  REAL(open);
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(args, int) : 0;
  va_end(args);
  if (writes(flags)) step("open", path, NULL);
  return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  REAL(open64);
  va_list args;
  va_start(args, flags);
  const mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(args, int) : 0;
  va_end(args);
  if (writes(flags)) step("open64", path, NULL);
  return real_open64(path, flags, mode);
}
EOF
cc -shared -fPIC -o kill_at_file_op.so kill_at_file_op.c -ldl || fail "can't build the kill shim"
shim="LD_PRELOAD=$dir/kill_at_file_op.so ASAN_OPTIONS=${ASAN_OPTIONS:-}:verify_asan_link_order=0 BK_KILL_MATCH=/Brakkan/solo/"
cp -r "$data/quarrybend" "$track"
rm -f "$track/edinfo"

# Starts the game ($1: extra environment, $2: extra arguments) on the
# track and waits until it is loaded: pid in $game and $pid.
start() {
  rm -f "$log"
  env ${1:-} "$exe" ${2:-} --erode 0 --lock-fps "$locked_fps" --track solo </dev/null >/dev/null 2>err.txt &
  game=$!
  pid=$game
  wait_for_window "$game" || fail "no window"
  wait_pid=$game wait_log "Max loading delay" || fail "the track did not load"
}

# The editor on the track, its view taking the keys.
start_editor() {
  start "${1:-}" --editor
  win=$(window_of "$game")
  xdotool mousemove --window "$win" 400 240
  press Escape Tab || fail "the editor's view did not take its keys"
}

stop_game() {
  kill -TERM "$game" 2>/dev/null
  wait_or_kill "$game" "$log" >/dev/null
  game=
}

saved_whole() { [ -e "$track/edinfo" ] && [ ! -e "$track/.saving" ] && [ ! -e "$track/.saving.done" ]; }

# --- The new set: what a save of the loaded track writes ---
start_editor
press s || fail "the save key was not taken"
wait_until saved_whole || fail "the save did not end"
stop_game
. "$here/save_sets.sh"
make_old_and_new_sets billboards timing_gates terrain.hf terrain.png shading.ppm shadingx2.ppm tilemap decals statues

put_old_set() {
  rm -rf "$track/.saving" "$track/.saving.done" "$track/edinfo"
  cp old/* "$track/"
}

# --- 1. The calls a save makes ---
put_old_set
start_editor "$shim BK_KILL_LOG=$dir/calls.txt"
[ -s calls.txt ] && fail "calls in the track folder before the save: $(cat calls.txt)"
press s || fail "the save key was not taken"
wait_until saved_whole || fail "the counted save did not end"
stop_game
[ "$(which_set)" = new ] || fail "the counted save left the $(which_set) set"
calls=$(grep -c . calls.txt)
echo "a save makes $calls calls that change the track's folder"
[ "$calls" -ge 20 ] || fail "too few calls counted: $(cat calls.txt)"

# --- 2. A kill before each ---
finished=0 undone=0 rounds=0
for ((n = first; n <= calls; n += stride)); do
  put_old_set
  rm -f killed.txt
  start_editor "$shim BK_KILL_AT=$n BK_KILL_LOG=$dir/killed.txt"
  xdotool key s
  wait_until ended "$game" || fail "call $n: the game was not stopped"
  wait "$game" 2>/dev/null
  game=
  call=$(grep "^$n killed-before" killed.txt) || fail "call $n: the game ended without the stop"
  start
  set=$(which_set)
  [ -e "$track/.saving" ] || [ -e "$track/.saving.done" ] && fail "call $n: the staging folder is left"
  case $set in
    new) finished=$((finished + 1)) ;;
    old) undone=$((undone + 1)) ;;
    *) fail "call $n (${call#* killed-before }): the next start has a mixed set" ;;
  esac
  log_has "Unknown track" && fail "call $n: the track is not listed"
  stop_game
  rounds=$((rounds + 1))
  echo "call $n (${call#* killed-before }): the next start loads the $set set"
done
echo "kills: $rounds; whole new set $finished, whole old set $undone"
[ "$stride" -gt 1 ] || [ "$finished" -gt 0 ] && [ "$undone" -gt 0 ] ||
  fail "the kills did not meet both halves of the save"
echo "editor save killed at every file operation ok"
