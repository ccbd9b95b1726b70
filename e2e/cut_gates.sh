#!/usr/bin/env bash
# The sample track's timing_gates cut short by 1 to 10 bytes, through the
# game, bkrace and bkdata check (both beside the game's program): a cut
# one of them refuses, all three refuse, naming the same file, line and
# reason, and none starts a race that could not end. A cut all three take
# starts its race.
set -u
exe=$1
data=$2
bin=$(cd "$(dirname "$exe")" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
enter_temp_home
write_windowed_config
log=$dir/xdg/Brakkan/lastlog.txt
root=$dir/root
data_root_with_track_copy "$root"
gates=$root/quarrybend/timing_gates
cp "$gates" whole_gates
size=$(stat -c %s whole_gates)
game=
fail() {
  echo "$*"
  [ -n "$game" ] && kill -KILL "$game" 2>/dev/null
  exit 1
}

# The reason a race can't end, after "$1" on a line of file $2.
reason_in() {
  local line
  line=$(grep -F -- "$1" "$2" | grep -m 1 "no race on it can end$") || return 1
  printf '%s\n' "${line#*"$1"}"
}

loaded_or_refused() { log_has "Max loading delay" || log_has "Can't load track"; }

refused=0 taken=0
for cut in $(seq 1 10); do
  head -c $((size - cut)) whole_gates >"$gates"

  BK_HOME=$root "$bin/bkdata" check "$root/quarrybend" >check.txt 2>&1
  check_status=$?
  BK_HOME=$root "$bin/bkrace" --riders 2 --laps 1 --ticks 256 quarrybend >race.txt 2>race_err.txt
  race_status=$?
  rm -f "$log"
  BK_HOME=$root "$exe" --track quarrybend --erode 0 --lock-fps "$locked_fps" </dev/null >/dev/null 2>err.txt &
  game=$!
  pid=$game
  wait_pid=$game wait_until loaded_or_refused ||
    fail "cut $cut: the game neither loaded nor refused the track"
  kill -TERM "$game" 2>/dev/null
  wait_or_kill "$game" "$log" >/dev/null
  game=

  if check_why=$(reason_in "$root/quarrybend: " check.txt); then
    refused=$((refused + 1))
    [ "$check_status" = 1 ] || fail "cut $cut: bkdata check gave a reason but exit $check_status"
    race_why=$(reason_in 'bkrace: Track "quarrybend": ' race_err.txt) ||
      fail "cut $cut: bkrace did not refuse the track: $(cat race_err.txt)"
    [ "$race_status" = 1 ] || fail "cut $cut: bkrace refused with exit $race_status"
    grep -q "order after" race.txt && fail "cut $cut: bkrace raced a track it refused"
    game_why=$(reason_in 'Track "quarrybend": ' "$log") || fail "cut $cut: the game did not refuse the track"
    log_has "Can't load track \"quarrybend\"" || fail "cut $cut: the game raced a track it refused"
    log_has "Max loading delay" && fail "cut $cut: the game started a race on a track it refused"
    [ "$check_why" = "$race_why" ] && [ "$check_why" = "$game_why" ] ||
      fail "cut $cut: the reasons differ:"$'\n'"bkdata check: $check_why"$'\n'"bkrace: $race_why"$'\n'"game: $game_why"
    echo "cut $cut: refused by all three: $check_why"
  else
    taken=$((taken + 1))
    [ "$check_status" = 0 ] || fail "cut $cut: bkdata check refused the track without a race reason: $(cat check.txt)"
    grep -q "Unfinished: order after 256 ticks" race.txt || fail "cut $cut: bkrace did not race: $(cat race_err.txt)"
    log_has "Max loading delay" || fail "cut $cut: the game did not start the race"
    log_has 'Track "quarrybend": ' && fail "cut $cut: the game warned of a track bkdata check takes"
    echo "cut $cut: taken by all three"
  fi
done
echo "cuts refused by all three: $refused; taken by all three: $taken"
[ "$refused" -gt 0 ] || fail "no cut was refused"
echo "cut gates ok"
