#!/usr/bin/env bash
# After a full-screen switch the window did not take, a click acts on what
# is under the pointer. Started as an 800 x 600 window on a 1280 x 1024
# screen with no window manager, the window stands in the middle of the
# screen; Graphics/Sound Setup asks for the full-screen mode 1280x1024 and
# nothing grants it: the window stays as it was, where it was. The page
# says so in the log's words, and a click on "Back to Main Menu" goes back
# to the main menu (before, the pointer was read as if the window stood in
# the screen's corner, and the click landed on another item).
# BK_CAPTURE=PATH.png keeps the frames (PATH-NAME.png); refused_switch_screen
# and refused_switch_window (e.g. 1024x768x24 and 640x480) run the same
# steps at other sizes.
set -u
exe=$1
data=$2
xvfb_screen=${refused_switch_screen:-1280x1024x24}
screen_mode=${xvfb_screen%x*}
window=${refused_switch_window:-800x600}
. "$(dirname "$0")/lib.sh"
enter_temp_home

fail() { echo "$*"; tail -n 30 "$log" 2>/dev/null; cat err.txt 2>/dev/null; exit 1; }
shot() { [ -n "${BK_CAPTURE:-}" ] && snap "${BK_CAPTURE%.png}-$1.png"; }
write_windowed_config
export BK_TEXT_FILE=$dir/texts.txt

launch_game --nosound --lock-fps "$locked_fps" --width "${window%x*}" --height "${window#*x}"
place=$(window_geometry "$win")
case $place in
  "$window"+0+0) fail "the window opened in the screen's corner ($place): nothing to show here" ;;
  "$window"+*) ;;
  *) fail "the window opened as $place, not $window" ;;
esac
opened_at=$place

press Down Down Down Down Down Down
press Return  # "Graphics/Sound Setup"
press Down Down Down Down Down Down  # "Video Mode", "Windowed"
press Right   # the first listed mode, the screen's
press Down
press Return  # "Switch To Selected Mode Now"
wait_log "Full-screen switch to $screen_mode" "$log" || fail "the switch was never made"
wait_frames 10 || fail "no frames after the switch"
place=$(window_geometry "$win")
[ "$place" = "$opened_at" ] || fail "the window took the switch ($opened_at became $place): this screen grants it"
refusal="Full-screen switch to $screen_mode: the window is $window"
grep -q -F "$refusal" "$log" || fail "the log does not say '$refusal'"
wait_pid=$pid wait_until text_drawn "$refusal" || fail "the page does not say '$refusal'"
shot refused

# The pointer on "Back to Main Menu", where the game drew it (window
# pixels), and a click there.
at=$(awk '$1 == "text" && / Back to Main Menu$/ { printf "%d %d", ($2 + $4) / 2, ($3 + $5) / 2; exit }' "$BK_TEXT_FILE")
[ -n "$at" ] || fail "no Back to Main Menu on the page"
# shellcheck disable=SC2086
send_presses 1 xdotool mousemove --window "$win" $at click 1 || fail "the click was not taken"
main_menu_shown() { text_drawn "Playback Race" && ! text_drawn "Video Mode"; }
if ! wait_pid=$pid wait_until main_menu_shown; then
  shot clicked
  fail "the click on Back to Main Menu (at $at in the window, $place) did not go back: $(grep -c . "$BK_TEXT_FILE") lines drawn"
fi
wait_frames 5 || fail "no frames after the click"
shot main-menu

end_game "$pid"
exit 0
