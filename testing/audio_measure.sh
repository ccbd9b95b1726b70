#!/usr/bin/env bash
# Runs the game on the sample track and measures its sound on both paths:
# the recording (--record-audio) and the default output as SDL's disk
# driver writes it (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE). Each run is
# ended by SIGTERM, as a player's close is. Two runs a path:
#   race: --lock-fps 32, 25 s of sound: offset, samples at the limits, and
#         the file's last 10 ms (the fade on closing);
#   slow: the rev scenario below at --lock-fps 5, 3 and 1 (every frame
#         0.2, 0.33 and 1 s, the last longer than the engine's ring can
#         cover): blocks replaying old sound, and the gaps, the share of
#         the time they take, and the steps at their edges against the
#         waveform's own;
#   gate: a race of 40 riders started from the menus (the player at gate
#         20, robots at the others), --lock-fps 32, from 5 s before the
#         drop to 20 s after: once with clutch and throttle held ("z", "x")
#         from the end of loading on, once without; offset, limits, level,
#         the bytes that differ between the two, and the closing fade;
#   line: the gate scenario with clutch and throttle held, on the two
#         paths in turn (record, disk, record, ...; BK_LINE_RUNS each,
#         3 by default), so that both meet the same machine: per second,
#         the own engine's line at the rev limiter (125 Hz) above the
#         spectrum's floor around it. The line's own level is the same
#         through the drop on both paths; the floor is not: the default
#         output plays every competitor at its own volume, where the
#         recording's mixer hears only the 16 loudest voice sides, at 32
#         levels rounded down whose table takes a quiet voice's small
#         samples to silence, so the crowd leaving the gate raises the
#         floor more on the default output;
#   rev:  the player alone, after the drop, clutch held ("z"), the throttle
#         ("x") opened for 3 s and closed for 4 s three times: the level
#         held against idle, and the engine coasting down after a release
#         against the engine held.
# Figures come from testing/audio_measure.py; the files stay in OUT. Runs
# only the scenarios named after OUT (race, slow, gate, line, rev), else
# all but line. Each gate run also leaves in OUT the screen 2 s of the
# game's clock after the end of loading and 1, 6, 12 and 19 s of sound
# after the drop (NAME-*.png: the race running, the riders moving, the rev
# counter), and NAME.run: the sound from the end of loading to the drop,
# the machine's load average at the drop and at the end, and the frames
# the game showed in the 20 s after the drop against the wall-clock time
# they took (the default output plays at the clock's pace, the recording
# at the frames').
#
# usage: testing/audio_measure.sh BUILD_DIR [OUT [SCENARIO...]]
#        (BUILD_DIR: a release build)
set -u
build=$(realpath "$1")
out=$(realpath -m "${2:-audio-measure}")
exe=$build/brakkan
data=$build/gamedata
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
scenarios=${*:3}
scenarios=${scenarios:-race slow gate rev}
line_runs=${BK_LINE_RUNS:-3}
xvfb_screen=640x480x24
. "$here/../e2e/lib.sh"
. "$here/../e2e/menu_lib.sh"
enter_temp_home
log=$dir/xdg/Brakkan/lastlog.txt
fail() { echo "$*"; tail -n 20 "$dir/xdg/Brakkan/lastlog.txt" 2>/dev/null; exit 1; }

# $1 name, $2 frames a second, $3 seconds of sound, $4 path (record|disk)
run() {
  local file=$out/$1.raw per_second
  rm -rf "$dir/xdg" "$file"
  write_windowed_config
  printf 'xres=320\nyres=240\n' >>"$dir/xdg/Brakkan/config"
  if [ "$4" = record ]; then
    per_second=$((88320 * 2))
    "$exe" --track quarrybend --lock-fps "$2" --record-audio "$file" --hidden-hud >/dev/null 2>"$out/$1.err" &
  else
    per_second=$((44100 * 4))
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$file \
      "$exe" --track quarrybend --lock-fps "$2" --hidden-hud >/dev/null 2>"$out/$1.err" &
  fi
  local pid=$!
  wait_pid=$pid wait_until file_has "$file" $(($3 * per_second)) || fail "$1: never held $3 s"
  kill -TERM "$pid"
  wait_or_kill "$pid" "$dir/xdg/Brakkan/lastlog.txt"
  local rc=$?
  [ "$rc" = 0 ] || fail "$1: exit code $rc"
}

