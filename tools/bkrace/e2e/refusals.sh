#!/usr/bin/env bash
# bkrace on the generated data: a race that cannot end within its tick
# budget exits 1 with its message and writes nothing (no results, no
# standings); bad command lines and unknown tracks or series exit 1 with a
# message.
set -u
exe=$1
data=$2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail=0
export BK_HOME=$data XDG_DATA_HOME=$home

expect_refusal() {  # expected message, arguments...
  local want=$1 err rc
  shift
  err=$("$exe" "$@" 2>&1 >/dev/null)
  rc=$?
  [ $rc -eq 1 ] || { echo "bkrace $*: exit $rc, expected 1"; fail=1; }
  case $err in *"$want"*) ;; *) echo "bkrace $*: '$err' lacks '$want'"; fail=1 ;; esac
}

expect_refusal "no final results after 10 ticks (raise --ticks); nothing written" --riders 4 --laps 2 --ticks 10 quarrybend
# A race given up on still prints the order it had, marked unfinished.
order=$("$exe" --riders 4 --laps 2 --ticks 10 quarrybend 2>/dev/null)
case $order in
  "Unfinished: order after 10 ticks, quarrybend:"*"did not finish"*) ;;
  *) echo "a race given up on printed '$order'"; fail=1 ;;
esac
expect_refusal "no final results after 10 ticks (raise --ticks); nothing written" --series quarrybend_cup --ticks 10
left=$(find "$home" -type f | head -n 5)
[ -z "$left" ] || { echo "files written by a race without results: $left"; fail=1; }

# A track without timing gates has no laps: the game rides it untimed, but
# a race here must end, so it is refused at once,
# with the line that ended the reading, rather than run out of ticks.
gated=$(mktemp -d)
trap 'rm -rf "$home" "$gated"' EXIT
ln -s "$data"/* "$gated/"
rm "$gated/quarrybend"
cp -r "$data/quarrybend" "$gated/quarrybend"
printf 'garbage\n' >"$gated/quarrybend/timing_gates"
# The reason is said once, by the console line; bkrace's own line ends it.
gateless="laps are not timed, the race has no finish and robots wait at the gate: no robots' lines are read
bkrace: can't race track 'quarrybend': no race on it can end; nothing written"
BK_HOME=$gated expect_refusal "bkrace: Track \"quarrybend\": no timing gates in effect (timing_gates line 1: starts with 'garbage', not 'startinggate:' or 'checkpoints:'): $gateless" --riders 4 --laps 1 quarrybend
: >"$gated/quarrybend/timing_gates"
BK_HOME=$gated expect_refusal "bkrace: Track \"quarrybend\": no timing gates in effect (timing_gates: the file is empty): $gateless" --riders 4 --laps 1 quarrybend
left=$(find "$home" -type f | head -n 5)
[ -z "$left" ] || { echo "files written by a race without gates: $left"; fail=1; }

expect_refusal "--riders takes a whole number from 1 to 160, not 'many'" --riders many quarrybend
expect_refusal "--ticks needs a value" quarrybend --ticks
expect_refusal "unknown option '--fast' (bkrace --help lists the options)" --fast quarrybend
# The usage asked for: on standard output, exit 0, with no data looked for.
out=$(env -u BK_HOME "$exe" --riders 2 --help 2>"$home/help.err")
rc=$?
[ $rc -eq 0 ] || { echo "bkrace --help: exit $rc, expected 0"; fail=1; }
[ -s "$home/help.err" ] && { echo "bkrace --help: said on standard error: $(cat "$home/help.err")"; fail=1; }
rm -f "$home/help.err"
case $out in "usage: bkrace"*"--ticks T"*"--help"*) ;; *) echo "bkrace --help: '$out' is not the usage"; fail=1 ;; esac
expect_refusal "usage: bkrace" --laps 2
expect_refusal "a race needs laps or minutes" --laps 0 quarrybend
expect_refusal "can't load track 'nowhere'" --ticks 10 nowhere
expect_refusal "no series 'nothing' in the data" --series nothing
expect_refusal "takes its track, riders, laps and minutes from the series" --series quarrybend_cup --laps 2
# Without BK_HOME the data root is the program's folder, which holds no game
# data: said with the folder looked in and BK_HOME, before any track is.
root=$(cd "$(dirname "$exe")" && pwd)/
BK_HOME= expect_refusal "bkrace: no game data: BK_HOME is not set and there is no zzzz.saf in '$root'; set BK_HOME to the game data folder" --series quarrybend_cup
BK_HOME=$home expect_refusal "bkrace: no game data: no zzzz.saf in '$home/', the folder BK_HOME names" --ticks 10 quarrybend
exit $fail
