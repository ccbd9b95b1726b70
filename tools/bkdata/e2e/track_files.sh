#!/usr/bin/env bash
# bkdata check on single track files (each through its reader, refused with
# the reader's warning and exit code 1 when malformed) and on a track
# folder of the per-user folder, which is read laid over the game data
# that BK_HOME names, as the game reads it.
set -u
exe=$1
data=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
user=$dir/xdg/Brakkan/quarrybend
mkdir -p "$user"
kinds="billboards statues timing_gates lighting cameras flaggers terrain.hf tilemap"
for f in $kinds; do cp "$data/quarrybend/$f" "$user/"; done
export BK_HOME=$data
for f in $kinds; do
  out=$("$exe" check "$user/$f") || { echo "check of the generated $f failed: $out"; fail=1; }
  case $f in
    billboards) want="billboards, 24 entries" ;;
    statues) want="statues, 11 entries" ;;
    timing_gates) want="timing_gates, 8 slots, 7 gates read, 7 in effect (F 7, N 7)" ;;
    terrain.hf) want="terrain.hf, 257 x 257 heights at 4 ft" ;;
    tilemap) want="tilemap, 128 x 128 cells" ;;
    *) want="$f, " ;;
  esac
  case $out in *"$user/$f: $want"*) ;; *) echo "unexpected summary of $f: $out"; fail=1 ;; esac
done

# The per-user folder holds only what the editor saved; over the game data
# it is a whole track. Without BK_HOME it cannot be read so, and says why.
out=$("$exe" check "$user") || { echo "check of the per-user folder failed: $out"; fail=1; }
case $out in *"track 'Quarry Bend', 257x257 heights"*) ;; *) echo "unexpected summary: $out"; fail=1 ;; esac
if out=$(env -u BK_HOME "$exe" check "$user"); then echo "accepted without BK_HOME: $out"; fail=1; fi
case $out in *"set BK_HOME"*) ;; *) echo "no reason without BK_HOME: $out"; fail=1 ;; esac

