"""End-to-end tests of the vintrel program under a headless Weston, the
reference Wayland compositor: once on native Wayland, once through XWayland;
and on native Wayland under a headless sway, typed at through a virtual
keyboard (wtype).

Run as: wayland_e2e.py TestCase.test_name, with VINTREL (the program) and
OUT_DIR (where the screenshots go) in the environment."""

import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from xsession import (OUT_DIR, DEADLINE, MUG_PNG, WHITE, Picture, ScreenReader, read_output, rectangles_mask, start_logged,
                      stop_politely, terminate, wait_for, window_shape)

VINTREL = os.environ.get("VINTREL", "vintrel")

SCREEN = (1024, 768)
DESKTOP = (0x33, 0x66, 0x99)
# Client area of the mug's handle where no control lies.
HANDLE_AREA = (300, 160, 35, 160)
# Where an earlier X11 run left the mug.
STORED_PLACE = (345, 234)

STRICT = {"QT_FATAL_WARNINGS": "1"}
WARNING_TITLE = "The policeman wants to talk to you..."

WESTON_INI = f"""[core]
idle-time=0
[shell]
background-color=0xff{DESKTOP[0]:02x}{DESKTOP[1]:02x}{DESKTOP[2]:02x}
panel-position=none
locking=false
animation=none
startup-animation=none
"""


class Compositor:
    """What a headless compositor run by these tests shares: its own
    runtime, settings and home folders (made by the subclass), the programs
    started on it, and their end with it."""

    def env(self, **extra):
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env.update(XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=self.socket, XDG_CONFIG_HOME=self.config,
                   LC_ALL="C.UTF-8")
        env.update(extra)
        return env

    def start(self, argv, **extra_env):
        return start_logged(argv, self.env(**extra_env), self.home, self.processes)

    output = staticmethod(read_output)

    def settings(self):
        with open(os.path.join(self.config, "Vintrel", "vintrel.reg")) as f:
            return f.read()

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        stop_politely(self.process)
        shutil.rmtree(self.home, ignore_errors=True)


