#!/usr/bin/env python3
"""The game's sound on both of its paths, measured: a `--record-audio` file
(stereo unsigned 8-bit at 88320 Hz) or what SDL's disk driver wrote for the
default output (SDL_AUDIODRIVER=disk, file named by SDL_DISKAUDIOFILE:
stereo signed 16-bit at 44100 Hz). Figures are on the 8-bit scale for both.

usage: testing/audio_measure.py FILE --kind record|disk [--from S] [--to S]
                              [--compare OTHER] [--tail] [--line HZ]

Prints per channel the offset (mean minus silence, in 8-bit steps), the
level (dBFS about the mean) and the samples at the limits; the replayed
blocks (blocks of 1/128 s that repeat, to within 5% of their peak in 90%
of their samples, what played one engine-voice ring (32768 samples at
44100 Hz, 0.743 s) earlier while sounding; a block within a fade's length
(256 samples at 44100 Hz) of a wait is left out: it may hold the fade
every write of a voice ends in and the silence after it, the same sound
for the same last sample wherever in the ring it was written); with
--compare, how many bytes differ from another file of the same kind over
the same stretch; with --tail, the largest step between neighbouring
samples in the file's last 10 ms against the largest and the 99th
percentile of the steps in the second before (the waveform's own).

--gaps: the stretches of silence of 20 ms or more (both channels within
half a step of silence) that sounding stretches lie around, and the
largest step between neighbouring samples within 2 ms of their edges,
against the steps of the sounding rest (the waveform's own: its 99th
percentile and its largest), and the share of the time they take. A last
line "gaps N edge E own O replayed R sounding S silent P" gives the figures
to a script.

--line HZ: for each whole second of the stretch, the spectral line at HZ
(an engine's firing rate, e.g. 125 Hz at the rev limiter) against the
spectrum around it: both channels averaged, low-passed and decimated to
about 10 x HZ, a Hann window over the second, zero-padded to 0.34 Hz or
finer bins; the line is the highest bin within 2 Hz of HZ, the floor the
median of the bins from 0.8 to 1.2 x HZ more than 5 Hz from it. Printed
per second: the line above the floor (dB), and the line's and the floor's
own levels (dBFS of a sine of that amplitude), so that a line that fell
can be told from a floor that rose. A last line "line HZ: D D ..." gives
the figures above the floor to a script.

--marks names a file of lines "BYTES down" and "BYTES up": the file's size
when the throttle went down or up, the first line ("up") the start. Then:
the level with the throttle held (from 0.75 s after it went down to its
release) against idle (from 2.5 s after the start to the first press);
and the loudest 50 ms in the 3 s after each release (the engine coasting
down through the revs it climbed) against the loudest 50 ms with the
throttle open."""
import argparse
import array
import cmath
import math
import operator
import sys

RING_SECONDS = 32768 / 44100
# Every write of an engine voice ends in a fade of 256 samples to silence,
# which is heard when the play position then waits for the next write.
FADE_SECONDS = 256 / 44100
QUIET = 0.5  # within half a step of silence, on both channels


def quiet_runs(left, right, lo, hi, shortest):
    """The stretches [i, j) within lo..hi, at least shortest samples long,
    where both channels are quiet."""
    runs = []
    i = lo
    while i < hi:
        if abs(left[i]) <= QUIET and abs(right[i]) <= QUIET:
            j = i
            while j < hi and abs(left[j]) <= QUIET and abs(right[j]) <= QUIET:
                j += 1
            if j - i >= shortest:
                runs.append((i, j))
            i = j
        else:
            i += 1
    return runs


def fft(x):
    """In place, iterative radix 2; len(x) a power of two."""
    n = len(x)
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j |= bit
        if i < j:
            x[i], x[j] = x[j], x[i]
    size = 2
    while size <= n:
        w = cmath.exp(-2j * math.pi / size)
        half = size // 2
        twiddles = [w ** k for k in range(half)]
        for start in range(0, n, size):
            for k in range(half):
                a, b = x[start + k], x[start + k + half] * twiddles[k]
                x[start + k], x[start + k + half] = a + b, a - b
        size *= 2
    return x


