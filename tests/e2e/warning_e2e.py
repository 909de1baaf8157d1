"""End-to-end tests of the warning window on a real X server.

Run as: warning_e2e.py TestCase.test_name, with VINTREL (the program) and
OUT_DIR (where the screenshot goes) in the environment."""

import os
import subprocess
import sys
import tempfile
import unittest

from xsession import OUT_DIR, ScreenReader, Session, wait_for

VINTREL = os.environ.get("VINTREL", "vintrel")

TITLE = "The policeman wants to talk to you..."
SCREEN = (1024, 768)
SIZE = (460, 159)
# A point on the mug's handle, from its top left corner: the mug is dragged
# by it to the screen's corner, clear of the centred warning. Everything else
# is found over AT-SPI.
HANDLE = (300, 240)

STRICT = {"QT_FATAL_WARNINGS": "1"}


class Screen:
    """One screenshot, with its pixels at hand."""

    def __init__(self, session):
        fd, self.path = tempfile.mkstemp(suffix=".png", dir=session.home)
        os.close(fd)
        session.screenshot(self.path)
        raw = subprocess.run(["convert", self.path, "-depth", "8", "rgb:-"], capture_output=True,
                             check=True).stdout
        self.width = SCREEN[0]
        self.raw = raw

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.raw[i:i + 3])

    def count(self, origin, area, test):
        ox, oy = origin
        x0, y0, w, h = area
        return sum(1 for y in range(oy + y0, oy + y0 + h) for x in range(ox + x0, ox + x0 + w)
                   if test(self.pixel(x, y)))


def red(p):
    return p[0] > 200 and p[1] < 80 and p[2] < 80


def light(p):
    # Shape1's fill (240, 251, 255) and its white rim; the unlit lamp is grey.
    return p[0] >= 230 and p[1] >= 245 and p[2] >= 245


