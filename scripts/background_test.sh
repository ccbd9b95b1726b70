#!/usr/bin/env bash
# to_normal_class (scripts/background.sh) on a tree in the idle class that
# keeps forking while it is raised, from its main thread and from a second
# one: afterwards no thread of the tree is left below the script's class,
# nor of what the tree forks later. Where leaving the idle class is not
# allowed, it must say so by failing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/background.sh

# Started in the normal class and put into the idle class once both its
# threads fork: an idle tree on a busy machine might not get that far.
python3 -c '
import subprocess, threading
def fork_forever():
    while True:
        subprocess.run(["sh", "-c", "sleep 0.05 & wait"])
threading.Thread(target=fork_forever, daemon=True).start()
fork_forever()' &
tree=$!
trap 'stop_background "$tree"' EXIT
while [ "$(ls /proc/"$tree"/task | wc -l)" -lt 2 ]; do sleep 0.01; done
tasks=(/proc/"$tree"/task/*)
to_background_class "${tasks[@]##*/}"

allowed=1
(to_background_class $BASHPID; chrt --other -p 0 $BASHPID && renice -n "$own_nice" -p $BASHPID) >/dev/null 2>&1 ||
  allowed=0
if ! to_normal_class "$tree"; then
  if [ "$allowed" = 0 ]; then
    echo "leaving the idle class is not allowed here, and to_normal_class says so"
    exit 0
  fi
  echo "to_normal_class failed where leaving the idle class is allowed"
  exit 1
fi
if [ "$allowed" = 0 ]; then
  echo "to_normal_class claimed a raise that is not allowed here"
  exit 1
fi
# Each child lives 0.05 s: each look sees a generation forked after the
# raise.
for look in $(seq 5); do
  for pid in $(process_tree "$tree"); do
    for task in /proc/"$pid"/task/*; do
      if in_background_class "$pid" "${task##*/}"; then
        echo "look $look: thread ${task##*/} of $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) is still in the background class"
        exit 1
      fi
    done
  done
  sleep 0.1
done
echo "every thread of a forking tree, and every child forked after, is back in the script's class"
