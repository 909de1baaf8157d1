"""A private X server and the programs the end-to-end tests run on it.

Every wait polls for a condition with a deadline; nothing sleeps for a fixed
time and hopes."""

import ctypes
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

DEADLINE = 30.0

# Where screenshots go: the build folder under ctest, a folder of its own in
# the temporary folder when a test is run by hand (never the source tree).
OUT_DIR = os.environ.get("OUT_DIR") or os.path.join(tempfile.gettempdir(), "vintrel-e2e-shots")
os.makedirs(OUT_DIR, exist_ok=True)


def wait_for(condition, what, timeout=DEADLINE, interval=0.05):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


class XServer:
    """Xvfb on a display number it picks itself, with no window manager."""

    def __init__(self, width=1024, height=768):
        read_end, write_end = os.pipe()
        # The server's own messages are kept: asked, it lists who holds the
        # pointer or keyboard there (see grabs()).
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.log)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as reader:
            while not number.endswith(b"\n"):
                chunk = reader.read(1)
                if not chunk:
                    self.process.kill()
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def grabs(self):
        """The server's list of the grabs held now, with each holder's pid
        and command line (what a failing test says about a held pointer)."""
        start = self.log.seek(0, os.SEEK_END)
        subprocess.run(["xdotool", "key", "XF86LogGrabInfo"], env={**os.environ, "DISPLAY": self.display},
                       capture_output=True, timeout=DEADLINE)
        time.sleep(0.3)
        self.log.seek(start)
        return self.log.read().decode(errors="replace")

    def stop(self):
        stop_politely(self.process)
        self.log.close()


