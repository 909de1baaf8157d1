"""The driving limit on a real X server: chosen from the mug's menu by the
keyboard and by the mouse, read over AT-SPI, kept across a restart, and a
file without a choice left byte for byte as it was.

Run as: limit_e2e.py TestCase.test_name inside dbus-run-session, with VINTREL
(the program) and OUT_DIR (where the screenshots go) in the environment."""

import os
import unittest

from warning_e2e import TITLE, Screen, red
from xsession import OUT_DIR, ScreenReader, Session, terminate, wait_for

VINTREL = os.environ.get("VINTREL", "vintrel")
STRICT = {"QT_FATAL_WARNINGS": "1"}
HEADER = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Vintrel\\SETTINGS]\n"
# 213 pounds, three drinks in an hour: 0.050.
SEED = HEADER + '"BodyWeight"=dword:000000d5\n\n'
FIFTY = "Limit 0.05: most of Europe, Australia, Scotland"
EIGHTY = "Limit 0.08: United States, Canada's criminal code, England"


class LimitTest(unittest.TestCase):
    window_manager = False

    def setUp(self):
        self.reader = ScreenReader()
        self.session = Session(window_manager=self.window_manager)
        self.addCleanup(self.session.close)
        self.file = os.path.join(self.session.config, "Vintrel", "vintrel.reg")
        os.makedirs(os.path.dirname(self.file))

    def start(self):
        s = self.session
        self.process = s.start([VINTREL], **{**STRICT, **ScreenReader.ENV})
        self.mug = s.wait_program_window(self.process, "Vintrel")
        window = self.reader.wait_window("Vintrel", "Vintrel")
        self.nodes = wait_for(lambda: self.reader.nodes(window), "the mug's controls")
        panel = self.nodes["label", "0.050"]
        x, y, w, h = self.reader.extents(panel)
        self.panel = (x + 2, y + 2, w - 4, h - 4)

    def stop(self):
        self.assertEqual(terminate(self.process), 0, self.session.output(self.process, 1))

    def gauge_name(self):
        return [name for role, name in self.reader.nodes(self.reader.window("Vintrel", "Vintrel"))
                if role == "progress bar"]

    def panel_red(self):
        return Screen(self.session).count((0, 0), self.panel, red) > 20

    def listen_for_focus(self):
        """Menu items, as a screen reader meets them: a popup menu is no
        child of its application over AT-SPI, so its items are known by the
        focus events they send when they become the active one."""
        from gi.repository import GLib
        self.focused = {}
        self.context = GLib.MainContext.default()

        def on_focus(event):
            if event.detail1 and event.source is not None:
                self.focused[event.source.get_name()] = event.source

        self.listener = self.reader.Atspi.EventListener.new(on_focus)
        self.listener.register("object:state-changed:focused")
        self.addCleanup(self.listener.deregister, "object:state-changed:focused")

    def menu_item(self, text):
        def find():
            while self.context.iteration(False):
                pass
            return self.focused.get(text)
        return wait_for(find, f"the menu item {text!r} to take the focus")

    def warning_showing(self):
        return self.session.window(TITLE) is not None

    def test_chosen_by_keyboard_and_mouse_and_kept(self):
        s = self.session
        with open(self.file, "w") as f:
            f.write(SEED)
        self.start()
        self.assertEqual(self.gauge_name(), ["Blood alcohol gauge"])
        self.assertFalse(self.panel_red())

        # The keyboard: Shift+F10 on the mug, down to 0.05, Enter.
        s.xdotool("windowfocus", "--sync", self.mug)
        self.listen_for_focus()
        s.xdotool("key", "shift+F10")
        eighty = self.menu_item(EIGHTY)
        self.assertEqual(eighty.get_role_name(), "menu item")
        self.assertTrue(self.reader.checked(eighty))
        s.xdotool("key", "Down")
        fifty = self.menu_item(FIFTY)
        self.assertFalse(self.reader.checked(fifty))
        s.xdotool("key", "Return")
        wait_for(self.panel_red, "0.050 in red on the mug")
        s.wait_window(TITLE)
        warning = self.reader.wait_window("Vintrel", TITLE)
        self.assertEqual([n.get_name() for n in self.reader.all_nodes(warning) if n.get_role_name() == "label"],
                         ["0.050"])
        self.assertEqual(self.gauge_name(), ["Blood alcohol gauge, limit at 0.050"])
        effect = [n for n in self.reader.all_nodes(self.reader.window("Vintrel", "Vintrel"))
                  if n.get_name() == "Effect"]
        self.assertEqual(self.reader.text_of(effect[0]), "Over legal limit. DO NOT DRIVE.")
        self.stop()
        with open(self.file) as f:
            self.assertIn('"DrivingLimit"=dword:00000032\n', f.read())

        # Restarted: still 0.05, red from the start.
        self.start()
        self.assertEqual(self.gauge_name(), ["Blood alcohol gauge, limit at 0.050"])
        wait_for(self.panel_red, "0.050 in red after the restart")
        self.assertFalse(self.warning_showing())
        s.screenshot(os.path.join(OUT_DIR, "limit-full.png"))

        # The mouse: the right button on the result's label; the menu opens
        # on the current limit, and the pointer goes a row up or down from
        # where that item is, to the item it then reads, and clicks it.
        self.listen_for_focus()
        label = self.reader.centre(self.nodes["label", "Blood Alcohol:"])
        for current, item, rows, is_red in ((FIFTY, EIGHTY, -1, False), (EIGHTY, FIFTY, 1, True)):
            self.focused.clear()
            s.click(*label, button=3)
            x, y, w, h = self.reader.extents(self.menu_item(current))
            s.xdotool("mousemove", "--sync", x + w // 2, y + h // 2 + rows * h)
            s.click(*self.reader.centre(self.menu_item(item)))
            wait_for(lambda: self.panel_red() == is_red, f"the result's colour under {item}")
        s.wait_window(TITLE)
        self.assertEqual(self.gauge_name(), ["Blood alcohol gauge, limit at 0.050"])
        self.stop()

    def test_a_file_without_a_choice_stays_byte_for_byte(self):
        with open(self.file, "w") as f:
            f.write(SEED)
        # A first run fills the file in as the program writes it.
        self.start()
        self.stop()
        with open(self.file, "rb") as f:
            before = f.read()
        self.assertNotIn(b"DrivingLimit", before)
        self.start()
        self.session.xdotool("windowfocus", "--sync", self.mug)
        self.listen_for_focus()
        self.session.xdotool("key", "shift+F10")
        self.menu_item(EIGHTY)
        self.session.xdotool("key", "Escape")
        self.stop()
        with open(self.file, "rb") as f:
            self.assertEqual(f.read(), before)


class LimitUnderWindowManagerTest(LimitTest):
    window_manager = True


if __name__ == "__main__":
    unittest.main()
