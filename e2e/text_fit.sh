#!/usr/bin/env bash
# Every text the game draws fits: at 640 x 480, 800 x 600, 1024 x 768 and
# 1280 x 1024, the main menu and every page it leads to, the console, and a
# race of 40 riders (39 robots and the player) with its HUD, its race view
# and results board. The game writes each frame's text boxes to
# BK_TEXT_FILE; text_fit.py fails a frame with a text off the screen, out of
# the box or board it belongs to, too small to read, over another text, or
# (on the race, the backdrop or a slider's bar) too like what lies behind.
# Every fault of every size is listed before the script fails.
#
# One game runs the menus and one the race: the window is resized to each
# size in turn and every step checked at every size (the game lays out each
# frame from the window's size, as a player's resize shows). Racing forty
# riders once rather than once a size keeps the run to a third of its cost.
# BK_TEXT_FIT_SIZES (e.g. "640x480") checks only the sizes it names;
# BK_TEXT_FIT_PART "menus" or "race" runs only that game.
# With BK_CAPTURE set, a frame of every step is saved as $BK_CAPTURE-*.png,
# its texts as $BK_CAPTURE-*.txt.
set -u
exe=$1
data=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
# The menus at eight frames a game second; the race at four: it is waited
# for in game time, and each frame drawn of it costs more than the forty
# riders' ticks between.
locked_fps=8
enter_temp_home
export BK_TEXT_FILE=$dir/texts.txt

user=$dir/xdg/Brakkan
log=$user/lastlog.txt
fail() { echo "$*"; tail -n 30 "$log" 2>/dev/null | cut -c1-200; tail -n 20 err.txt 2>/dev/null; exit 1; }
faults=$dir/faults.txt
: >"$faults"

# Keeps the frame shown after the last input as step $1 of size $size;
# text_fit.py checks every kept frame at the end, in one run.
checked=()
check() {
  wait_frames || fail "the game stopped at $1"
  cp "$BK_TEXT_FILE" "$dir/texts-$size-$1.txt"
  if [ -n "${BK_CAPTURE:-}" ]; then
    import -window root "$BK_CAPTURE-$size-$1.png"
    cp "$BK_TEXT_FILE" "$BK_CAPTURE-$size-$1.txt"
  fi
  checked+=("$dir/texts-$size-$1.txt" "$size $1")
  return 0
}
# The centre of the text $1 in the frame shown, as "x y", or nothing; ">NAME"
# is the text just right of the label NAME on its row (an option's value).
text_at() {
  awk -v want="$1" '$1 == "text" {
      t = $10; for (i = 11; i <= NF; i++) t = t " " $i
      n++; x0[n] = $2; y0[n] = $3; x1[n] = $4; y1[n] = $5; name[n] = t
    }
    END {
      label = substr(want, 1, 1) == ">" ? substr(want, 2) : ""
      for (i = 1; i <= n; i++) if (name[i] == (label != "" ? label : want)) { k = i; break }
      if (!k) exit
      if (label != "") {
        best = 0
        for (i = 1; i <= n; i++)
          if (x0[i] >= x1[k] && (y0[i] + y1[i] - y0[k] - y1[k]) ^ 2 < 16 && (!best || x0[i] < x0[best])) best = i
        k = best
        if (!k) exit
      }
      printf "%d %d\n", (x0[k] + x1[k]) / 2, (y0[k] + y1[k]) / 2
    }' "$BK_TEXT_FILE"
}
has_text() { [ -n "$(text_at "$1")" ]; }
# The results board's rows reach the pit board: less than two rows' room
# left between them (the rows are its lap column, "L1" ...).
board_is_full() {
  awk '$1 == "box" && $6 == "results" { top = $3; bottom = $5 }
    $1 == "box" && $6 == "pit" { pit = $3 }
    $1 == "text" && $10 ~ /^L[0-9]+$/ { n++; y0[n] = $3; y1[n] = $5 }
    END {
      for (i = 1; i <= n; i++) if (y0[i] >= top && y1[i] <= bottom) { rows++; h = y1[i] - y0[i] }
      exit !(rows > 1 && pit > 0 && pit - bottom < 2 * h)
    }' "$BK_TEXT_FILE"
}
# Clicks the text $1 once the game shows it.
click_text() {
  wait_pid=$pid wait_until has_text "$1" || fail "$size: no '$1' on screen"
  # shellcheck disable=SC2046
  click_at $(text_at "$1") || fail "$size: the click on '$1' was not taken"
}
# Waits for the main menu, from any page: Escape closes a page, and opens
# the main menu when none is open.
to_main_menu() {
  local tries
  for tries in 1 2 3; do
    has_text "Customize Controls" && has_text "Quit" && return 0
    press Escape || fail "$size: Escape was not taken"
  done
  fail "$size: the main menu never came back"
}
# Opens the main menu's item $1, checks the page as $2, then any of the
# page's own items $3... as $2-ITEM, each from the page again.
visit() {
  local item=$1 name=$2
  shift 2
  to_main_menu
  click_text "$item"
  check "$name"
  local sub
  for sub in "$@"; do
    has_text "$sub" || { to_main_menu; click_text "$item"; }
    click_text "$sub"
    check "$name-$(echo "$sub" | tr -d '>' | tr 'A-Z /' 'a-z--')"
    to_main_menu
    [ "$sub" = "${*: -1}" ] || click_text "$item"
  done
}

sizes=(${BK_TEXT_FIT_SIZES:-640x480 800x600 1024x768 1280x1024})

