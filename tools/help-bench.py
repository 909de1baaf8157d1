#!/usr/bin/env python3
"""Measures the time from a click on "Help" to the help window on screen and
to its contents readable, for vintrel (with vintrel.chm in its folder; the
help program vintrel-help maps its window titled with the file's name and
retitles it with the help's own title once the contents are in it) and for
a floor that starts a minimal Qt program showing a bare window on the same
click (tools/bench/HelpWindowFloor.cpp), side by side in one run on a
private Xvfb. The link is found where the mug's layout table
(assets/MugLayout.h) puts it, from the running window's position.

    tools/help-bench.py [rounds] [build folder]   (default 20 rounds; builds
    into build-bench as Release unless a configured build folder is given)

A benchmark, not a test: it reports medians and fails on nothing."""

import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from xsession import Session, wait_for  # noqa: E402


def help_link_centre():
    with open(os.path.join(ROOT, "assets", "MugLayout.h")) as f:
        left, top, width, height = map(int, re.search(r'\{"HelpLab", (\d+), (\d+), (\d+), (\d+)', f.read()).groups())
    return left + width // 2, top + height // 2


def titled(s, pattern):
    return s.xdotool("search", "--onlyvisible", "--name", pattern, check=False).split()


def one_round(s, program, folder):
    """(click to help window mapped, click to contents readable) in ms."""
    process = s.start([program], cwd=folder)
    try:
        mug = wait_for(lambda: s.window("Vintrel"), "the mug")
        time.sleep(0.3)  # let the first paint and the start-up work settle
        left, top = s.position(mug)
        dx, dy = help_link_centre()
        s.xdotool("mousemove", "--sync", left + dx, top + dy)
        start = time.monotonic()
        s.xdotool("click", 1)
        wait_for(lambda: titled(s, "^(vintrel\\.chm|Vintrel Help)$"), "the help window", interval=0.001)
        mapped = time.monotonic()
        wait_for(lambda: titled(s, "^Vintrel Help$"), "the contents", interval=0.001)
        readable = time.monotonic()
        return (mapped - start) * 1000, (readable - start) * 1000
    finally:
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
