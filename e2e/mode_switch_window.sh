#!/usr/bin/env bash
# A mode switch the window does not take keeps the menus on the screen.
# Started in a 640 x 480 window on a 1280 x 1024 screen with no window
# manager, Graphics/Sound Setup switches to "Windowed" (taken), then to the
# screen's full-screen mode 1280x1024, which no window manager is there to
# grant: the window stays 640 x 480. Every frame after it must be drawn at
# the size the window has (the frame size the game writes to BK_TEXT_FILE
# against the window's own), the main menu's texts lie inside it after two
# Escapes, and the config keeps a mode the next start can show:
# "Windowed" at the window's size, not the full-screen mode it never got.
# BK_CAPTURE=PATH.png keeps the frames (PATH-NAME.png); mode_switch_screen
# (e.g. 640x480x24) runs the same steps on a screen of that size.
set -u
exe=$1
data=$2
xvfb_screen=${mode_switch_screen:-1280x1024x24}
screen_mode=${xvfb_screen%x*}
. "$(dirname "$0")/lib.sh"
enter_temp_home

fail() { echo "$*"; tail -n 30 "$log" 2>/dev/null; cat err.txt 2>/dev/null; exit 1; }
shot() { [ -n "${BK_CAPTURE:-}" ] && snap "${BK_CAPTURE%.png}-$1.png"; }
write_windowed_config
export BK_TEXT_FILE=$dir/texts.txt

launch_game --nosound --lock-fps "$locked_fps" --width 640 --height 480

size=
window_size_is() {
  size=$(xwininfo -id "$win" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
  [ "$size" = "$1" ]
}
# The size of the last frame drawn, as the game wrote it.
drawn=
drawn_is() {
  drawn=$(awk '$1 == "frame" { print $3 "x" $4; exit }' "$BK_TEXT_FILE" 2>/dev/null)
  [ "$drawn" = "$1" ]
}

press Down Down Down Down Down Down
press Return  # "Graphics/Sound Setup"
press Down Down Down Down Down Down  # "Video Mode", "Windowed"
press Down
press Return  # "Switch To Selected Mode Now"
wait_pid=$pid wait_until window_size_is 640x480 || fail "the window is $size, not 640x480"
press Up
press Right   # "Video Mode": the first listed mode
mode=$(grep -o 'Registry mode is [0-9]*x[0-9]*' "$log" | head -n 1 | awk '{print $4}')
[ "$mode" = "$screen_mode" ] || fail "the first listed mode is '$mode', not the screen's $screen_mode"
press Down
press Return  # "Switch To Selected Mode Now"
# The switch is the window's to make: wait until the game has noticed it
# (a frame after the request was handled), then for a few more frames.
wait_log "${switch_line:-Full-screen switch to $screen_mode}" "$log" || fail "the switch was never made"
wait_frames 10 || fail "no frames after the switch"
window_size_is 640x480 || fail "the window took $size: this screen grants the mode after all"
# The faults are told at the end, after both frames were kept.
faults=
shot graphics-page
drawn_is "$size" || faults+="the window is $size but the game draws $drawn frames; "
press Escape Escape
wait_frames 5 || fail "no frames after Escape"
shot main-menu
drawn_is "$size" || faults+="on the main menu, the window is $size but the game draws $drawn frames; "
python3 - "$BK_TEXT_FILE" "${size%x*}" "${size#*x}" <<'EOF' || faults+="the main menu is off the window; "
import sys
w, h = int(sys.argv[2]), int(sys.argv[3])
texts = [l.split() for l in open(sys.argv[1]) if l.startswith("text ")]
if not texts:
    sys.exit("no text drawn")
for t in texts:
    x0, y0, x1, y1 = map(float, t[1:5])
    if x0 < 0 or y0 < 0 or x1 > w or y1 > h:
        sys.exit("text at %s outside %dx%d" % (t[1:5], w, h))
EOF

[ -z "$faults" ] || fail "$faults"

kill -TERM "$pid"
wait_or_kill "$pid" "$log"
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc, expected 0"
if [ "$screen_mode" = 640x480 ]; then  # the window is the mode: taken
  grep -qx "video_mode=$screen_mode" "$user/config" || fail "config keeps $(grep video_mode "$user/config")"
else
  grep -qx 'video_mode=Windowed' "$user/config" || fail "config keeps $(grep video_mode "$user/config")"
  grep -qx 'xres=640' "$user/config" && grep -qx 'yres=480' "$user/config" ||
    fail "config keeps $(grep 'res=' "$user/config" | tr '\n' ' ')"
fi
exit 0
