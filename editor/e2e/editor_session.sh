#!/usr/bin/env bash
# The editor in the real game: a robot rides the sample track with erosion
# on, the editor shows the ground from above, saves it (with the ruts),
# undoes back to the loaded ground and saves again; the exit page has
# nothing to warn about. Then the same on a track whose heights come from
# a scrambled file: nothing is written and the exit page warns.
set -u
exe=$1
data=$2
bkdata=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../e2e/lib.sh"
enter_temp_home
write_windowed_config
user=$dir/xdg/Brakkan
log=$user/lastlog.txt
frames=${BK_TEST_FRAMES:-$dir/frames}
mkdir -p "$frames"
err=err.txt
fail() { echo "$*"; tail -n 30 "$log" 2>/dev/null; cat "$err" 2>/dev/null; exit 1; }

key() { press "$@"; }
# The ground textures of a new view fill in over a number of frames, not
# of seconds: 40 frames show the view whole.
shot() { wait_frames 40 && import -window "$win" "$frames/editor_$1.png"; }

# Starts the editor on the track and lets the robot ride for 10 s of the
# game's locked clock past the gate drop (unlocked, the software renderer
# would draw four times the frames, and two games ride side by side here);
# leaves pid set. The ride only lays ruts for the save to keep, and the
# first seconds past the gate lay plenty; ruts still queued go on eroding
# inside the editor, which the checks allow.
start() {
  rm -f "$log"
  "$exe" --editor --erode 1 --lock-fps "$locked_fps" --track quarrybend </dev/null >/dev/null 2>"$err" &
  pid=$!
  wait_for_window "$pid" || fail "no window"
  wait_pid=$pid wait_log "Max loading delay was" || fail "the game did not load the track"
  wait_pid=$pid wait_log "Gate dropped at" || fail "the gate never dropped"
  wait_game_seconds 10 || fail "the game ended during the ride"
  # The mouse stays over the ground, right of the panel.
  win=$(window_of "$pid")
  point_at 400 240
}

# The red pixels of the warning in the picture $1 (each shot's count goes
# into a file beside the shots, which the check at the end reads).
red_pixels() {
  e2e_python - "$1" <<'PY'
import sys
from e2e_png import rgb
out = rgb(sys.argv[1])
print(sum(1 for k in range(0, len(out), 3) if out[k] > 200 and out[k + 1] < 60 and out[k + 2] < 60))
PY
}

# Esc, then the main menu's last item, Quit (eight steps down): the exit
# page. Frames of it over a second or more (the warning blinks), then any
# key ends the game. With $2 set the page should warn: shots go on, up to
# 40, until one shows the warning.
quit_via_exit_page() {
  # A page change swallows the keys of its own frame: each key waits for
  # the frames that take it.
  key Escape Down Down Down Down Down Down Down Down Return
  # The warning is on for a quarter of each half second of the game's
  # clock (4 of every 16 frames). The frames between shots vary (1 to 3)
  # so that shots never keep catching the same phase, and a page that
  # should warn is shot until it does.
  local k shot reds
  rm -f "$frames/editor_exit_$1_reds.txt"
  for ((k = 1; k <= 40; k++)); do
    shot=$frames/editor_exit_$1_$k.png
    wait_frames $((1 + k % 3)) && import -window "$win" "$shot"
    reds=$(red_pixels "$shot")
    echo "$reds" >>"$frames/editor_exit_$1_reds.txt"
    [ "$k" -ge 10 ] || continue
    [ -z "${2:-}" ] && break
    [ "$reds" -ge 200 ] && break
  done
  key space
  wait_or_kill "$pid" "$log"
}

# Whether a save begun by the last key has finished: its terrain.hf is
# newer than the marker and its staging folder is gone.
saved() { [ "$user/quarrybend/terrain.hf" -nt save_marker ] && [ ! -e "$user/quarrybend/.saving" ]; }
# Waits for that save, then for the frames after it.
wait_for_save() {
  wait_pid=$pid wait_until saved || fail "no save finished"
  touch save_marker
  wait_frames
}