def stop_politely(process, grace=10):
    """Asks a running process to end, and kills it if it has not within
    grace seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(grace)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_logged(argv, env, folder, processes, cwd=None, cores=False):
    """Starts a program whose output and errors go to numbered files in
    folder, for read_output(); it joins processes. With cores, a crash of
    the program leaves a core file (in its folder, as the kernel names it)."""
    n = len(processes)
    out, err = os.path.join(folder, f"{n}.out"), os.path.join(folder, f"{n}.err")

    def allow_cores():
        import resource
        resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

    with open(out, "w") as o, open(err, "w") as e:
        process = subprocess.Popen(argv, env=env, stdout=o, stderr=e, stdin=subprocess.DEVNULL, cwd=cwd,
                                   preexec_fn=allow_cores if cores else None)
    process.outputs = (out, err)
    process.folder = cwd or os.getcwd()
    processes.append(process)
    return process


def read_output(process, stream=0):
    """What a program started by start_logged() wrote: 0 output, 1 errors."""
    with open(process.outputs[stream]) as f:
        return f.read()


FLUXBOX_INIT = """session.styleFile: /usr/share/fluxbox/styles/BlueFlux
session.styleOverlay: ~/.fluxbox/overlay
session.keyFile: /etc/X11/fluxbox/keys
session.menuFile: /etc/X11/fluxbox/fluxbox-menu
session.configVersion: 13
session.screen0.rootCommand:
"""


def fluxbox(home):
    # A set-up of its own, or it makes Debian's on the first run, whose
    # wallpaper helper opens a message window in the middle of the screen.
    folder = os.path.join(home, ".fluxbox")
    os.makedirs(folder)
    for name, text in (("init", FLUXBOX_INIT), ("overlay", ""), ("apps", "")):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    return ["fluxbox"]


def kwin(home):
    # Two desktops (a fresh kwin has one), as people who move windows between
    # desktops have.
    folder = os.path.join(home, "config")
    with open(os.path.join(folder, "kwinrc"), "w") as f:
        f.write("[Desktops]\nNumber=2\nRows=1\n")
    return ["kwin_x11"]


# The window managers the desktop tests run under, one of each family: how
# each is started on a display of its own, given a home of its own.
WINDOW_MANAGERS = {
    "openbox": lambda home: ["openbox", "--sm-disable"],
    "xfwm4": lambda home: ["xfwm4", "--compositor=off", "--sm-client-disable"],
    "icewm": lambda home: ["icewm"],
    "fluxbox": fluxbox,
    "kwin": kwin,
    "metacity": lambda home: ["metacity", "--replace"],
}


class Session:
    """An X server, a home for settings and runtime files, and helpers to
    drive programs on it with xdotool. With window_manager naming one of
    WINDOW_MANAGERS (True: openbox) the server gets that Debian window
    manager as a desktop would; otherwise it is bare."""

    def __init__(self, width=1024, height=768, window_manager=None):
        self.x = XServer(width, height)
        self.home = tempfile.mkdtemp(prefix="vintrel-e2e-")
        self.config = os.path.join(self.home, "config")
        self.runtime = os.path.join(self.home, "runtime")
        os.makedirs(self.config)
        os.makedirs(self.runtime, mode=0o700)
        self.processes = []
        self.window_manager = None
        self.window_manager_name = None
        if window_manager is True:
            window_manager = "openbox"
        if window_manager in WINDOW_MANAGERS:
            self.start_window_manager(window_manager)
        elif window_manager not in (None, False):
            raise ValueError(f"unknown window manager {window_manager!r}")

    def start_openbox(self):
        self.start_window_manager("openbox")

    def start_window_manager(self, name, settled=True):
        # Its own folders, so that nothing it writes lands among the settings.
        wm_home = os.path.join(self.home, name)
        dirs = {folder: os.path.join(wm_home, folder) for folder in ("config", "cache", "data")}
        for path in dirs.values():
            os.makedirs(path)
        self.window_manager_name = name
        if name == "kwin":
            # kwin's keys (Alt+F4 among them) live in a helper the session bus
            # starts on demand: it must find this display and these folders.
            self.update_bus_environment(DISPLAY=self.x.display, QT_QPA_PLATFORM="xcb", HOME=wm_home,
                                        XDG_CONFIG_HOME=dirs["config"], XDG_CACHE_HOME=dirs["cache"],
                                        XDG_DATA_HOME=dirs["data"])
        self.window_manager = self.start(WINDOW_MANAGERS[name](wm_home), HOME=wm_home, XDG_CONFIG_HOME=dirs["config"],
                                         XDG_CACHE_HOME=dirs["cache"], XDG_DATA_HOME=dirs["data"])

        def managing():
            if self.window_manager.poll() is not None:
                raise AssertionError(f"{name} ended: {read_output(self.window_manager, 1)}")
            check = re.search(r"window id # (0x[0-9a-f]+)", self.root_property("_NET_SUPPORTING_WM_CHECK"))
            # The check window names the manager once it has set itself up.
            return check and " = " in subprocess.run(
                ["xprop", "-id", check.group(1), "_NET_WM_NAME"], env=self.env(), capture_output=True, text=True,
                timeout=DEADLINE).stdout

        # kwin can take many seconds on a busy machine.
        wait_for(managing, f"{name} to manage the screen", timeout=2 * DEADLINE)
        # Named is not ready: openbox, still setting itself up, can drop a
        # window that maps in that moment (seen with every Qt window, never
        # shown). Programs start once a window of our own has been shown,
        # unless the case is about that moment.
        if settled:
            wait_for(lambda: self.shows_a_new_window(), f"{name} to show a new window", timeout=2 * DEADLINE,
                     interval=0)

    def shows_a_new_window(self, patience=2.0):
        """Maps a small window of its own and says whether the window
        manager showed it within patience seconds; the window goes again."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XCreateSimpleWindow.restype = ctypes.c_ulong
        x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                            ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                            ctypes.c_ulong]
        x11.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
        x11.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x11.XOpenDisplay(self.x.display.encode())
        if not dpy:
            raise RuntimeError(f"cannot open display {self.x.display}")
        try:
            window = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), 0, 0, 8, 8, 0, 0, 0)
            x11.XStoreName(dpy, window, b"vintrel-e2e-probe")
            x11.XMapWindow(dpy, window)
            x11.XSync(dpy, 0)
            end = time.monotonic() + patience
            while time.monotonic() < end:
                if self.viewable(window):
                    return True
                time.sleep(0.05)
            return False
        finally:
            x11.XCloseDisplay(dpy)  # the window goes with the connection

    def update_bus_environment(self, **values):
        subprocess.run(["dbus-update-activation-environment", *(f"{k}={v}" for k, v in values.items())],
                       check=True, capture_output=True, timeout=DEADLINE)

    def root_property(self, name):
        return subprocess.run(["xprop", "-root", name], env=self.env(), capture_output=True, text=True,
                              timeout=DEADLINE).stdout

    def stacking_order(self):
        """Top-level client windows from bottom to top, as the X server has
        them. Under a window manager: its clients, in the order of the frames
        that hold them (fluxbox's own stacking list is only the order in
        which its windows were made)."""
        if self.window_manager:
            out = self.root_property("_NET_CLIENT_LIST")
            clients = [int(w, 16) for w in re.findall(r"0x[0-9a-f]+", out.split("#", 1)[-1])]
            return server_stacking(self.x.display, clients)
        out = subprocess.run(["xwininfo", "-root", "-children"], env=self.env(), capture_output=True,
                             text=True, check=True, timeout=DEADLINE).stdout
        ids = [int(line.split()[0], 16) for line in out.splitlines() if line.strip().startswith("0x")]
        return list(reversed(ids))  # xwininfo lists the top of the stack first

    def window_property(self, window, name):
        return subprocess.run(["xprop", "-id", str(window), name], env=self.env(), capture_output=True, text=True,
                              timeout=DEADLINE).stdout

    def viewable(self, window):
        out = subprocess.run(["xwininfo", "-id", str(window)], env=self.env(), capture_output=True, text=True,
                             timeout=DEADLINE).stdout
        return "IsViewable" in out

    def focused_window(self):
        return int(self.xdotool("getwindowfocus", check=False).strip() or 0)

    def env(self, **extra):
        env = dict(os.environ)
        env.update(DISPLAY=self.x.display, XDG_CONFIG_HOME=self.config,
                   XDG_RUNTIME_DIR=self.runtime, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def saved_settings(self):
        """The text of every file the program saved in this session's
        settings folder, one after the other."""
        text = ""
        for root, _, files in os.walk(self.config):
            for name in sorted(files):
                with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                    text += f.read()
        return text

    def start(self, argv, cwd=None, cores=False, **extra_env):
        """Starts a program on the display (in folder cwd, if given); its
        output goes to files that output() reads."""
        return start_logged(argv, self.env(**extra_env), self.home, self.processes, cwd, cores)

    @staticmethod
    def crash_stacks(process, program):
        """The threads' stacks from the core a crashed process left, if any."""
        cores = [os.path.join(process.folder, f) for f in os.listdir(process.folder) if f.startswith("core")]
        if not cores or not shutil.which("gdb"):
            return ""
        try:
            return subprocess.run(["gdb", "-batch", "-ex", "thread apply all bt 30", program, cores[0]],
                                  capture_output=True, text=True, timeout=120).stdout[-8000:]
        except (OSError, subprocess.TimeoutExpired) as error:
            return f"(gdb: {error})"

    output = staticmethod(read_output)

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.x.stop()
        shutil.rmtree(self.home, ignore_errors=True)

    # ---- xdotool ----

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env(), capture_output=True,
                                text=True, timeout=DEADLINE)
        if check and result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(map(str, args))} failed: {result.stderr}")
        return result.stdout

    def window(self, title):
        """The id of the visible window with exactly this title, or None."""
        out = self.xdotool("search", "--onlyvisible", "--name", f"^{re.escape(title)}$", check=False)
        ids = out.split()
        return ids[0] if ids else None

    def wait_window(self, title):
        return wait_for(lambda: self.window(title), f"window {title!r}")

    def wait_program_window(self, process, title):
        """The id of process's window with this title, once it shows. If it
        never does, the failure says what the program was doing: its
        threads' stacks, its errors, the window manager's, and the window
        tree."""
        def shown():
            if process.poll() is not None:
                raise AssertionError(f"{title!r} ended ({process.returncode}): {read_output(process, 1)}")
            return self.window(title)
        try:
            return wait_for(shown, f"window {title!r}")
        except AssertionError as failure:
            if process.poll() is not None:
                raise
            raise AssertionError(f"{failure}\n{self.why_not_shown(process)}") from None

    def why_not_shown(self, process):
        def run(argv):
            try:
                return subprocess.run(argv, env=self.env(), capture_output=True, text=True, timeout=DEADLINE).stdout
            except (OSError, subprocess.TimeoutExpired) as error:
                return f"({argv[0]}: {error})"
        parts = []
        if shutil.which("gdb"):
            parts.append(run(["gdb", "-p", str(process.pid), "-batch", "-ex", "thread apply all bt 30"]))
        else:
            for task in sorted(os.listdir(f"/proc/{process.pid}/task")):
                try:
                    with open(f"/proc/{process.pid}/task/{task}/wchan") as f:
                        parts.append(f"thread {task}: {f.read()}")
                except OSError:
                    pass
        parts.append("program's errors:\n" + read_output(process, 1)[-4000:])
        if self.window_manager:
            parts.append(f"{self.window_manager_name}'s errors:\n" + read_output(self.window_manager, 1)[-2000:])
        parts.append(run(["xwininfo", "-root", "-tree"])[-4000:])
        return "\n".join(parts)

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", window)
        x, y = map(int, re.search(r"Position: (-?\d+),(-?\d+)", out).groups())
        w, h = map(int, re.search(r"Geometry: (\d+)x(\d+)", out).groups())
        return x, y, w, h

    def position(self, window):
        return self.geometry(window)[:2]

    def click(self, x, y, button=1):
        # xdotool's --sync waits long for a move that has nothing to do.
        here = re.search(r"x:(-?\d+) y:(-?\d+)", self.xdotool("getmouselocation"))
        if here and (int(here.group(1)), int(here.group(2))) == (x, y):
            self.xdotool("click", button)
        else:
            self.xdotool("mousemove", "--sync", x, y, "click", button)

    def drag(self, start, end, steps=8):
        self.xdotool("mousemove", "--sync", *start, "mousedown", 1)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdotool("mousemove", x, y)
        self.xdotool("mouseup", 1)

    def pixel(self, x, y):
        """The colour on screen at (x, y) as an (r, g, b) tuple."""
        out = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                             env=self.env(), capture_output=True, text=True, check=True, timeout=DEADLINE).stdout
        r, g, b = map(int, re.search(r"\((\d+),(\d+),(\d+)", out).groups())
        return r, g, b

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=True, timeout=DEADLINE)


