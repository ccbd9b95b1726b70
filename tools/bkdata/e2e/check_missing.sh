#!/usr/bin/env bash
# bkdata check names a file it can't open by why it can't, whatever kind
# its name would make it; a file that is there but of no known kind is
# named "no reader", which is no fault; a name whose ".gz" variant is there
# goes to its reader.
set -u
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
unset BK_HOME

expect() {  # path, expected line, expected exit code
  local out rc
  out=$("$exe" check "$1" 2>&1)
  rc=$?
  [ "$rc" = "$3" ] || { echo "check $1: exit $rc, expected $3: $out"; fail=1; }
  case $out in *"$2"*) ;; *) echo "check $1: '$out' lacks '$2'"; fail=1 ;; esac
}

for name in /nonexistent /nonexistent.bkdemo /nonexistent.png /nonexistent.saf "$dir/none/config"; do
  expect "$name" "$name: can't open: No such file or directory" 1
done
printf 'x' >"$dir/notes.unknown"
expect "$dir/notes.unknown" "no reader for this kind of file" 0
"$exe" demo 6 "$dir/v6.bkdemo" >/dev/null && gzip "$dir/v6.bkdemo"
expect "$dir/v6.bkdemo" "demo version 6" 0
exit $fail
