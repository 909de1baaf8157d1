"""End-to-end tests of the vintrel program on a real X server.

Run as: vintrel_e2e.py TestCase.test_name, with VINTREL (the program),
CLICK_CATCHER (tests/e2e/ClickCatcher) and OUT_DIR (where the screenshot goes)
in the environment."""

import os
import re
import signal
import sys
import time
import unittest

from xsession import (OUT_DIR, MUG_PNG, WHITE, Picture, ScreenReader, Session, free_point_in_result_frame, inside, rectangles_mask,
                      terminate, wait_for, window_shape)

VINTREL = os.environ.get("VINTREL", "vintrel")
CLICK_CATCHER = os.environ.get("CLICK_CATCHER", "ClickCatcher")

# Points of the mug's picture from its top left corner: one on the handle,
# and one just inside each corner of the window, where the picture is white.
HANDLE = (300, 240)
RED = (255, 0, 0)
FIRST_RUN_PLACE = (100, 100)

# What must hold while the program runs: any Qt warning is a fault.
STRICT = {"QT_FATAL_WARNINGS": "1"}


def white_corners(width, height):
    return [(1, 1), (width - 2, 1), (1, height - 2), (width - 2, height - 2)]


class MugTest(unittest.TestCase):
    """The controls are found over AT-SPI, by the names a screen reader reads,
    and clicked where the running window says they are."""

    def setUp(self):
        self.reader = ScreenReader()
        self.session = Session()
        self.addCleanup(self.session.close)

    def start_vintrel(self, **env):
        process = self.session.start([VINTREL], **{**STRICT, **ScreenReader.ENV, **env})
        window = self.session.wait_program_window(process, "Vintrel")
        self.assertIsNone(process.poll(), self.session.output(process, 1))
        self.mug = self.reader.wait_window("Vintrel", "Vintrel")
        wait_for(lambda: ("link", "Exit") in self.reader.nodes(self.mug), "the mug's controls")
        return process, window

    def control(self, role, name):
        return self.reader.nodes(self.mug)[role, name]

    def centre_of(self, role, name):
        return self.reader.centre(self.control(role, name))

    def handle(self, left, top):
        """The handle on the screen, checked to be clear of every control."""
        point = (left + HANDLE[0], top + HANDLE[1])
        for node in self.reader.all_nodes(self.mug):
            if node.get_role_name() not in ("frame", "filler"):
                self.assertFalse(inside(point, self.reader.extents(node)), node.get_name())
        return point

    def in_result_frame(self):
        """A point inside the frame around the result and the gauge that lies
        on no control: on the mug, but no handle."""
        point = free_point_in_result_frame(self.reader, self.mug, self.control("progress bar", "Blood alcohol gauge"))
        if point is None:
            self.fail("no free point in the result frame")
        return point

    def settings_file(self):
        found = []
        for root, _, files in os.walk(self.session.config):
            found += [os.path.join(root, f) for f in files]
        self.assertEqual(len(found), 1, found)
        with open(found[0]) as f:
            return f.read()

    def stored_dword(self, text, name):
        match = re.search(rf'^"{name}"=dword:([0-9a-f]{{8}})$', text, re.M)
        self.assertIsNotNone(match, f"{name} not in\n{text}")
        return int(match.group(1), 16)

    def test_white_corners_let_clicks_through_and_the_mug_does_not(self):
        s = self.session
        catcher = s.start([CLICK_CATCHER])
        s.wait_window("ClickCatcher")
        _, window = self.start_vintrel()
        left, top, width, height = s.geometry(window)
        self.assertEqual((left, top), FIRST_RUN_PLACE)
        self.assertEqual((width, height), (351, 480))

        s.screenshot(os.path.join(OUT_DIR, "vintrel-screenshot.png"))

        # A click on the mug itself must not reach the window behind; the
        # corners after it prove the catcher was listening all along.
        s.click(*self.handle(left, top))
        expected = []
        for cx, cy in white_corners(width, height):
            s.click(left + cx, top + cy)
            expected.append(f"press {left + cx} {top + cy}")
        wait_for(lambda: len(s.output(catcher).splitlines()) >= len(expected), "the clicks behind the mug")
        self.assertEqual(s.output(catcher).splitlines(), expected)

    def test_dragging_moves_the_mug_and_the_next_start_opens_it_there(self):
        s = self.session
        process, window = self.start_vintrel()
        left, top = s.position(window)

        hx, hy = self.handle(left, top)
        s.drag((hx, hy), (hx + 150, hy + 60))
        wait_for(lambda: s.position(window) == (left + 150, top + 60), "the mug to follow the drag")

        # The result frame is not a handle.
        left, top = s.position(window)
        wait_for(lambda: self.reader.extents(self.mug)[:2] == (left, top), "the program to see its new place")
        fx, fy = self.in_result_frame()
        s.drag((fx, fy), (fx + 80, fy + 40))
        s.xdotool("mousemove", "--sync", 0, 0)
        self.assertEqual(s.position(window), (left, top))

        s.click(*self.centre_of("link", "Exit"))
        self.assertEqual(process.wait(30), 0, s.output(process, 1))
        stored = self.settings_file()
        self.assertEqual(self.stored_dword(stored, "WindowLeft"), left)
        self.assertEqual(self.stored_dword(stored, "WindowTop"), top)

        _, window = self.start_vintrel()
        self.assertEqual(s.position(window), (left, top))

    def test_a_termination_signal_saves_what_was_typed(self):
        s = self.session
        process, window = self.start_vintrel()
        # The gauge is grey up to 0.100 and red beyond. The drinks box has
        # the focus after the first paint; 5 drinks fill the gauge past its
        # middle once the keys have been handled.
        half = self.centre_of("progress bar", "Blood alcohol gauge")
        s.xdotool("windowfocus", "--sync", window)
        self.assertNotEqual(s.pixel(*half), RED)
        s.xdotool("key", "Up", "Up")
        wait_for(lambda: s.pixel(*half) == RED, "the gauge to rise")
        self.assertEqual(terminate(process, signal.SIGTERM), 0, s.output(process, 1))
        stored = self.settings_file()
        self.assertEqual(self.stored_dword(stored, "NumDrinks"), 5)
        self.assertEqual(stored.count('"SaveOnExit"'), 1)

    def test_the_other_windows_open_from_the_mug(self):
        s = self.session
        process, window = self.start_vintrel()
        left, top = s.position(window)
        s.click(*self.centre_of("link", "Advanced"))
        s.wait_window("Vintrel Blood Alcohol Calculator")
        # Back on the mug (focused as a window manager would on the click),
        # two more drinks cross the limit.
        s.click(*self.handle(left, top))
        s.xdotool("windowfocus", "--sync", window)
        s.xdotool("key", "Up", "Up")
        s.wait_window("The policeman wants to talk to you...")
        self.assertEqual(terminate(process), 0, s.output(process, 1))


