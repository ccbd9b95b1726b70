#!/usr/bin/env bash
# Damaged copies of the sample track, each through bkdata check and the
# real game: the check says what the game says, in the game's own words
# (file and reason), with exit 1 only where the game refuses the track or
# loses something the track uses; what the game goes without by design
# is a note, exit 0, and the game races on it.
set -u
bkdata=$1
data=$2
exe=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../../e2e/lib.sh"
enter_temp_home
write_windowed_config
src=$data/quarrybend
track=$user/qb
game=
fail=0
bad() { echo "$*"; fail=1; }

loaded_or_refused() { log_has "Max loading delay" || log_has "Can't load track"; }

# Runs the game on qb until it has raced on it or refused it.
run_game() {
  rm -f "$log"
  "$exe" --track qb --erode 0 --lock-fps "$locked_fps" </dev/null >/dev/null 2>game_err.txt &
  game=$!
  pid=$game
  wait_pid=$game wait_until loaded_or_refused || { bad "$what: the game neither loaded nor refused qb"; }
  kill -TERM "$game" 2>/dev/null
  wait_or_kill "$game" "$log" >/dev/null
  game=
}

# One case: the check's exit code, what, a line of the check's output, a
# line of the game's log, whether the game races on it (race) or refuses
# it (refused), and the change made to a fresh copy.
case_of() {
  local code=$1 says=$3 logs=$4 ends=$5 rc
  what=$2
  shift 5
  rm -rf "$track" && cp -r "$src" "$track"
  (cd "$track" && "$@")
  out=$("$bkdata" check "$track" 2>&1)
  rc=$?
  [ "$rc" = "$code" ] || bad "$what: bkdata check exit $rc, want $code: $out"
  case $out in *"$track: $says"*) ;; *) bad "$what: bkdata check lacks '$says': $out" ;; esac
  case $out in *"Terrain texture rendering"*) bad "$what: bkdata check printed the game's drawing line: $out" ;; esac
  run_game
  log_has "$logs" || bad "$what: the game's log lacks '$logs': $(grep -v '^ *$' "$log" | tail -n 40)"
  if [ "$ends" = race ]; then
    log_has "Max loading delay" || bad "$what: the game did not race on qb"
  else
    log_has "Can't load track" || bad "$what: the game did not refuse qb"
  fi
  echo "$what (exit $rc): check: $says | game: $logs"
}

cut_to() { head -c "$2" "$src/$1" >"$1"; }
lines_to() { head -n "$2" "$src/$1" >"$1"; }

flat="'@qb/terrain.png' is not there: every height is the minimum, -3.17245, so the track is flat"
case_of 0 "no terrain.png" "note: $flat" "Note: $flat" race rm terrain.png
case $out in *"heights -3.17245 to -3.17245,"*) ;; *) bad "no terrain.png: the summary's heights are not flat: $out" ;; esac

shading="Error reading shading: '@qb/shadingx2.ppm': the file is truncated: too short for 257 x 257 pixels"
case_of 1 "cut shadingx2.ppm" "$shading" "$shading" refused cut_to shadingx2.ppm 5000

case_of 1 "cut map.png" "texture '@qb/map.png' can't be read: the file is truncated" \
  "Can't read image '@qb/map.png': the file is truncated" race cut_to map.png 200

# The sample's tileinfo: 17 entries of about 11 lines; the map lays tile 6
# but not the last, 16.
last="'@qb/tileinfo' line 176: the file ends inside the entry of tile 16 'dirt_alt2', before its addtile: the tile \
is not read, and no tilemap cell names it"
case_of 0 "tileinfo cut inside its last entry" "note: $last" "Note: $last" race lines_to tileinfo 183
used="'@qb/tileinfo' line 66: the file ends inside the entry of tile 6 'dirt_grass_0100', before its addtile: the \
tile is not read, and the 46 tilemap cells that name it show tile 5"
case_of 1 "tileinfo cut inside an entry the map lays" "Warning: $used" "Warning: $used" race lines_to tileinfo 70

# shading.ppm is read only where shadingx2.ppm is missing: damaged beside
# a good one it does no harm, which is noted; the game says nothing of it.
case_of 0 "cut shading.ppm beside shadingx2.ppm" \
  "note: '@qb/shading.ppm': the file is truncated: too short for 257 x 257 pixels; the game reads shadingx2.ppm in \
its place and never this file" "Max loading delay" race cut_to shading.ppm 3000
log_has "shading.ppm" && bad "cut shading.ppm: the game spoke of a file it does not read"
rm -rf "$track" && cp -r "$src" "$track"
(cd "$track" && cut_to shading.ppm 3000)
"$bkdata" check "$track/shading.ppm" >alone.txt && bad "cut shading.ppm checked alone passed: $(cat alone.txt)"

[ $fail = 0 ] && echo "damaged folders: bkdata check beside the game ok"
exit $fail
