#!/usr/bin/env bash
# A modder's track from nothing to a race: the command blocks of
# docs/new-track.md, run as written in order in one empty folder (a height
# picture and a gate list make a track folder, bkdata check takes it, bkdata
# lines rides its robot lines, and a race of four robots on it ends with
# results). Then what a race says when its robots have no lines.
set -u
exe=$1
data=$2
bin=$(cd "$(dirname "$exe")" && pwd)
src=$(cd "$(dirname "$0")/../../.." && pwd)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail=0
mkdir -p "$root/work" "$root/home" "$root/xdg"
export PATH="$bin:$PATH" BK_HOME=$data HOME=$root/home XDG_DATA_HOME=$root/xdg BK_SRC=$src
export PAVO_LOGFILE=">$root/log.txt"

page=$src/docs/new-track.md
awk -v dir="$root" '
  /^```sh runnable$/ { n++; file = sprintf("%s/block%02d.sh", dir, n); inside = 1; next }
  /^```/ && inside { inside = 0; close(file); next }
  inside { print > file }' "$page"
blocks=$(ls "$root"/block*.sh 2>/dev/null | wc -l)
[ "$blocks" -ge 5 ] || { echo "only $blocks runnable blocks in $page"; exit 1; }
for block in "$root"/block*.sh; do
  if ! (cd "$root/work" && bash -euo pipefail "$block") >"$root/out" 2>&1; then
    echo "$(basename "$block") of new-track.md failed:"
    sed -n '1,5p' "$block"
    tail -n 5 "$root/out"
    exit 1
  fi
done
# The last block raced: four finished on the new track.
grep -q "^Final results, ridgeloop:" "$root/out" || { echo "no final results: $(tail -n 3 "$root/out")"; fail=1; }
finished=$(grep -c " 1 laps " "$root/out")
[ "$finished" -eq 4 ] || { echo "$finished of 4 riders finished their lap: $(cat "$root/out")"; fail=1; }
[ -f "$root/xdg/Brakkan/results.txt" ] || { echo "no results.txt"; fail=1; }
track=$root/xdg/Brakkan/ridgeloop

# The same track without lines: the race says at once why its robots wait
# at the start, and again when its ticks run out.
mkdir -p "$root/kept"
mv "$track"/lines_* "$root/kept/"
if "$exe" --riders 2 --laps 1 --ticks 600 ridgeloop >"$root/out" 2>"$root/err"; then
  echo "a race of robots without lines ended"
  fail=1
fi
n=$(grep -c "robot riders have no lines for 16 of this track's 16 segments" "$root/err")
[ "$n" -eq 2 ] || { echo "the missing lines said $n times, not 2: $(cat "$root/err")"; fail=1; }
grep -q "run 'bkdata lines'" "$root/err" || { echo "no word of what to do: $(cat "$root/err")"; fail=1; }
mv "$root/kept"/lines_* "$track/"

# A second track from the first one's terrain.png (a 16-bit PNG), and the
# refusals of newtrack's own input, each naming the file and the line.
cd "$root/work" || exit 1
bkdata newtrack "$root/xdg/Brakkan/again" "$track/terrain.png" gates.txt >"$root/out" 2>&1 ||
  { echo "newtrack from a PNG failed: $(tail -n 3 "$root/out")"; fail=1; }
cmp -s "$track/tilemap" "$root/xdg/Brakkan/again/tilemap" || { echo "the PNG's track has another tilemap"; fail=1; }
refused() {  # what, expected text, arguments...
  local what=$1 want=$2
  shift 2
  if bkdata newtrack "$@" >"$root/out" 2>&1; then echo "$what: accepted"; fail=1; fi
  grep -qF -- "$want" "$root/out" || { echo "$what: no '$want': $(cat "$root/out")"; fail=1; }
}
printf '100 100\n200 zz\n' >bad_gates.txt
refused "a bad gate line" "bad_gates.txt line 2: not 'X Z [HALF_WIDTH]'" "$root/g1" hills.pgm bad_gates.txt
printf '100 100\n200 200\n' >two_gates.txt
refused "two gates" "two_gates.txt: 2 gates; a lap needs 3 at least" "$root/g2" hills.pgm two_gates.txt
printf '100 100\n5000 200\n300 100\n' >far_gates.txt
refused "a gate off the ground" "far_gates.txt line 2: gate at (5000, 200) is off the ground" "$root/g3" hills.pgm \
  far_gates.txt
head -c 2000 hills.pgm >small.pgm
refused "a cut picture" "small.pgm" "$root/g4" small.pgm gates.txt
refused "a track folder already there" "already holds a track" "$track" hills.pgm gates.txt
[ $fail = 0 ] && echo "new track from nothing to a race ok"
exit $fail