class Weston(Compositor):
    """A headless Weston on a private socket, drawing with the pixman
    renderer so that its screenshooter captures the composited desktop."""

    def __init__(self, xwayland=False):
        self.home = tempfile.mkdtemp(prefix="vintrel-weston-")
        self.runtime = os.path.join(self.home, "runtime")
        self.config = os.path.join(self.home, "config")
        self.shots = os.path.join(self.home, "shots")
        for folder in (self.runtime, self.config, self.shots):
            os.makedirs(folder, mode=0o700)
        ini = os.path.join(self.home, "weston.ini")
        with open(ini, "w") as f:
            f.write(WESTON_INI)
        self.socket = f"vintrel-e2e-{os.getpid()}"
        self.log = os.path.join(self.home, "weston.log")
        argv = ["weston", "--backend=headless-backend.so", "--use-pixman", f"--width={SCREEN[0]}",
                f"--height={SCREEN[1]}", f"--socket={self.socket}", "--debug", f"--config={ini}",
                f"--log={self.log}"]
        if xwayland:
            argv.append("--xwayland")
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"):
            env.pop(name, None)
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.processes = []
        wait_for(lambda: self.process.poll() is not None or os.path.exists(os.path.join(self.runtime, self.socket)),
                 "Weston's socket")
        if self.process.poll() is not None:
            raise AssertionError("Weston did not start:\n" + self.read_log())
        self.display = None
        if xwayland:
            found = wait_for(lambda: re.search(r"xserver listening on display (:\d+)", self.read_log()),
                             "Weston's X server")
            self.display = found.group(1)

    def read_log(self):
        try:
            with open(self.log) as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def screenshot(self):
        """The composited desktop, as Weston's screenshooter captures it."""
        for old in glob.glob(os.path.join(self.shots, "*.png")):
            os.remove(old)
        subprocess.run(["weston-screenshooter"], env=self.env(), cwd=self.shots, check=True, timeout=DEADLINE,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        path = wait_for(lambda: glob.glob(os.path.join(self.shots, "*.png")), "the screenshot")[0]
        return Picture(path), path

    def record_protocol(self):
        """Starts recording every client's Wayland requests (Weston's debug
        stream "proto"); returns the file they go to."""
        path = os.path.join(self.home, "protocol.txt")
        with open(path, "w") as out:
            self.processes.append(subprocess.Popen(["weston-debug", "proto"], env=self.env(), stdout=out,
                                                   stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL))
        return path


class Sway(Compositor):
    """A headless sway on a private socket, with no input devices but the
    virtual keyboards wtype makes. sway refuses to run as root: as root it
    runs as nobody."""

    CONFIG = f"output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]}\nxwayland disable\ndefault_border none\n"

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="vintrel-sway-")
        os.chmod(self.home, 0o755)
        own = os.path.join(self.home, "sway")
        self.runtime = os.path.join(self.home, "runtime")  # the programs'
        self.config = os.path.join(self.home, "config")
        sway_runtime = os.path.join(own, "runtime")
        os.makedirs(sway_runtime, mode=0o700)
        os.makedirs(self.runtime, mode=0o700)
        os.makedirs(self.config)
        config = os.path.join(own, "config")
        with open(config, "w") as f:
            f.write(self.CONFIG)
        argv = ["sway", "-c", config]
        if os.getuid() == 0:
            for root, folders, files in os.walk(own):
                for name in [root] + [os.path.join(root, n) for n in folders + files]:
                    os.chown(name, 65534, 65534)
            argv = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", *argv]
        env = dict(os.environ, XDG_RUNTIME_DIR=sway_runtime, HOME=own, WLR_BACKENDS="headless",
                   WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "SWAYSOCK"):
            env.pop(name, None)
        self.log = os.path.join(self.home, "sway.log")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.processes = []

        def sockets():
            if self.process.poll() is not None:
                with open(self.log) as f:
                    raise AssertionError("sway did not start:\n" + f.read())
            ipc = glob.glob(os.path.join(sway_runtime, "sway-ipc.*.sock"))
            wayland = [p for p in glob.glob(os.path.join(sway_runtime, "wayland-*")) if not p.endswith(".lock")]
            return ipc and wayland and (ipc[0], wayland[0])

        self.ipc, self.socket = wait_for(sockets, "sway's sockets")

    def windows(self):
        """(title, focused) of every window sway manages."""
        out = subprocess.run(["swaymsg", "-s", self.ipc, "-t", "get_tree"], capture_output=True, text=True,
                             timeout=DEADLINE).stdout
        found, stack = [], [json.loads(out)] if out else []
        while stack:
            node = stack.pop()
            if node.get("type") in ("con", "floating_con") and node.get("name"):
                found.append((node["name"], bool(node.get("focused"))))
            stack += node.get("nodes", []) + node.get("floating_nodes", [])
        return found

    def key(self, name):
        subprocess.run(["wtype", "-k", name], env=self.env(), check=True, timeout=DEADLINE)



class SwayTest(unittest.TestCase):
    def test_keys_that_reach_the_warning_go_on_to_the_box(self):
        reader = ScreenReader()
        sway = Sway()
        self.addCleanup(sway.close)
        # A keyboard that stays: each wtype adds one of its own for its keys,
        # and the program keeps its keyboard only while the seat has one.
        sway.start(["wtype", "-s", "3600000"])
        process = sway.start([VINTREL], **STRICT, **ScreenReader.ENV)
        wait_for(lambda: process.poll() is None and ("Vintrel", True) in sway.windows(), "the mug to have the keyboard")
        # The first paint shows the result and puts the keyboard in the drinks box.
        mug = reader.wait_window("Vintrel", "Vintrel")
        wait_for(lambda: ("label", "0.066") in reader.nodes(mug), "the mug's first result")

        def warning():
            self.assertIsNone(process.poll(), sway.output(process, 1))
            return [w for w in sway.windows() if w[0] == WARNING_TITLE]

        sway.key("Up")  # 4 drinks: over the limit
        opened = wait_for(warning, "the warning to open")
        # sway gives every new window the keyboard: the keys go to the warning.
        self.assertEqual(opened, [(WARNING_TITLE, True)])
        sway.key("Up")
        sway.key("Up")
        self.assertEqual(terminate(process), 0, sway.output(process, 1))
        self.assertEqual(stored_dword(sway.settings(), "NumDrinks"), 6)