class WarningTest(unittest.TestCase):
    def setUp(self):
        self.reader = ScreenReader()
        self.session = Session()
        self.addCleanup(self.session.close)
        s = self.session
        self.process = s.start([VINTREL], **{**STRICT, **ScreenReader.ENV})
        self.mug = s.wait_program_window(self.process, "Vintrel")
        mug = self.reader.wait_window("Vintrel", "Vintrel")
        left, top = s.position(self.mug)
        s.drag((left + HANDLE[0], top + HANDLE[1]), (HANDLE[0], HANDLE[1]))
        wait_for(lambda: s.position(self.mug) == (0, 0), "the mug to move to the corner")
        wait_for(lambda: self.reader.extents(mug)[:2] == (0, 0), "the program to see the mug's new place")
        # The result panel's text, inside its sunken frame.
        nodes = wait_for(lambda: self.reader.nodes(mug), "the mug's controls")
        panel = nodes["label", "0.066"]
        x, y, w, h = self.reader.extents(panel)
        self.panel = (x + 2, y + 2, w - 4, h - 4)
        self.advanced_link = self.reader.centre(nodes["link", "Advanced"])
        wait_for(lambda: self.panel_shows(black_text=True), "0.066 in black on the mug")

    def tearDown(self):
        self.assertIsNone(self.process.poll(), self.session.output(self.process, 1))

    def key(self, name):
        # The warning takes the focus when it opens; the user goes back to
        # the mug for each press, as a window manager gives it on a click.
        self.session.xdotool("windowfocus", "--sync", self.mug)
        self.session.xdotool("key", name)

    def panel_shows(self, black_text):
        screen = Screen(self.session)
        reds = screen.count((0, 0), self.panel, red)
        darks = screen.count((0, 0), self.panel, lambda p: max(p) < 60)
        return reds == 0 and darks > 20 if black_text else reds > 20

    def warning_showing(self):
        return self.session.window(TITLE) is not None

    def test_raising_the_drinks_opens_a_blinking_warning_and_lowering_them_closes_it(self):
        s = self.session
        self.key("Up")  # 4 drinks: 0.094
        warning = s.wait_window(TITLE)
        x, y, w, h = s.geometry(warning)
        self.assertEqual((w, h), SIZE)
        self.assertEqual((x, y), ((SCREEN[0] - SIZE[0]) // 2, (SCREEN[1] - SIZE[1]) // 2))

        # The value and the light over the patrol car's lamp, where the
        # running window shows them while they are on.
        window = self.reader.wait_window("Vintrel", TITLE)

        def value_and_light():
            value = [n for n in self.reader.all_nodes(window) if n.get_role_name() == "label"]
            lamp = [n for n in self.reader.all_nodes(window)
                    if n.get_role_name() == "filler" and n.get_name() != TITLE]
            areas = [self.reader.extents(n) for n in value + lamp]
            return areas if len(value) == 1 and len(lamp) == 1 and all(a[2] and a[3] for a in areas) else None

        value_area, light_area = wait_for(value_and_light, "the value and the light on the warning")

        # They go off and on together. A screenshot may catch the two halves
        # of one repaint apart, so such samples are passed over; both whole
        # states must be seen.
        seen = set()

        def both_states():
            screen = Screen(s)
            reds = screen.count((0, 0), value_area, red)
            lit = screen.count((0, 0), light_area, light)
            if reds > 30 and lit > 100:
                if "on" not in seen:
                    os.chmod(screen.path, 0o644)
                    os.replace(screen.path, os.path.join(OUT_DIR, "warning-screenshot.png"))
                seen.add("on")
            elif reds == 0 and lit == 0:
                seen.add("off")
            return seen == {"on", "off"}

        wait_for(both_states, "the value and the light to blink together", interval=0.1)

        self.key("Up")  # 5 drinks: the mug moves on
        wait_for(lambda: self.panel_shows(black_text=False), "0.121 in red on the mug")
        self.assertTrue(self.warning_showing())

        self.key("Down")
        self.key("Down")  # 3 drinks
        wait_for(lambda: not self.warning_showing(), "the warning to close at 0.066")
        wait_for(lambda: self.panel_shows(black_text=True), "0.066 in black on the mug")

        self.key("Up")  # 4 again: red on the mug, and no second warning
        wait_for(lambda: self.panel_shows(black_text=False), "0.094 in red on the mug")
        # The program asked for any map before it painted the panel, and the
        # server handles one client's requests in order.
        self.assertFalse(self.warning_showing())

    def test_advanced_keeps_the_warning_in_front(self):
        s = self.session
        self.key("Up")
        warning = s.wait_window(TITLE)
        s.click(*self.advanced_link)
        advanced = s.wait_window("Vintrel Blood Alcohol Calculator")
        order = stacking_order(s)
        self.assertGreater(order.index(int(warning)), order.index(int(advanced)),
                           "the warning is not above the advanced window")
        self.assertGreater(order.index(int(advanced)), order.index(int(self.mug)))

    def test_a_drink_preset_with_the_same_alcohol_keeps_the_warning_open(self):
        s = self.session
        self.key("Up")  # 4 drinks: 0.094
        warning = s.wait_window(TITLE)
        # The user moves the warning off the table of drinks.
        s.xdotool("windowmove", "--sync", warning, SCREEN[0] - SIZE[0], SCREEN[1] - SIZE[1])
        s.click(*self.advanced_link)
        advanced = self.reader.wait_window("Vintrel", "Vintrel Blood Alcohol Calculator")
        nodes = wait_for(lambda: self.reader.nodes(advanced), "the advanced window's controls")
        # The ounces come first, while the beer's 5 percent still holds: under
        # the limit for a moment, over it again once the 40 percent is in.
        liquor = nodes["radio button", "1.5 Ounces Hard Liquor 80 Proof"]
        s.click(*self.reader.centre(liquor))
        wait_for(lambda: self.reader.checked(liquor), "the liquor to be chosen")
        boxes = [n for n in self.reader.all_nodes(advanced) if n.get_role_name() in ("text", "entry")]
        wait_for(lambda: sorted(self.reader.text_of(n) for n in boxes) == ["1.5", "40.0"],
                 "the liquor's amounts in the boxes")
        wait_for(lambda: self.panel_shows(black_text=False), "0.094 in red on the mug")
        # Any unmap was asked for before the boxes took their text.
        self.assertTrue(self.warning_showing())


def stacking_order(session):
    """Top-level windows from bottom to top."""
    out = subprocess.run(["xwininfo", "-root", "-children"], env=session.env(), capture_output=True,
                         text=True, check=True).stdout
    ids = [int(line.split()[0], 16) for line in out.splitlines() if line.strip().startswith("0x")]
    return list(reversed(ids))  # xwininfo lists the top of the stack first


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
