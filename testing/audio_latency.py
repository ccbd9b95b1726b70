#!/usr/bin/env python3
"""How soon the engine note answers the throttle in a recording made by
testing/audio_latency.sh: a `--record-audio` file (stereo unsigned 8-bit at
88320 Hz) or what SDL's disk driver wrote (stereo signed 16-bit at 44100 Hz),
with its marks file (lines "BYTES WHAT [AT [AIMED]]", WHAT "down", "up",
"stall" or "resume", the first line the start; testing/latency_driver.py).

The note is a train of firings, each a sharp rise from near silence or
from the last firing's tail: an onset is a millisecond whose peak is at
least 6 steps (8-bit scale) and twice the peak of the millisecond before,
5 ms or more after the last onset. For each press: the firing interval at
idle (the median over the second before the key), and the time from the
key to the end of the first of two intervals running shorter than 0.9 of
it (the note's first audible change).
For each release the firing period is read from the note's envelope
rather than from onsets: the level falls first and hides firings from the
onset rule while the period has not moved yet. The period at a moment is
the lag at which the envelope (mean level per 0.25 ms) over the next 40 ms
matches itself best (the shortest lag within a fifth of the best match,
so that two periods are not taken for one); the interval held is that
over the 40 ms before the key, and the fall is the time from the key to
the middle of the first span whose period is longer than 1.1 times it and
stays so for 20 ms.
For each "stall" mark, the longest silence in the second after it. The
stopwatch of the marks: for each key after a stall, when it was sent after
the stall began and ended, and how late each mark with an aim came.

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


BIN_SECONDS = 0.00025
SPAN_SECONDS = 0.04
FALL = 1.1
FALL_HOLDS = 0.02


def envelope(left, rate):
    """The mean level of each 0.25 ms, over the millisecond around it: a
    firing's shape, with no sample's sign or step size in it, and broad
    enough that a period a fraction of a bin off still matches."""
    n = max(1, int(round(rate * BIN_SECONDS)))
    bins = [sum(left[i:i + n]) / n for i in range(0, len(left) - n + 1, n)]
    return [sum(bins[max(0, i - 2):i + 2]) / len(bins[max(0, i - 2):i + 2]) for i in range(len(bins))]


def match(env, t, span, lag):
    """How well the envelope over [t, t + span) matches itself lag later (a
    correlation, 1 for the same shape at any level)."""
    a, b = env[t:t + span], env[t + lag:t + lag + span]
    if len(b) < span:
        return 0.0
    ma, mb = sum(a) / span, sum(b) / span
    ab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    aa = sum((x - ma) ** 2 for x in a)
    bb = sum((y - mb) ** 2 for y in b)
    return ab / (aa * bb) ** 0.5 if aa > 0 and bb > 0 else 0.0


def period(env, t, span, lo, hi):
    """The firing period over [t, t + span) in bins, lo to hi: the shortest
    lag that matches within a fifth of the best, at its own peak; None where
    nothing repeats."""
    scores = [match(env, t, span, lag) for lag in range(lo, hi + 1)]
    best = max(scores)
    if best <= 0:
        return None
    k = next(i for i, r in enumerate(scores) if r >= 0.8 * best)
    while k + 1 < len(scores) and scores[k + 1] > scores[k]:
        k += 1
    return lo + k


def held_period(env, at, guess):
    """The period over the span that ends at bin at, near the onsets'
    median guess (twice the period where the onset rule missed every other
    firing): what the release changes, even where the engine had not
    settled yet."""
    span = int(SPAN_SECONDS / BIN_SECONDS)
    lo, hi = max(2, int(0.4 * guess)), max(3, int(1.5 * guess) + 1)
    return period(env, at - span - hi, span, lo, hi)


def fall_time(env, at, held, end):
    """Bins from at to the middle of the first span whose period is past
    FALL times held and stays so for FALL_HOLDS; None if it never does."""
    span = int(SPAN_SECONDS / BIN_SECONDS)
    lo, hi = max(2, held // 2), 3 * held
    step = max(1, int(0.0025 / BIN_SECONDS))
    holds = int(FALL_HOLDS / BIN_SECONDS)
    first = None
    for t in range(at, end - span - hi, step):
        p = period(env, t, span, lo, hi)
        if p is not None and p > FALL * held:
            if first is None:
                first = (t, p)
            if t - first[0] >= holds:
                return first[0] + (span + first[1]) // 2 - at
        else:
            first = None
    return None


def read_marks(path, frame_bytes):
    """(frame, what, at, aimed) per line; at and aimed None where not given."""
    marks = []
    for n, line in enumerate(open(path), 1):
        f = line.split()
        if not f:
            continue
        if len(f) < 2 or len(f) > 4:
            sys.exit("%s:%d: a mark is BYTES WHAT [AT [AIMED]]" % (path, n))
        try:
            nums = [float(x) for x in f[2:]] + [None] * (4 - len(f))
            marks.append((int(f[0]) // frame_bytes, f[1], nums[0], nums[1]))
        except ValueError:
            sys.exit("%s:%d: not a number in %r" % (path, n, line.strip()))
    return marks


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("file")
    ap.add_argument("--kind", choices=("record", "disk"), required=True)
    ap.add_argument("--marks", required=True)
    a = ap.parse_args()
    rate, left, right = load(a.file, a.kind)
    frame_bytes = 2 if a.kind == "record" else 4
    marks = read_marks(a.marks, frame_bytes)
    env = envelope(left, rate)
    per_bin = len(left) / max(1, len(env))
    rises, falls, holes, late, sent = [], [], [], [], []
    began = ended = None
    for k, (at, what, when, aimed) in enumerate(marks[1:], 1):
        if when is not None and aimed is not None:
            late.append(when - aimed)
        if what == "stall":
            began, ended = when, None
            # The longest silence (both channels within half a step) in the
            # second from the stall on: at idle the note falls silent
            # between firings for some 50 ms by itself.
            quiet = longest = 0
            for i in range(at, min(at + rate, len(left))):
                quiet = quiet + 1 if left[i] <= 0.5 and right[i] <= 0.5 else 0
                longest = max(longest, quiet)
            holes.append(longest / rate)
            print("stall %d: longest silence %.3f s" % (k, longest / rate))
        elif what == "resume":
            ended = when
            if when is not None and began is not None:
                print("stall %d: ended %.3f s after it began%s" %
                      (k, when - began, "" if aimed is None else ", %.3f s late" % (when - aimed)))
        elif what == "down":
            if when is not None and began is not None:
                sent.append(when - began)
                print("press %d: key sent %.3f s after the stall began%s%s" %
                      (k, when - began, "" if ended is None else ", %.3f s after it ended" % (when - ended),
                       "" if aimed is None else ", %.3f s late" % (when - aimed)))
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
        elif what == "up":
            began = ended = None
            before = onsets(left, rate, at - int(0.3 * rate), at)
            if len(before) < 3:
                print("release %d: no firings before it" % k)
                continue
            guess = statistics.median(b - a for a, b in zip(before, before[1:])) / per_bin
            at_bin = int(at / per_bin)
            held = held_period(env, at_bin, guess)
            if held is None:
                print("release %d: no firing period before it" % k)
                continue
            t = fall_time(env, at_bin, held, min(len(env), at_bin + int(3 / BIN_SECONDS)))
            falls.append(None if t is None else t * BIN_SECONDS)
            print("release %d: held interval %.2f ms, falls %s" %
                  (k, held * BIN_SECONDS * 1000, "never" if t is None else "%.3f s" % (t * BIN_SECONDS)))
        else:
            sys.exit("%s: mark %d: %r is no mark this reads" % (a.marks, k + 1, what))
    fmt = lambda xs: " ".join("-" if x is None else "%.2f" % x for x in xs)
    print("rise %s fall %s%s%s%s" % (fmt(rises), fmt(falls), " silence %s" % fmt(holes) if holes else "",
                                     " sent %s" % " ".join("%.3f" % x for x in sent) if sent else "",
                                     " late %s" % " ".join("%.3f" % x for x in late) if late else ""))


if __name__ == "__main__":
    main()
