"""A help window that comes up late keeps away from the keyboard the user
went on using. On a busy machine the help program can take a second to
start; a user who clicked "Help", then clicked into the drinks box and typed
on, must not lose keys to the help window when it appears.

The help program is slowed on purpose: a copy of the program runs beside a
stand-in `vintrel-help` that waits a second before it starts the real one.
Run inside dbus-run-session as: help_focus_e2e.py <Case>, with VINTREL in
the environment."""

import os
import re
import shutil
import signal
import tempfile
import time
import unittest

from xsession import OUT_DIR, ScreenReader, Session, wait_for

VINTREL = os.environ.get("VINTREL", "vintrel")
KEYS = 8


class SlowHelpOnBareServer(unittest.TestCase):
    window_manager = None

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vintrel-help-focus-")
        self.addCleanup(shutil.rmtree, self.work, True)
        built = os.path.dirname(os.path.realpath(VINTREL))
        bin_dir = os.path.join(self.work, "bin")
        os.makedirs(bin_dir)
        shutil.copy(os.path.join(built, "vintrel"), bin_dir)
        stand_in = os.path.join(bin_dir, "vintrel-help")
        with open(stand_in, "w") as f:
            f.write(f"#!/bin/sh\nsleep 1\nexec {os.path.join(built, 'vintrel-help')} \"$@\"\n")
        os.chmod(stand_in, 0o755)
        self.program = os.path.join(bin_dir, "vintrel")
        self.folder = os.path.join(self.work, "folder")
        os.makedirs(self.folder)
        shutil.copy(os.path.join(built, "vintrel.chm"), self.folder)
        self.session = Session(window_manager=self.window_manager)
        self.addCleanup(self.session.close)

    def end_and_assert_drinks(self, process, drinks):
        """SIGTERM ends the mug, exit status 0, with every key it got saved."""
        s = self.session
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(30), 0, s.output(process, 1))
        stored = s.saved_settings()
        self.assertEqual(int(re.search(r'"NumDrinks"=dword:([0-9a-f]+)', stored).group(1), 16), drinks)

    def start_real_help_at(self, left, top):
        """The mug, beside the real help program, placed at left, top: its
        process, its window, and where a control of a role and name is."""
        s, reader = self.session, ScreenReader()
        folder = os.path.join(s.config, "Vintrel")
        os.makedirs(folder)
        with open(os.path.join(folder, "vintrel.reg"), "w") as f:
            f.write('REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\r\n'
                    f'"WindowLeft"=dword:{left:08x}\r\n"WindowTop"=dword:{top:08x}\r\n')
        built = os.path.dirname(os.path.realpath(VINTREL))
        process = s.start([os.path.join(built, "vintrel")], QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", cwd=self.folder)
        mug = reader.wait_window("Vintrel", "Vintrel")
        mug_window = int(s.wait_window("Vintrel"))
        return process, mug_window, lambda role, name: reader.centre(
            wait_for(lambda: reader.nodes(mug).get((role, name)), name))

    def test_keys_typed_before_the_help_window_appears_stay_in_the_mug(self):
        s, reader = self.session, ScreenReader()
        process = s.start([self.program], QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", cwd=self.folder)
        mug = reader.wait_window("Vintrel", "Vintrel")
        node = lambda role, name: wait_for(lambda: reader.nodes(mug).get((role, name)), name)  # noqa: E731
        drinks = node("spin button", "Drinks")
        s.click(*reader.centre(node("link", "Help")))
        time.sleep(0.2)
        s.click(*reader.centre(drinks))
        for _ in range(KEYS):
            s.xdotool("key", "Up")
            time.sleep(0.25)
        helper = int(s.wait_window("Vintrel Help"))
        self.assertTrue(s.viewable(helper))
        s.screenshot(os.path.join(OUT_DIR, "help-late-"
                                  f"{self.window_manager or 'bare'}.png"))
        # A click into the help window gives it the keyboard: Escape closes it.
        # (Clicked when a person would: once it has been seen.)
        time.sleep(1.0)
        x, y, width, height = s.geometry(helper)
        s.click(x + width // 2, y + height - 40)
        wait_for(lambda: s.focused_window() == helper, "the help window to take the keyboard")
        s.xdotool("key", "Escape")
        wait_for(lambda: not s.viewable(helper), "the help window to close")
        self.end_and_assert_drinks(process, 3 + KEYS)


    def test_a_help_window_the_manager_maps_late_leaves_the_keys_in_the_mug(self):
        """The help program is up and has asked for its window, but the
        window manager (here: stopped) maps it only after the user went on
        typing in the mug: the window comes up without the keyboard."""
        if not self.window_manager:
            self.skipTest("on a bare server the program maps its own window at once")
        s, reader = self.session, ScreenReader()
        process = s.start([self.program], QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", cwd=self.folder)
        mug = reader.wait_window("Vintrel", "Vintrel")
        node = lambda role, name: wait_for(lambda: reader.nodes(mug).get((role, name)), name)  # noqa: E731
        drinks = node("spin button", "Drinks")
        s.click(*reader.centre(drinks))
        help_link = reader.centre(node("link", "Help"))
        manager = s.window_manager.pid
        s.click(*help_link)
        os.kill(manager, signal.SIGSTOP)
        self.addCleanup(os.kill, manager, signal.SIGCONT)
        # The help program has made its window and asked for it to be shown.
        asked = wait_for(lambda: s.xdotool("search", "--name", r"^vintrel\.chm$|^Vintrel Help$",
                                           check=False).split(), "the help window asked for", timeout=20)
        time.sleep(0.3)
        self.assertFalse(any(s.viewable(w) for w in asked), "mapped while the manager was stopped")
        s.xdotool("key", "Up")
        time.sleep(0.3)
        os.kill(manager, signal.SIGCONT)
        helper = int(s.wait_window("Vintrel Help"))
        time.sleep(0.5)
        for _ in range(3):
            s.xdotool("key", "Up")
            time.sleep(0.1)
        self.assertNotEqual(s.focused_window(), helper)
        # Clicked into, it takes the keyboard; closed and asked for again, it
        # comes back with it.
        x, y, width, height = s.geometry(helper)
        s.click(x + width // 2, y + height - 40)
        wait_for(lambda: s.focused_window() == helper, "the help window to take the keyboard")
        s.xdotool("key", "Escape")
        wait_for(lambda: not s.viewable(helper), "the help window to close")
        s.click(*help_link)
        # (Qt makes its window anew.)
        helper = int(s.wait_window("Vintrel Help"))
        wait_for(lambda: s.focused_window() == helper, "the help window to come back with the keyboard")
        self.end_and_assert_drinks(process, 3 + 4)

    def test_a_click_into_the_mug_right_after_help_came_up_takes_the_keyboard_back(self):
        """The help window came up with the keyboard, as asked; a click into
        the mug a moment later takes it back, before Qt has noticed the mug
        lost it (on a bare server no manager moves it at a click)."""
        s = self.session
        # In the corner, where the help window, in the middle of the screen,
        # leaves the drinks box uncovered.
        process, mug_window, node = self.start_real_help_at(0, 0)
        drinks = node("spin button", "Drinks")
        s.click(*node("link", "Help"))
        wait_for(lambda: s.focused_window() not in (0, 1, mug_window), "the help window to take the keyboard",
                 interval=0.005)
        s.click(*drinks)
        for _ in range(3):
            s.xdotool("key", "Up")
        wait_for(lambda: s.focused_window() == mug_window, "the mug to have the keyboard")
        self.end_and_assert_drinks(process, 3 + 3)

    def test_help_again_over_the_shown_help_window_takes_the_keyboard(self):
        """The help window is up; the user goes back to the mug, types, and
        clicks "Help" again: the help window comes with the keyboard, and
        Escape closes it. On a bare server the help program's own idea of
        the time is older than the mug's focus, which the server would
        keep."""
        # A screen wide enough that the help window, in its middle, leaves
        # the whole mug, on the right, uncovered: every click goes to the mug.
        self.session.close()
        self.session = s = Session(width=1600, height=900, window_manager=self.window_manager)
        self.addCleanup(s.close)
        process, mug_window, node = self.start_real_help_at(1200, 100)
        drinks = node("spin button", "Drinks")
        help_link = node("link", "Help")
        self.assertGreater(help_link[0], 1200)
        def click_as_a_person(x, y):
            # A hand rests a moment on the spot, and the button is down a while.
            s.xdotool("mousemove", "--sync", x, y)
            time.sleep(0.05)
            s.xdotool("mousedown", "1")
            time.sleep(0.03)
            s.xdotool("mouseup", "1")

        click_as_a_person(*help_link)
        helper = int(s.wait_window("Vintrel Help"))
        wait_for(lambda: s.focused_window() == helper, "the help window to take the keyboard")
        time.sleep(0.5)
        # Back to the mug: a click on its glass (on no control), then the
        # drinks box, and a key.
        left, top = s.position(mug_window)
        click_as_a_person(left + 60, top + 420)
        wait_for(lambda: s.focused_window() == mug_window, "the mug to have the keyboard")
        time.sleep(0.5)
        click_as_a_person(*drinks)
        # Down: a fourth drink would open the warning, and its window's
        # events would tell the help program the time.
        s.xdotool("key", "Down")
        time.sleep(0.5)
        click_as_a_person(*help_link)
        wait_for(lambda: s.focused_window() == helper, "the help window to take the keyboard again")
        s.xdotool("key", "Escape")
        wait_for(lambda: not s.viewable(helper), "Escape to close the help window")
        self.end_and_assert_drinks(process, 3 - 1)

    def test_keys_typed_into_another_program_stay_there(self):
        """xterm records no time of its input: that the keyboard is now in
        another window is enough."""
        if not self.window_manager:
            self.skipTest("on a bare server a click does not move the keyboard between programs")
        if self.window_manager == "icewm":
            self.skipTest("icewm, as the tests start it, leaves the keyboard in its own window at a click on xterm")
        s, reader = self.session, ScreenReader()
        out = os.path.join(self.work, "typed")
        s.start(["xterm", "-geometry", "40x5+600+600", "-e", "sh", "-c", f"stty raw -echo; cat > {out}"])
        terminal = int(wait_for(lambda: s.window("xterm") or s.window("sh"), "xterm"))
        process = s.start([self.program], QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", cwd=self.folder)
        mug = reader.wait_window("Vintrel", "Vintrel")
        s.click(*reader.centre(wait_for(lambda: reader.nodes(mug).get(("link", "Help")), "Help")))
        time.sleep(0.2)
        x, y, width, height = s.geometry(terminal)
        s.click(x + width // 2, y + height // 2)
        wait_for(lambda: s.focused_window() == terminal, "the terminal to take the keyboard")
        s.xdotool("type", "abc")
        helper = int(s.wait_window("Vintrel Help"))
        time.sleep(0.5)
        s.xdotool("type", "def")
        wait_for(lambda: os.path.exists(out) and open(out).read() == "abcdef", "the terminal to get every key")
        self.assertNotEqual(s.focused_window(), helper)
        process.send_signal(signal.SIGTERM)
        self.assertEqual(process.wait(30), 0, s.output(process, 1))


class SlowHelpUnderOpenbox(SlowHelpOnBareServer):
    window_manager = "openbox"


class SlowHelpUnderXfwm4(SlowHelpOnBareServer):
    window_manager = "xfwm4"


class SlowHelpUnderIceWM(SlowHelpOnBareServer):
    window_manager = "icewm"


class SlowHelpUnderFluxbox(SlowHelpOnBareServer):
    window_manager = "fluxbox"


if __name__ == "__main__":
    unittest.main()