# $1 name, $2 path (record|disk), $3 1 to hold clutch and throttle
gate_run() {
  local file=$out/$1.raw per_second=$((88320 * 2)) i kind
  rm -rf "$dir/xdg" "$file"
  mkdir -p "$dir/xdg/Brakkan"
  {
    printf 'video_mode=Windowed\n'
    for i in $(seq 0 39); do
      kind=Robot
      [ "$i" = 19 ] && kind=Human
      printf 'slot%02d=%s\n' "$i" "$kind"
    done
  } >"$dir/xdg/Brakkan/config"
  if [ "$2" = record ]; then
    start_game --record-audio "$file" >/dev/null
  else
    per_second=$((44100 * 4))
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$file start_game >/dev/null
  fi
  click_page "$main_new_race" yes || fail "$1: New Race did not open"
  click "$page_start" || fail "$1: Start did nothing"
  wait_log_count 'Max loading delay was' 1 || fail "$1: the race never loaded"
  [ "$3" = 1 ] && xdotool keydown z x
  local keys drop frames0 clock0 load0 at
  keys=$(stat -c %s "$file")
  # Two seconds of the game's clock on, the engine has spun up (the gate
  # drops some 15 s after loading); on the default output that may be
  # more or less than two seconds of its sound.
  wait_game_seconds 2 || fail "$1: the game stopped at the gate"
  import -window root "$out/$1-gate.png"
  wait_log_count 'Gate dropped at' 1 || fail "$1: the gate never dropped"
  drop=$(stat -c %s "$file")
  frames0=$(frames_shown) clock0=$EPOCHREALTIME load0=$(cut -d ' ' -f 1-3 /proc/loadavg)
  for at in 1 6 12 19; do
    wait_pid=$pid wait_until file_has "$file" $((drop + at * per_second)) || fail "$1: no $at s after the drop"
    import -window root "$out/$1-drop+$at.png"
  done
  wait_pid=$pid wait_until file_has "$file" $((drop + 20 * per_second)) || fail "$1: no 20 s after the drop"
  printf 'loaded %.1f s of sound before the drop; load average at the drop %s, at the end %s; %d frames shown in %.1f s of the clock\n' \
    "$(python3 -c "print(($drop - $keys) / $per_second)")" "$load0" "$(cut -d ' ' -f 1-3 /proc/loadavg)" \
    $(($(frames_shown) - frames0)) "$(python3 -c "print($EPOCHREALTIME - $clock0)")" >"$out/$1.run"
  [ "$3" = 1 ] && xdotool keyup x z
  kill -TERM "$pid"
  wait_or_kill "$pid" "$log"
  local rc=$?
  [ "$rc" = 0 ] || fail "$1: exit code $rc"
  python3 -c "print($drop / $per_second)" >"$out/$1.drop"
}

