#!/usr/bin/env python3
"""How soon the engine note answers the throttle in a recording made by
testing/audio_latency.sh: a `--record-audio` file (stereo unsigned 8-bit at
88320 Hz) or what SDL's disk driver wrote (stereo signed 16-bit at 44100 Hz),
with its marks file (lines "BYTES down" and "BYTES up", the first the start).

The note is a train of firings, each a sharp rise from near silence or
from the last firing's tail: an onset is a millisecond whose peak is at
least 6 steps (8-bit scale) and twice the peak of the millisecond before,
5 ms or more after the last onset. For each press: the firing interval at
idle (the median over the second before the key), and the time from the
key to the end of the first of two intervals running shorter than 0.9 of
it (the note's first audible change); for each release, the interval held (the
median over the 0.3 s before the key came up) and the time from the key to
the first run of five intervals whose median is longer than 1.25 times it
(the note falling; the limiter's cuts lengthen single intervals), at the
end of the run's middle interval. For each "stall" mark, the longest
silence in the second after it.

usage: testing/audio_latency.py FILE --kind record|disk --marks FILE"""
import argparse
import array
import statistics
import sys


def load(path, kind):
    data = open(path, "rb").read()
    if kind == "record":
        return 88320, [abs(b - 128) for b in data[0::2]], [abs(b - 128) for b in data[1::2]]
    a = array.array("h")
    a.frombytes(data[:len(data) // 4 * 4])
    if sys.byteorder != "little":
        a.byteswap()
    return 44100, [abs(v) / 256.0 for v in a[0::2]], [abs(v) / 256.0 for v in a[1::2]]


def onsets(left, rate, lo, hi):
    ms = rate // 1000
    out = []
    before = 0
    for i in range(max(lo, 0), min(hi, len(left)) - ms, ms):
        peak = max(left[i:i + ms])
        if peak >= 6 and peak >= 2 * max(before, 1) and (not out or i - out[-1] >= 5 * ms):
            out.append(i)
        before = peak
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("file")
    ap.add_argument("--kind", choices=("record", "disk"), required=True)
    ap.add_argument("--marks", required=True)
    a = ap.parse_args()
    rate, left, right = load(a.file, a.kind)
    frame_bytes = 2 if a.kind == "record" else 4
    marks = [line.split() for line in open(a.marks) if line.strip()]
    marks = [(int(m[0]) // frame_bytes, m[1]) for m in marks]
    rises, falls, holes = [], [], []
    for k, (at, what) in enumerate(marks[1:], 1):
        if what == "stall":
            # The longest silence (both channels within half a step) in the
            # second from the stall on: at idle the note falls silent
            # between firings for some 50 ms by itself.
            quiet = longest = 0
            for i in range(at, min(at + rate, len(left))):
                quiet = quiet + 1 if left[i] <= 0.5 and right[i] <= 0.5 else 0
                longest = max(longest, quiet)
            holes.append(longest / rate)
            print("stall %d: longest silence %.3f s" % (k, longest / rate))
        elif what == "down":
            before = onsets(left, rate, at - rate, at)
            if len(before) < 3:
                print("press %d: no idle firings before it" % k)
                continue
            idle = statistics.median(b - a for a, b in zip(before, before[1:]))
            after = onsets(left, rate, before[-1], at + 3 * rate)
            # Two intervals running: a bump inside a firing is taken for one now and then.
            t = next((b for a, b, c in zip(after, after[1:], after[2:])
                      if b > at and b - a < 0.9 * idle and c - b < 0.9 * idle), None)
            rises.append(None if t is None else (t - at) / rate)
            print("press %d: idle interval %.1f ms, first change %s" %
                  (k, idle * 1000 / rate, "never" if t is None else "%.3f s" % ((t - at) / rate)))
        else:
            before = onsets(left, rate, at - int(0.3 * rate), at)
            if len(before) < 3:
                print("release %d: no firings before it" % k)
                continue
            held = statistics.median(b - a for a, b in zip(before, before[1:]))
            after = onsets(left, rate, before[-1], at + 3 * rate)
            # The median of five intervals: the limiter's cuts lengthen one or
            # two now and then; the end of the middle one.
            gaps = [(b - a, b) for a, b in zip(after, after[1:])]
            t = next((gaps[k + 2][1] for k in range(len(gaps) - 4)
                      if gaps[k + 2][1] > at and statistics.median(g for g, _ in gaps[k:k + 5]) > 1.25 * held), None)
            falls.append(None if t is None else (t - at) / rate)
            print("release %d: held interval %.1f ms, falls %s" %
                  (k, held * 1000 / rate, "never" if t is None else "%.3f s" % ((t - at) / rate)))
    fmt = lambda xs: " ".join("-" if x is None else "%.2f" % x for x in xs)
    print("rise %s fall %s%s" % (fmt(rises), fmt(falls), " silence %s" % fmt(holes) if holes else ""))


main()
