#!/usr/bin/env bash
# Without the game data brakkan says "Can't find game data" on standard
# error and exits 1 at once, without a window and without waiting for
# anyone to answer a message box. The same words follow with what it
# found wrong: where it looked when there is no archive, else the archive
# and what is wrong with it (empty, junk, cut short, another one).
# `bkdata check` makes the game's own test of each archive and says the
# same words.
set -u
exe=$1
data=$2
. "$(dirname "$0")/lib.sh"
enter_temp_home

fail() { echo "$*"; cat err.txt 2>/dev/null; exit 1; }

check_refused() {  # what, then the line that must follow the message
  timeout "$hang_seconds" "$exe" </dev/null 2>err.txt >/dev/null
  local rc=$?
  [ "$rc" = 1 ] || fail "$1: exit code $rc, expected 1"
  grep -q "Problem starting Brakkan" err.txt || fail "$1: no title on stderr"
  grep -A1 "Can't find game data" err.txt | tail -n 1 | grep -qxF "$2" || fail "$1: not followed by '$2'"
  grep -q "Creating window" xdg/Brakkan/lastlog.txt && fail "$1: a window was opened"
  return 0
}

unset BK_ERROR_BOX
mkdir empty
export BK_HOME=$dir/empty
check_refused "empty data folder" \
  "No zzzz.saf in '$dir/xdg/Brakkan/' or in '$dir/empty/' (BK_HOME names the game data folder)"

bkdata=$(dirname "$exe")/bkdata
damaged() {  # what, the line said; the archive on standard input
  rm -rf archive
  mkdir archive
  cat >archive/zzzz.saf
  export BK_HOME=$dir/archive
  check_refused "$1" "'$dir/archive/zzzz.saf' $2"
  "$bkdata" check "$dir/archive/zzzz.saf" >check.txt 2>&1
  local rc=$?
  [ "$rc" = 1 ] || fail "$1: bkdata check exit code $rc, expected 1: $(cat check.txt)"
  grep -qF "$dir/archive/zzzz.saf: $2" check.txt || fail "$1: bkdata check does not say '$2': $(cat check.txt)"
}
another="is not the archive this build ships (another version, or damaged)"
damaged "changed archive" "$another" < <(cat "$data/zzzz.saf"; printf X)
size=$(stat -c %s "$data/zzzz.saf")
damaged "16 NUL bytes in its middle" "$another" \
  < <(head -c $((size / 2)) "$data/zzzz.saf"; head -c 16 /dev/zero; tail -c +$((size / 2 + 17)) "$data/zzzz.saf")
damaged "empty archive" "is empty" </dev/null
damaged "junk" "is damaged: bad header line '?ELF????'" < <(printf '\177ELF\1\2\3\4\nrest')
# Cut ten bytes into the first member.
header=$(grep -a -b -m1 -x -- '-' "$data/zzzz.saf" | cut -d: -f1)
first=$(head -n 1 "$data/zzzz.saf" | cut -d' ' -f2-)
damaged "cut short" "is damaged: member '$first' runs past the end of the file" \
  < <(head -c $((header + 12)) "$data/zzzz.saf")
# The shipped archive passes the same test.
"$bkdata" check "$data/zzzz.saf" >check.txt 2>&1 || fail "bkdata check refused the shipped archive: $(cat check.txt)"
exit 0