# $1 name, $2 path, then more options for the game: the rev scenario,
# marks in $out/$1.marks
rev_run() {
  local file=$out/$1.raw marks=$out/$1.marks per_second=$((88320 * 2)) i kind
  rm -rf "$dir/xdg" "$file"
  mkdir -p "$dir/xdg/Brakkan"
  {
    printf 'video_mode=Windowed\n'
    for i in $(seq 0 39); do
      kind=Empty
      [ "$i" = 19 ] && kind=Human
      printf 'slot%02d=%s\n' "$i" "$kind"
    done
  } >"$dir/xdg/Brakkan/config"
  if [ "$2" = record ]; then
    start_game --record-audio "$file" "${@:3}" >/dev/null
  else
    per_second=$((44100 * 4))
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$file start_game "${@:3}" >/dev/null
  fi
  click_page "$main_new_race" yes || fail "$1: New Race did not open"
  click "$page_start" || fail "$1: Start did nothing"
  # After the drop, whose horn would be taken for the engine.
  wait_log_count 'Gate dropped at' 1 || fail "$1: the gate never dropped"
  xdotool keydown z
  local at
  at=$(stat -c %s "$file")
  echo "$at up" >"$marks"
  wait_pid=$pid wait_until file_has "$file" $((at + 5 * per_second))
  for i in 1 2 3; do
    xdotool keydown x
    at=$(stat -c %s "$file")
    echo "$at down" >>"$marks"
    wait_pid=$pid wait_until file_has "$file" $((at + 3 * per_second))
    xdotool keyup x
    at=$(stat -c %s "$file")
    echo "$at up" >>"$marks"
    wait_pid=$pid wait_until file_has "$file" $((at + 4 * per_second))
  done
  xdotool keyup z
  kill -TERM "$pid"
  wait_or_kill "$pid" "$log"
  local rc=$?
  [ "$rc" = 0 ] || fail "$1: exit code $rc"
}

# The throttle run against the idle one, each from its own drop (the
# recorded path is the same tick for tick; the default path only roughly).
compare_runs() {  # $1 path
  python3 - "$out/gate-$1-throttle.raw" "$out/gate-$1-idle.raw" "$1" \
    "$(cat "$out/gate-$1-throttle.drop")" "$(cat "$out/gate-$1-idle.drop")" <<'EOF'
import sys
a, b = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
per_second = 88320 * 2 if sys.argv[3] == "record" else 44100 * 4
ta, tb = float(sys.argv[4]), float(sys.argv[5])
for name, lo, hi in (("the 5 s before the drop", -5, 0), ("the 20 s after", 0, 20)):
    a0, b0 = int((ta + lo) * per_second) // 4 * 4, int((tb + lo) * per_second) // 4 * 4
    n = min(int((hi - lo) * per_second), len(a) - a0, len(b) - b0)
    differ = sum(1 for i in range(n) if a[a0 + i] != b[b0 + i])
    print("%s, %s: %d of %d bytes differ with the throttle held" % (sys.argv[3], name, differ, n))
EOF
}

for path in record disk; do
  case " $scenarios " in *" race "*)
    run "race-$path" 32 25 "$path"
    python3 "$here/audio_measure.py" "$out/race-$path.raw" --kind "$path" --tail --gaps ;;
  esac
  case " $scenarios " in *" slow "*)
    for fps in 5 3 1; do
      rev_run "slow$fps-$path" "$path" --lock-fps "$fps"
      python3 "$here/audio_measure.py" "$out/slow$fps-$path.raw" --kind "$path" --marks "$out/slow$fps-$path.marks" \
        --gaps
    done ;;
  esac
  case " $scenarios " in *" gate "*)
    gate_run "gate-$path-throttle" "$path" 1
    gate_run "gate-$path-idle" "$path" 0
    for run in throttle idle; do
      at=$(cat "$out/gate-$path-$run.drop")
      python3 "$here/audio_measure.py" "$out/gate-$path-$run.raw" --kind "$path" \
        --from "$(python3 -c "print($at - 5)")" --to "$(python3 -c "print($at + 20)")" --tail
    done
    compare_runs "$path" ;;
  esac
  case " $scenarios " in *" rev "*)
    rev_run "rev-$path" "$path"
    python3 "$here/audio_measure.py" "$out/rev-$path.raw" --kind "$path" --marks "$out/rev-$path.marks" --tail ;;
  esac
done

case " $scenarios " in *" line "*)
  for k in $(seq "$line_runs"); do
    for path in record disk; do
      gate_run "line$k-$path" "$path" 1
      at=$(cat "$out/line$k-$path.drop")
      echo "line$k-$path: $(cat "$out/line$k-$path.run")"
      python3 "$here/audio_measure.py" "$out/line$k-$path.raw" --kind "$path" \
        --from "$(python3 -c "print($at - 5)")" --to "$(python3 -c "print($at + 20)")" --line 125
    done
  done ;;
esac
