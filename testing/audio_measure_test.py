"""audio_measure.py on small made-up files of both kinds. The replay
count: a note that plays on into what it played one ring before is
counted, up to the wait it runs into; fades to silence that happen to
fall one ring apart, each after fresh note, are not. The spectral line:
its level is a sine's amplitude, and a line that stays while the noise
around it rises is told from a line that goes."""
import array
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest

MEASURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "audio_measure.py")
RATES = {"record": 88320, "disk": 44100}
GAIN = 0.483  # a voice's volume: 8-bit steps as the mix hears them


def ring(rate):
    return int(round(32768 / 44100 * rate))


def fade_length(rate):
    return int(round(256 / 44100 * rate))


def note(rnd, n, rate=None):
    """Fresh engine note, in 8-bit steps; with rate, silent for 0.9 ms
    every 10 ms, as a quiet note between firings is."""
    steps = [rnd.choice((-1, 1)) * rnd.randint(2, 12) for _ in range(n)]
    if rate:
        for at in range(0, n, rate // 100):
            steps[at:at + int(0.0009 * rate)] = [0] * len(steps[at:at + int(0.0009 * rate)])
    return steps


def fade_out(last, n):
    """The staircase a write ends in: the last sample down to silence."""
    return [math.floor(last * (n - 1 - i) / n + 0.5) for i in range(n)]


def write(path, kind, steps, gain=GAIN):
    """Steps (8-bit scale) as a recording of either kind, both channels
    alike, at gain."""
    if kind == "record":
        data = bytearray()
        for v in steps:
            b = max(0, min(255, 128 + int(round(v * gain))))
            data += bytes((b, b))
    else:
        a = array.array("h")
        for v in steps:
            s = max(-32768, min(32767, int(round(v * gain * 256))))
            a.extend((s, s))
        if sys.byteorder != "little":
            a.byteswap()
        data = a.tobytes()
    with open(path, "wb") as f:
        f.write(data)


def line_figures(path, kind, hz):
    out = subprocess.run([sys.executable, MEASURE, path, "--kind", kind, "--line", str(hz)], check=True,
                         capture_output=True, text=True).stdout
    rows = [re.match(r"\s+\d+ s\s+(\S+)\s+(\S+)\s+(\S+)$", line) for line in out.splitlines()]
    return [tuple(float(v) for v in m.groups()) for m in rows if m]


def measure(path, kind):
    out = subprocess.run([sys.executable, MEASURE, path, "--kind", kind, "--gaps"], check=True,
                         capture_output=True, text=True).stdout
    fields = out.strip().splitlines()[-1].split()
    return int(fields[7]), int(fields[9])  # replayed, sounding


class Replays(unittest.TestCase):
    def run_case(self, kind, steps):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, kind + ".raw")
            write(path, kind, steps)
            return measure(path, kind)

    def test_waits_one_ring_apart_are_no_replay(self):
        # Frames a quarter ring long at the rate of slow frames: fresh note,
        # a fade from the same last sample, then the wait for the next
        # write; every fourth fade lies exactly one ring after another.
        for kind, rate in RATES.items():
            with self.subTest(kind=kind):
                rnd = random.Random(5)
                frame, fade = ring(rate) // 4, fade_length(rate)
                played = int(0.1 * rate)
                steps = []
                while len(steps) < 3 * ring(rate):
                    body = note(rnd, played)
                    body[-1] = -8
                    steps += body + fade_out(-8, fade)
                    steps += [0] * (frame - played - fade)
                replayed, sounding = self.run_case(kind, steps)
                self.assertGreater(sounding, 0)
                self.assertEqual(replayed, 0)

    def test_note_played_on_from_the_ring_is_counted(self):
        # 0.2 s of what played one ring before, then the fade of the stale
        # write and a wait of 50 ms: the stale blocks short of the fade
        # count; neither the fade and the wait nor the note's own short
        # silences hide them.
        for kind, rate in RATES.items():
            with self.subTest(kind=kind):
                rnd = random.Random(9)
                steps = note(rnd, 2 * ring(rate), rate)
                start, stale = len(steps), int(0.2 * rate)
                steps += steps[start - ring(rate):start - ring(rate) + stale]
                steps += fade_out(steps[-1], fade_length(rate)) + [0] * int(0.05 * rate)
                steps += note(rnd, rate // 2, rate)
                replayed, sounding = self.run_case(kind, steps)
                block = rate // 128
                self.assertGreaterEqual(replayed, (stale - fade_length(rate)) // block - 2)
                self.assertLess(replayed, sounding)


class SpectralLine(unittest.TestCase):
    def test_line_level_and_floor_per_second(self):
        # A 125 Hz sine over quiet noise; the same sine under noise ten
        # times as loud; the noise alone. The seconds of noise before and
        # after them are read only by the filter of the seconds beside
        # them.
        amplitude, quiet, loud = 40.0, 2.0, 20.0
        for kind, rate in RATES.items():
            with self.subTest(kind=kind):
                rnd = random.Random(3)
                steps = []
                for second, (hz, noise) in enumerate(((0, quiet), (125, quiet), (125, loud), (0, quiet), (0, quiet))):
                    for i in range(rate):
                        t = (second * rate + i) / rate
                        steps.append(amplitude * math.sin(2 * math.pi * hz * t) + rnd.gauss(0, noise))
                with tempfile.TemporaryDirectory() as d:
                    path = os.path.join(d, kind + ".raw")
                    write(path, kind, steps)
                    rows = line_figures(path, kind, 125)
                self.assertEqual(len(rows), 3)
                sine = 20 * math.log10(amplitude * GAIN / 128)
                (above0, line0, floor0), (above1, line1, floor1), (above2, line2, floor2) = rows
                self.assertAlmostEqual(line0, sine, delta=0.5)
                self.assertAlmostEqual(line1, sine, delta=0.5)
                # A floor is the median of a second's bins of noise: within
                # a few dB (16.4-22.2 dB for a rise of 20 over six seeds).
                self.assertAlmostEqual(floor1 - floor0, 20, delta=5)
                self.assertAlmostEqual(above0 - above1, 20, delta=5)
                self.assertGreater(above1, 30)
                self.assertLess(abs(above2), 8)
                self.assertLess(line2, sine - 30)


if __name__ == "__main__":
    unittest.main()
