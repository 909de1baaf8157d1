"""The result's hint on a real X server: resting the mouse on the result shows
it in a tooltip window, and screen readers read the same text as the result's
description.

Run as: hint_e2e.py TestCase.test_name inside dbus-run-session, with VINTREL
(the program) and OUT_DIR (where the screenshot goes) in the environment."""

import os
import re
import subprocess
import unittest

from xsession import OUT_DIR, DEADLINE, ScreenReader, Session, terminate, wait_for

VINTREL = os.environ.get("VINTREL", "vintrel")
STRICT = {"QT_FATAL_WARNINGS": "1"}
RESULT = re.compile(r"^\d\.\d{3}$")
DISCLAIMER = "This is an estimate, no proof that you are fit to drive."


class HintOnBareServerTest(unittest.TestCase):
    window_manager = False
    screenshot_name = "hint-bare.png"

    def setUp(self):
        self.reader = ScreenReader()
        self.Atspi = self.reader.Atspi
        self.session = Session(window_manager=self.window_manager)
        self.addCleanup(self.session.close)

    def application(self):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == "Vintrel" and app.get_child_count() > 0:
                return app
        return None

    def find(self, root, role, name_matches):
        stack = [root]
        while stack:
            node = stack.pop()
            node.clear_cache()
            if node.get_role_name() == role and name_matches(node.get_name() or ""):
                return node
            stack.extend(node.get_child_at_index(i) for i in range(node.get_child_count()))
        return None

    def program_windows(self):
        """Geometry of every visible top-level window of the program."""
        out = self.session.xdotool("search", "--onlyvisible", "--classname", "^vintrel$", check=False)
        found = {}
        for w in out.split():
            # A window may be gone by the time it is asked about.
            info = self.session.xdotool("getwindowgeometry", w, check=False)
            position = re.search(r"Position: (-?\d+),(-?\d+)", info)
            size = re.search(r"Geometry: (\d+)x(\d+)", info)
            if position and size:
                found[w] = tuple(map(int, position.groups() + size.groups()))
        return found

    def test_resting_on_the_result_shows_the_hint(self):
        s = self.session
        process = s.start([VINTREL], QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **STRICT)
        mug = s.wait_window("Vintrel")
        app = wait_for(self.application, "Vintrel on the accessibility bus")
        result = wait_for(lambda: self.find(app, "label", lambda n: n == "0.066"), "the first result")

        # What a screen reader reads for the result is the hint.
        hint = wait_for(lambda: result.clear_cache() or result.get_description(), "the result's description")
        lines = hint.split("\n")
        self.assertTrue(lines[0].startswith("Down to 0.000 in about 3 h 55 min, around "), hint)
        self.assertEqual(lines[1], "Most people would measure between about 0.052 and 0.080.")
        self.assertEqual(lines[-1], DISCLAIMER)

        # The pointer rests on the middle of the result, found where the
        # running window puts it.
        x, y, width, height = self.reader.extents(result)
        self.assertEqual((width, height), (60, 30))
        mug_left, mug_top, mug_width, mug_height = s.geometry(mug)
        self.assertTrue(mug_left <= x and x + width <= mug_left + mug_width, (x, mug_left))
        # Qt shows hints in the active window only: the user clicks the mug
        # first, which a window manager answers by activating it; on a bare
        # server the focus is handed over directly.
        centre = (x + width // 2, y + height // 2)
        if self.window_manager:
            s.click(*centre)
            wait_for(lambda: s.xdotool("getactivewindow", check=False).strip() == mug, "the mug to be active")
        else:
            s.xdotool("windowfocus", "--sync", mug)
        # The pointer comes from the label beside the result, inside the mug.
        label = self.find(app, "label", lambda n: n == "Blood Alcohol:")
        lx, ly, lw, lh = self.reader.extents(label)
        beside = (lx + lw // 2, ly + lh // 2)
        s.xdotool("mousemove", "--sync", *beside)
        before = self.program_windows()
        s.xdotool("mousemove", "--sync", *centre)

        tip = wait_for(lambda: self.find(app, "tool tip", lambda n: n == hint), "the hint to show")
        wait_for(lambda: self.reader.showing(tip), "the hint window to be showing")
        # A window of its own, near the pointer, on top of the mug's corner.
        new = wait_for(lambda: {w: g for w, g in self.program_windows().items() if w not in before},
                       "the hint's window on the X server")
        (tip_x, tip_y, tip_width, tip_height), = new.values()
        self.assertTrue(abs(tip_x - (x + width // 2)) < 40 and 0 <= tip_y - (y + height // 2) < 60,
                        (tip_x, tip_y))
        self.assertGreater(tip_width, 200)
        self.assertGreater(tip_height, 4 * 10)
        self.assertEqual(self.reader.extents(tip), (tip_x, tip_y, tip_width, tip_height))

        # The mug and the hint, for the eye.
        right = max(mug_left + mug_width, tip_x + tip_width) + 10
        bottom = max(mug_top + mug_height, tip_y + tip_height) + 10
        full = os.path.join(OUT_DIR, "full-" + self.screenshot_name)
        s.screenshot(full)
        subprocess.run(["convert", full, "-crop",
                        f"{right - mug_left + 10}x{bottom - mug_top + 10}+{mug_left - 10}+{mug_top - 10}",
                        "+repage", os.path.join(OUT_DIR, self.screenshot_name)],
                       check=True, timeout=DEADLINE)
        os.remove(full)

        # Leaving the result hides it.
        s.xdotool("mousemove", "--sync", *beside)
        wait_for(lambda: not self.program_windows().keys() - before.keys(), "the hint to go")
        self.assertEqual(terminate(process), 0, s.output(process, 1))


class HintUnderWindowManagerTest(HintOnBareServerTest):
    window_manager = True
    screenshot_name = "hint-openbox.png"


LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


class HintFollowsTheClockTest(HintOnBareServerTest):
    """The program runs on a clock the test sets through libfaketime's
    timestamp file; no input reaches it while the clock moves."""

    def test_the_description_counts_down_while_the_mug_stays_open(self):
        s = self.session
        clock = os.path.join(s.home, "faketime")
        with open(clock, "w") as f:
            f.write("@2026-12-15 23:40:00\n")
        process = s.start([VINTREL], LD_PRELOAD=LIBFAKETIME, FAKETIME_TIMESTAMP_FILE=clock, FAKETIME_NO_CACHE="1",
                          TZ="UTC", LC_ALL="C.UTF-8", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **STRICT)
        s.wait_window("Vintrel")
        app = wait_for(self.application, "Vintrel on the accessibility bus")
        result = wait_for(lambda: self.find(app, "label", lambda n: n == "0.066"), "the first result")

        def description():
            result.clear_cache()
            return result.get_description() or ""

        hint = wait_for(description, "the result's description")
        # Taken at 23:40 and some seconds: 0.000 at 03:31, after five whole
        # steps of the hour the count reaches, the next mark being 03:35.
        self.assertEqual(hint.split("\n")[0], "Down to 0.000 in about 3 h 55 min, around 03:35 tomorrow.", hint)
        self.assertIn("Counted from 23:40 at 0.017 per hour", hint)

        # Half an hour on and past midnight, and not a key pressed: within
        # the minute the program reads its clock again. The real seconds the
        # test takes count too, so the count may be a step further down.
        with open(clock, "w") as f:
            f.write("@2026-12-16 00:10:00\n")
        moved = re.compile(r"^Down to 0\.000 in about 3 h (25|20) min, around 03:35\.$")
        hint = wait_for(lambda: moved.match(description().split("\n")[0]) and description(),
                        "the description to count down", timeout=120)
        self.assertIn("Counted from 23:40 yesterday at 0.017 per hour", hint)
        self.assertEqual(hint.split("\n")[-1], DISCLAIMER)

        # Past the moment: it says since when.
        with open(clock, "w") as f:
            f.write("@2026-12-16 05:10:00\n")
        wait_for(lambda: description().startswith("Down to 0.000 since around 03:35.\n"),
                 "the description to say since when", timeout=120)
        self.assertEqual(terminate(process), 0, s.output(process, 1))


if __name__ == "__main__":
    unittest.main()
