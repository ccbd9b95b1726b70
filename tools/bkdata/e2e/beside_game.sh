# Sourced by the scripts that put damaged copies of the sample track
# through bkdata check and the real game ($1 bkdata, $2 the game data, $3
# the game): a home of their own with the game's window settings, $src the
# sample track, bad to say what went wrong, and race_on.
set -u
bkdata=$1
data=$2
exe=$3
. "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../../e2e/lib.sh"
enter_temp_home
write_windowed_config
src=$data/quarrybend
fail=0
bad() { echo "$*"; fail=1; }

loaded_or_refused() { log_has "Max loading delay" || log_has "Can't load track"; }

# Runs the game on the per-user folder's track $1 until it has raced on it
# or refused it, and ends it; $what names the case in what is said.
race_on() {
  rm -f "$log"
  "$exe" --track "$1" --erode 0 --lock-fps "$locked_fps" </dev/null >/dev/null 2>err.txt &
  local game=$!
  wait_pid=$game wait_until loaded_or_refused || bad "$what: the game neither loaded nor refused $1"
  kill -TERM "$game" 2>/dev/null
  wait_or_kill "$game" "$log" >/dev/null
  sanitizer_quiet || bad "$what: the sanitizers reported on $1: $(head -n 20 err.txt)"
}
