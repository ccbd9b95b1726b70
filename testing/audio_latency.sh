#!/usr/bin/env bash
# How soon the own engine answers the throttle, on one sound path: a time
# trial from the main menu's keys, the clutch held ("z"), the throttle
# ("x") pressed for a second and released PRESSES times, each press marked
# in OUT/NAME.marks with the file's size (as testing/audio_measure.py's
# --marks). Figures by testing/audio_latency.py.
#
# usage: testing/audio_latency.sh BUILD_DIR OUT NAME PATH FPS SCENARIO [PRESSES]
#   PATH     record (--record-audio) or disk (the default output through
#            SDL's disk driver)
#   FPS      --lock-fps, or 0 for none
#   SCENARIO steady: nothing else;
#            stall0.1: the game stalled 0.5 s, the key pressed 0.1 s after
#              the stall began (record: SIGSTOP; disk: the main thread
#              alone, held by testing/stall_thread.py, the mixer playing on),
#              the stall marked "stall";
#            stall3: the same stall, the key pressed 3 s after it;
#            busy: stress-ng --cpu 8 on the game's cores (BK_CORES) for the run.
# BK_CORES (e.g. 6-7) pins the game to those cores.
set -u
build=$(realpath "$1")
out=$(realpath -m "$2")
name=$3 path=$4 fps=$5 scenario=$6 presses=${7:-3}
exe=$build/brakkan
data=$build/gamedata
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
xvfb_screen=640x480x24
. "$here/../e2e/lib.sh"
enter_temp_home
fail() { echo "$name: $*"; tail -n 20 "$log" 2>/dev/null; exit 1; }
file=$out/$name.raw marks=$out/$name.marks
rm -f "$file"
write_windowed_config
printf 'xres=160\nyres=120\n' >>"$dir/xdg/Brakkan/config"
pin=()
[ -n "${BK_CORES:-}" ] && pin=(taskset -c "$BK_CORES")
lock=()
[ "$fps" != 0 ] && lock=(--lock-fps "$fps")
started_at=$(frames_shown)
if [ "$path" = record ]; then
  per_second=$((88320 * 2))
  "${pin[@]}" "$exe" "${lock[@]}" --record-audio "$file" --hidden-hud >/dev/null 2>"$out/$name.err" &
else
  per_second=$((44100 * 4))
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$file "${pin[@]}" "$exe" "${lock[@]}" --hidden-hud >/dev/null \
    2>"$out/$name.err" &
fi
pid=$!
stress=
if [ "$scenario" = busy ]; then
  stress-ng --cpu 8 ${BK_CORES:+--taskset "$BK_CORES"} --timeout 600 >/dev/null 2>&1 &
  stress=$!
fi
trap 'kill "$pid" 2>/dev/null; [ -n "$stress" ] && kill "$stress" 2>/dev/null; stop_own_display; rm -rf "$dir"' EXIT
wait_for_window "$pid" || fail "no window"
wait_running "$started_at" || fail "the main menu never showed"
open_time_trial_by_keys || fail "the time trial never loaded"
xdotool keydown z
at=$(stat -c %s "$file")
echo "$at up" >"$marks"
wait_pid=$pid wait_until file_has "$file" $((at + 3 * per_second)) || fail "no sound"
# Begins a stall of 0.5 s and returns once it has, its end left to the
# background job $stalling; the size of the file then is marked "stall".
stall_start() {
  if [ "$path" = record ]; then
    kill -STOP "$pid"
    (e2e_pause 0.5; kill -CONT "$pid") &
    stalling=$!
  else
    rm -f "$dir/stalled"
    python3 "$here/stall_thread.py" "$pid" 0.5 "$dir/stalled" &
    stalling=$!
    wait_until test -e "$dir/stalled"
  fi
  echo "$(stat -c %s "$file") stall" >>"$marks"
}
for i in $(seq "$presses"); do
  stalling=
  case $scenario in
    stall0.1)
      stall_start
      e2e_pause 0.1 ;;
    stall3)
      stall_start
      wait "$stalling"
      stalling=
      e2e_pause 3 ;;
  esac
  at=$(python3 "$here/key_mark.py" down x "$file") || fail "no key"
  echo "$at down" >>"$marks"
  [ -n "$stalling" ] && wait "$stalling"
  wait_pid=$pid wait_until file_has "$file" $((at + per_second)) || fail "no sound held"
  at=$(python3 "$here/key_mark.py" up x "$file") || fail "no key"
  echo "$at up" >>"$marks"
  wait_pid=$pid wait_until file_has "$file" $((at + 4 * per_second)) || fail "no sound released"
done
xdotool keyup z
kill -TERM "$pid"
wait_or_kill "$pid" "$log"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc"