# Malformed files: refused with the reader's own reason.
bad=$dir/bad/quarrybend
mkdir -p "$bad"
check_bad() {  # file, content (printf format), expected reason
  printf "$2" >"$bad/$1"
  local out
  if out=$("$exe" check "$bad/$1"); then echo "malformed $1 accepted: $out"; fail=1; fi
  case $out in *"$3"*) ;; *) echo "no '$3' for $1: $out"; fail=1 ;; esac
  rm -f "$bad/$1"
}
check_bad billboards '[1 0 2] 3 1 a.png\n[1 0 nan] 3 1 b.png\n' "billboards line 2: entry 2"
check_bad statues '[1 0 2] 0 a.jm null null\n[1 0' "statues line 2: entry 2"
check_bad timing_gates 'checkpoints:\n20 [1 2 3] [1 0 0]\n20 [4 5' "gate 1 is cut short: the file ends after its y"
check_bad lighting 'shine 1\n' "Unknown identifier 'shine'"
# Damage is named for what is there: a NUL byte, a word for a number.
check_bad lighting 'near_plane 0.5\n\0\0\0\nfar_plane 100\n' "lighting line 2: holds a NUL byte"
check_bad timing_gates 'checkpoints:\n20 [1 2 3] [1 0 0]\n20 [4 abc 6] [1 0 0]\n' "line 3: gate 1 has 'abc' where its y belongs"
check_bad timing_gates 'startinggate:\n[1 0 2] 0\n\0\n' "timing_gates line 3: holds a NUL byte"
check_bad timing_gates '\0\001\177ELF\n' "timing_gates line 1: holds a NUL byte"
# The faults the game's log names, named alike by check, with the line.
check_bad lighting 'near_plane 1\nsun_vector [ 0.45 zz 0.35 ]\n' "lighting line 2: sun_vector takes [ x y z ]"
check_bad lighting 'sun_color [ -1 0.96 99 ]\n' "lighting line 1: sun_color has -1, outside 0 to 16"
check_bad lighting 'fog [ 0.5 0.5 ] 0.01\n' "lighting line 1: fog takes [ r g b ] density"
check_bad lighting 'near_plane abc\n' "lighting line 1: near_plane takes a number"
check_bad lighting 'flare_element [ 0 x ]\n' "lighting line 1: flare_element takes"
check_bad lighting 'dynamic_lighting yes\n' "lighting line 1: dynamic_lighting takes a whole number"
check_bad lighting 'flare_element [0 0] [1 1 1] 1 a.png\n' "lighting line 1: 1 flare elements have no flare_point"
check_bad cameras 'fov sixty\naddcamera 1 2 3\n' "cameras line 1: fov has 'sixty' where its number 1 belongs"
check_bad statues '[1 0 2] 0 @nomodel.jm null null\n' "statues line 1: entry 1's model '@nomodel.jm' is not found"
check_bad billboards '[' "billboards line 1: entry 1 is cut short: the file ends after its '['"
# The normal lap of a sample track's timing_gates cut by 3 bytes.
head -c -3 "$data/quarrybend/timing_gates" >"$dir/cut_gates"
check_bad timing_gates "$(cat "$dir/cut_gates")" "timing_gates line 21: gate 6 is never in the normal lap"
# A tile index past the tiles of the tileinfo beside it.
head -c 65536 /dev/zero >"$bad/tilemap"
printf '\310' | dd of="$bad/tilemap" bs=1 seek=7 conv=notrunc 2>/dev/null
printf '8 4 0 1\n' >"$bad/terrain.hf"
cp "$data/quarrybend/tileinfo" "$bad/tileinfo"
if out=$("$exe" check "$bad/tilemap"); then echo "a tilemap naming tile 200 accepted: $out"; fail=1; fi
case $out in *"a cell names tile 200, but tileinfo beside it has 17 tiles"*) ;; *) echo "no reason for tile 200: $out"; fail=1 ;; esac
rm -f "$bad/tilemap" "$bad/terrain.hf" "$bad/tileinfo"
# A cut terrain.png: the loader's own reason.
head -c 3000 "$data/quarrybend/terrain.png" >"$bad/terrain.png"
if out=$("$exe" check "$bad/terrain.png"); then echo "a cut terrain.png accepted: $out"; fail=1; fi
case $out in *"truncated"*) ;; *) echo "no word of the cut terrain.png: $out"; fail=1 ;; esac
rm -f "$bad/terrain.png"
# The per-user folder itself is no track.
if out=$("$exe" check "$dir/xdg/Brakkan"); then echo "the per-user folder taken as a track: $out"; fail=1; fi
case $out in *"not a track folder: it holds no terrain.hf"*) ;; *) echo "no reason for the per-user folder: $out"; fail=1 ;; esac
check_bad terrain.hf '7 0 1 0\n' "Bad height field parameters line 1: the spacing is 0"
check_bad terrain.hf '7 4 0 1\n:abc' "too short for a 257 x 257 grid"
head -c 1000 /dev/zero >"$bad/tilemap"
if out=$("$exe" check "$bad/tilemap"); then echo "a short tilemap accepted: $out"; fail=1; fi
case $out in *"1000 bytes; a tilemap holds 4^n bytes"*) ;; *) echo "no reason for the short tilemap: $out"; fail=1 ;; esac
# A tilemap whose size does not match the terrain.hf beside it.
head -c 65536 /dev/zero >"$bad/tilemap"
printf '7 4 0 1\n' >"$bad/terrain.hf"
if out=$("$exe" check "$bad/tilemap"); then echo "a mismatched tilemap accepted: $out"; fail=1; fi
case $out in *"terrain.hf beside it has n 7"*) ;; *) echo "no reason for the mismatched tilemap: $out"; fail=1 ;; esac
[ $fail = 0 ] && echo "bkdata track files ok"
exit $fail
