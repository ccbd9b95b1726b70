#!/usr/bin/env bash
# Runs the game on the sample track and measures its sound on both paths:
# the recording (--record-audio) and the default output as SDL's disk
# driver writes it (SDL_AUDIODRIVER=disk, SDL_DISKAUDIOFILE). Each run is
# ended by SIGTERM, as a player's close is. Two runs a path:
#   race: --lock-fps 32, 25 s of sound: offset, samples at the limits, and
#         the file's last 10 ms (the fade on closing);
#   slow: --lock-fps 5 (every frame 0.2 s, longer than the 0.1 s of note
#         written ahead), 15 s of sound: blocks replaying old sound.
# Figures come from tools/audio_measure.py; the files stay in OUT.
#
# usage: tools/audio_measure.sh BUILD_DIR [OUT]   (BUILD_DIR: a release build)
set -u
build=$(realpath "$1")
out=$(realpath -m "${2:-audio-measure}")
exe=$build/brakkan
data=$build/gamedata
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
. "$here/../race/e2e/lib.sh"
enter_temp_home
fail() { echo "$*"; tail -n 20 "$dir/xdg/Brakkan/lastlog.txt" 2>/dev/null; exit 1; }

# $1 name, $2 frames a second, $3 seconds of sound, $4 path (record|disk)
run() {
  local file=$out/$1.raw per_second
  rm -rf "$dir/xdg" "$file"
  write_windowed_config
  printf 'xres=320\nyres=240\n' >>"$dir/xdg/Brakkan/config"
  if [ "$4" = record ]; then
    per_second=$((88320 * 2))
    "$exe" --track quarrybend --lock-fps "$2" --record-audio "$file" --hidden-hud >/dev/null 2>"$out/$1.err" &
  else
    per_second=$((44100 * 4))
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$file \
      "$exe" --track quarrybend --lock-fps "$2" --hidden-hud >/dev/null 2>"$out/$1.err" &
  fi
  local pid=$!
  wait_pid=$pid wait_until file_has "$file" $(($3 * per_second)) || fail "$1: never held $3 s"
  kill -TERM "$pid"
  wait_or_kill "$pid" "$dir/xdg/Brakkan/lastlog.txt"
  local rc=$?
  [ "$rc" = 0 ] || fail "$1: exit code $rc"
}

for path in record disk; do
  run "race-$path" 32 25 "$path"
  python3 "$here/audio_measure.py" "$out/race-$path.raw" --kind "$path" --tail
  run "slow-$path" 5 15 "$path"
  python3 "$here/audio_measure.py" "$out/slow-$path.raw" --kind "$path" --from 2
done
