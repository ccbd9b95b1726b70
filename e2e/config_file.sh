#!/usr/bin/env bash
# brakkan reads "config" at start-up, says which lines it refused or took
# otherwise than they read, and at shut-down writes the settings back in
# one step, the file it read kept as "config~"; a second run leaves the
# file as it was.
set -u
exe=$1
data=$2
. "$(dirname "$0")/lib.sh"
enter_temp_home

user=$dir/xdg/Brakkan
log=$user/lastlog.txt
fail() { echo "$*"; cat "$log" 2>/dev/null; exit 1; }

mkdir -p "$user"
printf 'video_mode=Windowed\nfov=95\nfov=nan\nskill=Expert\nthrottle_key=(k)q\nfrobnicate=7\nbike=kx250f\nstability=50\nleveling=33\nroll_damping=nan\nnumber=42\nlaps=-99999999999\n' >"$user/config"
cp "$user/config" hand-made

run_until_signal TERM
rc=$?
[ "$rc" = 0 ] || fail "exit code $rc, expected 0"
grep -q 'config line 6: unknown key "frobnicate"' "$log" || fail "unknown key not named"
grep -q 'config line 3: fov=nan: not a finite number' "$log" || fail "bad line not named"
grep -q 'Writing config files' "$log" || fail "config not written"
grep -q 'config line 10: roll_damping=nan: not a finite number' "$log" || fail "bad setup line not named"
grep -qF 'config line 12: laps=-99999999999: out of range (0 to 50), 0 taken' "$log" || fail "changed value not named"
for line in 'video_mode=Windowed' 'fov=95.000000' 'skill=Expert' 'throttle_key=(k)q' 'bike=kx250f(2008)' \
            'stability=50.000000' 'leveling=33.000000' 'roll_damping=65.000000' 'restricted_lock=7.500000' 'number=42' \
            'laps=0.000000'; do
  grep -qxF "$line" "$user/config" || fail "config lacks '$line'"
done
grep -q frobnicate "$user/config" && fail "unknown key written back"
cmp -s "$user/config~" hand-made || fail "config~ is not the hand-made file"

cp "$user/config" first
run_until_signal TERM
rc=$?
[ "$rc" = 0 ] || fail "second run: exit code $rc"
cmp -s "$user/config" first || fail "second run changed config"
cmp -s "$user/config~" first || fail "second run: config~ is not the first run's config"
[ -z "$(ls "$user" | grep '\.new$')" ] || fail "temporary files left behind"

# Every value the game refuses or takes otherwise is said by the game and
# by "bkdata check config" alike, line for line.
printf '%s\n' 'video_mode=Windowed' 'throttle_key=(k)nosuchkey' 'front_brake_key=garbage' \
  'left_key=(-1.000000,1.000000)Pad.axis[999]' 'demo_backups=150' 'model_detail=0x10' 'laps=5 trailing junk' \
  'number=-5' 'xres=-640' 'fov=500' 'laps=2.7' 'rear_brake_key=(k)' 'screenshot_key=' >"$user/config"
cp "$user/config" hand-made
run_until_signal TERM
rc=$?
[ "$rc" = 0 ] || fail "third run: exit code $rc"
grep -o 'config line [0-9]*: .*' "$log" >game.txt
mkdir -p copy && cp hand-made copy/config
"$data/../bkdata" check copy/config >check.txt && fail "bkdata check passed a config with refused lines: $(cat check.txt)"
sed -n 's/^copy\/config: \(note: \)\{0,1\}\(config line [0-9]*: .*\)/\2/p' check.txt >tool.txt
[ "$(wc -l <game.txt)" = 12 ] || fail "the game named $(wc -l <game.txt) lines, not 12: $(cat game.txt)"
diff game.txt tool.txt || fail "the game and bkdata check say different things"
# A binding with no input unbinds its control, noted by both.
for note in 'config line 12: rear_brake_key=(k): no input: unbound' 'config line 13: screenshot_key=: no input: unbound'; do
  grep -qF "] Note: $note" "$log" || fail "the game did not note '$note'"
  grep -qxF "copy/config: note: $note" check.txt || fail "bkdata check did not note '$note'"
done
# What can be taken near what was read is; the rest keeps the default.
for line in 'throttle_key=(k)x' 'front_brake_key=(k)c' 'left_key=(k)left' 'demo_backups=100' 'laps=3.000000' \
            'number=5' 'fov=170.000000' 'rear_brake_key=(k)' 'screenshot_key=(k)'; do
  grep -qxF "$line" "$user/config" || fail "config lacks '$line'"
done
exit 0
