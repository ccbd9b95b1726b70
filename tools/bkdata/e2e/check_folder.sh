#!/usr/bin/env bash
# bkdata check on a whole track folder is as strict as the game: every file
# the game would refuse or cut short fails the check (exit 1), named with
# its line and the reason; a good folder passes, its files without a reader
# named but no fault; a per-user folder of learned lines is read over the
# game data; a folder elsewhere finds its "@" names in the game data, or
# says why it can't.
set -u
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(cd "$2" && pwd)
. "$(dirname "$0")/scratch_home.sh"
export BK_HOME=$data
user=$XDG_DATA_HOME/Brakkan
mkdir -p "$user"
src=$data/quarrybend
[ -f "$src/lines_novice" ] || { echo "no lines in the game data"; exit 1; }

# A file cut `extra` bytes into its line n.
cut_in_line() {  # file, line, extra bytes
  local keep
  keep=$(head -n $(($2 - 1)) "$1" | wc -c)
  head -c $((keep + $3)) "$1" >"$1.cut" && mv "$1.cut" "$1"
}
replace_line() {  # file, line, text
  awk -v n="$2" -v t="$3" 'NR == n { print t; next } { print }' "$1" >"$1.new" && mv "$1.new" "$1"
}
append() {  # file, text
  printf '%s\n' "$2" >>"$1"
}
# A cut picture of the track's own, named by the first billboard.
cut_picture() {
  head -c 300 "$src/tree.png" >tree.png
  replace_line billboards 1 "[819.9 0 552.0] 18 0.6 @qb/tree.png"
}

# Each case: the sample track copied into the per-user folder as "qb" (its
# files name pictures of the game data's quarrybend), one file damaged.
# A change the game reads as damage fails the check; one it goes without by
# design (check_noted) is a note, and the folder passes.
track=$user/qb
check_changed() {  # exit code wanted, what, expected text, change command...
  local code=$1 what=$2 want=$3 rc
  shift 3
  rm -rf "$track" && cp -r "$src" "$track"
  (cd "$track" && "$@")
  out=$("$exe" check "$track" 2>&1)
  rc=$?
  [ "$rc" = "$code" ] || { echo "$what: exit $rc, want $code: $out"; fail=1; }
  case $out in *"$want"*) ;; *) echo "$what: no '$want' in: $out"; fail=1 ;; esac
  if [ "$code" = 0 ]; then case $out in *fault*) echo "$what: called a fault: $out"; fail=1 ;; esac; fi
}
check_damaged() { check_changed 1 "$@"; }
check_noted() { check_changed 0 "$@"; }
check_damaged "cut lighting" "qb: Warning: lighting line 2: sun_color takes [ x y z ], not '[ 1'" \
  cut_in_line lighting 2 13
check_damaged "statues, 2 of 11 kept" "qb: Warning: statues line 3: entry 3 is cut short: the file ends after its angle" \
  cut_in_line statues 3 38
check_damaged "billboards, 5 of 24 kept" "qb: Warning: billboards line 6: entry 6 is cut short: the file ends after its height offset" \
  cut_in_line billboards 6 16
check_damaged "decals, 1 of 8 kept" "qb: Error reading decals line 2: entry 2 has 'zz' where its z belongs" \
  replace_line decals 2 "[870.8 zz] 3.0 4.0 8.0 @quarrybend/arrow.png"
check_damaged "a NUL line in lighting" "qb: Warning: lighting line 3: holds a NUL byte; the line is skipped" \
  eval "{ head -n 2 lighting; printf '\\0\\0\\0\\n'; tail -n +3 lighting; } >l && mv l lighting"
check_damaged "an endless script" "qb/frills.js: Track script \"$track/frills.js\" stopped: it ran over 2000 ms at line 43" \
  eval "printf 'var n = 0;\\nwhile (true) { n++; }\\n' >>frills.js"
