#!/usr/bin/env python3
"""Measures the time from a click on "Help" to the help window on screen and
to its contents readable, for vintrel (with vintrel.chm in its folder; the
help program vintrel-help maps its window bare, titled with the file's
name, and retitles it with the help's own title once its contents and first
page have been drawn) and for
a floor that starts a minimal Qt program showing a bare window on the same
click (tools/bench/HelpWindowFloor.cpp), side by side in one run on a
private Xvfb. The link is found where the mug's layout table
(assets/MugLayout.h) puts it, from the running window's position.

    tools/help-bench.py [rounds] [build folder]   (default 20 rounds; builds
    into build-bench as Release unless a configured build folder is given)

A benchmark, not a test: it reports medians and fails on nothing."""

import ctypes
import os
import random
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from xsession import Session, wait_for  # noqa: E402


HELP_TITLE = "Vintrel Help"


def help_link_centre():
    with open(os.path.join(ROOT, "assets", "MugLayout.h")) as f:
        left, top, width, height = map(int, re.search(r'\{"HelpLab", (\d+), (\d+), (\d+), (\d+)', f.read()).groups())
    return left + width // 2, top + height // 2


class XWatch:
    """Sleeps on the X server's events: new top-level windows mapped and
    their titles set. The click is sent through XTEST from here too, so no
    helper program's start-up lands inside a measurement."""

    CREATE_NOTIFY, MAP_NOTIFY, PROPERTY_NOTIFY = 16, 19, 28
    SUBSTRUCTURE_NOTIFY_MASK, PROPERTY_CHANGE_MASK = 1 << 19, 1 << 22

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x.XOpenDisplay(display.encode())
        self.x.XSelectInput(self.dpy, self.x.XDefaultRootWindow(self.dpy), self.SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XSync(self.dpy, 0)
        self.mapped = {}  # window -> when
        self.titles = {}  # window -> (title, when)

    def close(self):
        self.x.XCloseDisplay(self.dpy)

    def title(self, window):
        name = ctypes.c_char_p()
        if not self.x.XFetchName(self.dpy, window, ctypes.byref(name)) or not name.value:
            return None
        return name.value.decode(errors="replace")

    def drain(self, until):
        event = (ctypes.c_long * 24)()
        while True:
            while self.x.XPending(self.dpy):
                self.x.XNextEvent(self.dpy, event)
                now = time.monotonic()
                kind = event[0] & 0xFFFFFFFF
                if kind == self.CREATE_NOTIFY:
                    self.x.XSelectInput(self.dpy, event[5], self.PROPERTY_CHANGE_MASK)
                elif kind == self.MAP_NOTIFY:
                    self.mapped.setdefault(event[5], now)
                    self.titles[event[5]] = (self.title(event[5]), now)
                elif kind == self.PROPERTY_NOTIFY and event[4] in self.mapped:
                    self.titles[event[4]] = (self.title(event[4]), now)
            if until():
                return
            select.select([self.x.XConnectionNumber(self.dpy)], [], [], 10.0)

    def click(self):
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x.XFlush(self.dpy)
        return time.monotonic()


def one_round(s, program, folder):
    """(click to help window mapped, click to contents readable) in ms."""
    process = s.start([program], cwd=folder)
    watch = XWatch(s.x.display)
    try:
        mug = wait_for(lambda: s.window("Vintrel"), "the mug")
        # A user's first "Help" comes a while after the start: by then the
        # start-up work has settled and the help program started ahead is
        # set up and waiting.
        time.sleep(1.0)
        left, top = s.position(mug)
        dx, dy = help_link_centre()
        # From elsewhere: xdotool's --sync waits for a move, and the pointer
        # is still on the link where the last round's mug had it.
        s.xdotool("mousemove", "--sync", 0, 0)
        s.xdotool("mousemove", "--sync", left + dx, top + dy)
        watch.drain(lambda: True)
        watch.mapped.clear()
        watch.titles.clear()
        start = watch.click()

        def helps():
            return [(title, when) for title, when in watch.titles.values() if title in ("vintrel.chm", HELP_TITLE)]

        watch.drain(lambda: helps())
        mapped = min(watch.mapped[w] for w, (title, _) in watch.titles.items() if title in ("vintrel.chm", HELP_TITLE))
        watch.drain(lambda: any(title == HELP_TITLE for title, _ in helps()))
        readable = min(when for title, when in helps() if title == HELP_TITLE)
        return (mapped - start) * 1000, (readable - start) * 1000
    finally:
        watch.close()
        process.terminate()
        process.wait()


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    build = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(ROOT, "build-bench")
    if len(sys.argv) <= 2:
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DVINTREL_BUILD_TESTS=OFF",
                        "-DVINTREL_BUILD_BENCH=ON"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--parallel", "2", "--target", "vintrel", "vintrel-help", "vintrel_chm",
                    "help_window_floor"], check=True, stdout=subprocess.DEVNULL)
    folder = tempfile.mkdtemp(prefix="vintrel-help-bench-")
    shutil.copy(os.path.join(build, "ui", "vintrel.chm"), folder)
    programs = {"vintrel": os.path.join(build, "ui", "vintrel"),
                "floor": os.path.join(build, "tools", "bench", "help_window_floor")}
    mapped = {name: [] for name in programs}
    readable = {name: [] for name in programs}
    s = Session()
    try:
        for _ in range(rounds):
            # A fresh random order each round, so that no place in it favours one.
            for name in random.sample(list(programs), len(programs)):
                m, r = one_round(s, programs[name], folder)
                mapped[name].append(m)
                readable[name].append(r)
    finally:
        s.close()
        shutil.rmtree(folder, ignore_errors=True)

    def quartiles(values):
        q = statistics.quantiles(values, n=4)
        return f"{statistics.median(values):6.1f} ms [{q[0]:.1f} - {q[2]:.1f}]"

    for name in programs:
        print(f"{name:8s} click to window mapped: {quartiles(mapped[name])}, "
              f"to contents readable: {quartiles(readable[name])}  ({rounds} rounds)")
    floor = statistics.median(mapped["floor"])
    print(f"vintrel / floor, mapped: {statistics.median(mapped['vintrel']) / floor:.2f} x, "
          f"readable: {statistics.median(readable['vintrel']) / floor:.2f} x")


if __name__ == "__main__":
    main()
