#!/usr/bin/env bash
# A race killed (kill -9) while its demo is being recorded: the next start
# keeps the recording as demos/unfinishedNN.bkdemo, says so on its console,
# and leaves no recording of a dead game behind. $3 rounds (1) of start,
# race, kill; each start checks the round before it; a last start ends
# in order.
set -u
exe=$(realpath "$1")
data=$(realpath "$2")
rounds=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
xvfb_screen=640x480x24
. "$here/lib.sh"
. "$here/menu_lib.sh"
enter_temp_home

user=$dir/xdg/Brakkan
log=$user/lastlog.txt
fail() {
  {
    echo "$*"
    tail -n 20 "$log" 2>/dev/null | cut -c1-200
    tail -n 10 err.txt 2>/dev/null
  } >&2
  exit 1
}
mkdir -p "$user"
printf 'record=Yes\nlaps=1.000000\n' >"$user/config"

# Whether the game $1's recording holds more than its header.
recording_of() { compgen -G "$user/demos/default.bkdemo.$1-*.new"; }
recording_grew() {
  local f
  f=$(recording_of "$1") || return 1
  [ "$(stat -c %s "$f" 2>/dev/null || echo 0)" -ge 4000 ]
}

kept=0
for ((round = 0; round <= rounds; round++)); do
  start_game
  game=$(pgrep -P "$pid" | head -n 1)
  if [ "$round" -gt 0 ]; then
    want=$(printf 'Kept the recording of a race cut short as "demos/unfinished%02d.bkdemo"' $((round - 1)))
    wait_log "$want" || fail "round $round: not said: $want"
    [ -s "$user/demos/unfinished$(printf %02d $((round - 1))).bkdemo" ] || fail "round $round: the demo is not kept"
    for f in "$user"/demos/*.new; do
      [ -e "$f" ] && fail "round $round: left stranded: $f"
    done
    kept=$((kept + 1))
  fi
  [ "$round" -eq "$rounds" ] && break
  click_page "$main_new_race" yes || fail "New Race did not open"
  click "$page_start" || fail "Start did nothing"
  wait_log_count 'Gate dropped at' 1 || fail "round $round: the gate never dropped"
  wait_pid=$game wait_until recording_grew "$game" || fail "round $round: no recording grew"
  kill -KILL "$game"
  wait "$pid" 2>/dev/null
  recording_of "$game" >/dev/null || fail "round $round: the killed game left no recording to keep"
done
# The last start ends in order.
kill -s TERM "$game"
wait "$pid"
[ "$kept" -eq "$rounds" ] || fail "kept $kept of $rounds"
echo "kept $kept recordings of $rounds killed races"
exit 0
