"""Checks one frame's texts, as the game writes them to BK_TEXT_FILE: each
on the screen, inside the box or board it belongs to, tall enough to read
and clear of every other text and of every box it does not belong to. Prints a line a fault, each starting with
the label given; exits 1 on any fault, 2 when a file holds no frame.
Any number of frames in one run: a run a frame would start Python a
hundred times for one script.

usage: text_fit.py FILE LABEL [FILE LABEL ...]
"""
import sys

# Pixels a box may pass an edge or another box by, for rounding.
slack = 1.0
# The shortest row of text that still reads (the console's rows at 640 x 480).
least_height = 9.0


def read(path):
    frame, texts, boxes = None, [], []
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
    return frame, texts, boxes


def inside(a, b):
    return a[0] >= b[0] - slack and a[1] >= b[1] - slack and a[2] <= b[2] + slack and a[3] <= b[3] + slack


def overlap(a, b):
    return min(a[2], b[2]) - max(a[0], b[0]) > slack and min(a[3], b[3]) - max(a[1], b[1]) > slack


def show(r):
    return "(%g,%g)-(%g,%g)" % r


def faults(frame, texts, boxes):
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
        frame, texts, boxes = read(path)
        if frame is None:
            print("%s: no frame in %s" % (label, path))
            missing = True
            continue
        found = faults(frame, texts, boxes)
        for f in found:
            print("%s: %s" % (label, f))
        found_any = found_any or bool(found)
    return 2 if missing else 1 if found_any else 0


if __name__ == "__main__":
    sys.exit(main())
