#!/usr/bin/env bash
# How soon the own engine answers the throttle, on one sound path: a time
# trial from the main menu's keys, then the measured part driven by one
# process started before it (testing/latency_driver.py): the clutch held
# ("z"), the throttle ("x") pressed for a second and released PRESSES
# times, each key and stall marked in OUT/NAME.marks with the recording's
# size and the clock when it really happened (as testing/audio_measure.py's
# --marks, with more fields). Figures, and the driver's stopwatch of its own
# marks, by testing/audio_latency.py, printed at the end.
#
# usage: testing/audio_latency.sh BUILD_DIR OUT NAME PATH FPS SCENARIO [PRESSES]
#   PATH     record (--record-audio) or disk (the default output through
#            SDL's disk driver)
#   FPS      --lock-fps, or 0 for none
#   SCENARIO steady: nothing else;
#            in_stall: the game stalled 0.5 s, the key pressed 0.1 s after
#              the stall began, inside it (record: SIGSTOP; disk: the main
#              thread alone held, the mixer playing on);
#            after_stall: the same stall, the key pressed 0.1 s after it
#              ended (the game catching up);
#            after_stall3: the same, 3 s after it ended (caught up).
# BK_CORES (e.g. 6-7) pins the game to those cores: the disk path's stall
# needs two or more. BK_STRESS=N runs stress-ng --cpu N on them for the run.
# Run as root (the disk path's stall is a real-time busy loop), e.g.
#   for s in steady in_stall after_stall; do for p in record disk; do
#     BK_CORES=6-7 testing/audio_latency.sh build/release /tmp/lat $s-$p $p 60 $s
#   done; done
set -u
usage() { sed -n '/^# usage:/,/^#   done; done/p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 6 ] || usage
case $4 in record | disk) ;; *) usage ;; esac
case $6 in steady | in_stall | after_stall | after_stall3) ;; *) usage ;; esac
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
if [ -n "${BK_STRESS:-}" ]; then
  stress-ng --cpu "$BK_STRESS" ${BK_CORES:+--taskset "$BK_CORES"} --timeout 600 >/dev/null 2>&1 &
  stress=$!
fi
# A game stopped for a stall ends only once it is let go on.
trap 'kill "$pid" 2>/dev/null; kill -CONT "$pid" 2>/dev/null; [ -n "$stress" ] && kill "$stress" 2>/dev/null; stop_own_display; rm -rf "$dir"' EXIT
wait_for_window "$pid" || fail "no window"
wait_running "$started_at" || fail "the main menu never showed"
open_time_trial_by_keys || fail "the time trial never loaded"
python3 "$here/latency_driver.py" "$pid" "$file" "$path" "$per_second" "$scenario" "$presses" "$marks" ||
  fail "the driver stopped"
kill -TERM "$pid"
wait_or_kill "$pid" "$log"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc"
python3 "$here/audio_latency.py" "$file" --kind "$path" --marks "$marks"
