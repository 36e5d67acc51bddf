#!/usr/bin/env python3
"""Times one program from its start to its window appearing on the X display ($DISPLAY).

    startup_watch.py TITLE TIMEOUT_SECONDS PROGRAM [ARGUMENT...]

Listens for MapNotify events on the root window before starting PROGRAM, so the moment the window
with the exact title TITLE becomes viewable is seen as the X server reports it, without polling.
Prints the milliseconds from just before the program's start to that event, then kills the
program. Exit status 1 when no such window appears within TIMEOUT_SECONDS.

Talks to libX11 through ctypes: the python3 X bindings are not installed here, and a polling tool
such as `xdotool search --sync` looks only twice a second, far too coarse for start-up times.
"""
import ctypes
import ctypes.util
import os
import select
import signal
import subprocess
import sys
import time

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
ANY_PROPERTY_TYPE = 0


class XMapEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("event", ctypes.c_ulong),
        ("window", ctypes.c_ulong),
        ("override_redirect", ctypes.c_int),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A window can be gone by the time its title is asked for (Wine maps and destroys short-lived
# windows while a program starts): Xlib's default handler would end the watcher on that BadWindow.
# Ignored, the request just fails and the window is not the one looked for.
ignore_x_errors = X_ERROR_HANDLER(lambda display, error: 0)


def load_xlib():
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XPending.argtypes = [ctypes.c_void_p]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
        ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p),
    ]
    xlib.XFree.argtypes = [ctypes.c_void_p]
    xlib.XSetErrorHandler.argtypes = [X_ERROR_HANDLER]
    xlib.XSetErrorHandler.restype = ctypes.c_void_p
    return xlib


def window_title(xlib, display, window, name_atoms):
    """The window's _NET_WM_NAME, or its WM_NAME, as text ("" when it has neither)."""
    for atom in name_atoms:
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = xlib.XGetWindowProperty(display, window, atom, 0, 1024, 0, ANY_PROPERTY_TYPE,
                                         ctypes.byref(actual_type), ctypes.byref(actual_format),
                                         ctypes.byref(count), ctypes.byref(remaining), ctypes.byref(data))
        if status != 0 or not data.value:
            continue
        try:
            if actual_format.value == 8 and count.value:
                return ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
        finally:
            xlib.XFree(data)
    return ""


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    title, timeout, command = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
    xlib = load_xlib()
    xlib.XSetErrorHandler(ignore_x_errors)
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("startup_watch: cannot open the display " + os.environ.get("DISPLAY", "(unset)"))
    name_atoms = [xlib.XInternAtom(display, b"_NET_WM_NAME", 0), xlib.XInternAtom(display, b"WM_NAME", 0)]
    xlib.XSelectInput(display, xlib.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    xlib.XSync(display, 0)  # the selection is in force before the program starts
    connection = xlib.XConnectionNumber(display)

    started = time.monotonic()
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    shown = None
    event = XEvent()
    try:
        while shown is None:
            while shown is None and xlib.XPending(display):
                xlib.XNextEvent(display, ctypes.byref(event))
                if event.type == MAP_NOTIFY and window_title(xlib, display, event.xmap.window, name_atoms) == title:
                    shown = time.monotonic()
            left = started + timeout - time.monotonic()
            if shown is None:
                if left <= 0 or program.poll() is not None:
                    break
                select.select([connection], [], [], min(left, 0.05))
    finally:
        program.send_signal(signal.SIGKILL)
        program.wait()
    if shown is None:
        sys.exit(f"startup_watch: no window titled {title!r} appeared within {timeout} s")
    print(f"{(shown - started) * 1000:.1f}")


if __name__ == "__main__":
    main()
