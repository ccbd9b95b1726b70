#!/usr/bin/env bash
# bkrace against the per-user folder a player really has: the README's own
# series run from a fresh folder writes results and standings and says
# nothing on standard error (nothing is drawn, so nothing of textures or
# decals); damaged per-user lines files still give a race with final
# results, their faults said on standard error; a damaged standings file is said there too; a
# results.txt that cannot be written is named where it is with its reason
# while the final order still reaches standard output; a race past 1,048 s
# prints the winner's time as results.txt writes it.
set -u
exe=$1
data=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail=0
export BK_HOME=$data

fresh() {  # a new, empty per-user folder
  home=$(mktemp -d "$root/home.XXXX")
  export XDG_DATA_HOME=$home HOME=$home
}

expect_exit() {  # code, what, arguments...
  local want=$1 what=$2 rc
  shift 2
  "$exe" "$@" >"$root/out" 2>"$root/err"
  rc=$?
  [ $rc -eq "$want" ] || { echo "$what: bkrace $*: exit $rc, expected $want: $(tail -n 2 "$root/err")"; fail=1; }
}

# The series from a fresh folder: both events give results and standings,
# then the series is complete.
fresh
for event in 1 2; do
  expect_exit 0 "series event $event" --series quarrybend_cup
  grep -q "Final results" "$root/out" || { echo "series event $event: no final order"; fail=1; }
  [ -s "$root/err" ] && { echo "series event $event said: $(head -n 5 "$root/err")"; fail=1; }
done
for f in results.txt quarrybend_cup.series_standings; do
  [ -s "$home/Brakkan/$f" ] || { echo "series: no $f written"; fail=1; }
done
expect_exit 1 "finished series" --series quarrybend_cup
grep -q "is complete (2 events done)" "$root/err" || { echo "finished series: $(cat "$root/err")"; fail=1; }

# Damaged per-user lines files: the race still ends.
shipped=$data/quarrybend/lines_novice
damage() {  # name, then the damaged file on standard input
  fresh
  mkdir -p "$home/Brakkan/quarrybend"
  cat >"$home/Brakkan/quarrybend/lines_novice"
  expect_exit 0 "lines file $1" --riders 4 --laps 1 quarrybend
  # bkrace has no console: the reader's word on the file is on standard
  # error, naming the file.
  grep -q "^bkrace: Lines file '$home/Brakkan/quarrybend/lines_novice'" "$root/err" ||
    { echo "lines file $1: not named on standard error: $(cat "$root/err")"; fail=1; }
}
head -c 15000 "$shipped" | damage "cut at 15000 bytes"
: | damage "empty"
{ head -c 3000 "$shipped"; head -c 4000 /dev/urandom; tail -c +7001 "$shipped"; } | damage "binary junk"
{ head -c 5000 "$shipped"; head -c 2000 /dev/zero; tail -c +7001 "$shipped"; } | damage "NUL bytes"
sed '4s/.*/[nan inf 1] 3 4/; 2s/.*/-5/' "$shipped" | damage "NaN and a negative count"

# A damaged standings file: said on standard error with its fault, and
# the series goes on.
fresh
mkdir -p "$home/Brakkan"
printf '1 2 x\n' >"$home/Brakkan/quarrybend_cup.series_standings"
expect_exit 0 "damaged standings" --series quarrybend_cup
grep -q "^bkrace: Series standings file 'quarrybend_cup.series_standings' " "$root/err" ||
  { echo "damaged standings: not said on standard error: $(cat "$root/err")"; fail=1; }

# results.txt that cannot be written: the reason, and the order anyway.
fresh
mkdir -p "$home/Brakkan/results.txt"
expect_exit 1 "results.txt a folder" --riders 2 --laps 1 quarrybend
grep -qF "could not be written: Can't write '$home/Brakkan/results.txt': Is a directory" "$root/err" ||
  { echo "results.txt a folder: $(cat "$root/err")"; fail=1; }
grep -q "Final results" "$root/out" || { echo "results.txt a folder: no final order on standard output"; fail=1; }

# A race past 1,048 s, where a float's milliseconds would round some up:
# the order bkrace prints gives the winner's time as results.txt does.
fresh
expect_exit 0 "an 18-minute race" --riders 1 --minutes 18 --laps 0 quarrybend
printed=$(sed -n 's/^  1\. .* laps  \([0-9]*:[0-9][0-9]\.[0-9][0-9][0-9]\)$/\1/p' "$root/out")
written=$(sed -n '3s/^[^|]*|[^|]*|[^|]*| *\([^ |]*\) |.*/\1/p' "$home/Brakkan/results.txt")
[ -n "$printed" ] && [ "$printed" = "$written" ] ||
  { echo "an 18-minute race: bkrace says '$printed', results.txt '$written': $(cat "$root/out")"; fail=1; }

# A per-user folder that is no folder, or one too deep for the game's
# paths: the file is named where it is, whole, once.
printf x >"$root/file"
deep=$root/
while [ ${#deep} -lt 500 ]; do deep=${deep}dddddddddddddddddddddddddddddddddddddddddddddddd/; done
deep=${deep:0:499}d
mkdir -p "$deep"
for row in "$root/file|Not a directory" "$deep|its path is 520 bytes long, over the 511 the game takes"; do
  XDG_DATA_HOME=${row%%|*} HOME=$root expect_exit 1 "per-user folder ${row%%|*}" --riders 2 --laps 1 quarrybend
  said="Can't write '${row%%|*}/Brakkan/results.txt': ${row#*|}"
  grep -qF "could not be written: $said" "$root/err" || { echo "unusable per-user folder: $(cat "$root/err")"; fail=1; }
  [ "$(grep -c "Can't write" "$root/err")" = 2 ] ||
    { echo "unusable per-user folder: said other than once and in the summary: $(cat "$root/err")"; fail=1; }
done
exit $fail
