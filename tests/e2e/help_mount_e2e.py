"""A help file on a file system that stops answering: a dead network mount,
or a link named vintrel.chm that anyone can drop into a folder, pointing
into one. Looking at such a file blocks in the kernel, and a process caught
there outlives even SIGKILL until the file system answers.

The file system here is a small FUSE one (run by this script in a process
of its own) whose vintrel.chm does not answer until the test lets it. On a
bare X server: "Help" is clicked; a second later the mug answers a key; a
termination signal ends the mug within a second with exit status 0 and the
settings saved; once the file system answers again, no help program is
left. Needs root and /dev/fuse (skipped without them).

Run inside dbus-run-session as: help_mount_e2e.py HungMountTest, with
VINTREL in the environment; or as: help_mount_e2e.py --serve MOUNT GATE
(the file system itself: it answers while the file GATE exists)."""

import errno
import os
import stat
import subprocess
import sys
import tempfile
import time
import unittest

KEY_AFTER = 1.0
ANSWER_WITHIN = 2.0


def serve(mount, gate, hangs):
    """A file system with one file, vintrel.chm, that blocks every question
    about it (hangs "all"), or only its opening and reading (hangs
    "reading": a look at it answers), while the file `gate` is missing (at
    most two minutes)."""
    from fusepy import FUSE, FuseOSError, Operations

    def wait_for_gate():
        until = time.monotonic() + 120
        while not os.path.exists(gate) and time.monotonic() < until:
            time.sleep(0.05)

    class Hung(Operations):
        def getattr(self, path, fh=None):
            now = time.time()
            if path == "/":
                return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, st_ctime=now, st_mtime=now, st_atime=now)
            if path != "/vintrel.chm":
                raise FuseOSError(errno.ENOENT)
            if hangs == "all":
                wait_for_gate()
            return dict(st_mode=stat.S_IFREG | 0o644, st_nlink=1, st_size=4096, st_ctime=now, st_mtime=now,
                        st_atime=now)

        def readdir(self, path, fh):
            return [".", "..", "vintrel.chm"]

        def open(self, path, flags):
            wait_for_gate()
            return 0

        def read(self, path, size, offset, fh):
            wait_for_gate()
            return b"\0" * max(0, min(size, 4096 - offset))

    # Attributes are never cached: every look asks (and waits).
    FUSE(Hung(), mount, foreground=True, nothreads=False, attr_timeout=0, entry_timeout=0)


def fuse_usable():
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        return False
    try:
        import fusepy  # noqa: F401
    except ImportError:
        return False
    return True


@unittest.skipUnless(fuse_usable(), "needs root, /dev/fuse and python3-fusepy")
class HungMountTest(unittest.TestCase):
    hangs = "all"

    def setUp(self):
        from help_e2e import HostileHelpTest, alive
        from xsession import OUT_DIR, ScreenReader, Session, children_of, wait_for
        self.out_dir = OUT_DIR
        self.alive, self.children_of, self.wait_for = alive, children_of, wait_for
        self.reader = ScreenReader()
        self.Atspi = self.reader.Atspi
        self.finder = HostileHelpTest("test_every_hostile_file_answers_in_time")
        from gi.repository import GLib
        self.finder.reader, self.finder.Atspi, self.finder.GLib = self.reader, self.Atspi, GLib
        self.work = tempfile.mkdtemp(prefix="vintrel-hung-mount-")
        self.mount = os.path.join(self.work, "mount")
        self.gate = os.path.join(self.work, "answer")
        self.folder = os.path.join(self.work, "folder")
        os.makedirs(self.mount)
        os.makedirs(self.folder)
        self.server = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--serve", self.mount, self.gate, self.hangs],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.unmount)
        wait_for(lambda: os.path.ismount(self.mount), "the file system to be mounted")
        os.symlink(os.path.join(self.mount, "vintrel.chm"), os.path.join(self.folder, "vintrel.chm"))
        self.session = Session()
        self.addCleanup(self.session.close)

    def unmount(self):
        with open(self.gate, "w"):
            pass
        subprocess.run(["umount", "-l", self.mount], stderr=subprocess.DEVNULL)
        self.server.terminate()
        try:
            self.server.wait(10)
        except subprocess.TimeoutExpired:
            self.server.kill()

    def test_a_help_file_that_never_answers_costs_the_mug_nothing(self):
        s, find = self.session, self.finder.find
        process = s.start([os.environ.get("VINTREL", "vintrel")], QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                          cwd=self.folder)
        mug = self.wait_for(lambda: self.finder.frame(process.pid, "Vintrel"), "the mug on the accessibility bus")
        self.wait_for(lambda: find(mug, "label", "0.066"), "the first result")
        drinks = find(mug, "spin button", "Drinks")
        s.click(*self.reader.centre(find(mug, "link", "Help")))
        clicked = time.monotonic()
        self.wait_for(lambda: self.children_of(process.pid), "the help program")
        helpers = self.children_of(process.pid)

        # The help window comes up and says the file does not answer.
        shown = self.wait_for(lambda: self.finder.answer(process), "the help window's answer", timeout=10,
                              interval=0.02)
        took = time.monotonic() - clicked
        self.assertLess(took, ANSWER_WITHIN, f"{took:.2f} s to say {shown[:80]!r}")
        s.screenshot(os.path.join(self.out_dir, "help-hung-mount.png"))
        # The disk's fault, not the file's.
        self.assertIn("does not answer", shown)
        self.assertNotIn("damaged", shown)

        time.sleep(max(0.0, clicked + KEY_AFTER - time.monotonic()))
        s.xdotool("windowfocus", "--sync", s.window("Vintrel"))
        self.Atspi.Component.grab_focus(drinks)
        self.wait_for(lambda: self.reader.has_state(drinks, self.Atspi.StateType.FOCUSED), "the drinks box focused",
                      timeout=ANSWER_WITHIN)
        s.xdotool("key", "Up")
        self.wait_for(lambda: find(mug, "label", "0.066") is None, "a new result", timeout=ANSWER_WITHIN)

        # The help program is still caught in the file system.
        self.assertTrue(any(self.alive(pid) for pid in helpers))
        self.finder.end_by_sigterm(s, process, "a help file on a hung mount")
        stored = s.saved_settings()
        self.assertRegex(stored, r'"NumDrinks"=dword:00000004')

        # Once the file system answers, the help program goes with the mug.
        with open(self.gate, "w"):
            pass
        self.wait_for(lambda: not any(self.alive(pid) for pid in helpers), "the help program to end", timeout=10)


# A look at the file answers; its reading never does. The reading thread
# sleeps interruptibly there, as on a lock.
class HungReadTest(HungMountTest):
    hangs = "reading"


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--serve":
        serve(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        unittest.main()
