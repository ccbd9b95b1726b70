#!/usr/bin/env bash
# Every track text file damaged the same five ways (a NUL byte in a number,
# junk after the numbers, the last line without its line end, an over-long
# line, lone "\r" line ends), through bkdata check and the real game: the
# game's log line and the check's line are the same words, and the check
# exits 1 exactly where the game reads a line otherwise than it stands or
# stops reading the file. A last line without its line end is read as it
# stands and noted: exit 0. A file in "\r" line ends reads as it stands.
. "$(dirname "$0")/beside_game.sh"

# Damages FILE (named by its kind, KIND_OF) the way KIND says: each file's
# own place for a NUL byte in a number, junk after its numbers, and an
# over-long line.
damage() {  # kind, file kind, path
  python3 - "$@" <<'PY'
import sys
kind, which, path = sys.argv[1:]
data = open(path, 'rb').read()
lines = data.split(b'\n')
# (line index, old, new) for the NUL in a number and for the junk; the line
# an over-long line goes before, and how long it is.
places = {
    'terrain.hf': ((0, b'16.614538', b'16.61453\0'), (0, b'16.614538', b'16.614538 junk'), 1, 5000),
    'tileinfo': ((7, b'roll_resist 6 18 40', b'roll_resist 6 18 4\0'), (2, b'slip_function 1', b'slip_function 1 junk'), 1, 1100),
    'lighting': ((4, b'near_plane 0.5', b'near_plane 0.\0'), (4, b'near_plane 0.5', b'near_plane 0.5 junk'), 1, 5000),
    'cameras': ((2, b' 12.000000 ', b' 12.00000\0 '), (1, b'fov 50', b'fov 50 junk'), 1, 5000),
    'timing_gates': ((10, b'30.000000', b'30.00000\0'), (1, b'-2.891461', b'-2.891461junk'), 1, 5000),
    'statues': ((2, b'-1.200000', b'-1.20000\0'), (2, b'-1.200000', b'-1.200000junk'), 1, 5000),
    'billboards': ((2, b'24.000000', b'24.00000\0'), (0, b'0.600000', b'0.600000junk'), 1, 5000),
    'flaggers': ((4, b' 0.5 ', b' 0.\0 '), (4, b'-1 -1 @', b'-1 -1junk @'), 4, 5000),
    'flagger_green.seq': ((1, b'4 4 16 1', b'4 4 1\0 1'), (1, b'4 4 16 1', b'4 4 16 1junk'), 3, 5000),
    'lines_novice': ((4, b'.', b'\0'), (4, b'', b' junk'), 4, 5000),
}
nul, junk, at, length = places[which]
if kind in ('nul', 'junk'):
    i, old, new = nul if kind == 'nul' else junk
    assert old in lines[i] or old == b'', (which, kind, lines[i])
    lines[i] = lines[i].replace(old, new, 1) if old else lines[i] + new
    data = b'\n'.join(lines)
elif kind == 'unended':
    data = data[:-1]
elif kind == 'long':
    filler = b'PNG ' + b'x' * length if which.endswith('.seq') else b'x' * length
    lines[at:at] = [filler]
    if which.endswith('.seq'):
        del lines[at + 1]
    data = b'\n'.join(lines)
elif kind == 'cr':
    data = data.replace(b'\n', b'\r')
open(path, 'wb').write(data)
PY
}

main_files="terrain.hf tileinfo lighting cameras timing_gates statues billboards flaggers flagger_green.seq"

# Two copies in the per-user folder: "qb" with every file but the robots'
# lines damaged (its flaggers name its own flagger_green.seq), "ql" with its
# lines_novice damaged: damaged gates would keep the lines from being read.
make_copies() {  # kind
  rm -rf "$user/qb" "$user/ql"
  cp -r "$src" "$user/qb"
  cp -r "$src" "$user/ql"
  sed -i 's#@quarrybend/flagger_green.seq#@qb/flagger_green.seq#' "$user/qb/flaggers"
  for f in $main_files; do damage "$1" "$f" "$user/qb/$f"; done
  damage "$1" lines_novice "$user/ql/lines_novice"
}

# The game on a copy until it has raced on it or refused it; its log kept
# as $2.
run_game() {  # track, log copy
  what=$kind race_on "$1"
  cp "$log" "$2"
}