# Whether the last frame written was drawn $1 pixels wide and $2 high.
frame_is() {
  local line
  read -r line 2>/dev/null <"$BK_TEXT_FILE"
  [ "$line" != "${line#frame }" ] && [ "${line#frame * }" = "$1 $2" ]
}
# Resizes the window to $1 ("WxH") and waits for frames of that size.
to_size() {
  size=$1
  local w=${1%x*} h=${1#*x}
  xdotool windowsize "$win" "$w" "$h" || fail "$size: the window could not be resized"
  wait_pid=$pid wait_until frame_is "$w" "$h" || fail "$size: no frame of that size"
  wait_frames
}
# Checks the frame as step $1 at every size, the window left at the last.
check_sizes() {
  local s
  for s in "${sizes[@]}"; do
    to_size "$s"
    check "$1"
  done
}

# Starts the game in a window of the last (largest) size, on a config
# racing 39 robots and the player, and waits for its main menu. The
# largest window fills the virtual screen from its corner, and a smaller
# one keeps that corner, so every size shows whole and takes every click.
start_game() {
  size=${sizes[-1]}
  local w=${size%x*} h=${size#*x}
  rm -rf "$user"
  mkdir -p "$user"
  {
    printf 'video_mode=Windowed\nxres=%s\nyres=%s\ntrack=quarrybend\nlaps=1\nminutes=0\n' "$w" "$h"
    for g in $(seq 0 38); do printf 'slot%02d=Robot\n' "$g"; done
    printf 'slot39=Human\n'
  } >"$user/config"
  local started
  started=$(frames_shown)
  # Without sound: the texts are the same, and forty engines synthesised
  # under the sanitizers cost a sixth of the run.
  timeout -s TERM "$run_hang_seconds" "$exe" --lock-fps "$locked_fps" --nosound 2>err.txt &
  pid=$!
  wait_running "$started" || fail "$size: the game never ran"
  local game
  game=$(pgrep -P "$pid" | head -n 1)
  win=$(window_of "$game")
  [ -n "$win" ] || fail "$size: no window"
  wait_until has_text "Quit" || fail "$size: no main menu"
}
stop_game() {
  kill -TERM "$pid"
  wait_or_kill "$pid" "$log"
}

# The main menu and every page it leads to, at each size.
menus() {
  start_game
  local s
  for s in "${sizes[@]}"; do
    to_size "$s"
    check main-menu
    visit "New Race" new-race ">Track"
    visit "Playback Race" playback
    visit "Points Series" series "Quarry Bend Cup"
    visit "Time Trial" time-trial
    visit "Multiplayer" multiplayer
    visit "Bike Setup" bike-setup "Suspension and Gearing" "Advanced Stability Setup"
    visit "Graphics/Sound Setup" graphics "Advanced Graphics Setup"
    visit "Customize Controls" controls
  done
  stop_game
}

# The race: New Race's line-up from the config, started, each of its
# screens checked at each size.
race() {
  locked_fps=4
  # Forty riders take the tick's threads, whose workers wait awake between
  # a tick's runs: on processors shared with the other tests that waiting
  # is all cost (a quarter of the run's CPU), and one thread gives the
  # same race to the bit.
  export BK_SIM_THREADS=1
  start_game
  to_main_menu
  click_text "New Race"
  click_text "Start"
  wait_log "Max loading delay was" || fail "$size: the race never loaded"
  wait_game_seconds 5
  check_sizes race-hud
  press t || fail "$size: the chat key was not taken"
  # Spy mode lets the player's own rider be watched in the race view.
  type_text "/togglespy"
  check_sizes console
  press Return Escape || fail "$size: the console line was not taken"
  # The robots finish a lap; the results board fills as they come in.
  # Waited for in steps of the game's clock, each its own wait: a slow
  # build takes minutes over the lap. The smallest window is the cheapest
  # to draw meanwhile.
  to_size "${sizes[0]}"
  has_results() { grep -q "Results$" "$BK_TEXT_FILE"; }
  local step
  for step in $(seq 60); do
    has_results && break
    wait_game_seconds 5 || fail "$size: the game stopped before the results"
  done
  has_results || fail "$size: no results board"
  # Until the board's rows fill the room above the pit board at the last
  # (largest) size, and so at every smaller one (more riders home than
  # rows fit; the player never rides), or at most a minute.
  to_size "${sizes[-1]}"
  for step in $(seq 30); do
    board_is_full && break
    wait_game_seconds 2 || fail "$size: the game stopped"
  done
  check_sizes results-board
  # The race view (spy mode is on): Tab until the ticker, which names the
  # riders, shows.
  has_ticker() { grep -q " Roborider$" "$BK_TEXT_FILE"; }
  for step in 1 2 3; do
    has_ticker && break
    press Tab || fail "$size: Tab was not taken"
  done
  has_ticker || fail "$size: no race view with its ticker"
  check_sizes race-view
  press Escape
  check_sizes results-under-main-menu
  stop_game
}

case ${BK_TEXT_FIT_PART:-} in
  menus) menus ;;
  race) race ;;
  *) menus; race ;;
esac
[ "${#checked[@]}" -gt 0 ] || fail "no frame was checked"
e2e_python "$here/text_fit.py" "${checked[@]}" >>"$faults"
[ $? = 2 ] && fail "no texts written: $(grep -m 1 ': no frame in ' "$faults")"
if [ -s "$faults" ]; then
  echo "$(wc -l <"$faults") texts do not fit:"
  cat "$faults"
  exit 1
fi
exit 0
