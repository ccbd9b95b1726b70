#!/usr/bin/env bash
# Two bkrace runs in one per-user folder, the first held between its write
# of results.txt and the rename that puts it in place while the second
# writes its own: both succeed and results.txt is one whole file, never the
# first's bytes over the second's. strace stops the first at its first
# fsync, which is the one of its staging file, and it stays stopped until
# the second has ended: no window to catch, so a busy machine holds it as
# surely as an idle one. $3 rounds (1). Skipped without strace.
set -u
exe=$1
data=$2
rounds=${3:-1}
command -v strace >/dev/null || { echo "no strace: skipped"; exit 0; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail=0
export BK_HOME=$data

# Whether results.txt is whole: its header line, the table's title and
# rows, then for each row an empty line, a crossing count and exactly that
# many crossing times, and nothing after; every line ends in CR LF.
whole() {
  python3 - "$1" <<'PY'
import sys
text = open(sys.argv[1], 'rb').read()
def whole():
    if not text.endswith(b'\r\n') or b'\n' in text.replace(b'\r\n', b''):
        return False
    lines = text[:-2].split(b'\r\n')
    if not lines[0].startswith(b'Time=') or b'Best Time' not in lines[1]:
        return False
    at = 2
    rows = 0
    while at < len(lines) and lines[at] != b'':
        if lines[at].count(b' | ') != 5:
            return False
        rows += 1
        at += 1
    for _ in range(rows):
        if at + 1 >= len(lines) or lines[at] != b'':
            return False
        count = int(lines[at + 1])
        at += 2
        times = 0
        while times < count and at < len(lines):
            times += len(lines[at].split())
            at += 1
        if times != count:
            return False
    return rows > 0 and at == len(lines)
sys.exit(0 if whole() else 1)
PY
}

staging() { compgen -G "$home/Brakkan/results.txt*.new" >/dev/null; }

# The poll below pauses by reading with a time-out from a pipe that never
# has data: a sleep would start a process fifty times a second.
exec {idle_fd}<> <(:)
for ((round = 1; round <= rounds; round++)); do
  home=$(mktemp -d "$root/home.XXXX")
  export XDG_DATA_HOME=$home HOME=$home
  # A leak check at exit stops the process to walk it, which a process
  # under strace can't be: it is off for the held writer.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    strace -qq -o "$home.trace" -e trace=fsync -e inject=fsync:signal=SIGSTOP:when=1 \
    "$exe" --riders 1 --laps 1 quarrybend >"$root/a.out" 2>"$root/a.err" &
  a=$!
  # strace says when the stop has taken hold; until then a SIGCONT could
  # come before it and leave the writer stopped for good.
  held=
  until [ -n "$held" ] || ! kill -0 "$a" 2>/dev/null; do
    read -r -t 0.02 -u "$idle_fd" _ || true
    traced=()
    mapfile -t traced 2>/dev/null <"$home.trace"
    [[ "${traced[*]}" == *"--- stopped by SIGSTOP ---"* ]] && held=1
  done
  # strace's child is the writer.
  writer=
  [ -n "$held" ] && read -r writer _ <"/proc/$a/task/$a/children"
  if ! staging; then
    [ -n "$writer" ] && kill -CONT "$writer"
    wait "$a"
    echo "round $round: the first writer (exit $?) never staged results.txt: $(tail -n 3 "$root/a.err")"
    fail=1
    continue
  fi
  "$exe" --riders 3 --laps 1 quarrybend >"$root/b.out" 2>"$root/b.err"
  b_rc=$?
  [ -n "$writer" ] && kill -CONT "$writer"
  wait "$a"
  a_rc=$?
  [ "$a_rc" = 0 ] || { echo "round $round: first writer exit $a_rc: $(tail -n 3 "$root/a.err")"; fail=1; }
  [ "$b_rc" = 0 ] || { echo "round $round: second writer exit $b_rc: $(tail -n 3 "$root/b.err")"; fail=1; }
  whole "$home/Brakkan/results.txt" || { echo "round $round: results.txt spliced:"; od -c "$home/Brakkan/results.txt" | tail -n 5; fail=1; }
  left=$(compgen -G "$home/Brakkan/*.new")
  [ -z "$left" ] || { echo "round $round: staging files left: $left"; fail=1; }
done
[ "$fail" = 0 ] && echo "$rounds rounds: results.txt whole every time, both writers succeeded"
exit $fail
