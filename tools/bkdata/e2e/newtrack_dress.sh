#!/usr/bin/env bash
# A new track made by the steps of docs/new-track.md, dressed in the
# editor from its starter set: a tree copied with the Billboards tool, a
# rock with the Statues tool and an arrow with the Decals tool, then "s".
# The save keeps the three copies beside the starter set's own lines,
# which it leaves as bkdata wrote them, and the folder loads with them.
set -u
bkdata=$1
data=$2
exe=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../e2e/lib.sh"
enter_temp_home
write_windowed_config
user=$dir/xdg/Brakkan
log=$user/lastlog.txt
frames=${BK_TEST_FRAMES:-$dir/frames}
mkdir -p "$frames"
fail() { echo "$*"; tail -n 30 "$log" 2>/dev/null; cat err.txt 2>/dev/null; kill -KILL "${pid:-0}" 2>/dev/null; exit 1; }

# The page's blocks as a modder runs them, up to the made folder's check
# (the robot lines and the race are other tests' business).
awk '/^```sh runnable$/ { n++; on = 1; next } /^```$/ { on = 0; next } on { print > ("block" n ".sh") }' \
  "$here/../../../docs/new-track.md"
for n in $(seq 1 20); do
  [ -e "block$n.sh" ] || break
  grep -q "bkdata lines\|bkrace" "block$n.sh" && break
  PATH=$(dirname "$bkdata"):$PATH bash -euo pipefail "block$n.sh" >"block$n.out" 2>&1 ||
    { cat "block$n.out"; fail "docs/new-track.md: block $n failed"; }
done
track=$user/ridgeloop
[ -e "$track/terrain.hf" ] || fail "the page's steps made no ridgeloop"
cp -r "$track" made
for f in billboards statues decals; do
  [ -s "made/$f" ] || fail "the new track has no starter $f"
done

# Screen points of world points at zoom 2 (256 ft over the window's 480
# pixels) once the view is centred on (cx, cz).
pixel=$(python3 -c "print(1024 / 4 / 480)")
screen() { python3 -c "import sys; x, z = map(float, sys.argv[1:3])
print(round((x - $cx) / $pixel + 320), round((z - $cz) / $pixel + 240))" "$@"; }
field() { sed -n "${2}p" "$1" | tr -d '[]' | awk -v k="$3" '{print $k}'; }
# The view's centre moves in steps of 64 ft: the steps that bring the rock,
# the starter row's middle, nearest to (425, 240), clear of the panel.
read -r rx rz <<<"$(field made/statues 1 1) $(field made/statues 1 3)"
read -r steps_x steps_z <<<"$(python3 -c "print(round(($rx - 512 - 105 * $pixel) / 64), round(($rz - 512) / 64))")"
cx=$((512 + 64 * steps_x)) cz=$((512 + 64 * steps_z))
keys=(Escape Tab equal equal)
for ((k = 0; k < ${steps_x#-}; k++)); do keys+=("$([ "$steps_x" -lt 0 ] && echo Left || echo Right)"); done
for ((k = 0; k < ${steps_z#-}; k++)); do keys+=("$([ "$steps_z" -lt 0 ] && echo Up || echo Down)"); done

"$exe" --editor --lock-fps "$locked_fps" --track ridgeloop </dev/null >/dev/null 2>err.txt &
pid=$!
wait_for_window "$pid" || fail "no window"
wait_pid=$pid wait_log "Max loading delay was" || fail "the track never loaded"
win=$(window_of "$pid")
point_at 400 240
press "${keys[@]}" || fail "the editor's keys were not taken"
wait_frames 40  # the ground textures of the new view fill in
shot() { wait_frames 10 && import -window "$win" "$frames/newtrack_$1.png"; }
tool() {
  click_at 40 "$(python3 -c "print(int((($1 + 1) * 1.5 - 0.5) * 7.5))")"
  point_at 425 240
}
click() { send_presses 1 xdotool mousemove --window "$win" "$1" "$2" click 1; }
# A copy goes 20 ft to the side of the object it copies, on the lower
# side of the screen.
read -r ox oz <<<"$(python3 -c "
import math
a = $(field made/statues 1 4)
sx, sz = math.cos(a), -math.sin(a)  # across the row
if sz < 0: sx, sz = -sx, -sz
print(20 * sx, 20 * sz)")"
beside() { screen "$(python3 -c "print($1 + $ox)")" "$(python3 -c "print($2 + $oz)")"; }
shot starter_set

# The tree (the first billboard) picked, and a copy laid beside it.
tool 12
shot billboards
read -r tx tz <<<"$(field made/billboards 1 1) $(field made/billboards 1 3)"
click $(screen "$tx" "$tz")
click $(beside "$tx" "$tz")
# The rock picked and duplicated beside it with "d".
tool 13
click $(screen "$rx" "$rz")
point_at $(beside "$rx" "$rz")
press d || fail "the duplicate key was not taken"
# The arrow (the first decal) picked, and a copy laid beside it.
tool 15
read -r ax az <<<"$(field made/decals 1 1) $(field made/decals 1 2)"
click $(screen "$ax" "$az")
click $(beside "$ax" "$az")
point_at 425 420
shot dressed

touch save_marker
press s || fail "the save key was not taken"
saved() { [ "$track/statues" -nt save_marker ] && [ ! -e "$track/.saving" ]; }
wait_pid=$pid wait_until saved || fail "no save"
# The chase camera behind the robot on the grid, beside which the set stands.
press Tab
wait_frames 40
shot chase_view
kill -TERM "$pid"
wait_or_kill "$pid" "$log" || fail "the game did not close in order"
grep -i "can't.*@quarrybend" "$log" && fail "the game could not load a file the starter set names"

# Each saved file holds the made lines unchanged and one copy more, of the
# object it was copied from.
for f in billboards statues decals; do
  python3 - "made/$f" "$track/$f" <<'PY' || fail "the saved $f is not the made one and one copy"
import sys
made, saved = (open(p).read().splitlines() for p in sys.argv[1:3])
extra = list(saved)
for line in made:
    assert line in extra, ("lost or rewritten", line)
    extra.remove(line)
print(sys.argv[2], "the made lines and", extra)
assert len(extra) == 1, extra
# The copy names what the first made line names: the picked tree, rock or arrow.
assert extra[0].split("]")[-1].split()[-3 if "statues" in sys.argv[2] else -1:] == \
    made[0].split("]")[-1].split()[-3 if "statues" in sys.argv[2] else -1:], (extra[0], made[0])
PY
done
cmp made/timing_gates "$track/timing_gates" || fail "the save rewrote timing_gates"
"$bkdata" check "$track" >check.txt 2>&1 || { cat check.txt; fail "bkdata check refused the dressed track"; }
cat check.txt
grep -q "not found" check.txt && fail "the dressed track names files the game can't find"
grep -q "3 billboards, 2 statues" check.txt || fail "not 3 billboards and 2 statues"
grep -q " 3 decals" check.txt || fail "not 3 decals"
exit 0