def line_figures(left, right, rate, hz, first, last):
    """Per whole second from first to last (sample indices): the line at hz
    above the floor around it, and the line's and the floor's levels, in
    dB (see --line)."""
    dec = max(1, int(rate / (10 * hz)))
    taps = 16 * dec
    cutoff = 3.0 * hz / rate
    h = []
    for i in range(taps):
        m = i - (taps - 1) / 2
        sinc = 2 * cutoff if m == 0 else math.sin(2 * math.pi * cutoff * m) / (math.pi * m)
        h.append(sinc * (0.5 - 0.5 * math.cos(2 * math.pi * i / (taps - 1))))
    gain = sum(h)
    h = [v / gain for v in h]
    count = int(rate / dec)
    size = 1
    while size < max(count, int(rate / dec / 0.34)):
        size *= 2
    window = [0.5 - 0.5 * math.cos(2 * math.pi * i / (count - 1)) for i in range(count)]
    # A sine of amplitude A gives a bin of A x sum(window) / 2.
    full = 128 * sum(window) / 2
    step = rate / dec / size
    near = range(int(math.ceil((hz - 2) / step)), int((hz + 2) / step) + 1)
    around = [i for i in range(int(math.ceil(0.8 * hz / step)), int(1.2 * hz / step) + 1) if abs(i * step - hz) > 5]
    out = []
    for second in range(first, last - rate + 1, rate):
        # The filter's taps centred on the second's samples.
        s0 = second - taps // 2
        if s0 < 0 or s0 + count * dec + taps > len(left):
            continue
        mono = [(a + b) / 2 for a, b in zip(left[s0:s0 + count * dec + taps], right[s0:s0 + count * dec + taps])]
        x = [complex(sum(map(operator.mul, mono[k * dec:k * dec + taps], h)) * window[k]) for k in range(count)]
        spectrum = fft(x + [0j] * (size - count))
        power = [abs(v) ** 2 + 1e-30 for v in spectrum[:size // 2]]
        line = max(power[i] for i in near)
        floor = sorted(power[i] for i in around)[len(around) // 2]
        out.append((10 * math.log10(line / floor), 10 * math.log10(line / full ** 2),
                    10 * math.log10(floor / full ** 2)))
    return out


def load(path, kind):
    data = open(path, "rb").read()
    if kind == "record":
        rate = 88320
        left = [b - 128.0 for b in data[0::2]]
        right = [b - 128.0 for b in data[1::2]]
    else:
        rate = 44100
        a = array.array("h")
        a.frombytes(data[:len(data) // 4 * 4])
        if sys.byteorder != "little":
            a.byteswap()
        left = [v / 256.0 for v in a[0::2]]
        right = [v / 256.0 for v in a[1::2]]
    return rate, left, right, data


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("file")
    ap.add_argument("--kind", choices=["record", "disk"], required=True)
    ap.add_argument("--from", dest="start", type=float, default=0)
    ap.add_argument("--to", dest="end", type=float, default=1e9)
    ap.add_argument("--compare")
    ap.add_argument("--tail", action="store_true")
    ap.add_argument("--marks")
    ap.add_argument("--gaps", action="store_true")
    ap.add_argument("--line", type=float)
    a = ap.parse_args()
    rate, left, right, data = load(a.file, a.kind)
    first = int(a.start * rate)
    last = min(len(left), int(a.end * rate))
    if last <= first:
        sys.exit("%s: nothing from %.2f s to %.2f s" % (a.file, a.start, a.end))
    L, R = left[first:last], right[first:last]
    print("%s (%s): %.2f s from %.2f s" % (a.file, a.kind, (last - first) / rate, first / rate))
    mean = (sum(L) + sum(R)) / (2 * len(L))
    power = (sum(v * v for v in L) + sum(v * v for v in R)) / (2 * len(L)) - mean * mean
    print("  offset L %+.2f R %+.2f steps; level %.1f dBFS" %
          (sum(L) / len(L), sum(R) / len(R), 20 * math.log10(math.sqrt(max(power, 1e-12)) / 128)))
    top = 127 if a.kind == "record" else 32767 / 256.0
    low = -128 if a.kind == "record" else -32768 / 256.0
    print("  at the limits: L %d R %d" % (sum(1 for v in L if v >= top or v <= low),
                                         sum(1 for v in R if v >= top or v <= low)))
    block = rate // 128
    ring = int(round(RING_SECONDS * rate))
    replayed = sounding_blocks = 0
    # Two fades to silence from the same last sample are the same staircase:
    # a fade and its wait matched one ring apart repeat no sound of the ring.
    # Such a match needs a block of fade and silence with at most a tenth
    # of other sound, so only silences that long are taken for waits: the
    # note's own are shorter.
    fade = int(round(FADE_SECONDS * rate))
    faded = bytearray(len(left))
    for w0, w1 in quiet_runs(left, right, first, last, block - fade - block // 10):
        lo, hi = max(0, w0 - fade), min(len(left), w1 + fade)
        faded[lo:hi] = b"\x01" * (hi - lo)
    for b in range(max(first, ring + 8), last - block + 1, block):
        if any(faded[b:b + block]):
            continue
        sounding = sum(1 for v in left[b:b + block] if abs(v) > 1)
        if sounding <= block // 10:
            continue
        sounding_blocks += 1
        best = 0
        tolerance = max(0.25, 0.05 * max(abs(v) for v in left[b:b + block]))
        for drift in range(-8, 9):
            same = sum(1 for i in range(b, b + block) if abs(left[i] - left[i - ring + drift]) <= tolerance)
            best = max(best, same)
        replayed += best > 0.9 * block
    print("  replayed blocks: %d of %d sounding" % (replayed, sounding_blocks))
    if a.gaps:
        quiet = QUIET
        edge_span = int(0.002 * rate)
        gaps = [(i, j) for i, j in quiet_runs(left, right, first, last, int(0.02 * rate)) if i > first and j < last]

        def step(k):
            return max(abs(left[k] - left[k - 1]), abs(right[k] - right[k - 1]))

        edge = 0.0
        near = set()
        for g0, g1 in gaps:
            for at in (g0, g1):
                for k in range(max(first + 1, at - edge_span), min(last, at + edge_span)):
                    edge = max(edge, step(k))
                near.update(range(at - 4 * edge_span, at + 4 * edge_span))
        own = sorted(step(k) for k in range(first + 1, last)
                     if k not in near and (abs(left[k]) > quiet or abs(right[k]) > quiet))
        own99 = own[int(len(own) * 0.99)] if own else 0
        own_max = own[-1] if own else 0
        lengths = sorted((g1 - g0) * 1000.0 / rate for g0, g1 in gaps)
        silent = 100.0 * sum(g1 - g0 for g0, g1 in gaps) / (last - first)
        print("  gaps of 20 ms or more: %d%s, %.1f%% of the time; largest step at their edges %.2f; the "
              "waveform's own: 99th percentile %.2f, largest %.2f" %
              (len(gaps), " (%.0f-%.0f ms)" % (lengths[0], lengths[-1]) if gaps else "", silent, edge, own99,
               own_max))
        print("gaps %d edge %.3f own %.3f replayed %d sounding %d silent %.1f" %
              (len(gaps), edge, own_max, replayed, sounding_blocks, silent))
    if a.compare:
        other = open(a.compare, "rb").read()
        width = 2 if a.kind == "record" else 4
        lo, hi = first * width, min(last * width, len(other))
        differ = sum(1 for i in range(lo, hi) if data[i] != other[i])
        print("  bytes differing from %s: %d of %d" % (a.compare, differ, hi - lo))
    if a.marks:
        width = 2 if a.kind == "record" else 4
        marks = [line.split() for line in open(a.marks) if line.strip()]
        marks = [(int(b) // width / rate, what) for b, what in marks]
        downs = [t for t, what in marks if what == "down"]
        ups = [t for t, what in marks[1:] if what == "up"]
        win = rate // 20

        def windows(x, y):
            out = []
            for w in range(int(x * rate), int(y * rate) - win + 1, win):
                seg = left[w:w + win] + right[w:w + win]
                m = sum(seg) / len(seg)
                out.append(max(sum(v * v for v in seg) / len(seg) - m * m, 1e-12))
            return out

        def db(p):
            return 10 * math.log10(p / (128 * 128))

        held = [p for d, u in zip(downs, ups) for p in windows(d + 0.75, u)]
        rising = [p for d, u in zip(downs, ups) for p in windows(d, u)]
        idle = windows(marks[0][0] + 2.5, downs[0])
        after = [p for u in ups for p in windows(u, u + 3)]
        if held and idle and after:
            print("  throttle held %.1f dBFS, idle %.1f dBFS: %+.1f dB" %
                  (db(sum(held) / len(held)), db(sum(idle) / len(idle)),
                   db(sum(held) / len(held)) - db(sum(idle) / len(idle))))
            print("  loudest 50 ms: throttle open %.1f dBFS, in the 3 s after a release %.1f dBFS" %
                  (db(max(rising)), db(max(after))))
    if a.line:
        figures = line_figures(left, right, rate, a.line, first, last)
        print("  the line at %g Hz, per second from %.2f s: above the floor (dB), line and floor (dBFS):" %
              (a.line, a.start))
        for k, (above, line, floor) in enumerate(figures):
            print("    %3d s  %+5.1f  %6.1f %6.1f" % (k, above, line, floor))
        print("line %g: %s" % (a.line, " ".join("%.1f" % f[0] for f in figures)))
    if a.tail:
        n = len(left)
        tail = int(0.01 * rate)
        before = [abs(left[i] - left[i - 1]) for i in range(max(1, n - tail - rate), n - tail)]
        before += [abs(right[i] - right[i - 1]) for i in range(max(1, n - tail - rate), n - tail)]
        before.sort()
        own = before[int(len(before) * 0.99)] if before else 0
        steps = [max(abs(left[i] - left[i - 1]), abs(right[i] - right[i - 1])) for i in range(n - tail, n)]
        print("  last 10 ms: largest step %.2f; the second before: largest %.2f, 99th percentile %.2f; "
              "ends at L %+.2f R %+.2f" % (max(steps), before[-1] if before else 0, own, left[-1], right[-1]))


main()
