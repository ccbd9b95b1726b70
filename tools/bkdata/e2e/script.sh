#!/usr/bin/env bash
# bkdata check compiles a track script: the sample track's frills.js passes
# with its size; a script with a syntax error is refused with the engine's
# message and its line, and so is one holding a NUL byte with other bytes
# after it or bytes that are no UTF-8; NULs that only end it end its text.
set -u
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

"$exe" track quarrybend "$dir" >/dev/null || problem "track failed"
out=$("$exe" check "$dir/quarrybend/frills.js")
[ $? -eq 0 ] || problem "frills.js refused: $out"
case $out in *": script, "*" bytes") ;; *) problem "unexpected: $out" ;; esac

printf 'var a = 1;\nbk.message("x";\n' >"$dir/bad.js"
out=$("$exe" check "$dir/bad.js")
[ $? -eq 1 ] || problem "bad.js accepted: $out"
case $out in *SyntaxError*"line 2"*) ;; *) problem "no error with its line: $out" ;; esac

# A NUL byte, or bytes that are no UTF-8, are refused on the line they
# stand on, in the words the game logs for them (after "javascript error:
# FILE:LINE: "): the game's loader and the check share the test. Each case:
# the sound lines before the bad one, the bad line (printf), the words.
while IFS='|' read -r name before bad want; do
  { for ((k = 1; k <= before; k++)); do printf 'bk.message("line %d");\n' $k; done; printf "$bad"; } >"$dir/$name.js"
  out=$("$exe" check "$dir/$name.js")
  [ $? -eq 1 ] || problem "$name.js accepted: $out"
  [ "$out" = "$dir/$name.js: SyntaxError: $want" ] || problem "$name.js: want '$want', got: $out"
done <<'EOF'
nul11|10|\0bk.tic_handler = function () {};\n|NUL byte in source (line 11)
nul4|3|var b = [1, 2\0, 3];\n|NUL byte in source (line 4)
nulnl|3|\0\0\n|NUL byte in source (line 4)
bad1|0|var a = '\377';\n|source decode failed (line 1)
bad4|3|// caf\351\n|source decode failed (line 4)
bad10|9|// \342\202\n|source decode failed (line 10)
bad20|19|var s = "\300";\n|source decode failed (line 20)
EOF

# NULs with nothing but NULs after them end the text, as the game reads
# it: the script is taken, with a note naming the line they start on.
{ printf 'bk.message("line 1");\n'; printf 'bk.message("line 2");\0\0\0'; } >"$dir/padded.js"
out=$("$exe" check "$dir/padded.js")
[ $? -eq 0 ] || problem "padded.js refused: $out"
for want in "$dir/padded.js: note: $dir/padded.js:2: the script ends at a NUL byte; the 3 NUL bytes from there to the end of the file are not read" \
  "$dir/padded.js: line 2" "$dir/padded.js: script, 46 bytes"; do
  case $out in *"$want"*) ;; *) problem "padded.js: no '$want' in: $out" ;; esac
done

# The top level runs as the game loads it, under the game's load budget of
# CPU time: a loop that never ends there, or a throw, is refused with the
# file, the line and the reason; what it says is shown.
printf '// the frills\nvar n = 0;\nwhile (true) { n++; }\n' >"$dir/endless.js"
printf 'bk.message("hello from the top level");\nthrow new Error("no frills today");\n' >"$dir/throws.js"
for case in "endless.js|stopped: it ran over 2000 ms at line 3" \
  "throws.js|hello from the top level" "throws.js|javascript error: $dir/throws.js:2: Error: no frills today"; do
  file=${case%%|*}
  want=${case#*|}
  out=$("$exe" check "$dir/$file")
  [ $? -eq 1 ] || problem "$file accepted: $out"
  case $out in *"$dir/$file: "*"$want"*) ;; *) problem "$file: no '$want' in: $out" ;; esac
done
exit $fail
