#!/usr/bin/env bash
# bkdata check on a track folder whose editor save was cut short by a kill
# just after the old terrain.hf was moved aside: the folder is made whole
# first (the save finished when its journal was written, undone when not),
# as the game's start makes it, and the track is checked, not refused for
# a missing terrain.hf.
set -u
exe=$1
# A folder outside the game data is read over it, as the game reads a
# track of the per-user folder.
BK_HOME=$(cd "$2" && pwd)
export BK_HOME
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
"$exe" track quarrybend "$dir" >/dev/null || { echo "track quarrybend failed"; exit 1; }
track=$dir/quarrybend
cp "$track/terrain.hf" "$dir/old.hf"
{ cat "$track/terrain.hf"; printf '\n'; } >"$dir/new.hf"

for journal in no yes; do
  mkdir "$track/.saving"
  cp "$dir/new.hf" "$track/.saving/terrain.hf"
  mv "$track/terrain.hf" "$track/.saving/old-terrain.hf"
  [ "$journal" = yes ] && printf 'terrain.hf\nend\n' >"$track/.saving/journal"
  out=$("$exe" check "$track") || { echo "journal $journal: the track was refused: $out"; fail=1; }
  if [ "$journal" = yes ]; then
    want="Finished the interrupted save of '$track'" whole=$dir/new.hf
  else
    want="Undid the interrupted save of '$track'" whole=$dir/old.hf
  fi
  case $out in *"$want"*"track 'Quarry Bend'"*) ;; *) echo "journal $journal: '$want' not before the summary: $out"; fail=1 ;; esac
  cmp -s "$track/terrain.hf" "$whole" || { echo "journal $journal: terrain.hf is not the whole set's"; fail=1; }
  [ -e "$track/.saving" ] && { echo "journal $journal: the staging folder is left"; fail=1; }
  cp "$dir/old.hf" "$track/terrain.hf"
done
exit $fail
