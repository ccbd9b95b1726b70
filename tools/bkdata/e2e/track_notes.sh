#!/usr/bin/env bash
# What the game reads past without a word, as it should, bkdata check says
# as a note with the file, the line and what stands there, and the exit
# code stays 0: a misspelled word in "cameras" (the game ignores the line),
# a camera gate list ended by a token that is no gate, a starting gate's
# word where no model is or words after its three names, and a "cameras",
# "timing_gates" or lines file whose last line lost its line end (cut
# short, its last number reads as less than was written). Both the folder
# check and the check of the file alone say it.
set -u
exe=$1
data=$2
. "$(dirname "$0")/scratch_home.sh"
export BK_HOME=$data

cp -r "$data/quarrybend" "$dir/"
track=$dir/quarrybend
for file in cameras timing_gates lines_novice; do cp "$track/$file" "$dir/$file.good"; done

# Each case: the file, a sed script that damages it, the note's words.
while IFS='|' read -r file edit want; do
  sed -e "$edit" "$dir/$file.good" >"$track/$file"
  cmp -s "$track/$file" "$dir/$file.good" && problem "$file: '$edit' changed nothing"
  for target in "$track" "$track/$file"; do
    out=$("$exe" check "$target")
    rc=$?
    [ "$rc" = 0 ] || problem "$file ($edit): check $target: exit code $rc, want 0: $out"
    grep -q -F -- "note: $want" <<<"$out" || problem "$file ($edit): check $target does not say 'note: $want': $out"
  done
  cp "$dir/$file.good" "$track/$file"
done <<'EOF'
cameras|s/^addcamera 824/addcamra 824/|cameras line 3: 'addcamra 824.154235 12.000000 611.741043': no word the cameras file knows
cameras|s/^fov 60/fovv 60/|cameras line 5: 'fovv 60': no word the cameras file knows
cameras|s/^gate 2$/gate 2 x7/|cameras line 4: the gate list ends at 'x7'
cameras|s/^gate 0 1$/gate 0 300 1/|cameras line 1: the gate list ends at '300 1'
timing_gates|2s/$/ junk/|timing_gates line 2: 'junk' stands where the gate's model goes, and no file of that name is found
timing_gates|3s/ \(-*[0-9.]*\)$/ \1x/|timing_gates line 3: '
timing_gates|2s/$/ @startgate.jm @startgate.ppm @startgate.shp extra words/|timing_gates line 2: 'extra words' after the gate's model, texture and shape
EOF

# Cut 1 to 7 bytes short: the last line has no line end, whatever else the
# check finds.
for file in cameras timing_gates lines_novice; do
  for cut in 1 4 7; do
    head -c -$cut "$dir/$file.good" >"$track/$file"
    last=$(wc -l <"$track/$file")
    for target in "$track" "$track/$file"; do
      out=$("$exe" check "$target")
      rc=$?
      # (Cut inside the sample's last lap list, the lap loses its last
      # gates: the game refuses such laps, and so does the check.)
      [ "$rc" = 0 ] || [ "$file" = timing_gates ] || problem "$file cut by $cut: check $target: exit code $rc, want 0: $out"
      grep -q -F "note: $file line $((last + 1)): '" <<<"$out" && grep -q -F "has no line end: the file may be cut short" <<<"$out" ||
        problem "$file cut by $cut: check $target gives no note of the last line: $out"
    done
  done
  cp "$dir/$file.good" "$track/$file"
done

# The whole files give no note.
out=$("$exe" check "$track" "$track/cameras" "$track/timing_gates" "$track/lines_novice")
[ $? = 0 ] || problem "the sound copy was refused: $out"
grep -q "note:" <<<"$out" && problem "a note on sound files: $out"
exit $fail