class _XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


def window_shape(display, window):
    """The rectangles of a window's bounding shape, as the X server holds
    it (the SHAPE extension's own answer), in window coordinates."""
    x11 = ctypes.CDLL("libX11.so.6")
    xext = ctypes.CDLL("libXext.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xext.XShapeGetRectangles.restype = ctypes.POINTER(_XRectangle)
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError(f"cannot open display {display}")
    try:
        count, ordering = ctypes.c_int(), ctypes.c_int()
        shape_bounding = 0
        rects = xext.XShapeGetRectangles(connection, int(window), shape_bounding,
                                         ctypes.byref(count), ctypes.byref(ordering))
        found = [(rects[i].x, rects[i].y, rects[i].width, rects[i].height) for i in range(count.value)]
        if rects:
            x11.XFree(rects)
        return found
    finally:
        x11.XCloseDisplay(connection)


def server_stacking(display, clients):
    """The clients (windows a manager may have put in frames of its own)
    from bottom to top as the server stacks the root's children that hold
    them; clients gone meanwhile are left out."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    window_list = ctypes.POINTER(ctypes.c_ulong)
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(window_list),
                               ctypes.POINTER(ctypes.c_uint)]
    # A window destroyed between the list and the question is no fault here.
    ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
    previous = x11.XSetErrorHandler(ignore)
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        x11.XSetErrorHandler(previous)
        raise AssertionError(f"cannot open display {display}")
    try:
        def query(window):
            root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), window_list(), ctypes.c_uint()
            if not x11.XQueryTree(connection, window, ctypes.byref(root), ctypes.byref(parent),
                                  ctypes.byref(children), ctypes.byref(count)):
                return None
            found = [children[i] for i in range(count.value)]
            if children:
                x11.XFree(children)
            return root.value, parent.value, found

        places = {}
        for client in clients:
            window, top = client, None
            for _ in range(64):
                answer = query(window)
                if answer is None:
                    break
                root, parent, _ = answer
                if parent == root:
                    top = window
                    break
                window = parent
            if top is not None:
                places[client] = top
        if not places:
            return []
        order = query(query(next(iter(places.values())))[0])[2]  # bottom to top
        rank = {window: i for i, window in enumerate(order)}
        return sorted((c for c in places if places[c] in rank), key=lambda c: (rank[places[c]], clients.index(c)))
    finally:
        x11.XCloseDisplay(connection)
        x11.XSetErrorHandler(previous)


def pointer_held(display):
    """Whether a client holds the pointer (an active grab: a window
    manager in the middle of a move holds it until the release it waits
    for). Asked by trying to take it, given back at once."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                                 ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x11.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise AssertionError(f"cannot open display {display}")
    try:
        grab_async, grab_success, already_grabbed = 1, 0, 1
        status = x11.XGrabPointer(connection, x11.XDefaultRootWindow(connection), 0, 0, grab_async, grab_async,
                                  0, 0, 0)
        if status == grab_success:
            x11.XUngrabPointer(connection, 0)
        return status == already_grabbed
    finally:
        x11.XCloseDisplay(connection)


def rectangles_mask(rects, width, height):
    """A width x height bytearray, 1 where any of the rectangles lies."""
    mask = bytearray(width * height)
    for x, y, w, h in rects:
        for row in range(max(y, 0), min(y + h, height)):
            start, end = row * width + max(x, 0), row * width + min(x + w, width)
            if end > start:
                mask[start:end] = b"\x01" * (end - start)
    return mask


class Picture:
    """An image file's pixels, read through ImageMagick."""

    def __init__(self, path):
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                              check=True, timeout=DEADLINE).stdout
        self.width, self.height = map(int, size.split())
        self.raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                                  check=True, timeout=DEADLINE).stdout

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.raw[i:i + 3])

    def mask_of(self, test, scale=1):
        """A bytearray of scale times the picture's size, 1 where `test`
        holds for the picture's pixel there."""
        w, h = self.width * scale, self.height * scale
        mask = bytearray(w * h)
        for y in range(h):
            for x in range(w):
                mask[y * w + x] = 1 if test(self.pixel(x // scale, y // scale)) else 0
        return mask


MUG_PNG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "mug.png")
WHITE = (255, 255, 255)


def terminate(process, sig=signal.SIGTERM, timeout=DEADLINE):
    process.send_signal(sig)
    process.wait(timeout)
    return process.returncode


def send_delete_window(display, window):
    """Asks a window to close as a window manager does when the user closes
    it: a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW."""
    send_client_message(display, window, "WM_PROTOCOLS", ["WM_DELETE_WINDOW", 0])


def send_client_message(display, window, message_type, data, to_root=False):
    """Sends a 32-bit client message about `window`: to the window itself,
    or as a request to the window manager (to the root window, with the
    masks a manager listens on). Names in `data` are taken as atoms."""
    import ctypes

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = xlib.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        event = Event()
        event.message.type = 33  # ClientMessage
        event.message.window = int(window)
        event.message.message_type = xlib.XInternAtom(dpy, message_type.encode(), 0)
        event.message.format = 32
        for i, value in enumerate(data):
            event.message.data[i] = xlib.XInternAtom(dpy, value.encode(), 0) if isinstance(value, str) else value
        substructure_notify, substructure_redirect = 1 << 19, 1 << 20
        if to_root:
            xlib.XSendEvent(dpy, xlib.XDefaultRootWindow(dpy), 0, substructure_notify | substructure_redirect,
                            ctypes.byref(event))
        else:
            xlib.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event))
        xlib.XSync(dpy, 0)
    finally:
        xlib.XCloseDisplay(dpy)


