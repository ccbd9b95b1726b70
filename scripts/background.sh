# Work the test command runs in the background: started in the scheduler's
# idle class (nice 19 where there is none), so it takes only the processor
# time the build and the tests leave unused, and brought back to the
# script's own class once the script waits for it. An idle-class process
# gets next to nothing for as long as other work holds the cores, so on a
# busy machine what is left in that class may never end.
#
#   . scripts/background.sh
#   ( to_background_class $BASHPID; work ) &   # work, all of it there
#   to_normal_class PID               # PID's tree back to the script's class
#   stop_background PID               # PID's tree ended and waited for

# Moves the threads $@ to the idle class, or to nice 19 where there is none.
# A shell that moves itself first starts all its work there.
to_background_class() {
  local id
  for id in "$@"; do
    chrt --idle -p 0 "$id" >/dev/null 2>&1 || renice -n 19 -p "$id" >/dev/null
  done
}

# The process $1 and all below it, from one listing of the processes.
process_tree() {
  local -A children=()
  local pid parent tree=("$1") i=0
  while read -r pid parent; do children[$parent]+=" $pid"; done < <(ps -e -o pid=,ppid=)
  while [ "$i" -lt "${#tree[@]}" ]; do
    echo "${tree[i]}"
    tree+=(${children[${tree[i]}]:-})
    i=$((i + 1))
  done
}

# Whether process $1 still runs (a zombie has ended).
running() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# The scheduling fields of /proc/$1/stat (or of a thread's, task/ID/stat):
# the 19th, nice, and the 41st, policy (5: idle). Fails once it has ended.
read_class() {
  local fields
  read -r fields 2>/dev/null <"/proc/$1/stat" || return 1
  # From the third field (the state) on, past the name in parentheses.
  read -r -a fields <<<"${fields##*) }"
  nice=${fields[16]} policy=${fields[38]}
}

# The script's own class, the one its work comes back to: a script started
# under nice keeps its work there, one started in the idle class all of it.
read_class $$
own_nice=$nice own_policy=$policy
unset nice policy

# Whether thread $2 of process $1 is below the script's class. A thread that
# has ended is not.
in_background_class() {
  local nice policy
  read_class "$1/task/$2" || return 1
  { [ "$policy" = 5 ] && [ "$own_policy" != 5 ]; } || [ "$nice" -gt "$own_nice" ]
}

# Brings every thread of the process $1 and all below it back to the
# script's class. A child is started in the class of the thread that forks
# it, so one forked between a walk's listing and its parent's raise would
# keep the idle class: the tree is walked again until a walk finds nothing
# left to raise. Fails where leaving the idle class is not allowed (it takes
# root, or a nice limit that reaches the script's own nice value).
to_normal_class() {
  local pid task raised
  while :; do
    raised=0
    for pid in $(process_tree "$1"); do
      for task in /proc/"$pid"/task/*; do
        task=${task##*/}
        in_background_class "$pid" "$task" || continue
        raised=1
        chrt --other -p 0 "$task" >/dev/null 2>&1 && renice -n "$own_nice" -p "$task" >/dev/null 2>&1 && continue
        # One that ended meanwhile needs no raise.
        in_background_class "$pid" "$task" && return 1
      done
    done
    [ "$raised" = 0 ] && return 0
  done
}

# Stops the background work $1: frozen first, so it starts nothing new
# while it is being stopped; then ended, and waited for, so that a build
# tool has removed any half-written file before the next build starts.
stop_background() {
  local pids pid
  pids=$(process_tree "$1")
  kill -STOP $pids 2>/dev/null || true
  pids=$(process_tree "$1")
  # An idle-class process may wait long for the moment it needs to end:
  # raised first, where allowed (others end in their own time).
  to_normal_class "$1" || true
  kill -TERM $pids 2>/dev/null || true
  kill -CONT $pids 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  for pid in $pids; do
    while running "$pid"; do sleep 0.1; done
  done
}