# What each damage gives: kind|file|the game's log line; the check says
# the same words ("note: " for "Note: "). USER stands for the per-user
# folder. A file in "\r" line ends gives no line: it reads as it stands.
rows=$(cat <<'EOF'
nul|terrain.hf|Warning: terrain.hf line 1: holds a NUL byte: the header's numbers are read up to it
nul|tileinfo|tileinfo warning: the line holds a NUL byte and is skipped (line 8)
nul|lighting|Warning: lighting line 5: holds a NUL byte; the line is skipped
nul|cameras|Warning: cameras line 3: holds a NUL byte; the line is skipped
nul|timing_gates|Warning: timing_gates line 11: holds a NUL byte; the rest of the file is not read
nul|statues|Warning: statues line 3: holds a NUL byte; the rest of the file is not read
nul|billboards|Warning: billboards line 3: holds a NUL byte; the rest of the file is not read
nul|flaggers|Warning: flaggers line 5: holds a NUL byte; the rest of the file is not read
nul|flagger_green.seq|Bad .seq header in '@qb/flagger_green.seq' line 2: it has a NUL byte right after its ticks per step
nul|lines_novice|Lines file 'USER/ql/lines_novice' line 5: a NUL byte
junk|terrain.hf|Warning: terrain.hf line 1: 'junk' after the header's 4 numbers is not read
junk|tileinfo|tileinfo warning: slip_function has 'junk' after its 1 number: the rest of the line is not read (line 3)
junk|lighting|Warning: lighting line 5: 'junk' after near_plane's value is not read
junk|cameras|Warning: cameras line 2: fov has 'junk' after its 1 number: the rest of the line is not read
junk|timing_gates|Warning: timing_gates line 2: starting gate 1 has 'junk' right after its angle, which is read as its model
junk|statues|Warning: statues line 3: entry 3 has 'junk' right after its angle; the rest of the file is not read
junk|billboards|Warning: billboards line 1: entry 1 has 'junk' right after its aspect; the rest of the file is not read
junk|flaggers|Warning: flaggers line 5: course flagger 1 has 'junk' right after its gate 4; the rest of the file is not read
junk|flagger_green.seq|Bad .seq header in '@qb/flagger_green.seq' line 2: it has 'junk' right after its loop flag
junk|lines_novice|Lines file 'USER/ql/lines_novice' line 5: segment 0 record 0 is malformed: a sample is not five finite numbers
unended|terrain.hf|Note: terrain.hf line 1: '7 4.000000 -3.172451 16.614538' has no line end: the file may be cut short
unended|tileinfo|Note: tileinfo line 186: 'addtile' has no line end: the file may be cut short
unended|lighting|Note: lighting line 11: 'flare_vector [ 0.45 0.8 0.35 ]' has no line end: the file may be cut short
unended|cameras|Note: cameras line 15: 'addcamera 663.101103 16.000000 354.98454...' has no line end: the file may be cut short
unended|timing_gates|Note: timing_gates line 21: '0 1 2 3 4 5 6 ' has no line end: the file may be cut short
unended|statues|Note: statues line 11: '[833.973938 4.000000 558.304077] 3.50000...' has no line end: the file may be cut short
unended|billboards|Note: billboards line 24: '[605.771912 0.000000 153.317352] 24.0000...' has no line end: the file may be cut short
unended|flaggers|Note: flaggers line 6: '[422.303913 0 214.766396] 6 0.5 5 4 -1 -...' has no line end: the file may be cut short
unended|flagger_green.seq|Note: '@qb/flagger_green.seq' line 7: 'PNG @quarrybend/flagger_green_3.png' has no line end: the file may be cut short
unended|lines_novice|Note: Lines file 'USER/ql/lines_novice' line 2897: '[690.158264 7.469635 314.427399] 29.7472...' has no line end: the file may be cut short
long|terrain.hf|Warning: terrain.hf line 2: 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' after the header is not read
long|tileinfo|tileinfo warning: the line is longer than 1024 bytes and is skipped (line 2)
long|lighting|Warning: lighting line 2: is longer than 4096 bytes; the line is skipped
long|cameras|Warning: cameras line 2: is longer than 4096 bytes; the line is skipped
long|timing_gates|Warning: timing_gates line 2: is longer than 4096 bytes; the rest of the file is not read
long|statues|Warning: statues line 2: is longer than 4096 bytes; the rest of the file is not read
long|billboards|Warning: billboards line 2: is longer than 4096 bytes; the rest of the file is not read
long|flaggers|Warning: flaggers line 5: is longer than 4096 bytes; the rest of the file is not read
long|flagger_green.seq|Error reading .seq '@qb/flagger_green.seq' line 4: the PNG name of frame 0 is longer than 1023 bytes
long|lines_novice|Lines file 'USER/ql/lines_novice' line 5: a line of more than 4096 bytes
EOF
)
rows=${rows//USER/$user}

# The check's words for a line of the game's log.
check_words() { case $1 in "Note: "*) echo "note: ${1#Note: }" ;; *) echo "$1" ;; esac; }
# The lines a reader writes into the game's log, without the log's clock.
reader_lines() {
  sed -e 's/^\[[0-9:.]*\] //' "$1" |
    grep -E "^(Warning: |Note: |tileinfo warning: |Error reading |Bad \.seq |Lines file |Can't read |EOF while )"
}