check_damaged "cut cameras" "qb: Warning: cameras line 6: addcamera holds 1 of its 3 numbers; the line is skipped" cut_in_line cameras 6 16
check_damaged "cut flaggers" "qb: Warning: flaggers line 3: the lap flagger is cut short: the file ends after its x" cut_in_line flaggers 3 12
check_damaged "cut timing_gates" "qb: Warning: timing_gates line 11: gate 0 is cut short: the file ends after its x" \
  cut_in_line timing_gates 11 20
check_damaged "cut lines_novice" \
  "qb/lines_novice: Lines file '$track/lines_novice' line 3: segment 0 record 0 is malformed: cut short after 36 of 72" \
  cut_in_line lines_novice 40 3
check_damaged "lines_expert of another track" \
  "qb/lines_expert: Lines file '$track/lines_expert' is not for this track's 13 segments" \
  replace_line lines_expert 1 "ct03 12"
check_damaged "cut terrain.hf" \
  "qb: Bad height field parameters in '@qb/terrain.hf' line 1: the header ends after 2 of its 4 numbers" \
  cut_in_line terrain.hf 1 4
check_damaged "cut tilemap" "qb: Error reading tilemap: '@qb/tilemap' holds 100 of the 16384 bytes of a 128 x 128 tile map" \
  cut_in_line tilemap 1 100
check_damaged "a bad tileinfo line" "qb: tileinfo warning: bad friction parameters: holds 1 of its 2 numbers (line 4)" \
  replace_line tileinfo 4 "friction 1.15"
check_damaged "a broken script" "qb/frills.js: SyntaxError" append frills.js "}"
check_damaged "a picture that is not there" "qb: Warning: billboards line 1: entry 1's texture '@qb/none.png' is not found" \
  replace_line billboards 1 "[819.9 0 552.0] 18 0.6 @qb/none.png"
check_damaged "a cut picture" "qb: Warning: billboards line 1: entry 1's texture '@qb/tree.png' can't be read" cut_picture
# The junk bytes of a damaged file reach the terminal escaped.
check_damaged "junk in a name" 'texture '"'"'\x1b[31mred\x07'"'" \
  replace_line billboards 1 "$(printf '[819.9 0 552.0] 18 0.6 \033[31mred\007')"
case $out in *$'\033'*|*$'\007'*) echo "raw junk bytes printed: $(printf '%q' "$out")"; fail=1 ;; esac

check_damaged "a cut map" "qb: texture '@qb/map.png' can't be read: the file is truncated" \
  eval 'head -c 200 map.png >m && mv m map.png'

check_noted "no map.png" "qb: note: no map.png; the HUD shows no mini-map on this track" rm map.png

# The cut lines file is one fault, said once, and its last line without
# its line end a note.
rm -rf "$track" && cp -r "$src" "$track"
cut_in_line "$track/lines_novice" 40 3
out=$("$exe" check "$track/lines_novice")
n=$(echo "$out" | grep -v "note: " | grep -c "Lines file")
[ "$n" = 1 ] || { echo "the cut lines file said $n times: $out"; fail=1; }
case $out in *"note: Lines file '$track/lines_novice' line 40: '[87' has no line end: the file may be cut short"*) ;;
  *) echo "the cut lines file's last line not noted: $out"; fail=1 ;; esac

# Each fault the lines reader names counts in the folder's total: one bad
# line here costs its record, itself and the sample after it.
rm -rf "$track" && cp -r "$src" "$track"
replace_line "$track/lines_novice" 5 junk
out=$("$exe" check "$track")
n=$(echo "$out" | grep -c "qb/lines_novice: Lines file")
[ "$n" = 3 ] || { echo "the lines file's faults: $n, want 3: $out"; fail=1; }
case $out in *"qb: 3 faults above"*) ;; *) echo "the lines file's 3 faults not counted: $out"; fail=1 ;; esac

