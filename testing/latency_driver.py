#!/usr/bin/env python3
"""The measured part of testing/audio_latency.sh, from one process started
before it: the clutch held ("z"), then PRESSES times the throttle ("x")
pressed for a second and released, with the game stalled for 0.5 s around
each press as SCENARIO says. Keys go through the X test extension, as
xdotool sends them; a stall is a SIGSTOP of the game (PATH record) or, on
the disk path, its main thread alone held off its core by a real-time busy
loop in a child made at the start, the mixer playing on (the game must run
on two or more cores).

Each mark is a line of MARKS written as the thing happens:
    BYTES WHAT AT [AIMED]
BYTES the recording's size just before it, WHAT "up" (the first: the start)
"down", "stall" (began) or "resume" (ended), AT the monotonic clock when
the key was sent (after the flush to the X server) or the stall began or
ended, AIMED when it was meant to be (a key timed from a stall; a stall's
end): AT - AIMED is how late the driver was.

SCENARIO steady        no stall
         in_stall      the key 0.1 s after the stall began, inside it
         after_stall   the key 0.1 s after the stall ended
         after_stall3  the key 3 s after the stall ended

usage: testing/latency_driver.py PID FILE PATH BYTES_PER_SECOND SCENARIO PRESSES MARKS"""
import ctypes
import os
import signal
import sys
import time

STALL = 0.5
KEY_AFTER = {"in_stall": ("began", 0.1), "after_stall": ("ended", 0.1), "after_stall3": ("ended", 3.0)}
# Far above any honest wait: the recording grows by a second's bytes in a
# second of the game's play.
STUCK = 60.0


class Keys:
    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("latency driver: can't open the display")

    def send(self, key, down):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(key.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if down else 0, 0)
        self.x11.XFlush(self.display)
        return time.monotonic()


class Holder:
    """A child that holds one core with a real-time busy loop on request,
    made before anything is measured; it answers with the clock at the
    loop's start and end."""

    def __init__(self, core):
        self.core = core
        ask_r, self.ask = os.pipe()
        self.told, tell_w = os.pipe()
        self.child = os.fork()
        if self.child == 0:
            os.close(self.ask)
            os.close(self.told)
            os.sched_setaffinity(0, {core})
            while True:
                asked = os.read(ask_r, 64)
                if not asked:
                    os._exit(0)
                os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(50))
                began = time.monotonic()
                os.write(tell_w, b"%.6f\n" % began)
                end = began + float(asked)
                while time.monotonic() < end:
                    pass
                os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))
                os.write(tell_w, b"%.6f\n" % time.monotonic())
        os.close(ask_r)
        os.close(tell_w)
        self.answers = os.fdopen(self.told)

    def hold(self, seconds):
        os.write(self.ask, b"%.3f" % seconds)
        return float(self.answers.readline())

    def released(self):
        return float(self.answers.readline())


class Game:
    def __init__(self, pid, path):
        self.pid, self.path = pid, path
        self.holder = None
        if path == "disk":
            self.cores = os.sched_getaffinity(pid)
            if len(self.cores) < 2:
                sys.exit("latency driver: the disk path's stall needs the game on two or more cores")
            self.holder = Holder(max(self.cores))

    def stall_begin(self):
        if self.holder:
            os.sched_setaffinity(self.pid, {self.holder.core})
            return self.holder.hold(STALL)
        os.kill(self.pid, signal.SIGSTOP)
        return time.monotonic()

    def stall_end(self, began):
        if self.holder:
            ended = self.holder.released()
            os.sched_setaffinity(self.pid, self.cores)
            return ended
        sleep_until(began + STALL)
        os.kill(self.pid, signal.SIGCONT)
        return time.monotonic()

    def alive(self):
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False


def sleep_until(when):
    left = when - time.monotonic()
    if left > 0:
        time.sleep(left)


def main():
    if len(sys.argv) != 8 or sys.argv[5] not in ("steady", *KEY_AFTER) or sys.argv[3] not in ("record", "disk"):
        sys.exit(__doc__)
    pid, path, kind, per_second = int(sys.argv[1]), sys.argv[2], sys.argv[3], int(sys.argv[4])
    scenario, presses, marks_path = sys.argv[5], int(sys.argv[6]), sys.argv[7]
    game = Game(pid, kind)
    # Off the game's cores where there are others, so a load there does not
    # hold the driver up; first on the scheduler's list when it wakes, where
    # allowed (it sleeps but for the moments it sends).
    free = os.sched_getaffinity(0) - os.sched_getaffinity(pid)
    if free:
        os.sched_setaffinity(0, free)
    elif game.holder:
        os.sched_setaffinity(0, os.sched_getaffinity(0) - {game.holder.core})
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
    except PermissionError:
        pass
    keys = Keys()
    marks = open(marks_path, "w")

    def size():
        return os.stat(path).st_size

    def mark(at, what, when, aimed=None):
        marks.write("%d %s %.6f%s\n" % (at, what, when, "" if aimed is None else " %.6f" % aimed))
        marks.flush()

    def wait_size(want, what):
        last, since = size(), time.monotonic()
        while True:
            now = size()
            if now >= want:
                return
            if now != last:
                last, since = now, time.monotonic()
            if not game.alive():
                sys.exit("latency driver: the game ended while waiting for %s" % what)
            if time.monotonic() - since > STUCK:
                sys.exit("latency driver: the recording stopped growing while waiting for %s" % what)
            time.sleep(0.005)

    def key(name, down, what, aimed=None):
        at = size()
        mark(at, what, keys.send(name, down), aimed)
        return at

    stalled = False
    try:
        at = key("z", True, "up")
        wait_size(at + 3 * per_second, "the engine's idle")
        for _ in range(presses):
            if scenario == "steady":
                at = key("x", True, "down")
            else:
                began = game.stall_begin()
                stalled = True
                mark(size(), "stall", began)
                start, after = KEY_AFTER[scenario]
                if start == "began":
                    sleep_until(began + after)
                    at = key("x", True, "down", began + after)
                ended = game.stall_end(began)
                stalled = False
                mark(size(), "resume", ended, began + STALL)
                if start == "ended":
                    sleep_until(ended + after)
                    at = key("x", True, "down", ended + after)
            wait_size(at + per_second, "the throttle held")
            at = key("x", False, "up")
            wait_size(at + 4 * per_second, "the throttle released")
        keys.send("z", False)
    finally:
        if stalled:
            if game.holder:
                game.holder.released()
                os.sched_setaffinity(pid, game.cores)
            else:
                os.kill(pid, signal.SIGCONT)


main()