for kind in nul junk unended long cr; do
  make_copies "$kind"
  "$bkdata" check "$user/qb" >check_qb.txt 2>&1
  rc_qb=$?
  "$bkdata" check "$user/ql" >check_ql.txt 2>&1
  rc_ql=$?
  run_game qb game_qb.txt
  run_game ql game_ql.txt
  want_qb=0 want_ql=0
  for f in $main_files lines_novice; do
    copy=qb prefix=$user/qb
    [ "$f" = lines_novice ] && copy=ql prefix=$user/ql/lines_novice
    warned=0
    while IFS='|' read -r k file said; do
      [ "$k" = "$kind" ] && [ "$file" = "$f" ] || continue
      case $said in "Note: "*) ;; *) warned=1 ;; esac
      grep -qF -- "$said" "game_$copy.txt" || bad "$kind $f: the game's log lacks '$said'"
      grep -qF -- "$prefix: $(check_words "$said")" "check_$copy.txt" || bad "$kind $f: the check lacks '$said'"
    done <<<"$rows"
    [ "$copy" = qb ] && [ $warned = 1 ] && want_qb=1
    [ "$copy" = ql ] && [ $warned = 1 ] && want_ql=1
    # The file alone: exit 1 exactly where the game reads it otherwise than
    # it stands or stops reading it.
    "$bkdata" check "$user/$copy/$f" >alone.txt 2>&1
    rc=$?
    [ "$rc" = "$warned" ] || bad "$kind $f alone: exit $rc, want $warned: $(cat alone.txt)"
  done
  [ "$rc_qb" = "$want_qb" ] || bad "$kind: the check of qb exits $rc_qb, want $want_qb: $(cat check_qb.txt)"
  [ "$rc_ql" = "$want_ql" ] || bad "$kind: the check of ql exits $rc_ql, want $want_ql: $(cat check_ql.txt)"
  # The same words both ways: each reader line of the game's log is a line
  # of the check, and each line the check has from the readers is in the
  # game's log.
  for copy in qb ql; do
    while IFS= read -r line; do
      grep -qF -- "$(check_words "$line")" "check_$copy.txt" || bad "$kind $copy: the game said '$line', the check did not"
    done < <(reader_lines "game_$copy.txt")
    while IFS= read -r line; do
      # The folder's lines and its lines files': the check's own summaries
      # aside, the readers' words.
      case $line in
        "$user/$copy: "*) line=${line#"$user/$copy: "} ;;
        "$user/$copy/lines_"*) line=${line#"$user/$copy/lines_"*": "} ;;
        *) continue ;;
      esac
      case $line in "track '"* | *" above: the game would"* | "note: no timing gates in effect"* | "lines, "*) continue ;; esac
      case $line in "note: "*) line="Note: ${line#note: }" ;; esac
      grep -qF -- "$line" "game_$copy.txt" || bad "$kind $copy: the check said '$line', the game did not"
    done <"check_$copy.txt"
  done
  echo "$kind: the game and the check say the same, $(reader_lines game_qb.txt | wc -l) + $(reader_lines game_ql.txt | wc -l) lines"
done
[ $fail = 0 ] && echo "damaged track files: the game and bkdata check say the same words"
exit $fail