# A good copy passes whole, with nothing on standard output but the
# check's own lines; `check *` names the files it has no reader for and
# passes too.
rm -rf "$track" && cp -r "$src" "$track"
echo "my notes" >"$track/notes.txt"
out=$("$exe" check "$track" 2>/dev/null) || { echo "the good copy failed: $out"; fail=1; }
case $out in *"track 'Quarry Bend'"*"lines_expert: lines, 65 in 13 segments"*"frills.js: script"*) ;;
  *) echo "the good copy's summary: $out"; fail=1 ;; esac
case $out in *"Terrain texture rendering"*) echo "the game's drawing line on standard output: $out"; fail=1 ;; esac
out=$(cd "$track" && "$exe" check *) || { echo "check * of the good copy failed: $out"; fail=1; }
case $out in *"notes.txt: no reader for this kind of file"*) ;; *) echo "notes.txt not named: $out"; fail=1 ;; esac
case $out in *"desc: desc, long name 'Quarry Bend'"*"tileinfo: tileinfo, 17 tiles"*) ;;
  *) echo "desc or tileinfo unread: $out"; fail=1 ;; esac

# The per-user folder of a data track holds what --learn wrote: the lines
# are checked over the game data's track, alone and with the folder, and a
# lines check leaves nothing behind for the next file of the same run.
learned=$user/quarrybend
mkdir -p "$learned"
cp "$src/lines_novice" "$learned/"
out=$("$exe" check "$learned/lines_novice" "$learned" "$track") || { echo "learned lines failed: $out"; fail=1; }
case $out in *"$learned/lines_novice: lines, 65 in 13 segments"*"$learned: track 'Quarry Bend'"*) ;;
  *) echo "learned lines: $out"; fail=1 ;; esac
case $out in *"not found"*|*"did not load"*) echo "learned lines: $out"; fail=1 ;; esac

# A copy outside the per-user folder is read as the per-user folder's would
# be, over the game data; without BK_HOME the program's own folder holds
# none, which is said, with exit code 1.
mkdir -p "$dir/work"
cp -r "$src" "$dir/work/mybend"
out=$("$exe" check "$dir/work/mybend") || { echo "a copy elsewhere failed: $out"; fail=1; }
case $out in *"not found"*) echo "a copy elsewhere misses '@' files: $out"; fail=1 ;; esac
if out=$(env -u BK_HOME "$exe" check "$dir/work/mybend"); then echo "checked without the game data: $out"; fail=1; fi
case $out in *"does not hold (no zzzz.saf): set BK_HOME to it"*) ;; *) echo "no reason without BK_HOME: $out"; fail=1 ;; esac

# newtrack names the field a gate is off.
{ printf 'P5\n257 257\n255\n'; head -c $((257 * 257)) /dev/zero; } >"$dir/flat.pgm"
printf '100 100\n5000 200\n300 100\n' >"$dir/far.txt"
if out=$("$exe" newtrack "$dir/far" "$dir/flat.pgm" "$dir/far.txt" 2>&1); then echo "a gate off the ground taken"; fail=1; fi
case $out in *"far.txt line 2: gate at (5000, 200) is off the ground (0 to 1024 ft each way)"*) ;;
  *) echo "off the ground: $out"; fail=1 ;; esac
# newtrack names every input it can't read, not the first alone; a good
# run prints the check's lines only.
if out=$("$exe" newtrack "$dir/none" "$dir/none.png" "$dir/none.txt" 2>&1); then echo "missing inputs taken"; fail=1; fi
for want in "can't open '$dir/none.txt'" "'$dir/none.png': can't open the file"; do
  case $out in *"$want"*) ;; *) echo "newtrack without its inputs: no '$want' in: $out"; fail=1 ;; esac
done
printf '100 100\n500 200\n300 600\n' >"$dir/near.txt"
out=$("$exe" newtrack "$dir/near" "$dir/flat.pgm" "$dir/near.txt" 2>/dev/null) || { echo "newtrack failed: $out"; fail=1; }
case $out in *"Terrain texture rendering"*) echo "newtrack printed the game's drawing line: $out"; fail=1 ;; esac
[ $fail = 0 ] && echo "bkdata check of track folders ok"
exit $fail