class StartedWithTheDesktopTest(unittest.TestCase):
    """Started in the same moment as the window manager, as a session
    starts its programs."""

    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)

    def test_the_mug_shows_when_the_window_manager_was_still_setting_itself_up(self):
        # openbox has named itself on the root window but not finished
        # setting up; held still there, as a busy machine holds it, it
        # drops a window mapped meanwhile.
        self.session.start_window_manager("openbox", settled=False)
        self.start_while_the_manager_is_held(then=signal.SIGCONT)

    def test_the_mug_shows_when_the_window_manager_dies_holding_its_map_request(self):
        # Asked to map the mug, the manager ends before it answers: no one
        # is left to map it but the server.
        self.session.start_window_manager("openbox")
        self.start_while_the_manager_is_held(then=signal.SIGKILL)

    def test_a_window_opened_as_the_window_manager_dies_is_shown(self):
        # "Advanced" asked for while the manager cannot answer, and it dies:
        # no one maps Advanced's window but the server.
        s = self.session
        s.start_window_manager("openbox")
        reader = ScreenReader()
        process = s.start([VINTREL], **STRICT, **ScreenReader.ENV)
        s.wait_program_window(process, "Vintrel")
        mug = reader.wait_window("Vintrel", "Vintrel")
        advanced = wait_for(lambda: reader.nodes(mug).get(("link", "Advanced")), "the Advanced link")
        # Advanced's window is made in the steps after the first paint,
        # which leave no mark to wait for: they take well under a second.
        time.sleep(1.0)
        os.kill(s.window_manager.pid, signal.SIGSTOP)
        try:
            reader.press(advanced)
            time.sleep(1.0)
        finally:
            os.kill(s.window_manager.pid, signal.SIGKILL)
            os.kill(s.window_manager.pid, signal.SIGCONT)
        window = s.wait_program_window(process, "Vintrel Blood Alcohol Calculator")
        self.assertTrue(wait_for(lambda: s.viewable(window), "Advanced on the screen"))
        self.assertEqual(terminate(process), 0, s.output(process, 1))

    def start_while_the_manager_is_held(self, then):
        s = self.session
        os.kill(s.window_manager.pid, signal.SIGSTOP)
        try:
            process = s.start([VINTREL], **STRICT)
            time.sleep(1.5)
        finally:
            os.kill(s.window_manager.pid, then)
            if then != signal.SIGCONT:
                os.kill(s.window_manager.pid, signal.SIGCONT)
        window = s.wait_program_window(process, "Vintrel")
        self.assertTrue(wait_for(lambda: s.viewable(window), "the mug on the screen"))
        self.assertEqual(terminate(process), 0, s.output(process, 1))


