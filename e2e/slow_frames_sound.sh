#!/usr/bin/env bash
# Frames longer than the 0.1 s of engine note a normal frame needs written
# ahead (5, 4, 3 and 1 frames a second, --lock-fps) on both sound paths:
# the recording (--record-audio) and the default output as SDL's disk
# driver writes it. Down to 3 frames a second the note is written far
# enough ahead to go on through every frame: no silence of 20 ms or more
# in the recording (whose clock is the game's), and on the device (whose
# clock is the machine's: a busy one stalls a frame now and then at any
# frame rate) no more of the time silent than at normal frames (32 a
# second) and a tenth; with the note written only 0.1 s ahead, half of it
# was. A frame of a second is longer than the engine's ring holds: it
# plays silence past the fresh note. Never the ring's note of 0.74 s
# before (no more blocks repeat what played one ring earlier than at
# normal frames), and any silence starts and ends without a click: no step
# at a gap's edge larger than the note's own steps (at normal frames or in
# the run). Figures by testing/audio_measure.py.
set -u
exe=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
measure=$here/../testing/audio_measure.py
xvfb_screen=640x480x24
. "$here/lib.sh"
enter_temp_home
log=$dir/xdg/Brakkan/lastlog.txt
fail() { echo "$*"; tail -n 20 "$log" 2>/dev/null; exit 1; }
# Seconds of sound measured, from a second after the throttle opened, or
# three frames at 1 a second: the engine is heard revving a frame after
# the frame that took the keys.
seconds=8

# $1 path (record|disk), $2 frames a second: the figures line of the run.
# A time trial from the main menu's keys, its rider revving with the clutch
# held ("z", "x") from the end of loading on: the own engine, loud.
run() {
  local file=$dir/$1-$2.raw per_second at lead=$((3 / $2 > 1 ? 3 / $2 : 1))
  rm -rf "$dir/xdg" "$file"
  write_windowed_config
  printf 'xres=160\nyres=120\n' >>"$dir/xdg/Brakkan/config"
  local started_at
  started_at=$(frames_shown)
  if [ "$1" = record ]; then
    per_second=$((88320 * 2))
    "$exe" --lock-fps "$2" --record-audio "$file" --hidden-hud >/dev/null 2>"$dir/err.txt" &
  else
    per_second=$((44100 * 4))
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$file "$exe" --lock-fps "$2" --hidden-hud >/dev/null 2>"$dir/err.txt" &
  fi
  pid=$!
  wait_for_window "$pid" || fail "$1 at $2 a second: no window"
  wait_running "$started_at" || fail "$1 at $2 a second: the main menu never showed"
  open_time_trial_by_keys || fail "$1 at $2 a second: the time trial never loaded"
  xdotool keydown z x
  at=$(stat -c %s "$file")
  wait_pid=$pid wait_until file_has "$file" $((at + (seconds + lead) * per_second)) ||
    fail "$1 at $2 a second: no sound"
  xdotool keyup x z
  kill -TERM "$pid"
  wait_or_kill "$pid" "$log"
  local rc=$?
  [ "$rc" = 0 ] || fail "$1 at $2 a second: exit code $rc"
  local from
  from=$(python3 -c "print($at / $per_second + $lead)")
  python3 "$measure" "$file" --kind "$1" --from "$from" --to "$(python3 -c "print($from + $seconds)")" --gaps \
    >"$dir/$1-$2.txt" || fail "$1 at $2 a second: not measured"
  sed 's/^/    /' "$dir/$1-$2.txt" >&2
  tail -n 1 "$dir/$1-$2.txt"
}

for path in record disk; do
  read -r _ _ _ _ _ own _ normal_replayed _ normal_sounding _ normal_silent <<<"$(run "$path" 32)"
  [ "${normal_sounding:-0}" -gt 0 ] || fail "$path at normal frames: no sound"
  for fps in 5 4 3 1; do
    read -r _ gaps _ edge _ run_own _ replayed _ sounding _ silent <<<"$(run "$path" "$fps")"
    [ "${sounding:-0}" -gt 0 ] || fail "$path at $fps a second: the note is never heard"
    if [ "$fps" != 1 ]; then
      if [ "$path" = record ]; then
        [ "$gaps" = 0 ] || fail "record at $fps a second: $gaps gaps ($silent % of the time silent)"
      else
        python3 -c "import sys; sys.exit(0 if $silent <= $normal_silent + 10 else 1)" ||
          fail "disk at $fps a second: $silent % of the time silent (at normal frames $normal_silent %)"
      fi
    fi
    python3 - "$replayed" "$sounding" "$normal_replayed" "$normal_sounding" <<'EOF' ||
import sys
r, s, nr, ns = map(int, sys.argv[1:])
sys.exit(0 if r * ns <= nr * s else 1)
EOF
      fail "$path at $fps a second: $replayed of $sounding sounding blocks replay the ring's old note" \
        "(at normal frames $normal_replayed of $normal_sounding)"
    [ "$fps" != 1 ] || [ "$gaps" -gt 0 ] || fail "$path at 1 a second: no gap (a second a frame must leave one)"
    python3 -c "import sys; sys.exit(0 if $edge <= max($own, $run_own) else 1)" ||
      fail "$path at $fps a second: a step of $edge at a gap's edge, the note's own steps at most" \
        "$own (at normal frames) and $run_own"
  done
done
exit 0
