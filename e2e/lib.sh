# Helpers of the end-to-end scripts, which run the real brakkan ($exe) on
# the generated game data ($data).
#
# Every wait here is on something the game writes: a line of its log, a
# file, a window, or the frames it has shown (the file BK_FRAME_FILE, a
# line a frame). A loaded machine only makes the game slower, so no wait
# has a deadline short of a hang's (hang_seconds).

# How long one wait may last before it counts as a hang: far longer than
# any step takes on a machine loaded with other work (a sanitizer build
# on a software renderer may draw two frames a second then).
hang_seconds=${BK_E2E_HANG_SECONDS:-600}
# How long a whole game run may last before it counts as a hang (inside
# the test's own time-out of 1500 s).
run_hang_seconds=1400
e2e_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# The game under AddressSanitizer on a software renderer: the renderer
# allocates megabytes of per-frame data and frees them once the frame is
# drawn. Behind the sanitizer's default quarantine of 256 MB every frame
# gets fresh memory, and freed pages go back to the system every few
# seconds, so each frame pays page faults and shadow set-up for all of it.
# A 16 MB quarantine still holds several frames' frees for use-after-free
# checks. (Later flags win: these apply to every game a script starts.)
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16:allocator_release_to_os_interval_ms=-1"
# The software renderer compiles its shaders and keeps them in the user's
# cache folder. Each script's games run in a home of their own, so every
# script's first game compiled them all again; they stay where the user
# running the scripts keeps them, as a player's driver keeps them between
# games.
export MESA_SHADER_CACHE_DIR=${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/mesa_shader_cache}
# The software renderer draws in the game's own thread: its workers, one a
# core, only hand tiles back and forth when the tests already keep every
# core busy, and the frames are the same to the pixel.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}

# Runs the command "$@" until it succeeds; 1 once hang_seconds have passed.
# With $wait_pid set, 1 as soon as that process has ended too (a game that
# died shows nothing more).
#
# A wait polls ten times a second for as long as the game takes, so a poll
# starts no process: on a machine where forking is dear (a virtual machine
# that flushes every core's page tables for it) the polls of a few scripts
# would otherwise cost as much as the games they wait on. The checks below
# use shell builtins only, and the pause reads with a time-out from a pipe
# that never has data, in place of starting sleep.
exec {e2e_idle_fd}<> <(:)
e2e_pause() { read -r -t "$1" -u "$e2e_idle_fd" _ || true; }
wait_until() {
  local end=$((SECONDS + hang_seconds))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    [ -n "${wait_pid:-}" ] && ! kill -0 "$wait_pid" 2>/dev/null && { "$@"; return; }
    e2e_pause 0.1
  done
}

# Whether the file $2 (the log $log when empty) has at least $3 (1) lines
# holding the text $1, matched as a fixed string: give whole messages.
log_has() {
  local want=${3:-1} found=0 line text=
  local -a e2e_lines=()
  if [ "$want" -le 1 ]; then
    read -r -d "" text 2>/dev/null <"${2:-$log}"
    [[ $text == *"$1"* ]]
    return
  fi
  mapfile -t e2e_lines 2>/dev/null <"${2:-$log}" || return 1
  for line in "${e2e_lines[@]}"; do
    [[ $line == *"$1"* ]] && { found=$((found + 1)); [ "$found" -ge "$want" ] && return 0; }
  done
  return 1
}
# Waits for such a line: wait_log TEXT [FILE [COUNT]].
wait_log() { wait_until log_has "$@"; }
# Whether file $1 exists with at least $2 (1) bytes.
file_has() {
  if [ "${2:-1}" -le 1 ]; then
    [ -e "$1" ] && { [ "${2:-1}" -le 0 ] || [ -s "$1" ]; }
  else
    [ "$(stat -c %s "$1" 2>/dev/null || echo -1)" -ge "$2" ]
  fi
}
# Waits for file $1 to hold at least $2 (1) bytes.
wait_file() { wait_until file_has "$@"; }
# Waits until the game $pid, which writes file $2 as it shows frames, has
# shown $1 more frames and the file holds $3 bytes. The frames first: the
# shell counts them itself, where each look at a file's size starts a
# process.
wait_frames_then_file() {
  wait_frames "$1" || return 1
  wait_pid=${pid:-} wait_file "$2" "$3"
}

