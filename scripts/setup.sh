#!/usr/bin/env bash
# Installs the Debian packages Brakkan needs to build, run and test.
# Quiet and idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  g++ cmake make ninja-build pkg-config
  libsdl2-dev libode-dev duktape-dev libpng-dev zlib1g-dev libgl-dev
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  xvfb xauth libgl1-mesa-dri x11-utils imagemagick xdotool povray
  python3 procps strace xdg-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev lld
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
  else
    echo "setup: missing packages (${missing[*]}) and not root, and sudo is not available" >&2
    exit 1
  fi
fi

# Runs apt-get with the arguments given, quietly. Another package manager
# run holds its lock for a while (the other README command's set-up started
# at the same time, an upgrade, a desktop's updater): wait for it, saying
# so, rather than fail. The lock is a kernel lock on an open file, so it
# goes with the process that holds it and a wait cannot outlast it. Any
# other failure shows apt-get's own messages.
apt_get() {
  local err waited=0
  err=$(mktemp)
  until "${sudo_cmd[@]}" apt-get "$@" >/dev/null 2>"$err"; do
    if ! grep -q 'Could not get lock\|Unable to acquire\|Unable to lock' "$err"; then
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    if [ $((waited % 60)) = 0 ]; then
      if [ "$waited" = 0 ]; then
        echo "setup: waiting for the package manager's lock, which another program holds:" >&2
        grep -m 1 'Could not get lock\|Unable to' "$err" | sed 's/^E: /  /' >&2
      else
        echo "setup: still waiting for the package manager's lock (${waited} s)" >&2
      fi
    fi
    sleep 2
    waited=$((waited + 2))
  done
  rm -f "$err"
  [ "$waited" = 0 ] || echo "setup: the package manager's lock is free; going on" >&2
}

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! apt_get update -qq; then
  echo "setup: apt-get update failed" >&2
  exit 1
fi
if ! apt_get install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "setup: apt-get install failed for: ${missing[*]}" >&2
  exit 1
fi
