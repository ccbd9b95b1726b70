#!/usr/bin/env bash
# The sample track as bkdata generated it, loaded in the editor, one
# statue moved and saved: of every object file the save rewrites, only
# that statue's line differs from the generated file, so a modder's diff
# shows the edit and nothing else.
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
track=$data/quarrybend

"$exe" --editor --lock-fps "$locked_fps" --track quarrybend </dev/null >/dev/null 2>err.txt &
pid=$!
wait_for_window "$pid" || fail "no window"
wait_pid=$pid wait_log "Max loading delay was" || fail "the track never loaded"
win=$(window_of "$pid")
point_at 400 240
# The editor at zoom 2 (256 ft over the window's 480 pixels), centred on
# (832, 640); its Statues tool is the panel's button of mode 13.
press Escape Tab equal equal Right Right Right Right Right Down Down || fail "the editor's keys were not taken"
click_at 40 "$(python3 -c "print(int((14 * 1.5 - 0.5) * 7.5))")"
read -r sx sy <<<"$(sed -n 1p "$track/statues" | tr -d '[]' | awk '{
  p = 1024 / 4 / 480; printf "%d %d\n", ($1 - 832) / p + 320.5, ($3 - 640) / p + 240.5 }')"
xdotool mousemove --window "$win" "$sx" "$sy" mousedown 1
wait_frames
point_at "$((sx + 30))" "$((sy + 10))"
point_at "$((sx + 40))" "$((sy + 20))"
xdotool mouseup 1
wait_frames 10
import -window "$win" "$frames/one_statue_moved.png"
touch save_marker
press s || fail "the save key was not taken"
saved() { [ "$user/quarrybend/statues" -nt save_marker ] && [ ! -e "$user/quarrybend/.saving" ]; }
wait_pid=$pid wait_until saved || fail "no save"
kill -TERM "$pid"
wait_or_kill "$pid" "$log" || fail "the game did not close in order"

for f in billboards timing_gates decals; do
  cmp "$track/$f" "$user/quarrybend/$f" || { diff "$track/$f" "$user/quarrybend/$f" | head; fail "the save changed $f"; }
done
diff "$track/statues" "$user/quarrybend/statues" >statues.diff
cat statues.diff
# One changed line, the first: "1c1", the old line and the new.
[ "$(head -n 1 statues.diff)" = 1c1 ] && [ "$(grep -c '^[<>]' statues.diff)" = 2 ] ||
  fail "the save changed more of statues than the moved statue's line"
exit 0
