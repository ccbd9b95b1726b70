#!/usr/bin/env python3
"""Rides the player's bike off the edge of the field and back, by keys.

Rides in step with the game as key_pilot.py does: the game, started with
BK_PILOT_STATE and BK_PILOT_KEYS naming the two FIFOs given here, writes
the bike's state before each tick that rides it and waits for the keys held
in that tick, so the ride is the same however slowly the machine runs.
From the gate's drop "x" (full throttle) is held with the bike kept upright
and straight, until the frame is OUT ft beyond the field's border (the
field spans 0 to EDGE in x and z); then Left and Right lean the bike round
toward the middle of the field, the throttle held for about 25 ft/s and
never Back Up, until the frame is BACK ft inside the border. After that
the bike is kept upright with no throttle. Each stage reached is written
as a line to the progress file ("out t x z", "back t x z"), which the
calling script waits on. Ends when the game closes its state FIFO.

usage: edge_pilot.py STATE_FIFO KEYS_FIFO PROGRESS_FILE --edge EDGE
"""
import argparse
import math
import sys

sys.dont_write_bytecode = True  # no cache of key_pilot left in the source tree
from key_pilot import LINE  # noqa: E402


def beyond(edge, x, z):
    """How far (x, z) lies outside the square 0..edge (negative: inside)."""
    return max(-x, x - edge, -z, z - edge)


def ride(states, keys_out, progress, edge, out, back):
    stage = "out"
    for line in states:
        m = LINE.match(line)
        if not m:
            keys_out.write("\n")
            keys_out.flush()
            continue
        t, px, _, pz, _, x1, _, z0, _, z2, vx, _, vz, drop = (float(v) for v in m.groups())
        if t < drop:
            keys_out.write("\n")  # waiting at the gate, as a player does
            keys_out.flush()
            continue
        speed = math.hypot(vx, vz)
        fx, fz = -z0, -z2  # forward is the back axis reversed
        length = math.hypot(fx, fz) or 1.0
        fx, fz = fx / length, fz / length
        lean_wanted = 0.0
        throttle = False
        if stage == "out":
            throttle = True
            if beyond(edge, px, pz) >= out:
                stage = "back"
                progress.write("out %.7f %.1f %.1f\n" % (t, px, pz))
                progress.flush()
        if stage == "back":
            tx, tz = edge / 2 - px, edge / 2 - pz
            # Positive to the rider's right: the right of forward (fx, fz) is (-fz, fx).
            angle = math.atan2(tx * -fz + tz * fx, tx * fx + tz * fz)
            # A wide turn: the lean a 60 ft circle asks at this speed.
            turn = max(speed, 5.0)
            lean_wanted = max(-0.5, min(0.5, math.atan(turn * turn / 60.0 / 32.2))) if abs(angle) > 0.2 else 0.0
            lean_wanted = math.copysign(lean_wanted, angle)
            throttle = speed < 25.0
            if beyond(edge, px, pz) <= -back:
                stage = "home"
                progress.write("back %.7f %.1f %.1f\n" % (t, px, pz))
                progress.flush()
        if stage == "home":
            lean_wanted = 0.0
            throttle = False
        # The right axis dips as the bike leans right.
        lean = math.asin(max(-1.0, min(1.0, -x1)))
        error = lean_wanted - lean
        held = []
        if error > 0.04:
            held.append("Right")
        elif error < -0.04:
            held.append("Left")
        if throttle:
            held.append("x")
        keys_out.write(" ".join(held) + "\n")
        keys_out.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("state")
    parser.add_argument("keys")
    parser.add_argument("progress")
    parser.add_argument("--edge", type=float, required=True)
    parser.add_argument("--out", type=float, default=60.0)
    parser.add_argument("--back", type=float, default=40.0)
    args = parser.parse_args()
    # The game opens the state FIFO first, then the keys: the same order here.
    with open(args.state) as states, open(args.keys, "w") as keys_out, open(args.progress, "a") as progress:
        try:
            ride(states, keys_out, progress, args.edge, args.out, args.back)
        except BrokenPipeError:
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