# --- Run 2: heights from a scrambled terrain.png, on a second display ---
second_display
root2=$dir/root2
data_root_with_track_copy "$root2"
"$bkdata" scramble "$root2/quarrybend/terrain.png" "$root2/quarrybend/terrain.png.scram" || fail "scramble failed"
rm "$root2/quarrybend/terrain.png"
(
  # Its own X server and user folder: it rides side by side with run 1.
  export BK_HOME=$root2 DISPLAY=$display2 XDG_DATA_HOME=$dir/xdg2 BK_FRAME_FILE=$dir/frames_shown2.txt \
    BK_PRESS_FILE=$dir/presses_taken2.txt
  user=$dir/xdg2/Brakkan
  log=$user/lastlog.txt
  err=err2.txt
  mkdir -p "$user"
  cp "$dir/xdg/Brakkan/config" "$user/"
  start
  key Escape Tab
  shot run2
  # A locked track's save is refused in the frame that takes the key.
  key s
  [ -e "$user/quarrybend/terrain.png" ] && fail "a locked track was saved"
  for f in billboards timing_gates terrain.hf statues; do
    [ -e "$user/quarrybend/$f" ] && fail "a locked track's $f was written"
  done
  quit_via_exit_page 2 warns
  rc=$?
  [ "$rc" = 0 ] || fail "run 2: exit code $rc"
  exit 0
) >run2.txt 2>&1 &
run2_pid=$!

# --- Run 1 ---
touch -d '1 minute ago' save_marker
start
key Escape Tab
# Ruts still queued from the ride land a few a frame, in the editor too,
# and one laid near the player is held back for at most 256 ticks (2 s of
# the game's clock): let them all land before the saves, so the undo steps
# back to the loaded ground and not to a half-dug one. (After the 10 s
# ride the queue is empty by the editor's first frame.)
wait_game_seconds 3
shot A
key minus minus 9
shot B
key Tab Tab Tab Tab
shot C
key s
wait_for_save
grep -F -e "Can't save into '" -e "Can't replace '" -e "Error writing '" "$log" && fail "the save reported a failure"
cp -r "$user/quarrybend" save1 || fail "save 1 wrote no track folder"
# Undo back to the loaded ground and save in one go, as a player's quick
# keys: ruts still queued from the ride would go on eroding the ground
# between the two. The ride's last ruts may have landed as commits of their
# own, so undo until the ring has no more levels.
send_presses 9 xdotool key --delay 80 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace s
wait_for_save
cp -r "$user/quarrybend" save2
quit_via_exit_page 1
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc"

