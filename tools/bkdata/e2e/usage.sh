#!/usr/bin/env bash
# bkdata --help and bkdata help list every command with what it does on
# standard output (exit 0); a word that is no command or option is named on
# standard error with a pointer to --help (exit 2), as is a command given
# the wrong arguments, with its own usage line.
set -u
exe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

for word in --help help; do
  "$exe" $word >"$dir/out" 2>"$dir/err"
  rc=$?
  [ "$rc" = 0 ] || problem "$word: exit code $rc, want 0"
  [ -s "$dir/err" ] && problem "$word: wrote to standard error: $(head -n 2 "$dir/err")"
  head -n 1 "$dir/out" | grep -q '^usage: bkdata ' || problem "$word: no usage line: $(head -n 1 "$dir/out")"
  # Each command on a line of its own, with a line of what it does after it.
  for command in digest pack list check image track newtrack demo bike shapes sounds build seeds lines record scramble; do
    grep -A1 "^  bkdata $command " "$dir/out" | tail -n 1 | grep -q '^      [a-z]' ||
      problem "$word: no line for $command with what it does"
  done
done

# Run with the arguments after the first; want exit code 2, nothing on
# standard output, and standard error holding the first argument and the
# pointer to --help.
refused() {
  local want=$1
  shift
  "$exe" "$@" >"$dir/out" 2>"$dir/err"
  local rc=$?
  [ "$rc" = 2 ] || problem "$*: exit code $rc, want 2"
  [ -s "$dir/out" ] && problem "$*: wrote to standard output: $(head -n 2 "$dir/out")"
  grep -q -F -- "$want" "$dir/err" || problem "$*: standard error does not say \"$want\": $(head -n 2 "$dir/err")"
  grep -q -F -- "bkdata --help" "$dir/err" || problem "$*: no pointer to --help: $(head -n 2 "$dir/err")"
}
refused "bad option '--bogus'" --bogus
refused "no command 'bogus'" bogus
refused "no command ''" ""
refused "usage: bkdata COMMAND"
refused "usage: bkdata digest FILE" digest
refused "usage: bkdata check FILE..." check
# After a command a word starting with "--" is an option, never a file
# name: one the command does not take is refused with its usage.
refused "bad option '--frob'" check --frob
refused "usage: bkdata check FILE..." check "$dir/x.png" --frob
refused "bad option '--frob'" lines --frob
refused "bad option '--'" digest --
refused "bad option '--bogus'" newtrack a b c --bogus

# COMMAND --help: that command's usage and what it does, on standard
# output, and nothing run.
for command in check lines newtrack digest build; do
  (cd "$dir" && "$exe" $command --help) >"$dir/out" 2>"$dir/err"
  rc=$?
  [ "$rc" = 0 ] || problem "$command --help: exit code $rc, want 0"
  [ -s "$dir/err" ] && problem "$command --help: wrote to standard error: $(head -n 2 "$dir/err")"
  head -n 1 "$dir/out" | grep -q "^usage: bkdata $command " || problem "$command --help: no usage line: $(head -n 1 "$dir/out")"
  [ "$(wc -l <"$dir/out")" = 2 ] || problem "$command --help: want the usage and what it does: $(cat "$dir/out")"
done
[ -e "$dir/--help" ] && problem "build --help made a folder named --help"

# A file named like an option is reached by its path.
printf 'x' >"$dir/--frob"
(cd "$dir" && "$exe" check ./--frob) >"$dir/out" 2>"$dir/err"
grep -q -F "./--frob: no reader" "$dir/out" || problem "check ./--frob: $(cat "$dir/out" "$dir/err")"
exit $fail
