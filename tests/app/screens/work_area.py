#!/usr/bin/env python3
"""Sets the X screen's work area (_NET_WORKAREA on the root window), as a desktop's task bar
does, then runs the given command: windows must then fit the area above the bar.

Usage: work_area.py BAR_HEIGHT COMMAND [ARGS...]
"""
import ctypes
import ctypes.util
import os
import sys


def set_work_area(bar_height: int) -> None:
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("work_area.py: no X display")
    width = x11.XDisplayWidth(display, 0)
    height = x11.XDisplayHeight(display, 0)
    # Format 32 properties travel as C longs.
    area = (ctypes.c_long * 4)(0, 0, width, height - bar_height)
    atom = x11.XInternAtom(display, b"_NET_WORKAREA", 0)
    cardinal = x11.XInternAtom(display, b"CARDINAL", 0)
    x11.XChangeProperty(display, x11.XDefaultRootWindow(display), atom, cardinal, 32, 0,
                        ctypes.cast(area, ctypes.c_void_p), 4)
    x11.XCloseDisplay(display)  # flushes the request


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    set_work_area(int(sys.argv[1]))
    os.execvp(sys.argv[2], sys.argv[2:])
