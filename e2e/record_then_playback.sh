#!/usr/bin/env bash
# A race just recorded can be watched at once. With Record Demo on, a New
# Race is ridden a few seconds and left with Escape; Playback Race then
# lists the recording ("default", before the sample demo, as the next
# start would list it) and plays it: the race resets on the recording,
# put in place as demos/default.bkdemo first. Driven by keys, so any
# screen size does (playback_screen, e.g. 1280x1024x24); the items shown
# are read from what the game drew (BK_TEXT_FILE). BK_CAPTURE=PATH.png
# keeps the frames (PATH-NAME.png); playback_race_seconds (4) is how long
# the race runs before Escape, and the playback before its frame.
set -u
exe=$1
data=$2
xvfb_screen=${playback_screen:-640x480x24}
. "$(dirname "$0")/lib.sh"
enter_temp_home

fail() { echo "$*"; tail -n 40 "$log" 2>/dev/null | cut -c1-200; tail -n 20 err.txt 2>/dev/null; exit 1; }
shot() { [ -n "${BK_CAPTURE:-}" ] && snap "${BK_CAPTURE%.png}-$1.png"; }
mkdir -p "$user"
printf '%s\n' track=quarrybend record=Yes laps=1 >"$user/config"
export BK_TEXT_FILE=$dir/texts.txt

# What the last frame drew: a text, and the page (by a text only it has).
page_up() { text_drawn "$1" && ! text_drawn "$2"; }
wait_page() { wait_pid=$pid wait_until page_up "$1" "$2" || fail "no page with '$1' (and without '$2')"; }

started_at=$(frames_shown)
timeout -s TERM "$run_hang_seconds" "$exe" --nosound --lock-fps "$locked_fps" 2>err.txt &
pid=$!
child_of_timeout() { game=$(pgrep -P "$pid" | head -n 1); [ -n "$game" ]; }
game=
wait_pid=$pid wait_until child_of_timeout || fail "no game"
wait_for_window "$game" || fail "no window"
wait_running "$started_at" || fail "the game never showed its main menu"
win=$(window_of "$game")
focus_window "$win"
# The pointer out of the way: the item under it would take the selection.
xdotool mousemove 0 0
wait_page "Playback Race" "Start"

press Return  # "New Race"
wait_page "Start" "Playback Race"
press Down Return  # "Start"
wait_pid=$game wait_log 'Max loading delay was' "$log" 1 || fail "the race never loaded"
# The recording is still being written, under a staging name.
ls "$user"/demos/default.bkdemo.*.new >/dev/null 2>&1 || fail "nothing is being recorded"
wait_game_seconds "${playback_race_seconds:-4}" || fail "the race stopped"
shot recording
press Escape
wait_page "Playback Race" "Start"
shot left
press Down Return  # "Playback Race"
wait_page "Playback Mode" "Start"
shot listed
rows=$(awk '$1 == "text" { $1 = ""; for (i = 2; i <= 9; i++) $i = ""; sub(/^ +/, ""); print }' "$BK_TEXT_FILE" |
  sed -n '/^Prev Page$/,/^Next Page$/p' | sed '1d;$d' | tr '\n' ',')
[ "$rows" = "default,quarrybend," ] || fail "Playback Race lists '$rows', not the recording and the sample"
press Down Down Down Return  # the first row, "default"
wait_pid=$game wait_log 'Max loading delay was' "$log" 2 || fail "the recording was never played"
[ -s "$user/demos/default.bkdemo" ] || fail "the recording was not put in place"
wait_game_seconds "${playback_race_seconds:-3}" || fail "the playback stopped"
shot playing
grep -q "Can't play demo" "$log" && fail "the recording was refused: $(grep "Can't play demo" "$log")"

end_game "$game" "$pid"
exit 0
