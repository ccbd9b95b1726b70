#!/usr/bin/env bash
# The world's edge, ridden as a player would: from an empty per-user folder
# with the default settings and keys, main menu -> New Race -> Start (the
# player at gate 20 among robots); from the gate the player's bike is
# held straight on full throttle ("x") off the track and over the border of
# the field, then leant round with Left and Right toward the middle of the
# field and ridden back in (edge_pilot.py). Beyond the border the ground
# goes on at the border's heights: the bike must get 60 ft out and 40 ft
# back in without being brought back to a gate. Frames: past the border,
# and back inside.
# The pilot rides in step with the game (BK_PILOT_STATE and BK_PILOT_KEYS):
# the game waits each tick for its keys, so the ride is the same on a
# loaded machine as on a quiet one.
# With BK_CAPTURE set, the frames are saved as $BK_CAPTURE-NN-*.png.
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
progress=$dir/progress.txt
# quarrybend's field: 257 heights a side, 4 ft apart.
edge=1024
pilot=
fail() {
  [ -n "$pilot" ] && kill "$pilot" 2>/dev/null
  echo "$*"
  cat "$progress" 2>/dev/null
  tail -n 30 "$log" 2>/dev/null | cut -c1-200
  tail -n 20 err.txt 2>/dev/null
  exit 1
}

# The pilot waits on its FIFOs until the race's first tick opens them.
mkfifo "$dir/pilot.state" "$dir/pilot.keys" || fail "no FIFOs for the pilot"
: >"$progress"
e2e_python "$here/edge_pilot.py" "$dir/pilot.state" "$dir/pilot.keys" "$progress" --edge "$edge" &
pilot=$!
export BK_PILOT_STATE=$dir/pilot.state BK_PILOT_KEYS=$dir/pilot.keys
start_game
click_page "$main_new_race" yes || fail "New Race did not open"
click "$page_start" || fail "Start did nothing"
wait_log_count 'Max loading delay was' 1 || fail "the race never loaded"
wait_log_count 'Gate dropped at' 1 || fail "the gate never dropped"
out_or_pilot_gone() { log_has out "$progress" || ! kill -0 "$pilot" 2>/dev/null; }
wait_pid=$pid wait_until out_or_pilot_gone
log_has out "$progress" || fail "the bike never got 60 ft past the border"
frame past-border
back_or_pilot_gone() { log_has back "$progress" || ! kill -0 "$pilot" 2>/dev/null; }
wait_pid=$pid wait_until back_or_pilot_gone
log_has back "$progress" || fail "the bike never came back inside"
frame back-inside
cat "$progress"
log_has 'left the field' && fail "the rider was brought back to a gate: $(grep 'left the field' "$log")"
escape_to_main_menu || fail "Escape did not open the main menu"
quit_by_menu
wait_or_kill "$pid" "$log"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc, expected 0"
# The game's end closed the pilot's FIFO: it ends too.
wait "$pilot" || fail "the pilot failed"
pilot=
grep -q 'Pilot rides from tick' "$log" || fail "the pilot never rode"
sanitizer_quiet || fail "a sanitizer report: $(grep -m 3 'ERROR\|runtime error' err.txt)"
exit 0
