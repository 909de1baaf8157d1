"""The program on a desktop: every case runs once on a bare X server and once
under a window manager (openbox), as people run it. It is driven with the
keyboard, the mouse, the window manager and a session manager, and read back
through the screen-reader interface (AT-SPI) and the X server. Controls are
found by their accessible names and their places on the running screen.

Run as: desktop_e2e.py TestCase.test_name (it starts its own session bus), with
VINTREL (the program), MODEL_PROBE (tests/model/model_probe),
TEST_SESSION_MANAGER (tests/e2e/TestSessionManager), CLICK_CATCHER
(tests/e2e/ClickCatcher) and VINTREL_CHM (the built help file) in the
environment."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from xsession import DEADLINE, ScreenReader, Session, send_delete_window, wait_for

VINTREL = os.environ.get("VINTREL", "vintrel")
MODEL_PROBE = os.environ.get("MODEL_PROBE", "model_probe")
TEST_SESSION_MANAGER = os.environ.get("TEST_SESSION_MANAGER", "TestSessionManager")
CLICK_CATCHER = os.environ.get("CLICK_CATCHER", "ClickCatcher")
VINTREL_CHM = os.environ.get("VINTREL_CHM", "")

MUG = "Vintrel"
ADVANCED = "Vintrel Blood Alcohol Calculator"
WARNING = "The policeman wants to talk to you..."
HELP_TEXT = "Vintrel Help"

# Any Qt warning while the program runs is a fault.
STRICT = {"QT_FATAL_WARNINGS": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

SETTINGS_VALUES = ["SaveOnExit", "WindowTop", "WindowLeft", "StayOnTop", "ShowHints", "Sex", "UsePounds",
                   "BodyWeight", "NumDrinks", "NumHours", "UseInches", "BodyHeight", "AgeYears", "DrinkIndex",
                   "OuncesPerDrink", "PercentAlcohol"]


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


def model_text(weight, drinks, hours=1, male=True, pounds=True):
    """What the model says the mug should show, from the model's own probe;
    the other inputs are the first run's."""
    line = f"{int(male)} {int(pounds)} {weight} {drinks} {hours} 1 66 30 41400000 40a00000 .\n"
    out = subprocess.run([MODEL_PROBE], input=line, capture_output=True, text=True, check=True,
                         timeout=DEADLINE).stdout
    return out.split()[0]


class Accessibility(ScreenReader):
    """The program as a screen reader finds it over AT-SPI."""

    def frame(self, title):
        return self.window("Vintrel", title)

    def find(self, root, role, name):
        return next((n for n in self.all_nodes(root) if n.get_role_name() == role and n.get_name() == name), None)

    def focused(self, root):
        """(role, name) of the control with the keyboard focus, or None."""
        found = [(node.get_role_name(), node.get_name()) for node in self.all_nodes(root)
                 if node is not root and self.has_state(node, self.Atspi.StateType.FOCUSED)]
        # The current page tab always reads as focused; any other control wins.
        found = [f for f in found if f[0] != "page tab"] or found
        return found[0] if found else None


