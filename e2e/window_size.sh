#!/usr/bin/env bash
# A window a player can always get back, on a 1280 x 1024 screen that lists
# only its own mode. "--width"/"--height" open a window of that size for
# the run, whatever the saved Video Mode; a size below 640 x 480 or beyond
# the screen is brought inside when it is opened, with a log line, and
# saved as the player chose it: a run on a smaller screen must not shrink
# the size kept for a larger one. A window resized by hand is saved at its
# new size. Each case starts the game twice, the second time without
# options: what opens then comes from what the config holds.
# BK_CAPTURE=PATH.png keeps the frames (PATH-CASE-RUN.png).
set -u
exe=$1
data=$2
. "$(dirname "$0")/lib.sh"
enter_temp_home

user=$dir/xdg/Brakkan
log=$user/lastlog.txt
fail() { echo "$*"; tail -n 30 "$log" 2>/dev/null; cat err.txt 2>/dev/null; exit 1; }

# Whether the window is $1 (WxH) and lies wholly on the 1280 x 1024 screen.
size=
window_size_is() {
  size=$(window_geometry "$win")
  local w=${size%%x*} rest=${size#*x}
  local h=${rest%%+*} x=${rest#*+}
  local y=${x#*+}
  x=${x%%+*}
  [ "${w}x$h" = "$1" ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 1024 ]
}

# Starts the game with the arguments after the first two, waits for its main
# menu, checks that its window is $2 (WxH) on the screen, saves the frame as run $1 and
# ends it in order.
run() {
  local name=$1 want=$2
  shift 2
  local started_at
  started_at=$(frames_shown)
  "$exe" --nosound --lock-fps "$locked_fps" "$@" 2>err.txt &
  pid=$!
  wait_for_window "$pid" || fail "$name: no window"
  wait_running "$started_at" || fail "$name: the game never showed its main menu"
  win=$(window_of "$pid")
  wait_pid=$pid wait_until window_size_is "$want" || fail "$name: the window is $size, not $want"
  if [ -n "${resize_to:-}" ]; then
    xdotool windowsize "$win" "${resize_to%x*}" "${resize_to#*x}"
    wait_pid=$pid wait_until window_size_is "$resize_to" || fail "$name: resized to $size, not $resize_to"
    wait_frames || fail "$name: no frames after the resize"
  fi
  [ -n "${BK_CAPTURE:-}" ] && snap "${BK_CAPTURE%.png}-$name.png"
  kill -TERM "$pid"
  wait_or_kill "$pid" "$log"
  local rc=$?
  [ "$rc" = 0 ] || fail "$name: exit code $rc, expected 0"
}

# The config holds each line of $2 ... ($1 names the run).
config_has() {
  local name=$1 line
  shift
  for line in "$@"; do
    grep -qx -- "$line" "$user/config" || fail "$name: config lacks '$line': $(grep -E 'res=|video_mode' "$user/config")"
  done
}

# The clamp's log line ($2, or none when empty) in the run's log.
logged() {
  if [ -n "$2" ]; then
    grep -qF -- "$2" "$log" || fail "$1: the log lacks '$2'"
  else
    grep -q 'Window size' "$log" && fail "$1: unexpected '$(grep 'Window size' "$log")'"
  fi
  return 0
}

# Each case: a config to start from, the options of the first start, the
# window both starts open and its log line; then what the config holds.
clamp_small='Window size 5x480 is outside 640x480 to 1280x1024: 640x480 used'
clamp_large='Window size 2000x1500 is outside 640x480 to 1280x1024: 1280x1024 used'

mkdir -p "$user"
printf 'video_mode=Windowed\n' >"$user/config"
run narrow-1 640x480 --width 5
logged narrow-1 "$clamp_small"
config_has narrow-1 video_mode=Windowed xres=5 yres=480
run narrow-2 640x480
logged narrow-2 "$clamp_small"
config_has narrow-2 video_mode=Windowed xres=5 yres=480

printf 'video_mode=Windowed\n' >"$user/config"
run large-1 1280x1024 --width 2000 --height 1500
logged large-1 "$clamp_large"
config_has large-1 video_mode=Windowed xres=2000 yres=1500
run large-2 1280x1024
logged large-2 "$clamp_large"
config_has large-2 video_mode=Windowed xres=2000 yres=1500

# A size saved on a larger screen (a laptop run without its monitor): the
# window fits this screen, the size is kept for the larger one...
printf 'video_mode=Windowed\nxres=2560\nyres=1440\n' >"$user/config"
run laptop 1280x1024
logged laptop 'Window size 2560x1440 is outside 640x480 to 1280x1024: 1280x1024 used'
config_has laptop xres=2560 yres=1440
# ...until the player sizes the window by hand: that size is the new choice.
resize_to=900x700 run resized 1280x1024
config_has resized video_mode=Windowed xres=900 yres=700
run resized-2 900x700
logged resized-2 ''
config_has resized-2 video_mode=Windowed xres=900 yres=700

# A new player: the saved mode stays "Default Fullscreen", the size is kept
# as the windowed one.
rm -f "$user/config" "$user/config~"
run new-1 800x600 --width 800 --height 600
logged new-1 ''
config_has new-1 'video_mode=Default Fullscreen' xres=800 yres=600
run new-2 1280x1024
config_has new-2 'video_mode=Default Fullscreen' xres=800 yres=600
exit 0