# The lines of file $1 (0 while it does not exist) into the variable named
# $2; lines_of prints them.
count_lines() {
  local -a e2e_lines=()
  [ -f "$1" ] && mapfile -t e2e_lines 2>/dev/null <"$1"
  printf -v "$2" %s "${#e2e_lines[@]}"
}
lines_of() {
  local n
  count_lines "$1" n
  echo "$n"
}
# The frames the game has shown so far (all runs of this script's home).
frames_shown() { lines_of "$BK_FRAME_FILE"; }
frames_reach() {
  local n
  count_lines "$BK_FRAME_FILE" n
  [ "$n" -ge "$1" ]
}
# Waits until the game has shown $1 (3) more frames. Input sent before the
# call is read at the latest in the frame after the next and drawn in the
# one after it, so 3 frames later the screen shows its effect, however
# slowly the machine runs. The game's process is $pid (a dead one ends the
# wait at once).
wait_frames() {
  local want
  count_lines "$BK_FRAME_FILE" want
  want=$((want + ${1:-3}))
  wait_pid=${pid:-} wait_until frames_reach "$want"
}
# Waits until the game $pid, started when $1 frames had been shown, has
# shown $2 (5) of its own: its frame loop runs, and its menus take input.
wait_running() { wait_pid=${pid:-} wait_until frames_reach $(($1 + ${2:-5})); }
# The frame rate of a game started with --lock-fps "$locked_fps": each frame
# then moves the game's clock on by 1/$locked_fps s, however slowly it is
# drawn.
locked_fps=32
# Waits until the game $pid's locked clock has run $1 more seconds.
wait_game_seconds() { wait_frames $(($1 * locked_fps)); }
# The key and mouse button presses the game has taken so far (all runs of
# this script's home): a line each in BK_PRESS_FILE.
presses_taken() { lines_of "$BK_PRESS_FILE"; }
presses_reach() {
  local n
  count_lines "$BK_PRESS_FILE" n
  [ "$n" -ge "$1" ]
}
# Runs the command "$@", which sends input holding $1 presses, then waits
# until the game $pid has taken them and shown the frames after them. A
# loaded X server may pass input on late and several presses at once,
# and a page change drops the keys after it in the same batch: waiting
# for each press to arrive keeps them in frames of their own.
send_presses() {
  local count=$1 want
  shift
  count_lines "$BK_PRESS_FILE" want
  want=$((want + count))
  "$@" || return 1
  wait_pid=${pid:-} wait_until presses_reach "$want" || return 1
  wait_frames
}
# Presses each key in turn, waiting for the game to take it and show it.
press() {
  local k
  for k in "$@"; do
    send_presses 1 xdotool key "$k" || return 1
  done
}
# Types the text $1 (a key press a character; a capital's shift counts
# as more, so the wait is for at least one press a character).
type_text() {
  local i
  for ((i = 0; i < ${#1}; i++)); do
    send_presses 1 xdotool type "${1:i:1}" || return 1
  done
}
# The pointer to x $1, y $2 of window $win, then the frames that show it.
point_at() { xdotool mousemove --window "$win" "$1" "$2" && wait_frames; }
# A click at x $1, y $2 of window $win, waited for likewise.
click_at() { send_presses 1 xdotool mousemove --window "$win" "$1" "$2" click 1; }
# Every frame the scripts save goes through ImageMagick's import, which
# compresses a PNG at zlib's level 7 with adaptive filters by default: in
# the scripts that save a frame at every step that took more time than the
# game drawing them. The scripts only read the frames back, so the fastest
# level (quality 10: level 1, no filter) does.
import() { command import -quality 10 "$@"; }
# Saves the screen (or window $2) to $1 once the game has shown the frames
# after the last input.
snap() {
  wait_frames || return 1
  import -window "${2:-root}" "$1"
}

# Asks e2e/screen.py, which reads the screen of $DISPLAY for the whole
# script, one question ("pixel X Y", "sum X Y W H"): its answer in
# screen_answer; 1 when it could not read there. The reader starts at the
# first question, on the display the script has set by then, and ends
# with the script.
screen_ask() {
  if [ -z "${e2e_screen_PID:-}" ]; then
    coproc e2e_screen { e2e_python "$e2e_lib_dir/screen.py"; }
  fi
  screen_answer=
  echo "$*" >&"${e2e_screen[1]}" 2>/dev/null || return 1
  read -r -t "$hang_seconds" screen_answer <&"${e2e_screen[0]}" || return 1
  [ "$screen_answer" != error ]
}

# The Python interpreter itself, found once: a version manager's shim
# first in PATH starts a few shells of its own at every call.
e2e_py=$(command python3 -c 'import sys; print(sys.executable)' 2>/dev/null)
[ -x "$e2e_py" ] || e2e_py=$(command -v python3)
python3() { "$e2e_py" "$@"; }
# Python with the scripts' helpers (e2e_png: PNG decoding) importable.
e2e_python() { PYTHONPATH="$e2e_lib_dir${PYTHONPATH:+:$PYTHONPATH}" python3 "$@"; }

# Moves into a fresh folder, removed on exit, that is also the home and
# per-user folder, on an X server of the script's own (own_display). The
# game data is the build's generated data root ($data, the scripts' second
# argument); the scripts only read it.
enter_temp_home() {
  [ -f "${data:-}/zzzz.saf" ] || { echo "no game data in '${data:-}'"; exit 1; }
  dir=$(mktemp -d)
  xvfb_pid= xvfb2_pid=
  trap 'stop_own_display; rm -rf "$dir"' EXIT
  own_display
  cd "$dir" || exit 1
  export HOME=$dir XDG_DATA_HOME=$dir/xdg BK_HOME=$data BK_ERROR_BOX=0 BK_FRAME_FILE=$dir/frames_shown.txt \
    BK_PRESS_FILE=$dir/presses_taken.txt
  # The per-user folder the game makes there, and the log it writes in it.
  user=$dir/xdg/Brakkan
  log=$user/lastlog.txt
}

# A config that asks for a window (640 x 480 unless the run says otherwise)
# rather than the desktop's full-screen mode.
write_windowed_config() {
  mkdir -p "$dir/xdg/Brakkan"
  printf 'video_mode=Windowed\n' >"$dir/xdg/Brakkan/config"
}

# Starts a virtual X server for this script alone and points DISPLAY at it.
# With no window manager SDL gives the focus to every window it shows, and
# on a shared display other tests' windows would cover the frames captured
# here. -displayfd lets the server take a free display number itself; the
# server is told to end if the script dies without its exit trap. A script
# that sets xvfb_screen (e.g. 640x480x24) gets a screen of that size.
own_display() {
  start_xvfb .xvfb xvfb_pid
  export DISPLAY=$started_display
  unset XAUTHORITY
}

# One more X server of the script's own, for a second game run side by side
# with the first (a window of its own display, so neither covers nor takes
# the focus from the other): its display (":N") in display2. It ends with
# the script, like own_display's.
second_display() {
  start_xvfb .xvfb2 xvfb2_pid
  display2=$started_display
}

# Starts Xvfb with its files in $dir/$1, its pid in the variable named $2
# and its display in started_display.
start_xvfb() {
  mkdir "$dir/$1"
  setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1280x1024x24}" -nolisten tcp -noreset \
    3>"$dir/$1/display" 2>"$dir/$1/log" &
  local pid=$!
  printf -v "$2" %s "$pid"
  wait_pid=$pid wait_until file_has "$dir/$1/display" 2
  local number
  number=$(head -n 1 "$dir/$1/display")
  [ -n "$number" ] || { echo "the virtual X server (Xvfb) did not start:"; cat "$dir/$1/log"; exit 1; }
  started_display=:$number
}

stop_own_display() {
  local pid
  for pid in "${xvfb2_pid:-}" "${xvfb_pid:-}"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  xvfb_pid= xvfb2_pid=
}

# The id of process $1's window (as 0x...), or nothing. One program a
# call: the waits for a window poll it ten times a second.
window_of() {
  local id
  id=$(xdotool search --all --pid "$1" --name '^Brakkan$' 2>/dev/null)
  id=${id%%$'\n'*}
  [ -n "$id" ] || return 1
  printf '0x%x\n' "$id"
}

# The place of window $1 on the screen as WxH+X+Y (parts left empty where
# xwininfo says nothing), read by the shell itself: a wait polls it.
window_geometry() {
  local line x= y= w= h=
  while read -r line; do
    case $line in
      "Absolute upper-left X:"*) x=${line##* } ;;
      "Absolute upper-left Y:"*) y=${line##* } ;;
      "Width:"*) w=${line##* } ;;
      "Height:"*) h=${line##* } ;;
    esac
  done < <(xwininfo -id "$1" 2>/dev/null)
  echo "${w}x$h+$x+$y"
}

# Gives window $1 the keyboard focus (with no window manager, a second
# window shown may have taken it).
focus_window() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowactivate --sync "$1" 2>/dev/null
}

# Starts brakkan with the arguments given, standard error to err.txt, as
# $pid; waits for its window ($win, focused) and its frames to run. On
# neither the script's fail says which.
launch_game() {
  local started_at
  started_at=$(frames_shown)
  "$exe" "$@" 2>err.txt &
  pid=$!
  wait_for_window "$pid" || fail "no window"
  wait_running "$started_at" || fail "the game never showed its main menu"
  win=$(window_of "$pid")
  focus_window "$win"
  return 0
}

# From the main menu of the game $pid, its window focused, a time trial by
# the keys ("Time Trial", then "Start"); returns once its log ($log) says
# the race has loaded, 1 when it never does.
open_time_trial_by_keys() {
  focus_window "$(window_of "$pid")"
  press Down Down Down
  press Return  # "Time Trial"
  press Down
  press Return  # "Start"
  wait_pid=$pid wait_log 'Max loading delay was' "$log"
}

# Whether the last frame shown drew the text $1 as a whole: a "text" line
# of BK_TEXT_FILE (nine fields, then the text) whose text is $1. Read by
# the shell itself: a wait polls it.
text_drawn() {
  local line text_line='^text( [^ ]+){8} (.*)$'
  local -a e2e_lines=()
  mapfile -t e2e_lines 2>/dev/null <"$BK_TEXT_FILE" || return 1
  for line in "${e2e_lines[@]}"; do
    [[ $line =~ $text_line ]] && [ "${BASH_REMATCH[2]}" = "$1" ] && return 0
  done
  return 1
}

# Ends the game $1 with TERM as a player's machine would, waiting on $2
# (the time-out around it; $1 when none); the script's fail unless it
# ended with exit code 0 and the sanitizers said nothing.
end_game() {
  kill -TERM "$1"
  wait_or_kill "${2:-$1}" "$log"
  local rc=$?
  [ "$rc" = 0 ] || fail "exit code $rc, expected 0"
  sanitizer_quiet || fail "the sanitizers reported"
}

# Whether the sanitizers reported anything on standard error (err.txt).
sanitizer_quiet() { ! grep -q 'ERROR: AddressSanitizer\|ERROR: LeakSanitizer\|runtime error:' err.txt; }

# Whether process $1 shows a window titled "Brakkan".
has_window() { window_of "$1" >/dev/null; }

# Waits for process $1's window (1 when the process ends first or hangs).
wait_for_window() { wait_pid=$1 wait_until has_window "$1"; }

# Whether process $1 has ended.
ended() { ! kill -0 "$1" 2>/dev/null; }

# Waits for process $1 to end and returns its exit code. One that does not
# end is killed after showing the end of its log ($2), so a hang fails with
# something to go on: 98.
wait_or_kill() {
  if wait_until ended "$1"; then
    wait "$1"
    return
  fi
  echo "brakkan (pid $1) did not end; the end of its log:"
  tail -n 20 "${2:-x.log}" 2>/dev/null
  kill -KILL "$1"
  wait "$1"
  return 98
}

# Starts brakkan (the rest of the arguments: environment assignments for it),
# waits for its window and sends it signal $1. Returns brakkan's exit code,
# 99 when no window came, 98 when it did not end.
run_until_signal() {
  local sig=$1
  shift
  env "$@" "$exe" &
  local pid=$!
  if ! wait_for_window "$pid"; then
    kill -KILL "$pid"
    wait "$pid"
    return 99
  fi
  kill -s "$sig" "$pid"
  wait_or_kill "$pid"
}

# A data root at $1 that links every entry of the game data but
# quarrybend, which is a copy of $2 (the data's own when not given), so a
# run can change the track without touching the build's data.
data_root_with_track_copy() {
  mkdir -p "$1"
  ln -s "$data"/* "$1/"
  rm "$1/quarrybend"
  cp -r "${2:-$data/quarrybend}" "$1/quarrybend"
}
