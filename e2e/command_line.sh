#!/usr/bin/env bash
# Command-line errors: brakkan prints one line on standard error and exits 1.
# A mistyped word is named before the log is begun, so the last run's
# lastlog.txt stays, and before anything opens the display or the sound,
# whose libraries would have words of their own on standard error. A
# refused number says what its option takes. An unknown --track and data
# without any track end the same way once the window is open, which is
# closed in order, and are logged. A number clamped into its option's range
# is taken and said, with the value taken, on standard error and in the
# log. "--open-home" among other options opens the per-user folder and ends
# with 0, also before any window. The config stays as it was throughout.
set -u
exe=$1
data=$2
. "$(dirname "$0")/lib.sh"
enter_temp_home

fail() { echo "$*"; cat err.txt 2>/dev/null; cat log.txt 2>/dev/null; exit 1; }

home=$dir/xdg/Brakkan
mkdir -p "$home"
printf 'video_mode=Windowed\nxres=320\nyres=240\n' >config.before
printf 'the last run\n' >log.before

# Runs brakkan with the arguments after the first; checks exit code 1, the
# stderr line $1, the config unchanged, and either (a word refused) the last
# run's log untouched, or (--window: refused once the window is open) the
# line in a log of its own and the window closed in order. A refused word
# is judged with XDG_RUNTIME_DIR unset: a display or sound library that
# looked for it would say so on standard error.
check_refused() {
  local line=$1 window=no
  shift
  [ "$1" = --window ] && { window=yes; shift; }
  cp config.before "$home/config"
  cp log.before "$home/lastlog.txt"
  if [ "$window" = no ]; then
    env -u XDG_RUNTIME_DIR timeout "$hang_seconds" "$exe" "$@" </dev/null >/dev/null 2>err.txt
  else
    timeout "$hang_seconds" "$exe" "$@" </dev/null >/dev/null 2>err.txt
  fi
  local rc=$?
  [ "$rc" = 1 ] || fail "$*: exit code $rc, expected 1"
  [ "$(cat err.txt)" = "$line" ] || fail "$*: stderr '$(cat err.txt)', expected '$line'"
  cp "$home/lastlog.txt" log.txt 2>/dev/null
  if [ "$window" = no ]; then
    cmp -s log.before log.txt || fail "$*: the last run's log was replaced"
  else
    grep -q -F -- "$line" log.txt || fail "$*: '$line' not in the log"
    grep -q 'Window shutdown complete' log.txt || fail "$*: the window was not closed in order"
    grep -q 'Writing config files' log.txt && fail "$*: the config was written"
  fi
  cmp -s config.before "$home/config" || fail "$*: the config changed"
  return 0
}

check_refused "bad option '--editor=1' (brakkan --help lists the options)" --editor=1
check_refused "Bad arg for --texture-detail: takes a whole number from 0 to 4, not 'x'" --texture-detail x
check_refused "Bad arg for --width: takes a whole number from 1 to 16384, not '-5'" --width -5
check_refused "Bad arg for --width: takes a whole number from 1 to 16384, not '0'" --width 0
check_refused "Bad arg for --height: takes a whole number from 1 to 16384, not '99999'" --nosound --height 99999
check_refused "Bad arg for --zdepth: takes 16, 24 or 32, not 'abc'" --zdepth=abc
check_refused "Bad arg for --lock-fps: takes 0 (no cap) or a number from 1 to 1000, not 'nan'" --lock-fps nan
check_refused "Bad arg for --fake-lag: takes a number of milliseconds from 0 to 1000, none given" --fake-lag
check_refused "Bad arg for --track" --nosound --track
check_refused "Bad arg for --width: takes a whole number from 1 to 16384, not '0'" --erode 1e20 --width 0
check_refused "Too many files!" one.bkdemo two.bkdemo
check_refused "Bad arg for --connect: takes HOST or HOST:PORT (PORT a whole number from 1 to 65535), at most 126 characters, not '127.0.0.1:-1'" --connect 127.0.0.1:-1
check_refused "Unknown track 'nosuch'" --window --nosound --track nosuch

