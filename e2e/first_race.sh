#!/usr/bin/env bash
# A new player's first race, from an empty per-user folder with the default
# settings and keys: main menu -> New Race -> 1 lap, 3 robots -> Start. The
# player's bike is ridden one whole lap by the default keys alone
# (key_pilot.py holds "x" and leans with Left and Right, steering along the
# gates as a player would); the run waits for the results, which must list
# the player (999) with its lap and a time, then quits from the menu.
# The pilot rides in step with the game (BK_PILOT_STATE and BK_PILOT_KEYS):
# the game waits each tick for its keys, so the ride and its times are the
# same on a loaded machine as on a quiet one. (rebind_ride.sh rides by
# real key presses through the X server.)
# With BK_CAPTURE set, a frame of every step is saved as $BK_CAPTURE-*.png.
set -u
exe=$(realpath "$1")
data=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=640x480x24
. "$here/lib.sh"
. "$here/menu_lib.sh"
# The pilot rides in step with the ticks, so fewer frames a game second
# ride the same race for less of the software renderer.
locked_fps=8
enter_temp_home

user=$dir/xdg/Brakkan
log=$user/lastlog.txt
pilot=
# On standard error: start_game's standard output is the game's.
fail() {
  [ -n "$pilot" ] && kill "$pilot" 2>/dev/null
  {
    echo "$*"
    tail -n 40 "$log" 2>/dev/null | cut -c1-200
    tail -n 20 err.txt 2>/dev/null
    cat "$dir/pilot.txt" 2>/dev/null
  } >&2
  exit 1
}

# The pilot waits on its FIFOs until the race's first tick opens them.
mkfifo "$dir/pilot.state" "$dir/pilot.keys" || fail "no FIFOs for the pilot"
python3 "$here/key_pilot.py" "$dir/pilot.state" "$dir/pilot.keys" "$data/quarrybend/timing_gates" >"$dir/pilot.txt" &
pilot=$!
export BK_PILOT_STATE=$dir/pilot.state BK_PILOT_KEYS=$dir/pilot.keys
start_game
[ -e "$user/config" ] && fail "a config before the first run"
frame main-menu
click_page "$main_new_race" yes || fail "New Race did not open"
point "$new_race_laps" || fail "Laps was not selected"
for _ in 1 2 3 4; do key Left || fail "Laps did not change"; done
# Gates 18, 19 and 21 stay Robot, Gate 20 Human; Gates 22 and 23 go from
# Robot through the two other robots to Empty.
for g in 22 23; do
  for _ in 1 2 3; do click "$(gate $g)" || fail "Gate $g did not change"; done
done
frame race-set
click "$page_start" || fail "Start did nothing"
wait_log_count 'Max loading delay was' 1 600 || fail "the race never loaded"
wait_log_count 'Gate dropped at' 1 600 || fail "the gate never dropped"
frame gate-dropped
# The results are written when every rider is home.
results_or_pilot_gone() { [ -s "$user/results.txt" ] || ! kill -0 "$pilot" 2>/dev/null; }
wait_pid=$pid wait_until results_or_pilot_gone
[ -s "$user/results.txt" ] || fail "no results.txt; the pilot's log: $(tail -n 3 "$dir/pilot.txt")"
wait_frames
frame results
cat "$user/results.txt"
grep -aqE '^ *999 \| +[^|]+ \| +1 \| +[0-9]+:[0-9]{2}\.[0-9]{3} \| ' "$user/results.txt" ||
  fail "the results do not list the player (999) with one lap and a time"
escape_to_main_menu || fail "Escape did not open the main menu"
quit_by_menu
wait_or_kill "$pid" "$log"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc, expected 0"
# The game's end closed the pilot's FIFO: it ends too, with its crossings.
wait "$pilot" || fail "the pilot failed"
pilot=
cat "$dir/pilot.txt"
grep -q 'Pilot rides from tick' "$log" || fail "the pilot never rode"
grep -qx 'reverse_steering=Yes' "$user/config" || fail "the config does not keep Reversed Steering's default, Yes"
grep -qx 'laps=1.000000' "$user/config" || fail "not a race of one lap: $(grep '^laps=' "$user/config")"
sanitizer_quiet || fail "a sanitizer report: $(grep -m 3 'ERROR\|runtime error' err.txt)"
