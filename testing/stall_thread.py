#!/usr/bin/env python3
"""Stalls one thread of a process (its main thread by default) for a while,
its other threads running on: the thread is moved to one core, a real-time
busy loop holds that core for the time given, and the thread gets its
cores back. The other threads must be free to run on another core (a game
run with taskset on two or more cores).

usage: testing/stall_thread.py PID SECONDS [STARTED]
(STARTED: a file made once the thread is held)"""
import os
import sys
import time


def main():
    pid, seconds = int(sys.argv[1]), float(sys.argv[2])
    started = sys.argv[3] if len(sys.argv) > 3 else None
    tid = pid
    cores = os.sched_getaffinity(tid)
    core = max(cores)
    # The parent keeps off the held core, so it can let the thread go on time.
    os.sched_setaffinity(0, (cores | os.sched_getaffinity(0)) - {core} or {core})
    os.sched_setaffinity(tid, {core})
    child = os.fork()
    if child == 0:
        os.sched_setaffinity(0, {core})
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(50))
        end = time.monotonic() + seconds
        if started:
            open(started, "w").close()
        while time.monotonic() < end:
            pass
        os._exit(0)
    os.waitpid(child, 0)
    os.sched_setaffinity(tid, cores)


main()
