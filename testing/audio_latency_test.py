"""The fall audio_latency.py reads on small made-up recordings of both
kinds: the throttle released, the note's level dips at once while the
firing period holds, and only later does the period lengthen. The fall is
where the period changes; a dip alone is none."""
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest

from audio_measure_test import write

LATENCY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "audio_latency.py")
RATES = {"record": 88320, "disk": 44100}


def firings(rnd, rate, seconds, period, peak, floor):
    """A train of firings in 8-bit steps, every period seconds, each as the
    engine's note shows one: a millisecond at about peak, one at 0.7 of it,
    one near silence, then the tail at about floor until the next."""
    n, ms = int(round(period * rate)), rate // 1000
    out = []
    while len(out) < seconds * rate:
        top = rnd.uniform(*peak)
        for i in range(n):
            level = (top, 0.7 * top, 0.3 * floor)[i // ms] if i < 3 * ms else floor
            out.append((1 if i % 2 else -1) * level * rnd.uniform(0.8, 1.2))
    return out


def fall(kind, steps, released_at):
    rate = RATES[kind]
    frame = 2 if kind == "record" else 4
    with tempfile.TemporaryDirectory() as d:
        path, marks = os.path.join(d, kind + ".raw"), os.path.join(d, kind + ".marks")
        write(path, kind, steps, gain=1.0)
        with open(marks, "w") as f:
            f.write("0 up\n%d up\n" % (int(released_at * rate) * frame))
        out = subprocess.run([sys.executable, LATENCY, path, "--kind", kind, "--marks", marks],
                             check=True, capture_output=True, text=True).stdout
    m = re.search(r"release 1: held interval ([\d.]+) ms, falls (never|[\d.]+ s)", out)
    if not m:
        raise AssertionError("no release read:\n" + out)
    return float(m.group(1)), None if m.group(2) == "never" else float(m.group(2)[:-2])


class Fall(unittest.TestCase):
    def test_fall_is_read_where_the_period_changes(self):
        # Held at 8 ms with firings well above their tails; released at 1 s:
        # the level dips within 30 ms to firings that barely stand out (the
        # onset rule misses many of them), the period still 8 ms; at 0.15 s
        # after the key the period goes to 12 ms (case "changes") or stays
        # (case "dip only").
        for kind, rate in RATES.items():
            for case, later in (("changes", 0.012), ("dip only", 0.008)):
                with self.subTest(kind=kind, case=case):
                    rnd = random.Random(3)
                    steps = firings(rnd, rate, 1.0, 0.008, (11, 13), 3)
                    released = len(steps) / rate
                    steps += firings(rnd, rate, 0.03, 0.008, (8, 10), 4)
                    steps += firings(rnd, rate, 0.12, 0.008, (6, 9), 4)
                    steps += firings(rnd, rate, 3.0, later, (6, 9), 4)
                    held, fell = fall(kind, steps, released)
                    self.assertAlmostEqual(held, 8.0, delta=0.3)
                    if case == "dip only":
                        self.assertIsNone(fell)
                    else:
                        self.assertIsNotNone(fell)
                        self.assertGreater(fell, 0.13)
                        self.assertLess(fell, 0.19)


if __name__ == "__main__":
    unittest.main()