def stored_dword(text, name):
    match = re.search(rf'^"{name}"=dword:([0-9a-f]{{8}})$', text, re.M)
    return int(match.group(1), 16) if match else None


def input_regions(protocol, title):
    """The input regions the client that titled a window `title` gave its
    surfaces, as lists of rectangles, read from a protocol recording."""
    request = re.compile(r"\] client (\S+) rq (\w+)@(\d+)\.(\w+)\((.*)\)$")
    client = None
    regions, given = {}, []
    with open(protocol) as f:
        lines = [request.search(line) for line in f]
    for match in filter(None, lines):
        if match.group(4) == "set_title" and match.group(5) == f'"{title}"':
            client = match.group(1)
    for match in filter(None, lines):
        who, interface, number, name, args = match.groups()
        if who != client:
            continue
        if name == "create_region":
            regions[re.search(r"wl_region@(\d+)", args).group(1)] = []
        elif interface == "wl_region" and name == "add":
            regions[number].append(tuple(map(int, args.split(","))))
        elif interface == "wl_surface" and name == "set_input_region":
            region = re.search(r"wl_region@(\d+)", args)
            given.append(list(regions[region.group(1)]) if region else None)
    return given


def bounding_box(width, height, inside):
    xs, ys = [], []
    for y in range(height):
        for x in range(width):
            if inside(x, y):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


