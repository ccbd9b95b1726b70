#!/usr/bin/env python3
"""Stalls one thread of a process (its main thread by default) for a while,
the other threads running on: the thread is held in a ptrace stop
(PTRACE_SEIZE, then PTRACE_INTERRUPT, which stops that thread alone),
then let go.

usage: testing/stall_thread.py PID SECONDS [TID]"""
import ctypes
import os
import sys
import time

PTRACE_DETACH = 17
PTRACE_SEIZE = 0x4206
PTRACE_INTERRUPT = 0x4207
WALL = 0x40000000


def main():
    pid, seconds = int(sys.argv[1]), float(sys.argv[2])
    tid = int(sys.argv[3]) if len(sys.argv) > 3 else pid
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
    if libc.ptrace(PTRACE_SEIZE, tid, None, None) != 0:
        sys.exit("can't attach to %d: %s" % (tid, os.strerror(ctypes.get_errno())))
    libc.ptrace(PTRACE_INTERRUPT, tid, None, None)
    os.waitpid(tid, WALL)
    time.sleep(seconds)
    libc.ptrace(PTRACE_DETACH, tid, None, None)


main()
