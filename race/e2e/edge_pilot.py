#!/usr/bin/env python3
"""Rides the player's bike off the edge of the field and back, by keys.

Reads the on-bike view's "--print-orientation" lines as the game writes
them and holds the default keys through xdotool, as key_pilot.py does:
first "x" (full throttle) with the bike kept upright and straight, until
the rider's head is OUT ft beyond the field's border (the field spans 0 to
EDGE in x and z); then Left and Right lean the bike round toward the middle
of the field, the throttle held for about 25 ft/s, until the head is BACK
ft inside the border. Each stage reached is written as a line to the
progress file ("out x z", "back x z"), which the calling script waits on.
Stops when the file named by --stop exists, or once back, releasing every
key.

usage: edge_pilot.py ORIENTATION_FILE PROGRESS_FILE --edge EDGE --stop FILE
"""
import argparse
import math
import os
import sys
import time

from key_pilot import LINE, Keys


def beyond(edge, x, z):
    """How far (x, z) lies outside the square 0..edge (negative: inside)."""
    return max(-x, x - edge, -z, z - edge)


def ride(lines, progress, stop, edge, out, back, keys):
    stage = "out"
    last = None
    speed = 0.0
    while not os.path.exists(stop):
        line = lines.readline()
        if not line:
            time.sleep(0.01)
            continue
        m = LINE.match(line)
        if not m:
            continue
        t, px, _, pz, _, x1, _, z0, _, z2 = (float(v) for v in m.groups())
        if last and t <= last[0]:
            continue
        if last:
            speed = 0.7 * speed + 0.3 * math.hypot(px - last[1], pz - last[2]) / (t - last[0])
        last = (t, px, pz)
        fx, fz = -z0, -z2
        length = math.hypot(fx, fz) or 1.0
        fx, fz = fx / length, fz / length
        if stage == "out":
            lean_wanted = 0.0
            throttle = True
            if beyond(edge, px, pz) >= out:
                stage = "back"
                progress.write("out %.1f %.1f\n" % (px, pz))
                progress.flush()
        if stage == "back":
            tx, tz = edge / 2 - px, edge / 2 - pz
            angle = math.atan2(tx * -fz + tz * fx, tx * fx + tz * fz)
            # A wide turn: the lean a 60 ft circle asks at this speed.
            turn = max(speed, 5.0)
            lean_wanted = max(-0.5, min(0.5, math.atan(turn * turn / 60.0 / 32.2))) if abs(angle) > 0.2 else 0.0
            lean_wanted = math.copysign(lean_wanted, angle)
            throttle = speed < 25.0
            if beyond(edge, px, pz) <= -back:
                progress.write("back %.1f %.1f\n" % (px, pz))
                progress.flush()
                return
        lean = math.asin(max(-1.0, min(1.0, -x1)))
        error = lean_wanted - lean
        keys.hold("Right", error > 0.04)
        keys.hold("Left", error < -0.04)
        keys.hold("x", throttle)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("orientation")
    parser.add_argument("progress")
    parser.add_argument("--edge", type=float, required=True)
    parser.add_argument("--out", type=float, default=60.0)
    parser.add_argument("--back", type=float, default=40.0)
    parser.add_argument("--stop", required=True)
    args = parser.parse_args()
    keys = Keys()
    try:
        with open(args.orientation) as lines, open(args.progress, "a") as progress:
            lines.seek(0, os.SEEK_END)
            ride(lines, progress, args.stop, args.edge, args.out, args.back, keys)
    finally:
        keys.release_all()
    return 0


if __name__ == "__main__":
    sys.exit(main())
