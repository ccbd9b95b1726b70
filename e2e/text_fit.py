"""Checks one frame's texts, as the game writes them to BK_TEXT_FILE: each
on the screen, inside the box or board it belongs to, tall enough to read,
clear of every other text and of every box it does not belong to, and, on
the race or the backdrop or on a slider's bar, in a colour that stands out
from whatever lies behind it. Prints a line a fault, each starting with
the label given; exits 1 on any fault, 2 when a file holds no frame.
Any number of frames in one run: a run a frame would start Python a
hundred times for one script.

usage: text_fit.py FILE LABEL [FILE LABEL ...]
"""
import sys

# Pixels a box may pass an edge or another box by, for rounding.
slack = 1.0
# The shortest row of text that still reads: the pit board's number at
# 640 x 480 (its capitals 5.3 pixels tall). Rows of 10 pixels (the standings
# and the driver lines were) and 9 (the console) did not.
least_height = 10.5
# The least contrast (the ratio of relative luminances, each plus 0.05) a
# text must keep with what lies behind it, for every picture that may lie
# there: text drawn over the race or the menus' backdrop gets its contrast
# from the fills under it and from its shadow, as the HUD's white text with
# its half-dark shadow does (4:1 on a white sky).
least_contrast = 3.0
# Texts on a background of their own: a menu item's box, a text field, the
# pit board's picture.
own_background = {"item", "text field", "pit board"}


def read(path):
    """The frame, its texts (ink, box, text), boxes (rect, name), the
    texts' colours ((r, g, b, a), shadow alpha, order; None when not
    written) and fills (rect, (r, g, b, a), order)."""
    frame, texts, boxes, inks, fills = None, [], [], [], []
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("frame "):
                _, n, w, h = line.split()
                frame = (int(n), float(w), float(h))
            elif line.startswith("box "):
                p = line.split(" ", 5)
                boxes.append((tuple(map(float, p[1:5])), p[5] if len(p) > 5 else ""))
            elif line.startswith("text "):
                p = line.split(" ", 9)
                ink = tuple(map(float, p[1:5]))
                box = None if p[5] == "-" else tuple(map(float, p[5:9]))
                texts.append((ink, box, p[9] if len(p) > 9 else ""))
                inks.append(None)
            elif line.startswith("ink ") and inks:
                p = line.split()
                inks[-1] = (tuple(map(float, p[1:5])), float(p[5]), int(p[6]))
            elif line.startswith("fill "):
                p = line.split()
                fills.append((tuple(map(float, p[1:5])), tuple(map(float, p[5:9])), int(p[9])))
    return frame, texts, boxes, inks, fills


def luminance(c):
    def lin(v):
        v = min(max(v, 0.0), 1.0)
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2])


def over(top, alpha, under):
    return tuple(t * alpha + u * (1 - alpha) for t, u in zip(top, under))


def least_contrast_of(ink, colour, shadow, order, fills):
    """The worst contrast of a text against what may lie behind it: the
    fills drawn before it at points along its middle, over any grey from
    black to white, darkened by its shadow."""
    worst = None
    y = (ink[1] + ink[3]) / 2
    for k in range(5):
        x = ink[0] + (ink[2] - ink[0]) * (k + 0.5) / 5
        under = [f for f in fills if f[2] < order and f[0][0] <= x <= f[0][2] and f[0][1] <= y <= f[0][3]]
        for s in range(11):
            back = (s / 10.0,) * 3
            for rect, c, _ in under:
                # A picture: any colour again.
                back = (s / 10.0,) * 3 if c[0] < 0 else over(c[:3], c[3], back)
            back = over((0.0, 0.0, 0.0), shadow, back)
            text = over(colour[:3], colour[3], back)
            a, b = luminance(text), luminance(back)
            ratio = (max(a, b) + 0.05) / (min(a, b) + 0.05)
            worst = ratio if worst is None else min(worst, ratio)
    return worst


def inside(a, b):
    return a[0] >= b[0] - slack and a[1] >= b[1] - slack and a[2] <= b[2] + slack and a[3] <= b[3] + slack


def overlap(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]) > slack and min(a[3], b[3]) - max(a[1], b[1]) > slack


def show(r):
    return "(%g,%g)-(%g,%g)" % r


def faults(frame, texts, boxes, inks=(), fills=()):
    _, w, h = frame
    screen = (0.0, 0.0, w, h)
    out = []
    seen = set()
    unique = []
    for t in texts:
        key = (t[0], t[2])
        if key not in seen:
            seen.add(key)
            unique.append(t)
    # The ticker's strip scrolls its cells in and out at the screen's sides.
    marquees = [rect for rect, name in boxes if name == "ticker"]
    for ink, box, text in unique:
        # A cell's text may lie past either side while it scrolls; it must
        # keep to the strip's height and the screen's.
        if box in marquees and inside((0.0, ink[1], w, ink[3]), screen) and box[1] - slack <= ink[1] and ink[3] <= box[3] + slack:
            pass
        elif not inside(ink, screen):
            out.append("'%s' %s leaves the %gx%g screen" % (text, show(ink), w, h))
        elif box and not inside(ink, box):
            out.append("'%s' %s leaves its box %s" % (text, show(ink), show(box)))
        if ink[3] - ink[1] < least_height - 0.05:
            out.append("'%s' is %.1f px tall" % (text, ink[3] - ink[1]))
    for rect, name in boxes:
        if name != "ticker" and not inside(rect, screen):
            out.append("the %s %s leaves the %gx%g screen" % (name, show(rect), w, h))
    # A text over a box or board it does not belong to (an item's frame, a
    # slider's bar, the pit board) is as unreadable as one over a text.
    for ink, box, text in unique:
        for rect, name in boxes:
            if rect != box and overlap(ink, rect) and not (box and inside(rect, box)):
                out.append("'%s' %s lies over the %s %s" % (text, show(ink), name, show(rect)))
    names = {}
    for rect, name in boxes:
        names.setdefault(rect, name)
    reported = set()
    for (ink, box, text), colour in zip(texts, inks):
        if colour is None or (box is not None and names.get(box) in own_background):
            continue
        contrast = least_contrast_of(ink, colour[0], colour[1], colour[2], fills)
        if contrast < least_contrast and (text, colour[0]) not in reported:
            reported.add((text, colour[0]))
            out.append("'%s' in %s has a contrast of %.1f with what may lie behind it" %
                       (text, "(%g,%g,%g,%g)" % colour[0], contrast))
    for i in range(len(unique)):
        for j in range(i + 1, len(unique)):
            a, b = unique[i], unique[j]
            if overlap(a[0], b[0]):
                out.append("'%s' %s and '%s' %s overlap" % (a[2], show(a[0]), b[2], show(b[0])))
    return out


def main():
    args = sys.argv[1:]
    if not args or len(args) % 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    missing = found_any = False
    for path, label in zip(args[0::2], args[1::2]):
        frame, texts, boxes, inks, fills = read(path)
        if frame is None:
            print("%s: no frame in %s" % (label, path))
            missing = True
            continue
        found = faults(frame, texts, boxes, inks, fills)
        for f in found:
            print("%s: %s" % (label, f))
        found_any = found_any or bool(found)
    return 2 if missing else 1 if found_any else 0


if __name__ == "__main__":
    sys.exit(main())
