#!/usr/bin/env bash
# What the game's readers go without by design bkdata check says as their
# note, with the file, the line and what stands there, and the exit code
# stays 0: a line of "cameras" with no word the file knows (ignored), a
# camera gate list ended by a word that is no gate (the rest of the line
# ignored), a "\r" that ends a line as "\n" does, and a track file that is
# not there. Words the grid of "timing_gates" does not read, or a model it
# names and can't find, change what the game shows: a fault, exit 1. Both
# the folder's check and the check of the file alone say it.
set -u
exe=$1
data=$2
. "$(dirname "$0")/scratch_home.sh"
export BK_HOME=$data

cp -r "$data/quarrybend" "$dir/"
track=$dir/quarrybend
for file in cameras timing_gates; do cp "$track/$file" "$dir/$file.good"; done

# Each case: the exit code wanted, the file, a sed script that damages it,
# the reader's words (notes with "note: ").
while IFS='|' read -r code file edit want; do
  sed -e "$edit" "$dir/$file.good" >"$track/$file"
  cmp -s "$track/$file" "$dir/$file.good" && problem "$file: '$edit' changed nothing"
  for target in "$track" "$track/$file"; do
    out=$("$exe" check "$target")
    rc=$?
    [ "$rc" = "$code" ] || problem "$file ($edit): check $target: exit code $rc, want $code: $out"
    grep -q -F -- "$want" <<<"$out" || problem "$file ($edit): check $target does not say '$want': $out"
  done
  cp "$dir/$file.good" "$track/$file"
done <<'EOF'
0|cameras|s/^addcamera 824/addcamra 824/|note: cameras line 3: 'addcamra 824.154235 12.000000 611.741043': no word the cameras file knows
0|cameras|s/^fov 60/fovv 60/|note: cameras line 5: 'fovv 60': no word the cameras file knows
0|cameras|s/^gate 2$/gate 2 x7/|note: cameras line 4: the gate list ends at 'x7' (not a gate 0 to 255); the rest of the line is ignored
0|cameras|s/^gate 0 1$/gate 0 300 1/|note: cameras line 1: the gate list ends at '300 1'
0|cameras|s/^gate 0 1$/gate 0\r1/|note: cameras line 2: '1': no word the cameras file knows
1|timing_gates|2s/$/ junk/|Warning: timing_gates line 2: starting gate 1's model 'junk' is not found; it is not drawn
1|timing_gates|3s/ \(-*[0-9.]*\)$/ \1x/|Warning: timing_gates line 3: starting gate 2 has 'x' right after its angle, which is read as its model
1|timing_gates|2s/$/ @startgate.jm @startgate.ppm @startgate.shp extra words/|Warning: timing_gates line 2: 'extra words' after starting gate 1's model, texture and shape is not read
EOF

# Files a track may go without: each a note, the track still passes. (A
# track of its own name: a copy named as the game data's track would find
# the shipped file in place of the one it lacks.)
cp -r "$track" "$dir/mybend"
for file in lighting cameras flaggers billboards statues; do
  mv "$dir/mybend/$file" "$dir/$file.kept"
  out=$("$exe" check "$dir/mybend") || problem "no $file: the track failed: $out"
  grep -q -F "note: no $file file: " <<<"$out" || problem "no $file: not noted: $out"
  mv "$dir/$file.kept" "$dir/mybend/$file"
done

# The whole files give no note.
out=$("$exe" check "$track" "$track/cameras" "$track/timing_gates" "$track/lines_novice")
[ $? = 0 ] || problem "the sound copy was refused: $out"
grep -q "note:" <<<"$out" && problem "a note on sound files: $out"
exit $fail