for s in save1 save2; do
  [ -d "$s/.saving" ] && fail "$s holds the staging folder"
  for f in billboards timing_gates terrain.hf terrain.png shading.ppm shadingx2.ppm tilemap statues; do
    [ -s "$s/$f" ] || fail "$s lacks $f"
  done
  # Laid over a copy of the generated track, the save loads.
  rm -rf "check_$s"
  cp -r "$data/quarrybend" "check_$s"
  cp "$s"/* "check_$s/"
  "$bkdata" check "check_$s" >"check_$s.txt" 2>&1 || { cat "check_$s.txt"; fail "bkdata check refused $s"; }
done

e2e_python - "$data/quarrybend" save1 save2 <<'PY' || fail "the saved tracks are not as expected"
import sys
from e2e_png import gray16 as png_gray16

def heights(folder):
    n, spacing, lo, hi = open(folder + "/terrain.hf").read().split()[:4]
    lo, hi = float(lo), float(hi)
    rows = png_gray16(folder + "/terrain.png")
    return [[lo + v * (hi - lo) / 65535 for v in row] for row in rows], (hi - lo) / 65535

def lines_of(path):
    out = []
    for line in open(path).read().splitlines():
        row = []
        for token in line.replace("[", " ").replace("]", " ").split():
            try:
                row.append(float(token))
            except ValueError:
                row.append(token)
        out.append(row)
    return out

def differing_tokens(a, b):
    if len(a) != len(b):
        return None
    return [k for k, (x, y) in enumerate(zip(a, b))
            if ((x != y) if isinstance(x, str) or isinstance(y, str) else abs(x - y) > 1e-3)]

# The sample track's script animates three file objects while the race
# runs: the first tree leans (billboard 0, its x), the second is tinted by
# lap (billboard 1, its colour prefix) and the start sign turns (one
# statue, its angle). The editor saves them as they stand; all else must
# come back as generated.
allowed = {"billboards": {0: {0}, 1: {5}}, "statues": {}, "timing_gates": {}}

def objects_equal(generated_folder, saved_folder, name):
    a, b = lines_of(generated_folder + "/" + name), lines_of(saved_folder + "/" + name)
    if len(a) != len(b):
        return "%s: %d lines, generated %d" % (name, len(b), len(a))
    turned = 0
    for i, (x, y) in enumerate(zip(a, b)):
        d = differing_tokens(x, y)
        if d is None:
            return "%s line %d: %s against %s" % (name, i, y, x)
        if not d:
            continue
        if name == "statues" and d == [3] and turned == 0:
            turned = 1
            continue
        if set(d) <= allowed[name].get(i, set()):
            continue
        return "%s line %d: %s against %s" % (name, i, y, x)
    return None

generated, step = heights(sys.argv[1])
save1, _ = heights(sys.argv[2])
save2, step2 = heights(sys.argv[3])
changed = sum(1 for a, b in zip(sum(generated, []), sum(save1, [])) if abs(a - b) > 2 * step)
print("cells changed by the ride:", changed)
open("ridden", "w").write("%d\n" % changed)
if changed == 0:
    # Only a robot that rides leaves ruts; one that falls at the gate
    # leaves the ground as it was, and save 1 must then match it.
    print("no ruts in save 1: the robot did not ride")
    if max(abs(a - b) for a, b in zip(sum(generated, []), sum(save1, []))) > 1.01 * step:
        sys.exit("save 1 is neither the loaded ground nor ridden")
worst = max(abs(a - b) for a, b in zip(sum(generated, []), sum(save2, [])))
print("save 2 against the generated heights:", worst, "one step:", max(step, step2))
if worst > max(step, step2) * 1.01:
    sys.exit("save 2 is not the loaded ground")
for name in ("timing_gates", "billboards", "statues"):
    for s in sys.argv[2:]:
        why = objects_equal(sys.argv[1], s, name)
        if why:
            sys.exit("%s differs: %s" % (s, why))
PY

# The editor's frames: A top-down ground, B the whole track, C as B.
e2e_python - "$frames" <<'PY' || fail "the editor's frames are not as expected"
import sys
from e2e_png import rgb
def pixels(name):
    return rgb(sys.argv[1] + "/editor_%s.png" % name)
a, b, c = pixels("A"), pixels("B"), pixels("C")
def differing(x, y, x0=0, x1=640):
    n = 0
    for row in range(480):
        for col in range(x0, x1, 2):
            k = 3 * (row * 640 + col)
            if sum(abs(x[k + i] - y[k + i]) for i in range(3)) > 24:
                n += 1
    return n
# C is B's view again; the ground beside the panel only (the panel's
# mouse line and message may differ).
d = differing(b, c, 200, 640)
print("B against C:", d)
if d > 2000:
    sys.exit("C is not B's view")
if differing(a, b, 200, 640) < 5000:
    sys.exit("A and B show the same view")
PY

wait "$run2_pid" || { cat run2.txt; fail "run 2 failed"; }

# The warning is red text under the exit page's lines, shown half the time:
# some frame of run 2 has it, no frame of run 1 does.
e2e_python - "$frames" <<'PY' || fail "the exit pages do not warn as expected"
import sys
def shots(run):
    return [int(n) for n in open(sys.argv[1] + "/editor_exit_%d_reds.txt" % run).read().split()]
run1 = shots(1)
run2 = shots(2)
print("red pixels, run 1:", run1, "run 2:", run2)
if max(run1) > 50:
    sys.exit(1)
# The lock keeps the modified value set only where the ground was changed:
# by a robot's ruts. Without them there is nothing to warn about.
ridden = int(open("ridden").read())
if ridden > 0 and max(run2) < 200:
    sys.exit(1)
if ridden == 0:
    print("run 2 left the ground untouched (the robot did not ride): no warning expected")
    if max(run2) > 50:
        sys.exit(1)
PY
exit 0