class ScreenReader:
    """What a screen reader finds over AT-SPI: the programs' controls by role
    and name, and where they are on the screen. Needs a session bus of its
    own: run under dbus-run-session, and start programs with ENV."""

    ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def __init__(self):
        if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
            raise AssertionError("needs a session bus: run under dbus-run-session")
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, Gio, GLib
        self.Atspi = Atspi
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        # The accessibility bus gets a runtime folder of its own: by default
        # its socket lives in the shared ~/.cache/at-spi, where a test running
        # beside this one would take its place.
        self.runtime = tempfile.mkdtemp(prefix="vintrel-atspi-")
        bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "UpdateActivationEnvironment",
                      GLib.Variant("(a{ss})", ({"XDG_RUNTIME_DIR": self.runtime},)), None,
                      Gio.DBusCallFlags.NONE, 10000, None)
        # Starts the accessibility bus before any program looks for it.
        bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None, None,
                      Gio.DBusCallFlags.NONE, 10000, None)

    def window(self, application, title):
        """The top-level window of that title, or None."""
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None or app.get_name() != application:
                continue
            app.clear_cache()
            for j in range(app.get_child_count()):
                window = app.get_child_at_index(j)
                if window is not None and window.get_name() == title:
                    return window
        return None

    def wait_window(self, application, title):
        return wait_for(lambda: self.window(application, title), f"{title!r} on the accessibility bus")

    @staticmethod
    def nodes(root):
        """(role, name) -> accessible, for every node below root."""
        found = {}
        stack = [root]
        while stack:
            node = stack.pop()
            node.clear_cache()
            found.setdefault((node.get_role_name(), node.get_name()), node)
            stack.extend(node.get_child_at_index(i) for i in range(node.get_child_count()))
        return found

    @staticmethod
    def all_nodes(root):
        """Every node below root, unnamed ones too."""
        found = []
        stack = [root]
        while stack:
            node = stack.pop()
            node.clear_cache()
            found.append(node)
            stack.extend(node.get_child_at_index(i) for i in range(node.get_child_count()))
        return found

    def has_state(self, node, state):
        node.clear_cache()
        return node.get_state_set().contains(state)

    def checked(self, node):
        return self.has_state(node, self.Atspi.StateType.CHECKED)

    def showing(self, node):
        return self.has_state(node, self.Atspi.StateType.SHOWING)

    def text_of(self, node):
        node.clear_cache()
        return self.Atspi.Text.get_text(node, 0, self.Atspi.Text.get_character_count(node))

    def press(self, node):
        self.Atspi.Action.do_action(node, 0)

    def extents(self, node):
        """(x, y, width, height) on the screen."""
        r = self.Atspi.Component.get_extents(node, self.Atspi.CoordType.SCREEN)
        return r.x, r.y, r.width, r.height

    def centre(self, node):
        x, y, w, h = self.extents(node)
        return x + w // 2, y + h // 2


def inside(point, area):
    x, y, w, h = area
    return x <= point[0] < x + w and y <= point[1] < y + h


def children_of(pid):
    """Live processes whose parent is pid."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] != "Z" and int(fields[1]) == pid:
            found.append(int(entry))
    return found


def free_point_in_result_frame(reader, mug, gauge):
    """A point inside the frame around the result and the gauge that lies on
    no control, or None."""
    def size(area):
        return area[2] * area[3]

    areas = [(n.get_role_name(), reader.extents(n)) for n in reader.all_nodes(mug) if n.get_role_name() != "frame"]
    gauge = reader.extents(gauge)
    frame = min((a for role, a in areas if role == "filler" and size(a) > size(gauge)
                 and inside(gauge[:2], a) and inside((gauge[0] + gauge[2] - 1, gauge[1] + gauge[3] - 1), a)),
                key=size)
    others = [a for _, a in areas if size(a) < size(frame)]
    x, y, w, h = frame
    for py in range(y + 4, y + h - 4, 3):
        for px in range(x + 4, x + w - 4, 3):
            if not any(inside((px, py), other) for other in others):
                return px, py
    return None