class HighDensityTest(unittest.TestCase):
    """The mug on a screen of scale 2: drawn from its double-size picture,
    shaped by its normal outline."""

    SCALE = 2

    def setUp(self):
        self.session = Session(1400, 1400)
        self.addCleanup(self.session.close)

    def test_the_mug_is_drawn_finely_in_its_exact_outline(self):
        s = self.session
        process = s.start([VINTREL], QT_SCALE_FACTOR=str(self.SCALE), **STRICT)
        window = s.wait_program_window(process, "Vintrel")
        left, top, width, height = s.geometry(window)
        mug = Picture(MUG_PNG)
        self.assertEqual((width, height), (mug.width * self.SCALE, mug.height * self.SCALE))

        # The X server's shape is the normal picture's outline, each pixel
        # a 2 x 2 block.
        outline = mug.mask_of(lambda p: p != WHITE, self.SCALE)
        shape = rectangles_mask(window_shape(s.x.display, window), width, height)
        self.assertEqual(sum(shape), sum(outline))
        self.assertTrue(shape == outline, "the window's shape is not the mug's outline")

        # Once the first paint is on screen, most 2 x 2 blocks of the mug
        # differ inside; a doubled picture has all four pixels alike.
        path = os.path.join(OUT_DIR, "vintrel-scale-2.png")
        def painted():
            s.screenshot(path)
            shot = Picture(path)
            return shot if shot.pixel(left + 2 * 300, top + 2 * 240) != (0, 0, 0) else None
        shot = wait_for(painted, "the mug to be painted")
        blocks = doubled = 0
        for y in range(0, height, 2):
            for x in range(0, width, 2):
                if not outline[y * width + x]:
                    continue
                blocks += 1
                p = shot.pixel(left + x, top + y)
                doubled += (shot.pixel(left + x + 1, top + y) == p and shot.pixel(left + x, top + y + 1) == p
                            and shot.pixel(left + x + 1, top + y + 1) == p)
        print(f"{doubled} of {blocks} 2x2 blocks inside the mug are doubled", file=sys.stderr)
        self.assertLess(doubled, blocks / 2)
        self.assertEqual(terminate(process), 0, s.output(process, 1))


class ScreenReaderTest(unittest.TestCase):
    """What a screen reader finds over AT-SPI. Runs inside dbus-run-session,
    which gives it a session bus of its own."""

    def setUp(self):
        self.reader = ScreenReader()
        self.Atspi = self.reader.Atspi
        self.session = Session()
        self.addCleanup(self.session.close)

    def nodes(self, root):
        return self.reader.nodes(root)

    def test_every_control_reads_as_what_it_is(self):
        s = self.session
        process = s.start([VINTREL], **{**STRICT, **ScreenReader.ENV})
        s.wait_window("Vintrel")
        window = self.reader.wait_window("Vintrel", "Vintrel")
        def painted():
            found = self.nodes(window)
            return found if ("label", "0.066") in found else None

        nodes = wait_for(painted, "the first result")

        for name, checked in [("Male", True), ("Female", False), ("Pounds", True), ("Kilograms", False)]:
            self.assertIn(("radio button", name), nodes)
            self.assertEqual(self.reader.checked(nodes["radio button", name]), checked, name)
        for name, value in [("Body Weight", 150), ("Drinks", 3), ("Hours", 1)]:
            box = nodes["spin button", name]
            self.assertEqual(self.Atspi.Value.get_current_value(box), value, name)
            self.assertEqual(self.reader.text_of(box), str(value))
        self.assertEqual(self.Atspi.Value.get_current_value(nodes["progress bar", "Blood alcohol gauge"]), 33)
        self.assertTrue(self.reader.text_of(nodes["text", "Effect"]).startswith("Mild euphoria"))
        # The result's description is its hint, which the gauge and the
        # effect text carry too.
        hint = nodes["label", "0.066"].get_description()
        self.assertTrue(hint.startswith("Down to 0.000 in about 3 h 55 min"), hint)
        self.assertTrue(hint.endswith("This is an estimate, no proof that you are fit to drive."), hint)
        for role, name in [("progress bar", "Blood alcohol gauge"), ("text", "Effect")]:
            self.assertEqual(nodes[role, name].get_description(), hint, name)
        for name in ["Help", "Advanced", "Exit"]:
            self.assertIn(("link", name), nodes)
        for name in ["Blood Alcohol:", "Body Weight:", "Drinks:", "Hours:"]:
            self.assertIn(("label", name), nodes)
        # Bevels and ticks are no frames of their own.
        self.assertEqual([name for role, name in nodes if role == "frame"], ["Vintrel"])

        # A screen reader user can act, too: choose female, set the drinks.
        def result():
            return next(name for role, name in self.nodes(window) if role == "label" and name.startswith("0."))

        female = nodes["radio button", "Female"]
        self.reader.press(female)
        wait_for(lambda: self.reader.checked(female) and not self.reader.checked(nodes["radio button", "Male"]),
                 "female to be chosen")
        as_female = wait_for(lambda: result() != "0.066" and result(), "the female result")
        drinks = nodes["spin button", "Drinks"]
        self.Atspi.Value.set_current_value(drinks, 1)
        wait_for(lambda: self.reader.text_of(drinks) == "1", "the drinks box to change")
        wait_for(lambda: result() not in ("0.066", as_female), "the result for one drink")
        self.assertEqual(terminate(process), 0, s.output(process, 1))


if __name__ == "__main__":
    unittest.main()