# Numbers out of their options' ranges are clamped and said, each with the
# value taken, before a run that then ends on its unknown track.
cp config.before "$home/config"
timeout "$hang_seconds" "$exe" --nosound --erode 1e20 --fake-lag 1e20 --texture-detail -5 --roostfrequency -5 \
  --track nosuch </dev/null >/dev/null 2>err.txt
rc=$?
[ "$rc" = 1 ] || fail "clamped values: exit code $rc, expected 1"
cp "$home/lastlog.txt" log.txt
for line in "--erode 1e20: takes a number from 0 to 100, 100 taken" \
  "--fake-lag 1e20: takes a number of milliseconds from 0 to 1000, 1000 taken" \
  "--texture-detail -5: takes a whole number from 0 to 4, 0 taken" \
  "--roostfrequency -5: takes a whole number from 0 to 1000, 0 taken"; do
  grep -qxF -- "$line" err.txt || fail "clamped values: '$line' not on standard error"
  grep -qF -- "] $line" log.txt || fail "clamped values: '$line' not in the log"
done
cmp -s config.before "$home/config" || fail "clamped values: the config changed"

# --help, even among other options and with no game data to be found:
# the usage on standard output, nothing on standard error, exit 0, and
# nothing written.
rm -f "$home/lastlog.txt"
env -u BK_HOME timeout "$hang_seconds" "$exe" --nosound --help --width -5 </dev/null >out.txt 2>err.txt
rc=$?
[ "$rc" = 0 ] || fail "--help: exit code $rc, expected 0"
[ -s err.txt ] && fail "--help: wrote to standard error"
head -n 1 out.txt | grep -q '^usage: brakkan' || fail "--help: no usage line: $(head -n 2 out.txt)"
for option in '--help' '--track NAME' '--width N' '--record-audio FILE' '--open-home'; do
  grep -q -F -- "  $option " out.txt || fail "--help: no line for $option"
done
[ -e "$home/lastlog.txt" ] && fail "--help: a log was written"

# A bad option where there is no game data to be found: the option is
# named, not the missing data.
mkdir nodata
for args in "--bogus" "--nosound --bogus" "one.bkdemo two.bkdemo" "--width"; do
  # shellcheck disable=SC2086
  BK_HOME=$dir/nodata timeout "$hang_seconds" "$exe" $args </dev/null >/dev/null 2>err.txt
  rc=$?
  [ "$rc" = 1 ] || fail "$args without data: exit code $rc, expected 1"
  grep -q "Can't find game data" err.txt && fail "$args without data: the data was named, not the option"
  case $args in
    *--bogus) want="bad option '--bogus' (brakkan --help lists the options)" ;;
    *two.bkdemo) want="Too many files!" ;;
    *) want="Bad arg for --width: takes a whole number from 1 to 16384, none given" ;;
  esac
  [ "$(cat err.txt)" = "$want" ] || fail "$args without data: stderr '$(cat err.txt)', expected '$want'"
done

# Game data without any track folder: the archive and everything else but
# the sample track.
mkdir notracks
ln -s "$data"/* notracks/
rm notracks/quarrybend
export BK_HOME=$dir/notracks
check_refused "No tracks found" --window --nosound
export BK_HOME=$data

# --open-home after other options: the opener runs, no window, exit 0.
mkdir bin
cat >bin/xdg-open <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" >>"$HOME/opened.txt"
SCRIPT
chmod +x bin/xdg-open
cp config.before "$home/config"
rm -f "$home/lastlog.txt"
PATH=$dir/bin:$PATH timeout "$hang_seconds" "$exe" --nosound --open-home --width -5 </dev/null >/dev/null 2>err.txt
rc=$?
[ "$rc" = 0 ] || fail "--open-home among others: exit code $rc, expected 0"
[ "$(cat opened.txt 2>/dev/null)" = "$home" ] || fail "--open-home among others: opened '$(cat opened.txt 2>/dev/null)'"
grep -q 'Creating window' "$home/lastlog.txt" && fail "--open-home among others: a window was opened"
cmp -s config.before "$home/config" || fail "--open-home among others: the config changed"
exit 0