class WaylandTest(unittest.TestCase):
    def setUp(self):
        self.mug = Picture(MUG_PNG)
        self.outline = self.mug.mask_of(lambda p: p != WHITE)

    def on_mug(self, x, y):
        return self.outline[y * self.mug.width + x] == 1

    def find_mug(self, shot):
        """Where the mug's window sits on the desktop: the box of everything
        that is not desktop is the box of the mug's outline."""
        box = bounding_box(shot.width, shot.height, lambda x, y: shot.pixel(x, y) != DESKTOP)
        if box is None:
            return None
        own = bounding_box(self.mug.width, self.mug.height, self.on_mug)
        if (box[2] - box[0], box[3] - box[1]) != (own[2] - own[0], own[3] - own[1]):
            return None
        return box[0] - own[0], box[1] - own[1]

    def shows_handle_at(self, shot, left, top, step=1):
        hx, hy, hw, hh = HANDLE_AREA
        if not (0 <= left + hx and left + hx + hw <= shot.width and 0 <= top + hy and top + hy + hh <= shot.height):
            return False
        return all(shot.pixel(left + x, top + y) == self.mug.pixel(x, y)
                   for y in range(hy, hy + hh, step) for x in range(hx, hx + hw, step))

    def find_picture(self, shot):
        """A place where the screen shows the mug's handle pixel for pixel,
        or None."""
        hx, hy, hw, hh = HANDLE_AREA
        for top in range(-hy, shot.height - hy - hh + 1):
            for left in range(-hx, shot.width - hx - hw + 1):
                if self.shows_handle_at(shot, left, top, step=17) and self.shows_handle_at(shot, left, top):
                    return left, top
        return None

    def seed_x11_run(self, weston):
        folder = os.path.join(weston.config, "Vintrel")
        os.makedirs(folder)
        with open(os.path.join(folder, "vintrel.reg"), "w") as f:
            f.write("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\n"
                    f'"WindowTop"=dword:{STORED_PLACE[1]:08x}\n"WindowLeft"=dword:{STORED_PLACE[0]:08x}\n'
                    '"NumDrinks"=dword:00000002\n')

    def test_the_desktop_shows_through_the_corners_and_the_handle(self):
        weston = Weston()
        self.addCleanup(weston.close)
        self.seed_x11_run(weston)
        protocol = weston.record_protocol()
        wait_for(lambda: os.path.getsize(protocol) > 0, "the protocol recording")
        # Only WAYLAND_DISPLAY: no X server, no platform named.
        process = weston.start([VINTREL], **STRICT)

        def shown():
            self.assertIsNone(process.poll(), weston.output(process, 1))
            shot, path = weston.screenshot()
            place = self.find_mug(shot)
            return (shot, path, place) if place else None

        shot, path, (left, top) = wait_for(shown, "the mug on the desktop")
        shutil.copy(path, os.path.join(OUT_DIR, "vintrel-wayland.png"))

        # Every pixel the outline leaves out shows the desktop: the corners
        # and the opening of the handle among them.
        outside = not_desktop = 0
        for y in range(self.mug.height):
            for x in range(self.mug.width):
                if not self.on_mug(x, y):
                    outside += 1
                    not_desktop += shot.pixel(left + x, top + y) != DESKTOP
        self.assertGreater(outside, 40000)
        self.assertEqual(not_desktop, 0, "white outside the mug")
        for corner in [(0, 0), (350, 0), (0, 479), (350, 479)]:
            self.assertFalse(self.on_mug(*corner))
        hole = (270, 240)
        self.assertFalse(self.on_mug(*hole))
        self.assertTrue(self.on_mug(hole[0] - 40, hole[1]) and self.on_mug(hole[0] + 40, hole[1]),
                        "the test's point is not in the handle's opening")

        # Inside, the picture itself, unblended with the desktop.
        self.assertTrue(self.shows_handle_at(shot, left, top), "the mug's pixels are not the picture's")

        # Clicks land only on the mug: the input region the program gave the
        # compositor is exactly the outline.
        regions = [r for r in input_regions(protocol, "Vintrel") if r is not None]
        self.assertTrue(regions, "no input region was set")
        self.assertTrue(rectangles_mask(regions[-1], self.mug.width, self.mug.height) == self.outline,
                        "the input region is not the mug's outline")

        # A polite end saves the inputs but not a place Wayland never told.
        self.assertEqual(terminate(process), 0, weston.output(process, 1))
        self.assertEqual(weston.output(process, 1), "", "the program printed warnings")
        stored = weston.settings()
        self.assertEqual((stored_dword(stored, "WindowLeft"), stored_dword(stored, "WindowTop")), STORED_PLACE)
        self.assertEqual(stored_dword(stored, "NumDrinks"), 2)
        self.assertEqual(stored_dword(stored, "BodyWeight"), 150)

    def test_through_xwayland_the_mug_stays_an_x11_window(self):
        weston = Weston(xwayland=True)
        self.addCleanup(weston.close)
        self.seed_x11_run(weston)
        # A Wayland desktop with XWayland names both displays.
        process = weston.start([VINTREL], DISPLAY=weston.display, **STRICT)

        def x_window():
            self.assertIsNone(process.poll(), weston.output(process, 1))
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vintrel$"],
                                   env=weston.env(DISPLAY=weston.display), capture_output=True, text=True,
                                   timeout=DEADLINE).stdout.split()
            return found[0] if found else None

        window = wait_for(x_window, "the mug on XWayland")

        def geometry():
            out = subprocess.run(["xdotool", "getwindowgeometry", window], env=weston.env(DISPLAY=weston.display),
                                 capture_output=True, text=True, check=True, timeout=DEADLINE).stdout
            x, y = map(int, re.search(r"Position: (-?\d+),(-?\d+)", out).groups())
            w, h = map(int, re.search(r"Geometry: (\d+)x(\d+)", out).groups())
            return x, y, w, h

        self.assertEqual(geometry()[2:], (self.mug.width, self.mug.height))
        # The X server holds the window's exact outline.
        shape = rectangles_mask(window_shape(weston.display, window), self.mug.width, self.mug.height)
        self.assertTrue(shape == self.outline, "the window's shape is not the mug's outline")

        # The compositor shows it. (Weston's window manager keeps a margin
        # around X11 windows, so X11 and the compositor may place it apart.)
        def composited():
            self.assertIsNone(process.poll(), weston.output(process, 1))
            shot, path = weston.screenshot()
            shutil.copy(path, os.path.join(OUT_DIR, "vintrel-xwayland.png"))
            return self.find_picture(shot)

        wait_for(composited, "the mug in the compositor's output")

        # X11 tells the window its place: the run saves it, and as the mug
        # was not moved, it is the place the run opened it at.
        self.assertEqual(terminate(process), 0, weston.output(process, 1))
        stored = weston.settings()
        self.assertEqual((stored_dword(stored, "WindowLeft"), stored_dword(stored, "WindowTop")), STORED_PLACE)


if __name__ == "__main__":
    unittest.main()
