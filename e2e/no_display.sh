#!/usr/bin/env bash
# Started where no display can be opened (DISPLAY unset, or naming a
# display nobody serves), brakkan says so on standard error and in its log
# and ends at once with exit code 1, rather than drawing off-screen where
# nobody sees it. The off-screen driver serves a run that asks for it by
# name (SDL_VIDEODRIVER=offscreen): that one draws its frames and ends
# normally on SIGTERM.
set -u
exe=$(realpath "$1")
data=$(realpath "$2")
. "$(dirname "$0")/lib.sh"
enter_temp_home
user=$dir/xdg/Brakkan
log=$user/lastlog.txt
fail() { echo "$*"; tail -n 20 "$log" 2>/dev/null; cat err.txt 2>/dev/null; exit 1; }

# A display number well above any Xvfb of the tests, with no server.
nobody=:$((60000 + $$ % 5000))
for display in unset "$nobody"; do
  rm -f "$log" "$BK_FRAME_FILE"
  if [ "$display" = unset ]; then
    env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --nosound 2>err.txt &
  else
    env -u WAYLAND_DISPLAY DISPLAY="$display" "$exe" --nosound 2>err.txt &
  fi
  pid=$!
  # A game that shows frames runs unseen: that is the fault.
  ended_or_drawing() { ended "$pid" || frames_reach 1; }
  wait_until ended_or_drawing
  if ! ended "$pid"; then
    kill -KILL "$pid"
    wait "$pid"
    fail "DISPLAY $display: the game ran with no display to show it"
  fi
  wait "$pid"
  rc=$?
  [ "$rc" = 1 ] || fail "DISPLAY $display: exit code $rc, expected 1"
  grep -q "Can't open the game window: no display found" err.txt ||
    fail "DISPLAY $display: no word of the missing display on standard error"
  grep -q "Can't open the game window: no display found" "$log" ||
    fail "DISPLAY $display: no word of the missing display in the log"
  sanitizer_quiet || fail "DISPLAY $display: a sanitizer report"
  echo "DISPLAY $display: $(grep -m 1 'no display found' err.txt)"
done

# Asked for by name, the off-screen driver draws. Its EGL driver leaves
# blocks behind in modules unloaded before the leak check, which the
# suppressions cannot name by library: this run is not leak-checked (every
# other run of the game is).
rm -f "$log" "$BK_FRAME_FILE"
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  "$exe" --nosound 2>err.txt &
pid=$!
wait_pid=$pid wait_until frames_reach 5 || fail "the off-screen run showed no frames"
kill -s TERM "$pid"
wait_or_kill "$pid" "$log"
rc=$?
[ "$rc" = 0 ] || fail "off-screen: exit code $rc, expected 0"
sanitizer_quiet || fail "off-screen: a sanitizer report"
exit 0
