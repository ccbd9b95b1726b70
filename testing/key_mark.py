#!/usr/bin/env python3
"""Presses or releases a key on the X display (XTEST, as xdotool does) and
prints the size of FILE taken just before, in the same process: a mark of
when the key went down or up in a recording that grows as it plays, exact
however long the machine takes to start a program.

usage: testing/key_mark.py down|up KEY FILE"""
import ctypes
import os
import sys


def main():
    what, key, path = sys.argv[1:4]
    x11 = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XStringToKeysym.restype = ctypes.c_ulong
    x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("can't open the display")
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(key.encode()))
    size = os.stat(path).st_size
    xtst.XTestFakeKeyEvent(display, code, 1 if what == "down" else 0, 0)
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    print(size)


main()
