"""The help program's end and its return, on the real program.

A help window ended from outside while it shows the help (a kill, the
window manager's force quit) is what its user asked for: the mug says
nothing and "Help" shows the help again. A help program that cannot reach
the display (its client slots all taken) is told as that, never as a
damaged file. A help window the user sent to another desktop comes back to
the user's desktop, in front with the keyboard, on "Help".

Run inside dbus-run-session as: help_end_e2e.py HelpEndTest (bare server) or
HelpEndUnderOpenbox, with VINTREL and CHMCMD in the environment."""

import os
import signal
import socket
import tempfile
import time
import unittest

from help_e2e import ANSWER_WITHIN, OUT_DIR, VINTREL, HostileHelpTest, alive, good_chm
from xsession import ScreenReader, Session, children_of, wait_for

START_TEXT = "Start"


class HelpEndTest(unittest.TestCase):
    window_manager = None

    def setUp(self):
        self.reader = ScreenReader()
        self.Atspi = self.reader.Atspi
        self.finder = HostileHelpTest("test_every_hostile_file_answers_in_time")
        from gi.repository import GLib
        self.finder.reader, self.finder.Atspi, self.finder.GLib = self.reader, self.Atspi, GLib
        self.folder = tempfile.mkdtemp(prefix="vintrel-help-end-")
        good_chm(self.folder)
        self.session = Session(window_manager=self.window_manager)
        self.addCleanup(self.session.close)

    def start_mug(self, **env):
        s, find = self.session, self.finder.find
        self.process = s.start([VINTREL], QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", cwd=self.folder, **env)
        self.mug = wait_for(lambda: self.finder.frame(self.process.pid, "Vintrel"), "the mug on the accessibility bus")
        wait_for(lambda: find(self.mug, "label", "0.066"), "the first result")
        self.help_link = find(self.mug, "link", "Help")

    def ask_for_help(self, press=False):
        """Help clicked (or pressed through the accessibility bus); what the
        help window says, within the time a user waits."""
        if press:
            self.reader.press(self.help_link)
        else:
            self.session.click(*self.reader.centre(self.help_link))
        asked = time.monotonic()
        shown = wait_for(lambda: self.finder.answer(self.process), "the help window's answer", timeout=10,
                         interval=0.02)
        took = time.monotonic() - asked
        self.assertLess(took, ANSWER_WITHIN, f"{took:.2f} s to say {shown[:80]!r}")
        return shown

    def mug_message(self):
        """The mug's own window standing in for the help window, if shown."""
        return self.finder.frame(self.process.pid, other_than="Vintrel")

    def end_mug(self):
        self.finder.end_by_sigterm(self.session, self.process, "the mug")

    def test_a_help_window_ended_from_outside_while_shown_leaves_no_message(self):
        self.start_mug()
        # A crash signal someone sends is an end from outside too.
        for how in (signal.SIGTERM, signal.SIGKILL, signal.SIGSEGV, signal.SIGABRT, "the display connection"):
            with self.subTest(how=str(how)):
                self.assertIn(START_TEXT, self.ask_for_help())
                helpers = children_of(self.process.pid)
                self.assertEqual(len(helpers), 1)
                if how == "the display connection":
                    # As xkill and a window manager's force quit do it.
                    window = self.session.xdotool("search", "--onlyvisible", "--pid", helpers[0]).split()[0]
                    subprocess_run(["xkill", "-id", window], self.session.env())
                else:
                    os.kill(helpers[0], how)
                wait_for(lambda: not alive(helpers[0]), "the help program to end", timeout=5)
                # Long enough for the mug to have said something if it would.
                time.sleep(1.0)
                self.assertIsNone(self.mug_message(), f"ended by {how}")
                self.assertIsNone(self.process.poll())
        # The help is there again on "Help".
        self.assertIn(START_TEXT, self.ask_for_help())
        self.end_mug()

    def test_a_message_that_comes_later_leaves_the_keyboard_where_the_user_types(self):
        s = self.session
        # The help program (which gets the mug's environment) crashes at
        # SIGUSR2 by a fault of its own.
        self.start_mug(LD_PRELOAD=os.environ["FAULT_ON_SIGNAL"])
        self.assertIn(START_TEXT, self.ask_for_help())
        helpers = children_of(self.process.pid)
        # The user moves the help window aside, goes back to the mug and
        # types on in the drinks box...
        window = s.xdotool("search", "--onlyvisible", "--pid", helpers[0]).split()[0]
        s.xdotool("windowmove", window, 620, 420)
        time.sleep(0.5)
        drinks = self.finder.find(self.mug, "spin button", "Drinks")
        before = int(self.reader.text_of(drinks))
        self.assertGreaterEqual(before, 3)
        s.click(*self.reader.centre(drinks))
        # (Down: fewer drinks, so that the warning does not open meanwhile.)
        s.xdotool("key", "Down")
        wait_for(lambda: self.reader.text_of(drinks) == str(before - 1), "the first key in the drinks box")
        # ... when the help program crashes: the mug says so in a window of
        # its own, in front, and the keys go on to the drinks box. (A crash
        # signal sent from outside would be an end from outside: no message.)
        os.kill(helpers[0], signal.SIGUSR2)
        try:
            wait_for(lambda: "ended unexpectedly" in (self.finder.answer(self.process) or ""), "the mug's message",
                     timeout=5)
        except AssertionError as error:
            raise AssertionError(f"{error}; the help window says {self.finder.answer(self.process)!r}") from None
        message = self.mug_message()
        time.sleep(0.5)  # a manager's focus change, if it made one, is done by now
        s.xdotool("key", "Down", "Down")
        wait_for(lambda: self.reader.text_of(drinks) == str(before - 3),
                 f"two more keys in the drinks box (it shows {self.reader.text_of(drinks)})")
        self.assertTrue(message.get_state_set().contains(self.Atspi.StateType.SHOWING))
        # A click into the message gives it the keyboard: Escape closes it.
        s.click(*self.reader.centre(self.finder.find(message, None, "Topic")))
        time.sleep(0.3)
        s.xdotool("key", "Escape")
        wait_for(lambda: self.mug_message() is None, "the message to close on Escape")
        self.end_mug()

    def test_a_help_program_that_cannot_reach_the_display_is_not_called_damaged(self):
        self.start_mug()
        # Every client slot of the X server taken, as a leaking program on a
        # long session takes them: the help program cannot connect.
        path = "/tmp/.X11-unix/X" + self.session.x.display.lstrip(":").split(".")[0]
        slots = []
        self.addCleanup(lambda: [slot.close() for slot in slots])
        # More than the server's 256 clients: the server closes the rest.
        for _ in range(300):
            slot = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            slot.connect(path)
            slots.append(slot)
        shown = self.ask_for_help(press=True)
        self.assertIn("The help window could not be opened.", shown)
        self.assertNotIn("damaged", shown)
        self.assertIsNone(self.process.poll())
        for slot in slots:
            slot.close()
        slots.clear()
        self.session.screenshot(os.path.join(OUT_DIR, "help-end-no-display.png"))
        # With the display free again, "Help" shows the help.
        self.assertIn(START_TEXT, self.ask_for_help(press=True))
        self.end_mug()

    def test_help_brings_its_window_back_from_another_desktop(self):
        s = self.session
        if not self.window_manager:
            self.skipTest("a bare server has no desktops")
        self.start_mug()
        self.assertIn(START_TEXT, self.ask_for_help())
        helper = children_of(self.process.pid)[0]
        window = int(s.xdotool("search", "--onlyvisible", "--pid", helper).split()[0])
        s.xdotool("set_desktop_for_window", window, 1)
        wait_for(lambda: not s.viewable(window), "the help window to go to the other desktop")
        s.click(*self.reader.centre(self.help_link))
        wait_for(lambda: s.viewable(window), "the help window to come back", timeout=ANSWER_WITHIN)
        wait_for(lambda: s.focused_window() == window, "the help window to have the keyboard")
        # It came to the user's desktop; the user was not sent to its.
        self.assertEqual(s.xdotool("get_desktop").strip(), "0")
        self.assertEqual(children_of(self.process.pid), [helper])
        self.end_mug()

    def test_help_brings_back_the_built_in_text_from_wherever_it_was_put(self):
        # No help file in the folder: the mug's own text window is the help.
        s = self.session
        if not self.window_manager:
            self.skipTest("a bare server has no desktops")
        os.remove(os.path.join(self.folder, "vintrel.chm"))
        self.start_mug()
        self.reader.press(self.help_link)
        window = int(s.wait_window("Vintrel Help"))
        for where in ("minimised", "on another desktop"):
            with self.subTest(where=where):
                def put_away():
                    # Asked again until done: the window's own activation on
                    # showing can reach the manager after the first request.
                    if where == "minimised":
                        s.xdotool("windowminimize", window)
                    else:
                        s.xdotool("set_desktop_for_window", window, 1)
                    return not s.viewable(window)

                wait_for(put_away, f"the help text {where}", interval=0.3)
                s.click(*self.reader.centre(self.help_link))
                wait_for(lambda: s.viewable(window), "the help text to come back", timeout=ANSWER_WITHIN)
                self.assertEqual(s.xdotool("get_desktop").strip(), "0")
        self.end_mug()

    def test_help_unrolls_its_rolled_up_window(self):
        s = self.session
        if not self.window_manager:
            self.skipTest("a bare server has no title bars to roll up")
        self.start_mug()
        self.assertIn(START_TEXT, self.ask_for_help())
        helper = children_of(self.process.pid)[0]
        window = int(s.xdotool("search", "--onlyvisible", "--pid", helper).split()[0])

        def rolled_up():
            return "_NET_WM_STATE_SHADED" in s.window_property(window, "_NET_WM_STATE")

        # As the title bar's roll-up button or a double click on it does.
        subprocess_run(["wmctrl", "-i", "-r", hex(window), "-b", "add,shaded"], s.env())
        wait_for(rolled_up, "the help window rolled up")
        s.click(*self.reader.centre(self.help_link))
        wait_for(lambda: not rolled_up(), "the help window unrolled", timeout=ANSWER_WITHIN)
        self.end_mug()


def subprocess_run(argv, env):
    import subprocess
    subprocess.run(argv, env=env, check=True, capture_output=True, timeout=30)


class HelpEndUnderOpenbox(HelpEndTest):
    window_manager = "openbox"


# xfwm4 leaves a rolled-up window rolled up when it is activated.
class HelpEndUnderXfwm4(HelpEndTest):
    window_manager = "xfwm4"


if __name__ == "__main__":
    unittest.main()