class Desktop:
    """One case on one kind of desktop; subclasses name the window manager."""

    window_manager = None

    def setUp(self):
        if os.environ.get("VINTREL_E2E_PRIVATE_BUS") != "1":
            self.fail("needs a session bus of its own: run the script itself")
        self.a11y = Accessibility()
        self.session = Session(window_manager=self.window_manager)
        self.addCleanup(self.session.close)

    # ---- starting and reading the program ----

    def start_vintrel(self, cwd=None, **env):
        s = self.session
        env = {**STRICT, "ICEAUTHORITY": os.path.join(s.home, "iceauthority"), **env}
        if cwd is None:
            self.process = s.start([VINTREL], **env)
        else:
            saved = os.getcwd()
            os.chdir(cwd)
            try:
                self.process = s.start([VINTREL], **env)
            finally:
                os.chdir(saved)
        self.mug = int(wait_for(lambda: self.running() and s.window(MUG), "the mug to appear"))
        self.frame = wait_for(lambda: self.running() and self.a11y.frame(MUG), "the mug on the accessibility bus")
        wait_for(lambda: self.result() is not None, "the first result")
        return self.process

    def running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"vintrel ended: {self.session.output(self.process, 1)}")
        return True

    def control(self, role, name, frame=None):
        return wait_for(lambda: self.a11y.find(frame or self.frame, role, name), f"{role} {name!r}")

    def result(self):
        for node in self.a11y.all_nodes(self.frame):
            if node.get_role_name() == "label" and re.fullmatch(r"\d\.\d{3}", node.get_name() or ""):
                return node.get_name()
        return None

    def focus_mug(self):
        # What a click on the mug's background gives: its window has the keyboard.
        self.session.xdotool("windowfocus", "--sync", self.mug)

    def key(self, *names):
        self.session.xdotool("key", "--clearmodifiers", *names)

    def type(self, text):
        self.session.xdotool("type", "--delay", "80", text)

    def click_on(self, node):
        x, y = self.a11y.centre(node)
        self.session.click(x, y)

    def wait_focus(self, role, name, frame=None):
        wait_for(lambda: self.a11y.focused(frame or self.frame) == (role, name),
                 f"the focus on {role} {name!r} (it is on {self.a11y.focused(frame or self.frame)})")

    def above(self, upper, lower):
        order = self.session.stacking_order()
        return upper in order and lower in order and order.index(upper) > order.index(lower)

    def settings(self):
        found = []
        for root, _, files in os.walk(self.session.config):
            found += [os.path.join(root, f) for f in files]
        self.assertEqual(len(found), 1, found)
        with open(found[0], encoding="utf-8") as f:
            return f.read()

    def stored(self, text, name):
        match = re.search(rf'^"{name}"=dword:([0-9a-f]{{8}})$', text, re.M)
        self.assertIsNotNone(match, f"{name} not in\n{text}")
        return int(match.group(1), 16)

    def stored_flag(self, text, name):
        match = re.search(rf'^"{name}"="([01])"$', text, re.M)
        self.assertIsNotNone(match, f"{name} not in\n{text}")
        return match.group(1) == "1"

    def assert_ended_cleanly(self):
        self.assertEqual(self.process.wait(DEADLINE), 0, self.session.output(self.process, 1))

    # ---- the cases ----

    def test_typing_on_while_the_warning_opens_keeps_every_key(self):
        s = self.session
        self.start_vintrel()
        weight = self.control("spin button", "Body Weight")
        self.click_on(weight)
        self.wait_focus("spin button", "Body Weight")
        self.key("ctrl+a")
        self.type("1")  # 1 lb after 3 drinks: far over the limit
        warning = int(s.wait_window(WARNING))
        # Painted means the program has handled its mapping, and with it any
        # activation; the window manager decided on the focus when it mapped it.
        warning_frame = wait_for(lambda: self.a11y.frame(WARNING), "the warning on the accessibility bus")
        wait_for(lambda: s.viewable(warning), "the warning on the screen")
        self.assertIsNotNone(warning_frame)
        self.type("60")
        wait_for(lambda: self.a11y.text_of(weight) == "160", f"160 in the box (it shows "
                 f"{self.a11y.text_of(weight)!r})")
        expected = model_text(weight=160, drinks=3)
        wait_for(lambda: self.result() == expected, f"the estimate {expected} (it shows {self.result()})")
        self.assertEqual(s.focused_window(), self.mug)
        self.focus_mug()
        self.key("Tab")  # leaving the box keeps 160
        self.wait_focus("radio button", "Pounds")
        self.assertEqual(self.a11y.text_of(weight), "160")
        send_delete_window(s.x.display, self.mug)
        self.assert_ended_cleanly()
        self.assertEqual(self.stored(self.settings(), "BodyWeight"), 160)

    def test_advanced_brings_a_minimised_mug_back_every_time(self):
        s = self.session
        self.start_vintrel()
        # A window opened after the mug covers the screen, as other programs do.
        s.start([CLICK_CATCHER])
        catcher = int(s.wait_window("ClickCatcher"))
        wait_for(lambda: self.above(catcher, self.mug), "the other program over the mug")
        advanced_link = self.control("link", "Advanced")
        for attempt in range(3):
            s.xdotool("windowminimize", self.mug)
            if self.window_manager:
                wait_for(lambda: not s.viewable(self.mug), f"the mug to be minimised ({attempt})")
            # The link still answers a screen reader while the mug is away.
            self.a11y.press(advanced_link)
            wait_for(lambda: s.viewable(self.mug), f"the mug to come back ({attempt})")
            wait_for(lambda: self.above(self.mug, catcher), f"the mug in front of the other program ({attempt})")
            advanced = int(s.wait_window(ADVANCED))
            wait_for(lambda: s.viewable(advanced), "the advanced window")
            # Someone else comes to the front before the next try.
            s.xdotool("windowraise", catcher)
            wait_for(lambda: self.above(catcher, self.mug), "the other program over the mug again")
        self.assertIsNone(self.process.poll(), s.output(self.process, 1))

    def test_advanced_leaves_a_showing_warning_in_front(self):
        s = self.session
        self.start_vintrel()
        self.focus_mug()
        self.wait_focus("spin button", "Drinks")
        self.key("Up")  # 4 drinks: over the limit
        warning = int(s.wait_window(WARNING))
        advanced_link = self.control("link", "Advanced")
        for attempt in range(3):
            self.click_on(advanced_link)
            advanced = int(s.wait_window(ADVANCED))
            # The window manager has mapped and activated the new window.
            wait_for(lambda: s.focused_window() == advanced, f"the advanced window to get the focus ({attempt})")
            wait_for(lambda: self.above(warning, advanced), f"the warning above the advanced window ({attempt})")
            self.assertTrue(self.above(advanced, self.mug))
            self.key("Escape")
            wait_for(lambda: s.window(ADVANCED) is None, "the advanced window to close")
            self.assertTrue(s.viewable(warning))

    def test_closing_by_the_window_manager_saves_the_sixteen_values(self):
        s = self.session
        self.start_vintrel()
        self.focus_mug()
        self.wait_focus("spin button", "Drinks")
        self.key("Down")  # 2 drinks
        drinks = self.control("spin button", "Drinks")
        wait_for(lambda: self.a11y.text_of(drinks) == "2", "2 drinks")
        if self.window_manager:
            self.key("alt+F4")  # openbox's own close
        else:
            send_delete_window(s.x.display, self.mug)
        self.assert_ended_cleanly()
        text = self.settings()
        section = text.split("[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]", 1)[-1]
        names = re.findall(r'^"(\w+)"=', section, re.M)
        self.assertEqual(sorted(names), sorted(SETTINGS_VALUES))
        self.assertEqual(self.stored(text, "NumDrinks"), 2)
        self.assertEqual(self.stored(text, "BodyWeight"), 150)

    def test_a_logout_request_saves_and_the_program_runs_on(self):
        s = self.session
        manager = subprocess.Popen([TEST_SESSION_MANAGER], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   text=True, env=s.env(), bufsize=1)
        self.addCleanup(lambda: (manager.stdin.close(), manager.wait(DEADLINE)))
        lines = []

        def reported(prefix):
            line = manager.stdout.readline().strip()
            lines.append(line)
            self.assertTrue(line.startswith(prefix), f"expected {prefix!r}, the manager said {lines}")
            return line

        address = reported("SESSION_MANAGER=").split("=", 1)[1]
        self.start_vintrel(SESSION_MANAGER=address)
        reported("registered ")

        def ask(command):
            manager.stdin.write(command + "\n")
            manager.stdin.flush()

        self.focus_mug()
        self.wait_focus("spin button", "Drinks")
        drinks = self.control("spin button", "Drinks")
        self.key("Down")
        wait_for(lambda: self.a11y.text_of(drinks) == "2", "2 drinks")

        ask("save-shutdown")  # the user logs out
        self.assertEqual(reported("save-done"), "save-done 1")
        self.assertEqual(self.stored(self.settings(), "NumDrinks"), 2)
        self.assertTrue(self.running())
        self.assertTrue(s.viewable(self.mug))

        ask("cancel")  # ... and thinks better of it
        self.focus_mug()
        self.key("Down")
        wait_for(lambda: self.a11y.text_of(drinks) == "1", "1 drink: the program still answers")
        self.assertEqual(self.stored(self.settings(), "NumDrinks"), 2)

        ask("save-shutdown")  # the next logout goes through
        self.assertEqual(reported("save-done"), "save-done 1")
        self.assertEqual(self.stored(self.settings(), "NumDrinks"), 1)
        self.assertTrue(self.running())
        ask("die")
        self.assert_ended_cleanly()
        self.assertEqual(self.stored(self.settings(), "NumDrinks"), 1)

    def test_the_keyboard_reaches_and_operates_every_control(self):
        s = self.session
        self.start_vintrel()
        self.focus_mug()
        self.wait_focus("spin button", "Drinks")
        # Tab goes round every control of the mug, the effect text left out.
        for role, name in [("spin button", "Hours"), ("link", "Help"), ("link", "Advanced"), ("link", "Exit"),
                           ("radio button", "Male"), ("spin button", "Body Weight"), ("radio button", "Pounds"),
                           ("spin button", "Drinks")]:
            self.key("Tab")
            self.wait_focus(role, name)
        self.key("shift+Tab")
        self.wait_focus("radio button", "Pounds")

        # A pair of marks: arrows move to the other choice and choose it.
        pounds = self.control("radio button", "Pounds")
        kilograms = self.control("radio button", "Kilograms")
        before = self.result()
        self.key("Down")
        self.wait_focus("radio button", "Kilograms")
        wait_for(lambda: self.a11y.checked(kilograms) and not self.a11y.checked(pounds), "kilograms chosen")
        wait_for(lambda: self.result() == model_text(150, 3, pounds=False), "the estimate in kilograms")
        self.assertNotEqual(self.result(), before)

        # The weight box takes typing and arrow keys.
        self.key("shift+Tab")
        self.wait_focus("spin button", "Body Weight")
        weight = self.control("spin button", "Body Weight")
        self.key("ctrl+a")
        self.type("80")
        self.key("Up")
        wait_for(lambda: self.a11y.text_of(weight) == "81", "81 in the weight box")

        # Space chooses the focused mark; the chosen one stays chosen.
        male = self.control("radio button", "Male")
        female = self.control("radio button", "Female")
        self.key("shift+Tab")
        self.wait_focus("radio button", "Male")
        self.key("space")
        self.assertTrue(self.a11y.checked(male))
        self.key("Right")
        self.wait_focus("radio button", "Female")
        wait_for(lambda: self.a11y.checked(female) and not self.a11y.checked(male), "female chosen")
        wait_for(lambda: self.result() == model_text(81, 3, male=False, pounds=False), "the estimate for her")

        # Enter on "Help": the help text (no help file here); Escape closes it.
        self.tab_to("link", "Help")
        self.key("Return")
        help_window = int(s.wait_window(HELP_TEXT))
        wait_for(lambda: s.focused_window() == help_window, "the help text to have the keyboard")
        self.key("Escape")
        wait_for(lambda: s.window(HELP_TEXT) is None, "the help text to close")

        # Enter on "Advanced"; its own pair of marks; Escape closes it.
        self.focus_mug()
        self.tab_to("link", "Advanced")
        self.key("Return")
        advanced = int(s.wait_window(ADVANCED))
        wait_for(lambda: s.focused_window() == advanced, "the advanced window to have the keyboard")
        advanced_frame = wait_for(lambda: self.a11y.frame(ADVANCED), "the advanced window on the bus")
        self.tab_to("radio button", "Inches", advanced_frame)
        self.key("Down")
        centimeters = self.control("radio button", "Centimeters", advanced_frame)
        self.wait_focus("radio button", "Centimeters", advanced_frame)
        wait_for(lambda: self.a11y.checked(centimeters), "centimetres chosen")
        self.key("Escape")
        wait_for(lambda: s.window(ADVANCED) is None, "the advanced window to close")

        # Enter on "Exit" ends the program with everything saved.
        self.focus_mug()
        self.tab_to("link", "Exit")
        self.key("Return")
        self.assert_ended_cleanly()
        text = self.settings()
        self.assertFalse(self.stored_flag(text, "Sex"))
        self.assertFalse(self.stored_flag(text, "UsePounds"))
        self.assertFalse(self.stored_flag(text, "UseInches"))
        self.assertEqual(self.stored(text, "BodyWeight"), 81)

    def test_escape_closes_the_help_viewer(self):
        s = self.session
        self.assertTrue(os.path.isfile(VINTREL_CHM), VINTREL_CHM)
        folder = os.path.join(s.home, "with-help")
        os.makedirs(folder)
        shutil.copy(VINTREL_CHM, os.path.join(folder, "vintrel.chm"))
        self.start_vintrel(cwd=folder)
        self.focus_mug()
        self.tab_to("link", "Help")
        self.key("Return")
        viewer = wait_for(lambda: self.new_window(), "the help viewer")
        wait_for(lambda: s.focused_window() == viewer, "the help viewer to have the keyboard")
        self.key("Escape")
        wait_for(lambda: not s.viewable(viewer), "the help viewer to close")
        self.assertIsNone(self.process.poll(), s.output(self.process, 1))
        # "Help" again shows the viewer again (Qt makes its window anew).
        self.focus_mug()
        self.tab_to("link", "Help")
        self.key("Return")
        viewer = wait_for(lambda: (self.help_windows() or [None])[0], "the help viewer to show again")
        if self.window_manager:
            # The window manager's close hides it as well.
            wait_for(lambda: s.focused_window() == viewer, "the help viewer to have the keyboard again")
            send_delete_window(s.x.display, viewer)
            wait_for(lambda: not s.viewable(viewer), "the help viewer to close by the window manager")
        self.assertIsNone(self.process.poll(), s.output(self.process, 1))

    def test_help_opens_in_front_of_the_windows_that_stay_on_top(self):
        s = self.session
        self.assertTrue(os.path.isfile(VINTREL_CHM), VINTREL_CHM)
        folder = os.path.join(s.home, "with-help")
        os.makedirs(folder)
        shutil.copy(VINTREL_CHM, os.path.join(folder, "vintrel.chm"))
        self.start_vintrel(cwd=folder)
        # Over the limit: the warning opens; then the Advanced window.
        drinks = self.control("spin button", "Drinks")
        self.a11y.Atspi.Value.set_current_value(drinks, 9)
        warning = int(s.wait_window(WARNING))
        self.a11y.press(self.control("link", "Advanced"))
        advanced = int(s.wait_window(ADVANCED))
        self.a11y.press(self.control("link", "Help"))
        viewer = wait_for(lambda: (self.help_windows() or [None])[0], "the help viewer")
        wait_for(lambda: s.viewable(viewer), "the help viewer on screen")

        def in_front():
            order = s.stacking_order()
            return viewer in order and all(w not in order or order.index(viewer) > order.index(w)
                                           for w in (warning, advanced, self.mug))

        wait_for(in_front, f"the help viewer in front of the others ({s.stacking_order()})", timeout=5)

    # ---- helpers of the cases ----

    def tab_to(self, role, name, frame=None):
        for _ in range(16):
            if self.a11y.focused(frame or self.frame) == (role, name):
                return
            focused = self.a11y.focused(frame or self.frame)
            self.key("Tab")
            wait_for(lambda: self.a11y.focused(frame or self.frame) != focused, "the focus to move on Tab")
        self.fail(f"Tab never reached {role} {name!r}")

    def new_window(self):
        """A visible window of the program other than the mug, its help
        program's included."""
        others = []
        for pid in [self.process.pid, *children_of(self.process.pid)]:
            out = self.session.xdotool("search", "--onlyvisible", "--pid", pid, check=False)
            others += [int(w) for w in out.split() if int(w) != self.mug]
        return others[0] if others else None

    def help_windows(self):
        """Visible windows of the help program."""
        found = []
        for pid in children_of(self.process.pid):
            out = self.session.xdotool("search", "--onlyvisible", "--pid", pid, check=False)
            found += [int(w) for w in out.split()]
        return found


class BareX(Desktop, unittest.TestCase):
    window_manager = None


class Openbox(Desktop, unittest.TestCase):
    window_manager = "openbox"


def run_on_a_private_bus():
    """Runs this script again inside dbus-run-session, with a runtime folder
    of its own: the accessibility bus puts its socket there, and cases run in
    parallel must not share it."""
    runtime = tempfile.mkdtemp(prefix="vintrel-bus-")
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, VINTREL_E2E_PRIVATE_BUS="1")
        return subprocess.call(["dbus-run-session", "--", sys.executable, *sys.argv], env=env)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


if __name__ == "__main__":
    if os.environ.get("VINTREL_E2E_PRIVATE_BUS") != "1":
        sys.exit(run_on_a_private_bus())
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
