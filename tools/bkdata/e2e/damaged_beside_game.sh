#!/usr/bin/env bash
# Damaged copies of the sample track, each through bkdata check and the
# real game: the check says what the game says, in the game's own words
# (file and reason), with exit 1 only where the game refuses the track or
# loses something the track uses; what the game goes without by design
# is a note, exit 0, and the game races on it.
. "$(dirname "$0")/beside_game.sh"
track=$user/qb

run_game() { race_on qb; }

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

# Damage as a modder and a fault injector made it, several files of one
# copy at once: each named alike, with its file, line and reason, in the
# check's output and in the game's log. The check's exit code, what, the
# changes (a script run in the copy), the game's lines (one a line; the
# check's are the same words, "note: " for "Note: "), and lines neither may
# say.
seen_case() {
  local code=$1 changes=$3 said=$4 unsaid=${5:-} rc line words
  what=$2
  rm -rf "$track" && cp -r "$src" "$track"
  (cd "$track" && eval "$changes")
  out=$("$bkdata" check "$track" 2>&1)
  rc=$?
  [ "$rc" = "$code" ] || bad "$what: bkdata check exit $rc, want $code: $out"
  run_game
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    words=$line
    case $line in "Note: "*) words="note: ${line#Note: }" ;; esac
    case $out in *"$track: $words"*) ;; *) bad "$what: bkdata check lacks '$words': $out" ;; esac
    log_has "$line" || bad "$what: the game's log lacks '$line': $(grep -v '^ *$' "$log" | tail -n 40)"
  done <<<"$said"
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    case $out in *"$line"*) bad "$what: bkdata check says '$line': $out" ;; esac
    log_has "$line" && bad "$what: the game's log says '$line'"
  done <<<"$unsaid"
  log_has "Max loading delay" || bad "$what: the game did not race on qb"
  echo "$what (exit $rc)"
}

seen_case 1 "values changed, files and objects lost" '
# tileinfo: a NUL byte in line 3; tile 1 (line 14) runs its slip_function
# into the friction line after it.
python3 - <<"PY"
lines = open("tileinfo", "rb").read().split(b"\n")
lines[2] = lines[2][:4] + b"\0" + lines[2][5:]
lines[13:15] = [lines[13] + lines[14]]
open("tileinfo", "wb").write(b"\n".join(lines))
PY
# statues: the rock the copy own, its model cut, its shape damaged; the
# file cut by 2 bytes, its last "null" now "nul".
sed -i "s#@quarrybend/rock\.#@qb/rock.#g" statues
cut_to rock.jm 300
cut_to rock.shp 40
head -c -2 statues >s && mv s statues
# flaggers: the lap flagger green flag the copy own, cut by 3 bytes; the
# file cut by 5 bytes inside a flag name.
sed -i "s#@quarrybend/flagger_green\.seq#@qb/flagger_green.seq#" flaggers
head -c -3 "$src/flagger_green.seq" >flagger_green.seq
head -c -5 flaggers >f && mv f flaggers
# timing_gates: junk bytes after a starting gate; lighting: a misspelt word.
sed -i "3s/\$/ \xff\xfe/" timing_gates
sed -i "3s/^ambient/ambiant/" lighting' "tileinfo warning: the line holds a NUL byte and is skipped (line 3)
tileinfo warning: bad slip_function: has '1friction' where its number 1 belongs (line 14)
Can't read model '@qb/rock.jm': line 15: the file ends in vertex 13 of 24
Warning: statues line 1: entry 1's model '@qb/rock.jm' can't be read; it is not drawn
Warning: statues line 1: entry 1's shape '@qb/rock.shp' can't be read; it is not solid
Warning: statues line 11: entry 11's shape 'nul' is not found; it is not solid
Note: statues line 11: '[833.973938 4.000000 558.304077] 3.50000...' has no line end: the file may be cut short
Can't read @quarrybend/flagger_green_3.p: frame 3 of '@qb/flagger_green.seq' line 7: can't open the file
Warning: flaggers line 4: the lap flagger's texture 1 '@qb/flagger_green.seq' can't be read
Warning: flaggers line 6: course flagger 2's waving texture '@quarrybend/flagger_yellow' is not found
Warning: timing_gates line 3: starting gate 2's model '\xff\xfe' is not found; it is not drawn
Error reading lighting line 3: Unknown identifier 'ambiant'; the rest of the file is not read" "Unknown identifier 'slip'
missing shape file
' not found"

seen_case 0 "read as it stands: a header cut short, an entry no cell lays, a lone CR" '
head -c -7 "$src/terrain.hf" >terrain.hf
python3 - <<"PY"
b = open("tileinfo", "rb").read()
open("tileinfo", "wb").write(b[:b.rfind(b"texture=@roost.png") + len(b"texture=@roos")])
PY
printf "gate 0\r1\n" >c && tail -n +2 cameras >>c && mv c cameras' "Note: terrain.hf line 1: '7 4.000000 -3.172451 16.' has no line end: the file may be cut short
Note: '@qb/tileinfo' line 176: the file ends inside the entry of tile 16 'dirt_alt2', before its addtile: the tile is not read, and no tilemap cell names it
Note: cameras line 2: '1': no word the cameras file knows (addcamera, fov, autofovsize, gate); the line is ignored" "texture '@roos'"
case $out in *"heights -3.17245 to 16, "*) ;; *) bad "the cut header: the summary's heights are not as read: $out" ;; esac

# The game stops reading the grid at a blank line, and so does the check:
# nothing after it is read, nor said.
seen_case 1 "a blank line in the starting grid" '
{ head -n 2 "$src/timing_gates"; echo; sed -n "3s/\$/ @qb\/nomodel.jm/p" "$src/timing_gates"; tail -n +4 "$src/timing_gates"; } >timing_gates' \
  "Warning: timing_gates line 3: a blank line ends the starting gates; the rest of the file is not read
Warning: the track has no timing gates in effect: laps are not timed" "nomodel"

[ $fail = 0 ] && echo "damaged folders: bkdata check beside the game ok"
exit $fail
