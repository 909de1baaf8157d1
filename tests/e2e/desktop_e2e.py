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
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from xsession import (DEADLINE, ScreenReader, Session, children_of, free_point_in_result_frame, inside, pointer_held,
                      send_client_message, send_delete_window,
                      wait_for)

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

# A point on the mug's handle, from its top left corner, checked at run time
# to lie on no control: the mug is dragged and clicked there.
HANDLE = (300, 240)

SETTINGS_VALUES = ["SaveOnExit", "WindowTop", "WindowLeft", "StayOnTop", "ShowHints", "Sex", "UsePounds",
                   "BodyWeight", "NumDrinks", "NumHours", "UseInches", "BodyHeight", "AgeYears", "DrinkIndex",
                   "OuncesPerDrink", "PercentAlcohol"]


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
        self.mug = int(s.wait_program_window(self.process, MUG))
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

    def write_settings(self, **values):
        """A settings file as an earlier run left it, with these dword values."""
        folder = os.path.join(self.session.config, "Vintrel")
        os.makedirs(folder, exist_ok=True)
        lines = ["REGEDIT4", "", "[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]"]
        lines += [f'"{name}"=dword:{value & 0xffffffff:08x}' for name, value in values.items()]
        with open(os.path.join(folder, "vintrel.reg"), "w", encoding="utf-8") as f:
            f.write("\r\n".join(lines) + "\r\n")

    def stored_signed(self, text, name):
        value = self.stored(text, name)
        return value - (1 << 32) if value >= 1 << 31 else value

    def handle(self):
        """The handle on the screen, checked to be clear of every control."""
        left, top = self.session.position(self.mug)
        point = (left + HANDLE[0], top + HANDLE[1])
        for node in self.a11y.all_nodes(self.frame):
            if node.get_role_name() not in ("frame", "filler"):
                self.assertFalse(inside(point, self.a11y.extents(node)), node.get_name())
        return point

    def in_result_frame(self):
        """A point inside the frame around the result and the gauge that lies
        on no control: on the mug, but no handle."""
        point = free_point_in_result_frame(self.a11y, self.frame, self.control("progress bar", "Blood alcohol gauge"))
        if point is None:
            self.fail("no free point in the result frame")
        return point

    def wait_mug_seen_at(self, place):
        """The mug at place on the screen, and the program knowing it."""
        wait_for(lambda: self.session.position(self.mug) == place,
                 f"the mug at {place} (it is at {self.session.position(self.mug)})")
        wait_for(lambda: self.a11y.extents(self.frame)[:2] == place, "the program to see the mug's place")

    def assert_ended_cleanly(self):
        self.assertEqual(self.process.wait(DEADLINE), 0, self.session.output(self.process, 1))

    # ---- the cases ----

    # Keys typed on while the warning opens, in the box that takes them: the
    # box, what it shows at the end, and the stored value (None: not a
    # stored number). The first keys cross the limit; the warning opens
    # between them and the rest.
    TYPING_ON = {
        "weight": ("Body Weight", ["ctrl+a", "type:1", "type:60"], "160", ("BodyWeight", 160)),
        "drinks": ("Drinks", ["Up", "Up", "Up"], "6", ("NumDrinks", 6)),
        "advanced percent": ("Alcohol:", ["ctrl+a", "type:12", "type:.5"], "12.5", None),
    }

    def typing_on(self, row):
        s = self.session
        name, keys, shown, stored = self.TYPING_ON[row]
        self.start_vintrel()
        window, frame = self.mug, self.frame
        if name == "Alcohol:":
            window = self.open_advanced()
            frame = wait_for(lambda: self.a11y.frame(ADVANCED), "the advanced window on the bus")
            box = self.control("text", name, frame)
        else:
            box = self.control("spin button", name)
        role = box.get_role_name()
        self.click_on(box)
        self.wait_focus(role, name, frame)
        wait_for(lambda: s.focused_window() == window, "the window typed in to have the keyboard")
        for i, key in enumerate(keys):
            if key.startswith("type:"):
                self.type(key[5:])
            else:
                self.key(key)
            if i == 1:
                warning = int(s.wait_window(WARNING))
                # Painted means the program has handled its mapping, and with
                # it any activation; the window manager decided on the focus
                # when it mapped it.
                wait_for(lambda: self.a11y.frame(WARNING), "the warning on the accessibility bus")
                wait_for(lambda: s.viewable(warning), "the warning on the screen")
        wait_for(lambda: self.a11y.text_of(box) == shown,
                 f"{shown} in the box (it shows {self.a11y.text_of(box)!r})")
        self.assertEqual(s.focused_window(), window)
        self.assertEqual(self.a11y.focused(frame), (role, name))
        if stored:
            send_delete_window(s.x.display, self.mug)
            self.assert_ended_cleanly()
            self.assertEqual(self.stored(self.settings(), stored[0]), stored[1])

    def test_typing_on_while_the_warning_opens_keeps_every_key(self):
        self.typing_on("weight")
        self.assertEqual(self.stored(self.settings(), "NumDrinks"), 3)

    def test_arrow_keys_pressed_on_while_the_warning_opens_all_count(self):
        self.typing_on("drinks")

    def test_typing_on_in_advanced_while_the_warning_opens_keeps_every_key(self):
        self.typing_on("advanced percent")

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
            # Someone else comes to the front before the next try, as a
            # taskbar brings it (kwin ignores a program's own raise while
            # another has the focus).
            s.xdotool("windowactivate" if self.window_manager else "windowraise", catcher)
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
            if self.window_manager:
                # The manager gives the keyboard on, and the warning, at the
                # top, takes none: the mug has it again.
                wait_for(lambda: s.focused_window() == self.mug,
                         f"the mug to have the keyboard again (it is on {s.focused_window():#x})")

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

    def start_under_session_manager(self):
        """Starts a session manager and the program as its client; returns
        the manager's reports, one line each on request, and its command
        input."""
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

        def ask(command):
            manager.stdin.write(command + "\n")
            manager.stdin.flush()

        address = reported("SESSION_MANAGER=").split("=", 1)[1]
        self.start_vintrel(SESSION_MANAGER=address)
        reported("registered ")
        return reported, ask

    def test_a_logout_request_saves_and_the_program_runs_on(self):
        s = self.session
        reported, ask = self.start_under_session_manager()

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

    def test_a_logout_save_keeps_what_another_copy_saved_meanwhile(self):
        s = self.session
        path = os.path.join(s.config, "Vintrel", "vintrel.reg")
        os.makedirs(os.path.dirname(path))
        with open(path, "w", encoding="ascii") as f:
            f.write('REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\n"NumDrinks"=dword:00000007\n'
                    '"AgeYears"=dword:00000028\n\n')
        reported, ask = self.start_under_session_manager()
        drinks = self.control("spin button", "Drinks")
        wait_for(lambda: self.a11y.text_of(drinks) == "7", "the 7 drinks saved before")

        # Another copy, started and ended meanwhile, saved 8 drinks and age 41.
        text = self.settings()
        with open(path, "w", encoding="ascii") as f:
            f.write(text.replace('"NumDrinks"=dword:00000007', '"NumDrinks"=dword:00000008')
                    .replace('"AgeYears"=dword:00000028', '"AgeYears"=dword:00000029'))
        ask("save-shutdown")  # the user logs out; this copy changed nothing
        self.assertEqual(reported("save-done"), "save-done 1")
        self.assertEqual(self.stored(self.settings(), "NumDrinks"), 8)
        self.assertEqual(self.stored(self.settings(), "AgeYears"), 41)

        ask("cancel")
        self.focus_mug()
        self.wait_focus("spin button", "Drinks")
        self.key("Down")
        wait_for(lambda: self.a11y.text_of(drinks) == "6", "6 drinks")
        ask("die")  # the session ends: only this copy's change is written
        self.assert_ended_cleanly()
        text = self.settings()
        self.assertEqual(self.stored(text, "NumDrinks"), 6)
        self.assertEqual(self.stored(text, "AgeYears"), 41)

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

    def test_a_click_on_the_glass_never_moves_the_mug(self):
        s = self.session
        self.start_vintrel()
        place = s.position(self.mug)
        handle = self.handle()
        elsewhere = self.in_result_frame()  # on the mug, but no handle
        # A click with no gap between press and release, then the pointer
        # moved with no button held: a mug left stuck to the pointer would
        # follow it, and the next click would drop it there.
        for attempt in range(4):
            s.xdotool("mousemove", "--sync", *handle, "click", 1)
            s.xdotool("mousemove", "--sync", *elsewhere, "click", 1)
            self.assertEqual(s.position(self.mug), place, f"after click {attempt}")
        # Pressed, moved past the drag distance and released with no pause:
        # the mug goes where the pointer went, and stays there.
        moved = (place[0] + 60, place[1] + 40)
        s.xdotool("mousemove", "--sync", *handle, "mousedown", 1, "mousemove", handle[0] + 60, handle[1] + 40,
                  "mouseup", 1)
        self.wait_mug_seen_at(moved)
        s.xdotool("mousemove", "--sync", 5, 5)
        self.assertEqual(s.position(self.mug), moved)
        # ... and the next click on "Exit" ends the program, not a move.
        self.click_on(self.control("link", "Exit"))
        self.assert_ended_cleanly()
        text = self.settings()
        self.assertEqual((self.stored_signed(text, "WindowLeft"), self.stored_signed(text, "WindowTop")), moved)

    def test_a_fast_drag_released_off_the_mug_never_leaves_it_stuck(self):
        s = self.session
        self.start_vintrel()
        seed = random.randrange(1 << 30)
        gaps = random.Random(seed)
        for attempt in range(10):
            # Pressed on the handle, moved far past the mug's outline and
            # released there, each within 50 ms: the release lands on the
            # desktop, never on the mug, and may come before the window
            # manager has taken up the move.
            handle = self.handle()
            far = (handle[0] + (450 if handle[0] < 512 else -450), handle[1] + (260 if handle[1] < 384 else -260))
            s.xdotool("mousemove", "--sync", *handle, "mousedown", 1, "sleep", f"{gaps.uniform(0, 0.05):.3f}",
                      "mousemove", *far, "sleep", f"{gaps.uniform(0, 0.05):.3f}", "mouseup", 1)
            self.assert_never_follows_the_bare_pointer(f"drag {attempt} (seed {seed})")
        # The next click on "Exit" ends the program, where the mug is.
        place = s.position(self.mug)
        self.exit_and_assert_saved_at(place)

    def test_a_drag_the_window_manager_takes_up_late_never_leaves_the_mug_stuck(self):
        s = self.session
        if not self.window_manager:
            self.skipTest("no window manager to take up a move")
        self.start_vintrel()
        handle = self.handle()
        far = (handle[0] + 450, handle[1] + 260)
        # A manager too busy to answer (here: stopped) for longer than the
        # mug watches after a release it never saw, then taking up the move
        # with the button long up: left alone, it keeps the mug on the pointer.
        manager = s.window_manager.pid
        os.kill(manager, signal.SIGSTOP)
        self.addCleanup(os.kill, manager, signal.SIGCONT)
        self.drag_and_release(handle, far)
        time.sleep(12)  # the manager's stall, past the mug's 10 s watch
        os.kill(manager, signal.SIGCONT)
        self.assert_never_follows_the_bare_pointer("the late move")
        place = s.position(self.mug)
        self.exit_and_assert_saved_at(place)

    def test_a_move_the_manager_takes_up_after_the_release_is_ended(self):
        s = self.session
        if not self.window_manager:
            self.skipTest("no window manager to take up a move")
        self.start_vintrel()
        for attempt in range(3):
            # Only a drag hands a move to the manager: on a loaded machine
            # the press and release can come as a click, and the mug stays.
            start = s.position(self.mug)
            handle = self.handle()
            far = (handle[0] + 300, handle[1] + 200)
            self.drag_and_release(handle, far)
            deadline = time.monotonic() + 1
            while s.position(self.mug) == start and time.monotonic() < deadline:
                time.sleep(0.05)
            if s.position(self.mug) != start:
                break
        else:
            self.fail("three drags came as clicks")
        # The manager takes up the mug's move request only now, with the
        # button up (a manager that checked the button just before the
        # release and took the pointer just after): the request is sent
        # here as the mug sent it, right after the release (it reaches the
        # manager after the release, within the time the mug watches). Some
        # managers (icewm) then do not take the cancel that follows; none
        # may keep the mug on the pointer.
        send_client_message(s.x.display, self.mug, "_NET_WM_MOVERESIZE", [far[0], far[1], 8, 1, 1], to_root=True)
        self.assert_never_follows_the_bare_pointer("a move taken up after the release")
        place = s.position(self.mug)
        self.exit_and_assert_saved_at(place)

    def drag_and_release(self, handle, far):
        """Pressed on the handle, moved to `far` and released there 50 ms
        later."""
        self.session.xdotool("mousemove", "--sync", *handle, "mousedown", 1, "mousemove", "--sync", *far, "sleep",
                             "0.05", "mouseup", 1)

    def exit_and_assert_saved_at(self, place):
        """A click on "Exit" ends the program, which keeps the mug's place."""
        self.click_on(self.control("link", "Exit"))
        self.assert_ended_cleanly()
        text = self.settings()
        self.assertEqual((self.stored_signed(text, "WindowLeft"), self.stored_signed(text, "WindowTop")), place)

    def assert_never_follows_the_bare_pointer(self, what):
        """Nobody holds the pointer once it has moved: a mug still stuck to it
        would follow it from one place to the next. (A busy manager may still
        carry out a drag's own move late, so the first place is one the
        pointer went to after the drag.)"""
        s = self.session
        self.wait_pointer_let_go(what)
        s.xdotool("mousemove", "--sync", 5, 5)
        self.wait_pointer_let_go(what)
        place = s.position(self.mug)
        s.xdotool("mousemove", "--sync", 300, 200)
        self.wait_pointer_let_go(what)
        self.assertEqual(s.position(self.mug), place, f"the mug followed the bare pointer after {what}")

    def test_after_the_window_manager_crashed_drags_and_keys_still_work(self):
        s = self.session
        if not self.window_manager:
            self.skipTest("no window manager to lose")
        self.start_vintrel()
        # A crash leaves the manager's list of what it offers on the root
        # window, and its check window gone: nobody carries out a move.
        s.window_manager.kill()
        s.window_manager.wait()
        check = re.search(r"window id # (0x[0-9a-f]+)", s.root_property("_NET_SUPPORTING_WM_CHECK"))
        self.assertIn("_NET_WM_MOVERESIZE", s.root_property("_NET_SUPPORTED"))
        if check:
            wait_for(lambda: subprocess.run(["xwininfo", "-id", check.group(1)], env=s.env(), capture_output=True,
                                            timeout=DEADLINE).returncode != 0, "the check window to go")
        place = s.position(self.mug)
        handle = self.handle()
        s.drag(handle, (handle[0] + 200, handle[1] + 150), steps=10)
        self.wait_mug_seen_at((place[0] + 200, place[1] + 150))
        # A click on a box gives it the keyboard, also once the pointer has
        # left the mug (with no manager, the keys go where the focus is set).
        drinks = self.control("spin button", "Drinks")
        self.click_on(drinks)
        wait_for(lambda: s.focused_window() == self.mug, "the mug to have the keyboard")
        s.xdotool("mousemove", "--sync", 1000, 750)
        self.key("Up", "Up", "Up")
        wait_for(lambda: self.a11y.text_of(drinks) == "6", f"6 drinks (it shows {self.a11y.text_of(drinks)!r})")

    def wait_pointer_let_go(self, what, quiet=1.5):
        """Until no client has held the pointer for `quiet` seconds on end:
        a window manager that takes up a move late has done so by then, and
        one that keeps it going with the button up never lets go."""
        display = self.session.x.display
        since = [None]

        def let_go():
            if pointer_held(display):
                since[0] = None
                return False
            since[0] = since[0] or time.monotonic()
            return time.monotonic() - since[0] >= quiet

        try:
            wait_for(let_go, f"the window manager to let the pointer go after {what}", timeout=20)
        except AssertionError as error:
            raise AssertionError(f"{error}; the server's grabs:\n{self.session.x.grabs()}") from None

    def test_advanced_clicked_as_the_warning_opens_keeps_the_keyboard(self):
        s = self.session
        self.write_settings(NumDrinks=6)  # over the limit from the first paint
        self.start_vintrel()
        advanced = self.open_advanced()
        warning = int(s.wait_window(WARNING))
        wait_for(lambda: s.viewable(warning), "the warning on the screen")
        wait_for(lambda: self.a11y.frame(WARNING), "the warning on the accessibility bus")
        wait_for(lambda: s.focused_window() == advanced, f"the advanced window to have the keyboard "
                 f"(it is on {s.focused_window():#x}, the warning is {warning:#x})")
        frame = wait_for(lambda: self.a11y.frame(ADVANCED), "the advanced window on the bus")
        # The keys go to the advanced window: Escape closes it.
        self.key("Escape")
        wait_for(lambda: s.window(ADVANCED) is None, "the advanced window to close on Escape")
        self.assertIsNotNone(frame)
        self.assertTrue(s.viewable(warning))

    def test_advanced_brings_its_minimised_window_back(self):
        s = self.session
        self.start_vintrel()
        advanced = self.open_advanced()
        if self.window_manager and "_NET_WM_ACTION_MINIMIZE" not in s.window_property(advanced,
                                                                                      "_NET_WM_ALLOWED_ACTIONS"):
            # The window has only a close box, as described; icewm then
            # refuses a minimise from anyone, so nobody can minimise it.
            self.skipTest(f"{self.window_manager} allows no minimise of a window with only a close box")
        link = self.control("link", "Advanced")
        for attempt in range(2):
            s.xdotool("windowminimize", advanced)
            if self.window_manager:
                wait_for(lambda: not s.viewable(advanced), f"the advanced window to be minimised ({attempt})")
            self.click_on(link)
            wait_for(lambda: s.viewable(advanced), f"the advanced window to come back ({attempt})")
            wait_for(lambda: self.above(advanced, self.mug), f"the advanced window over the mug ({attempt})")

    def test_advanced_unrolls_its_rolled_up_window(self):
        s = self.session
        if not self.window_manager:
            self.skipTest("a bare server has no title bars to roll up")
        self.start_vintrel()
        advanced = self.open_advanced()
        if "_NET_WM_ACTION_SHADE" not in s.window_property(advanced, "_NET_WM_ALLOWED_ACTIONS"):
            # As for minimising: icewm lets no one roll up a window with
            # only a close box.
            self.skipTest(f"{self.window_manager} allows no roll-up of a window with only a close box")
        link = self.control("link", "Advanced")

        def rolled_up():
            return "_NET_WM_STATE_SHADED" in s.window_property(advanced, "_NET_WM_STATE")

        # As the title bar's roll-up button or a double click on it does.
        subprocess.run(["wmctrl", "-i", "-r", hex(advanced), "-b", "add,shaded"], env=s.env(), check=True,
                       capture_output=True, timeout=DEADLINE)
        wait_for(rolled_up, "the advanced window rolled up")
        self.click_on(link)
        wait_for(lambda: not rolled_up(), "the advanced window unrolled")
        wait_for(lambda: s.viewable(advanced), "the advanced window on the screen")

    def test_advanced_brings_its_window_back_from_another_desktop(self):
        s = self.session
        if not self.window_manager:
            self.skipTest("a bare server has no desktops")
        self.start_vintrel()
        advanced = self.open_advanced()
        link = self.control("link", "Advanced")
        # Managers hide a window in more ways than minimising it: on another
        # desktop (or in i3's scratchpad) it is not Iconic, only unmapped.
        s.xdotool("set_desktop_for_window", advanced, 1)
        wait_for(lambda: not self.shown_here(advanced), "the advanced window to go to the other desktop")
        self.click_on(link)
        wait_for(lambda: self.shown_here(advanced), "the advanced window to come back")
        wait_for(lambda: s.focused_window() == advanced, "the advanced window to have the keyboard")
        # It came to the user's desktop; the user was not sent to its.
        self.assertTrue(s.viewable(self.mug))

    def test_advanced_comes_to_the_desktop_of_a_mug_on_every_desktop(self):
        # The mug's desktop is then every desktop: Advanced comes to the one
        # the user is on, and the user stays there.
        s = self.session

        def wmctrl(*args):
            subprocess.run(["wmctrl", *args], env=s.env(), check=True, capture_output=True, timeout=DEADLINE)

        self.start_vintrel()
        advanced = self.open_advanced()
        link = self.control("link", "Advanced")
        wmctrl("-n", "3")
        wmctrl("-i", "-r", hex(self.mug), "-b", "add,sticky")
        wait_for(lambda: "4294967295" in s.window_property(self.mug, "_NET_WM_DESKTOP"), "the mug on every desktop")
        wmctrl("-s", "2")
        wait_for(lambda: "= 2" in s.root_property("_NET_CURRENT_DESKTOP"), "the user on the third desktop")
        wait_for(lambda: not self.shown_here(advanced), "the advanced window left on the first desktop")
        self.click_on(link)
        wait_for(lambda: self.shown_here(advanced), "the advanced window to come to the user")
        self.assertIn("= 2", s.root_property("_NET_CURRENT_DESKTOP"))

    # Saved places partly past an edge of the 1024 x 768 screen. The last
    # leaves a strip of the handle some 36 pixels wide, as a drag
    # can (openbox and xfwm4 keep a little more of a window on the screen
    # whatever is asked, so no thinner one).
    PARTLY_OFF = [(-150, 300), (824, 618), (300, -100), (1000 - 351 + 300, 200), (-315, 100)]

    def test_the_mug_opens_where_it_was_left_partly_past_an_edge(self):
        s = self.session
        for place in self.PARTLY_OFF:
            with self.subTest(place=place):
                self.write_settings(WindowLeft=place[0], WindowTop=place[1])
                self.start_vintrel()
                self.addCleanup(self.process.kill)
                self.wait_mug_seen_at(place)
                send_delete_window(s.x.display, self.mug)
                self.assert_ended_cleanly()
                text = self.settings()
                self.assertEqual((self.stored_signed(text, "WindowLeft"), self.stored_signed(text, "WindowTop")),
                                 place)
                os.remove(os.path.join(s.config, "Vintrel", "vintrel.reg"))

    def losing_the_display_saves(self, lose):
        s = self.session
        # No fatal warnings here: Qt warns that the connection broke before it
        # ends the program, which is the path under test.
        self.start_vintrel(QT_FATAL_WARNINGS="0")
        self.focus_mug()
        self.wait_focus("spin button", "Drinks")
        self.key("Down")
        drinks = self.control("spin button", "Drinks")
        wait_for(lambda: self.a11y.text_of(drinks) == "2", "2 drinks")
        lose()
        self.process.wait(DEADLINE)
        self.assertEqual(self.stored(self.settings(), "NumDrinks"), 2, self.session.output(self.process, 1))

    def test_a_crashed_x_server_saves_the_run(self):
        self.losing_the_display_saves(lambda: self.session.x.process.kill())

    def test_being_killed_off_the_display_saves_the_run(self):
        self.losing_the_display_saves(
            lambda: subprocess.run(["xkill", "-id", str(self.mug)], env=self.session.env(), check=True,
                                   capture_output=True, timeout=DEADLINE))

    # ---- helpers of the cases ----

    def tab_to(self, role, name, frame=None):
        for _ in range(16):
            if self.a11y.focused(frame or self.frame) == (role, name):
                return
            focused = self.a11y.focused(frame or self.frame)
            self.key("Tab")
            wait_for(lambda: self.a11y.focused(frame or self.frame) != focused, "the focus to move on Tab")
        self.fail(f"Tab never reached {role} {name!r}")

    def shown_here(self, window):
        """Mapped on the desktop the user looks at. A compositing manager
        (kwin) keeps the windows of other desktops mapped, for previews."""
        s = self.session
        desktop = re.search(r"= (\d+)", s.window_property(window, "_NET_WM_DESKTOP"))
        current = re.search(r"= (\d+)", s.root_property("_NET_CURRENT_DESKTOP"))
        elsewhere = desktop and current and int(desktop.group(1)) not in (int(current.group(1)), 0xFFFFFFFF)
        return s.viewable(window) and not elsewhere

    def open_advanced(self):
        """Clicks "Advanced" until its window is on the screen (it is made in
        the steps after the first paint); its id."""
        s = self.session
        link = self.control("link", "Advanced")

        def opened():
            if s.window(ADVANCED) is None:
                self.click_on(link)
            return s.window(ADVANCED)

        advanced = int(wait_for(opened, "the advanced window", interval=0.5))
        wait_for(lambda: s.viewable(advanced), "the advanced window on the screen")
        return advanced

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


class Xfwm4(Desktop, unittest.TestCase):
    window_manager = "xfwm4"


class IceWM(Desktop, unittest.TestCase):
    window_manager = "icewm"


class Fluxbox(Desktop, unittest.TestCase):
    window_manager = "fluxbox"


# Only where a mug on every desktop was seen to leave "Advanced" away.
class Metacity(Desktop, unittest.TestCase):
    window_manager = "metacity"


class KWin(Desktop, unittest.TestCase):
    window_manager = "kwin"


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
