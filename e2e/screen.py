"""Reads the X screen ($DISPLAY) for a script's polls, one question a line
on standard input, one answer a line on standard output:

  pixel X Y        the red, green and blue (0-255) of the screen's pixel
  sum X Y W H      a digest of the pixels of that rectangle: two digests
                   are equal exactly when every pixel is

"error" when the screen cannot be read there. One process answers every
poll of a script: a poll through ImageMagick starts one or two programs
that cost a tenth of a second of a processor each, ten times a second,
on the cores the game under test needs for its frames.
"""
import ctypes
import hashlib
import sys

x11 = ctypes.CDLL("libX11.so.6")


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
    ]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]

# A rectangle off the screen is an X protocol error, whose default handler
# ends the process: answered "error" instead.
failed = [False]


@ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
def on_error(display, event):
    failed[0] = True
    return 0


x11.XSetErrorHandler(on_error)
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("screen.py: cannot open the display")
root = x11.XDefaultRootWindow(display)
all_planes = ctypes.c_ulong(-1).value
z_pixmap = 2


def channel(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return ((value & mask) >> shift) * 255 // (mask >> shift)


def answer(words):
    if len(words) == 3 and words[0] == "pixel":
        x, y, w, h = int(words[1]), int(words[2]), 1, 1
    elif len(words) == 5 and words[0] == "sum":
        x, y, w, h = (int(v) for v in words[1:])
    else:
        return "error"
    if w <= 0 or h <= 0:
        return "error"
    failed[0] = False
    image = x11.XGetImage(display, root, x, y, w, h, all_planes, z_pixmap)
    if not image or failed[0]:
        return "error"
    try:
        im = image.contents
        if words[0] == "sum":
            # Only the rectangle's own bytes: a row's padding is not drawn.
            row = im.width * im.bits_per_pixel // 8
            data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
            digest = hashlib.sha1()
            for k in range(im.height):
                digest.update(data[k * im.bytes_per_line:k * im.bytes_per_line + row])
            return digest.hexdigest()
        size = im.bits_per_pixel // 8
        raw = ctypes.string_at(im.data, size)
        value = int.from_bytes(raw, "little" if im.byte_order == 0 else "big")
        return "%d %d %d" % (channel(value, im.red_mask), channel(value, im.green_mask),
                             channel(value, im.blue_mask))
    finally:
        x11.XDestroyImage(image)


for line in sys.stdin:
    try:
        reply = answer(line.split())
    except ValueError:
        reply = "error"
    sys.stdout.write(reply + "\n")
    sys.stdout.flush()
