#!/usr/bin/env python3
"""Rides the player's bike round the sample track with the default keys.

The game, started with BK_PILOT_STATE and BK_PILOT_KEYS naming the two
FIFOs given here, writes the bike's state each tick it rides the bike (race
time, position, right and back axes, velocity, the gate drop's time) and
waits for the keys held in that tick: "x" for throttle, "c" for the front
brake, Left and Right to lean, "b" to back up when stuck. So the ride is
the same however slowly the machine runs. The pilot waits at the gate for
its drop, then follows a smooth curve through the track's timing gates in
route order (each gate's centre, along its direction) by aiming at a point
on it a little ahead, as a player would. Ends when the game closes its
state FIFO, and prints the race time of each gate crossed with a digest of
every state line read up to it, so two rides can be compared (the ticks
after the race, until the menu opens, go at the script's own pace).

usage: key_pilot.py STATE_FIFO KEYS_FIFO TIMING_GATES
"""
import argparse
import hashlib
import math
import re
import sys

LINE = re.compile(
    r"t=(\S+) p0=(\S+) p1=(\S+) p2=(\S+) x0=(\S+) x1=(\S+) x2=(\S+) z0=(\S+) z1=(\S+) z2=(\S+)"
    r" v0=(\S+) v1=(\S+) v2=(\S+) drop=(\S+)")


def read_gates(path):
    """The gates' centres and directions in route order (the normal lap)."""
    gates, order, part = [], [], None
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if line.endswith(":"):
                part = line[:-1]
                continue
            if part == "checkpoints" and line:
                numbers = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", line)]
                _, x, _, z, dx, _, dz = numbers[:7]
                length = math.hypot(dx, dz) or 1.0
                gates.append((x, z, dx / length, dz / length))
            elif part == "normallap" and line:
                order = [int(v) % 100000 for v in line.split()]
    return [gates[g] for g in order]


def loop_path(gates, step=2.0):
    """Points every `step` ft along a closed Hermite curve through the gates."""
    points = []
    n = len(gates)
    for k in range(n):
        x0, z0, dx0, dz0 = gates[k]
        x1, z1, dx1, dz1 = gates[(k + 1) % n]
        chord = math.hypot(x1 - x0, z1 - z0)
        count = max(2, int(chord / step))
        for i in range(count):
            u = i / count
            h00 = 2 * u ** 3 - 3 * u ** 2 + 1
            h10 = u ** 3 - 2 * u ** 2 + u
            h01 = -2 * u ** 3 + 3 * u ** 2
            h11 = u ** 3 - u ** 2
            points.append((h00 * x0 + h10 * chord * dx0 + h01 * x1 + h11 * chord * dx1,
                           h00 * z0 + h10 * chord * dz0 + h01 * z1 + h11 * chord * dz1))
    return points


def follow(states, keys_out, gates, path, speed_wanted):
    """Answers each state line with the keys held; returns the crossings."""
    n = len(path)
    at = None
    slow_since = None  # race time the bike last went slower than a walk
    rolling = False     # off the line: only then can it be stuck
    backing_until = -1.0
    crossings = []
    next_gate, side = 0, None
    digest = hashlib.sha256()
    for line in states:
        digest.update(line.encode())
        m = LINE.match(line)
        if not m:
            keys_out.write("\n")
            keys_out.flush()
            continue
        t, px, _, pz, _, x1, _, z0, _, z2, vx, _, vz, drop = (float(v) for v in m.groups())
        speed = math.hypot(vx, vz)
        # A gate is crossed when the bike goes from behind its line to past
        # it, close to its centre.
        gx, gz, gdx, gdz = gates[next_gate]
        now_side = (px - gx) * gdx + (pz - gz) * gdz >= 0
        if side is False and now_side and math.hypot(px - gx, pz - gz) < 60:
            crossings.append((next_gate, t, digest.hexdigest()[:16]))
            next_gate = (next_gate + 1) % len(gates)
            gx, gz, gdx, gdz = gates[next_gate]
            now_side = (px - gx) * gdx + (pz - gz) * gdz >= 0
        side = now_side
        # The nearest point of the way, searched near the last one once known.
        near = range(n) if at is None else (i % n for i in range(at - 20, at + 60))
        at = min(near, key=lambda i: (path[i][0] - px) ** 2 + (path[i][1] - pz) ** 2)
        ahead = 14.0 + 0.6 * speed
        target = path[(at + int(ahead / 2.0)) % n]
        fx, fz = -z0, -z2  # forward is the back axis reversed
        length = math.hypot(fx, fz) or 1.0
        fx, fz = fx / length, fz / length
        tx, tz = target[0] - px, target[1] - pz
        # Positive to the rider's right: the right of forward (fx, fz) is (-fz, fx).
        angle = math.atan2(tx * -fz + tz * fx, tx * fx + tz * fz)
        arc = 2 * math.sin(angle) / ahead
        turn = max(speed, 5.0)
        lean_wanted = math.atan(turn * turn * arc / 32.2)
        lean_wanted = max(-0.6, min(0.6, lean_wanted))
        # The right axis dips as the bike leans right.
        lean = math.asin(max(-1.0, min(1.0, -x1)))
        error = lean_wanted - lean
        band = 0.04
        # Stuck against something for two seconds: back up for a while, as
        # a player would.
        rolling = rolling or speed > 10.0
        if speed > 3.0 or not rolling:
            slow_since = None
        elif slow_since is None:
            slow_since = t
        if slow_since is not None and t - slow_since > 2.0 and backing_until < t:
            backing_until = t + 1.5
            slow_since = None
        backing = t < backing_until
        held = []
        if t < drop:
            pass  # waiting at the gate, as a player does
        elif backing:
            held.append("b")
        else:
            if error > band:
                held.append("Right")
            elif error < -band:
                held.append("Left")
            if speed < speed_wanted:
                held.append("x")
            if speed > speed_wanted + 8:
                held.append("c")
        keys_out.write(" ".join(held) + "\n")
        keys_out.flush()
    return crossings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("state")
    parser.add_argument("keys")
    parser.add_argument("gates")
    parser.add_argument("--speed", type=float, default=28.0)
    args = parser.parse_args()
    gates = read_gates(args.gates)
    path = loop_path(gates)
    # The game opens the state FIFO first, then the keys: the same order here.
    with open(args.state) as states, open(args.keys, "w") as keys_out:
        try:
            crossings = follow(states, keys_out, gates, path, args.speed)
        except BrokenPipeError:
            return 1
    for gate, t, digest in crossings:
        print(f"pilot: gate {gate} crossed at t={t:.7f}, states so far {digest}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
