"""Hostile and broken help files opened through "Help" on the real program,
on a bare X server and under openbox.

Each help file is compiled here with chmcmd (or written byte by byte where
no compiler would make it), put in the folder the program starts in, and
opened with a mouse click on the mug's "Help" link, found over AT-SPI. The
help window (a process of its own) must show the page or a message within
two seconds of the click; a second after the click the mug answers a key; a
termination signal then ends the mug within a second with exit status 0 and
the settings saved; no help process is left behind; and the mug's peak
memory stays under 100 MiB.

Run inside dbus-run-session as: help_e2e.py HostileHelpTest (bare server)
or HostileHelpUnderOpenbox, with VINTREL (the program) and OUT_DIR (where
screenshots go) in the environment."""

import os
import random
import re
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

from xsession import OUT_DIR, ScreenReader, Session, children_of, wait_for

VINTREL = os.environ.get("VINTREL", "vintrel")
CHMCMD = os.environ.get("CHMCMD", "chmcmd")
ANSWER_WITHIN = 2.0
KEY_AFTER = 1.0
TERM_WITHIN = 1.0
MAX_MUG_MEMORY = 100 << 20
OPENING = "Opening help\u2026"

PAGE = "<html><head><title>{title}</title></head><body>{body}</body></html>\n"


def compile_chm(folder, pages, contents=None, pictures=None, title="Hostile Help"):
    """Compiles pages {name: html} (and pictures {name: bytes}) into
    folder/vintrel.chm; contents is the .hhc text, or one entry per page."""
    stage = tempfile.mkdtemp(dir=folder)
    for name, html in pages.items():
        with open(os.path.join(stage, name), "w", encoding="utf-8") as f:
            f.write(html)
    for name, data in (pictures or {}).items():
        with open(os.path.join(stage, name), "wb") as f:
            f.write(data)
    if contents is None:
        contents = sitemap([(name, name) for name in pages])
    with open(os.path.join(stage, "toc.hhc"), "w", encoding="utf-8") as f:
        f.write(contents)
    first = next(iter(pages))
    files = "\n".join(list(pages) + list(pictures or {}))
    with open(os.path.join(stage, "help.hhp"), "w") as f:
        f.write(f"[OPTIONS]\nCompatibility=1.1 or later\nCompiled file=vintrel.chm\nContents file=toc.hhc\n"
                f"Default topic={first}\nDisplay compile progress=No\nLanguage=0x409 English (United States)\n"
                f"Title={title}\n\n[FILES]\n{files}\n")
    subprocess.run([CHMCMD, "--no-html-scan", "help.hhp"], cwd=stage, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    os.replace(os.path.join(stage, "vintrel.chm"), os.path.join(folder, "vintrel.chm"))


def sitemap(entries):
    items = "".join(f'<LI><OBJECT type="text/sitemap"><param name="Name" value="{name}">'
                    f'<param name="Local" value="{local}"></OBJECT>\n' for name, local in entries)
    return f"<HTML><BODY><UL>\n{items}</UL></BODY></HTML>\n"


def nested_tables(depth):
    return "<table border=1><tr><td>" * depth + "deep" + "</td></tr></table>" * depth


def png_claiming(width, height):
    """A PNG whose header claims width x height; its data is a small start."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    data = zlib.compress(b"\0" * (4 << 20), 9)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def png_plain(width, height):
    """A real PNG of one colour, width x height, a few KB."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    rows = (b"\0" + b"\x20\x60\xa0\xff" * width) * height
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def good_chm(folder):
    compile_chm(folder, {"index.htm": PAGE.format(title="Start", body="<h1>Start</h1>" + "<p>Text.</p>" * 200),
                         "two.htm": PAGE.format(title="Two", body="<p>Second page.</p>" * 300)})
    with open(os.path.join(folder, "vintrel.chm"), "rb") as f:
        return f.read()


def index_loop_chm():
    """A compiled help file whose only directory page sends every lookup back
    to itself: chmlib walks it for ever."""
    itsf, itsp, block = 0x60, 0x54, 0x1000
    b = bytearray(itsf + itsp + block)
    b[0:4] = b"ITSF"
    struct.pack_into("<III", b, 4, 3, itsf, 1)
    struct.pack_into("<I", b, 0x14, 0x409)
    struct.pack_into("<QQQ", b, 0x48, itsf, itsp + block, itsf + itsp + block)
    p = itsf
    b[p:p + 4] = b"ITSP"
    struct.pack_into("<IIIIII", b, p + 4, 1, itsp, 0x0A, block, 2, 2)
    struct.pack_into("<iiIiiI", b, p + 0x1C, 0, 0, 0xFFFFFFFF, 1, -1, 0x409)
    q = p + itsp
    entry = bytes([1, ord("/"), 0])
    b[q:q + 4] = b"PMGI"
    struct.pack_into("<I", b, q + 4, block - 8 - len(entry))
    b[q + 8:q + 8 + len(entry)] = entry
    return bytes(b)


def write(folder, data):
    with open(os.path.join(folder, "vintrel.chm"), "wb") as f:
        f.write(data)


# name -> (how to make folder/vintrel.chm, what the viewer must come to show)
def _tables(depth):
    return lambda d: compile_chm(d, {"index.htm": PAGE.format(title="T", body=nested_tables(depth))})


def _lists(d):
    compile_chm(d, {"index.htm": PAGE.format(title="L", body="<ul><li>" * 20000 + "deep")})


def _huge(d):
    compile_chm(d, {"index.htm": PAGE.format(title="H", body="<p>A long line of text for a huge page.</p>" * 150000)})


def _image_bomb(d):
    compile_chm(d, {"index.htm": PAGE.format(title="B", body="<p>Bomb</p>" + '<img src="bomb.png">' * 3)},
                pictures={"bomb.png": png_claiming(60000, 60000)})


def _missing_pictures(d):
    body = "<p>Pictures</p>" + "".join(f'<img src="missing{i}.png">' for i in range(100))
    compile_chm(d, {"index.htm": PAGE.format(title="M", body=body)})


def _markup_in_names(d):
    name = "&lt;img src=&quot;/dev/zero&quot;&gt;"
    body = f'<p><a href="index.htm" title="<img src=&quot;/dev/zero&quot;>">Marked up title</a></p>'
    compile_chm(d, {"index.htm": PAGE.format(title="N", body=body)},
                contents=sitemap([(name, "index.htm")] * 3))


def _long_contents(d):
    compile_chm(d, {"index.htm": PAGE.format(title="C", body="<p>Many entries</p>")},
                contents=sitemap([(f"Entry {i}", "index.htm") for i in range(10000)]))


def _contents_over_4_mib(d):
    # Valid, only larger than the reader reads of one object: its first part shows.
    compile_chm(d, {"index.htm": PAGE.format(title="C", body="<p>Large contents</p>")},
                contents=sitemap([(f"Entry {i} " + "x" * 300, "index.htm") for i in range(12000)]))


def _garbage(d):
    write(d, random.Random(13).randbytes(200000))


def _truncated(d):
    good = good_chm(d)
    write(d, good[:len(good) // 2])


def _corrupt(d):
    good = bytearray(good_chm(d))
    rng = random.Random(7)
    # The compressed content sits behind the directory: spoil it throughout.
    for _ in range(400):
        at = rng.randrange(len(good) // 3, len(good))
        good[at] = rng.randrange(256)
    write(d, bytes(good))


def _objects_crash_chmlib(d):
    # Our help cut short with one byte changed, found by the fuzzer: reading
    # a page, chmlib copies past its buffer.
    fixture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "helpviewer", "fixture",
                           "objects-crash-chmlib.chm")
    with open(fixture, "rb") as f:
        write(d, f.read())


def _index_loop(d):
    write(d, index_loop_chm())


# ---- the classes the issue names, and variants of each ----

def _page(body, title="P"):
    return lambda d: compile_chm(d, {"index.htm": PAGE.format(title=title, body=body)})


def _spaced(unit, count):
    return _page(unit * count + "end")


def _quote_hides_nesting(d):
    compile_chm(d, {"index.htm": PAGE.format(title="Q", body='<p x=a"b>' + nested_tables(300) + '<p y=c">after')})


def _import_loop(d):
    sheet = "".join(f'@import"a.css?{i}";' for i in range(12000)) + "p { color: red }"
    compile_chm(d, {"index.htm": PAGE.format(title="I", body='<link rel="stylesheet" href="a.css"><p>Imports</p>'),
                    "a.css": sheet})


def _many_links(d):
    sheet = "".join(f".c{i} {{ color: #{i % 4096:03x}; margin: {i % 7}px }}\n" for i in range(9000))[:250000]
    links = '<link rel="stylesheet" href="big.css">' * 6000
    compile_chm(d, {"index.htm": PAGE.format(title="L", body=links + "<p>Links</p>"), "big.css": sheet})


def _heavy_selectors(d):
    rules = "".join(f"q * {{ color: #{i % 4096:03x} }} " for i in range(9000))
    body = "<style>" + rules + "</style>" + "<div>" * 95 + "<span>s</span>" * 7000 + "</div>" * 95
    compile_chm(d, {"index.htm": PAGE.format(title="S", body=body)})


def _contents_nested(depth):
    def make(d):
        entries = "".join('<LI><OBJECT type="text/sitemap"><param name="Name" value="Deep">'
                          '<param name="Local" value="index.htm"></OBJECT><UL>\n' for _ in range(depth))
        contents = "<HTML><BODY><UL>\n" + entries + "</UL>" * depth + "</UL></BODY></HTML>\n"
        compile_chm(d, {"index.htm": PAGE.format(title="D", body="<p>Deep contents</p>")}, contents=contents)
    return make


def _huge_font(d):
    compile_chm(d, {"index.htm": PAGE.format(title="F", body='<p style="font-size: 100000px">Big</p>'
                                                              '<font size=+99>Bigger</font><p>Fonts</p>')})


def _plain_text_word(d):
    compile_chm(d, {"w.txt": "w" * 250000, "index.htm": PAGE.format(title="T", body="<p>word</p>")})


def _many_pages(d):
    # Enough names that the directory spans several chunks.
    pages = {"index.html": PAGE.format(title="Start", body="<p>Start of many pages</p>")}
    for i in range(1, 200):
        pages[f"p{i:04}.html"] = PAGE.format(title=f"Page {i}", body=f"<p>Page {i}</p>" + "<p>Text.</p>" * 300)
    compile_chm(d, pages)


def _svg_as_png(d):
    circles = "".join(f'<circle cx="{i % 2000}" cy="{i * 7 % 2000}" r="900" fill="#f008"/>' for i in range(3000))
    svg = f'<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000">{circles}</svg>'.encode()
    compile_chm(d, {"index.htm": PAGE.format(title="G", body='<p>Picture <img src="b.png"></p>')},
                pictures={"b.png": svg})


def _one_picture_many_times(count, side):
    def make(d):
        compile_chm(d, {"index.htm": PAGE.format(title="R", body="<p>Reused</p>" + '<img src="a.png">' * count)},
                    pictures={"a.png": png_plain(side, side)})
    return make


def _pictures_in_paragraphs(count, paragraphs):
    def make(d):
        per = "<p>" + '<img src="a.png">' * (count // paragraphs) + "</p>"
        compile_chm(d, {"index.htm": PAGE.format(title="R", body=per * paragraphs + "<p>after</p>")},
                    pictures={"a.png": png_plain(16, 16)})
    return make


def _emoji(count):
    """Emoji, a space after every five, a thousand to a paragraph: a colour
    emoji font draws each one as a scaled bitmap."""
    letters = [chr(0x1F300 + i % 0x150) for i in range(count)]
    words = [" ".join("".join(letters[k:k + 5]) for k in range(i, i + 1000, 5)) for i in range(0, count, 1000)]
    return _page("".join(f"<p>{w}</p>" for w in words) + "<p>after</p>")


def _unknown_fonts(d):
    body = "".join(f'<font face="Nf{i},Mf{i},Of{i}">w</font>' for i in range(1500)) + "<p>Fonts</p>"
    compile_chm(d, {"index.htm": PAGE.format(title="U", body=body)})


CASES = [
    ("1500 unknown font families", _unknown_fonts, "Fonts"),
    ("20000 colour emoji", _emoji(20000), "after"),
    ("60 uses of a 1500-pixel picture", _one_picture_many_times(60, 1500), "This page cannot be shown."),
    ("1000 uses of a 300-pixel picture", _one_picture_many_times(1000, 300), "This page cannot be shown."),
    ("3000 uses of a small picture in one paragraph", _pictures_in_paragraphs(3000, 1), "This page cannot be shown."),
    ("200 pages", _many_pages, "Start of many pages"),
    ("an SVG picture under a PNG name", _svg_as_png, "Picture"),
    ("a letter with 20000 accents", _page("<p>a" + "\u0301" * 20000 + "</p><p>after</p>"), "after"),
    ("20000 jamo", _page("<p>" + "\u1100" * 20000 + "</p><p>after</p>"), "after"),
    ("spaced tables 18", _spaced("< table>< tr>< td>", 18), "< table>"),
    ("spaced tables 300", _spaced("< table>< tr>< td>", 300), "< table>"),
    ("spaced tables 13000", _spaced("< table>< tr>< td>", 13000), "This page cannot be shown."),
    ("spaced divs 40000", _spaced("< div>", 40000), "This page cannot be shown."),
    ("spaced lists 20000", _spaced("< ul>< li>", 20000), "This page cannot be shown."),
    ("spaced divs 3000", _spaced("<\tdiv >", 3000), "div"),
    ("quote hides nesting", _quote_hides_nesting, "This page cannot be shown."),
    ("textarea hides nesting", _page("<textarea>" + nested_tables(300) + "</textarea>after"), "after"),
    ("xmp hides nesting", _page("<xmp>" + nested_tables(300) + "</xmp>after"), "after"),
    ("plaintext hides nesting", _page("<plaintext>" + nested_tables(300)), "<table"),
    ("import loop", _import_loop, None),
    ("6000 links to one sheet", _many_links, "Links"),
    ("heavy selectors", _heavy_selectors, None),
    ("a 250000-letter word", _page("w" * 250000), "This page cannot be shown."),
    ("a 30000-letter word", _page("w" * 30000), "www"),
    ("a pre of 250000 lines", _page("<pre>" + "\n" * 250000 + "</pre>"), "This page cannot be shown."),
    ("a pre of 9000 lines", _page("<pre>" + "line\n" * 9000 + "</pre>"), "line"),
    ("a plain text word", _plain_text_word, "This page cannot be shown."),
    ("contents nested 32 deep", _contents_nested(32), "Deep contents"),
    ("contents nested 40 deep", _contents_nested(40), "Deep contents"),
    ("huge fonts", _huge_font, "Fonts"),
    ("colspan bomb", _page("<table><tr><td colspan=65000 rowspan=65000>x</td></tr>" + "<tr><td>y" * 2000 + "</table>"),
     None),
    ("16 nested tables", _tables(16), "This page cannot be shown."),
    ("300 nested tables", _tables(300), "This page cannot be shown."),
    ("20000 nested lists", _lists, "This page cannot be shown."),
    ("huge page", _huge, "This page cannot be shown."),
    ("image bomb", _image_bomb, "Bomb"),
    ("100 missing pictures", _missing_pictures, "Pictures"),
    ("markup in a contents name", _markup_in_names, "Marked up title"),
    ("10000 contents entries", _long_contents, "Many entries"),
    ("a contents file over 4 MiB", _contents_over_4_mib, "Large contents"),
    ("garbage", _garbage, "not a compiled help file"),
    ("truncated", _truncated, "damaged"),
    ("corrupt content", _corrupt, None),
    ("objects crash chmlib", _objects_crash_chmlib, "damaged"),
    ("chmlib loops inside the file", _index_loop, "took too long"),
]


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 2:].split()[0] != "Z"


def peak_memory(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M).group(1)) << 10


class HostileHelpTest(unittest.TestCase):
    window_manager = None

    def setUp(self):
        self.reader = ScreenReader()
        self.Atspi = self.reader.Atspi
        from gi.repository import GLib
        self.GLib = GLib
        self.work = tempfile.mkdtemp(prefix="vintrel-help-e2e-")

    # ---- AT-SPI ----

    def app(self, pid):
        desktop = self.Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == pid:
                return app
        return None

    def find(self, root, role, name=None, skip=("tree", "tree table", "table", "list")):
        """The first node below root with this role (and name); the rows of
        trees and lists are not walked."""
        stack = [root]
        while stack:
            node = stack.pop()
            if node is None:
                continue  # gone while walked: its program ended meanwhile
            node.clear_cache()
            if (role is None or node.get_role_name() == role) and (name is None or node.get_name() == name):
                return node
            if node is not root and node.get_role_name() in skip:
                continue
            stack.extend(node.get_child_at_index(i) for i in reversed(range(node.get_child_count())))
        return None

    def frame(self, pid, name=None, other_than=None):
        """A top-level window of that process on screen."""
        app = self.app(pid)
        if app is None:
            return None
        app.clear_cache()
        for i in range(app.get_child_count()):
            window = app.get_child_at_index(i)
            if window is None or (name is not None and window.get_name() != name):
                continue
            if window.get_name() != other_than and window.get_state_set().contains(self.Atspi.StateType.SHOWING):
                return window
        return None

    def help_window(self, process):
        """The help window: the help program's, or the mug's message in its
        place."""
        for pid in children_of(process.pid):
            window = self.frame(pid)
            if window is not None:
                return window
        return self.frame(process.pid, other_than="Vintrel")

    def answer(self, process):
        """What the help window (or the mug's message in its place) says,
        once it says more than that it is opening; None until then."""
        try:
            viewer = self.help_window(process)
            topic = viewer and self.find(viewer, None, "Topic")
            text = topic and self.reader.text_of(topic)
        except self.GLib.GError:
            return None  # the help program went while we asked it
        return text if text and text != OPENING else None

    def end_by_sigterm(self, s, process, what):
        """SIGTERM ends the mug within TERM_WITHIN, exit status 0."""
        process.send_signal(signal.SIGTERM)
        asked = time.monotonic()
        status = process.wait(60)
        ended = time.monotonic() - asked
        self.assertEqual(status, 0, s.output(process, 1) + s.crash_stacks(process, VINTREL))
        self.assertLess(ended, TERM_WITHIN, f"{what}: {ended:.2f} s to end on SIGTERM")

    # ---- the table ----

    def test_every_hostile_file_answers_in_time(self):
        for name, make, expected in CASES:
            with self.subTest(name):
                self.run_case(name, make, expected)

    def run_case(self, name, make, expected):
        slug = re.sub(r"\W+", "-", name)
        folder = os.path.join(self.work, slug)
        os.makedirs(folder)
        make(folder)
        s = Session(window_manager=self.window_manager)
        try:
            self.run_on(s, name, slug, folder, expected)
        finally:
            s.close()

    def run_on(self, s, name, slug, folder, expected):
        process = s.start([VINTREL], QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", cwd=folder, cores=True)
        mug = wait_for(lambda: self.frame(process.pid, "Vintrel"), "the mug on the accessibility bus")
        wait_for(lambda: self.find(mug, "label", "0.066"), "the first result")
        help_link = self.find(mug, "link", "Help")
        drinks = self.find(mug, "spin button", "Drinks")
        self.assertIsNotNone(help_link)
        x, y = self.reader.centre(help_link)
        # The click a user makes a while after the start, which goes to the
        # help program started ahead and waiting.
        ahead = wait_for(lambda: children_of(process.pid), "the help program started ahead")

        s.click(x, y)
        clicked = time.monotonic()

        shown = wait_for(lambda: self.answer(process), f"the help window's answer for {name}", timeout=10,
                         interval=0.02)
        took = time.monotonic() - clicked
        s.screenshot(os.path.join(OUT_DIR, f"help-{self.window_manager or 'bare'}-{slug}.png"))
        self.assertLess(took, ANSWER_WITHIN, f"{name}: {took:.2f} s to show {shown[:80]!r}")
        if expected:
            self.assertIn(expected, shown)
        self.assertIsNone(process.poll(), s.output(process, 1))
        helpers = children_of(process.pid)
        # No other started: the one started ahead shows the file (or has
        # been ended for what the file did to it).
        self.assertLessEqual(set(helpers), set(ahead), "the help program started ahead shows the file")

        if name == "markup in a contents name":
            self.check_plain_tool_tip(s, helpers[0] if helpers else process.pid)
        if name == "chmlib loops inside the file":
            # A read turning in the file is not left to hold a processor:
            # the help program ended and the mug said why.
            wait_for(lambda: not children_of(process.pid), "the looping help program ended", timeout=ANSWER_WITHIN)

        # A second after the click the mug answers a key: one more drink.
        # The help window may cover the mug: the keyboard goes to the mug as
        # a window manager's focus would send it.
        time.sleep(max(0.0, clicked + KEY_AFTER - time.monotonic()))
        s.xdotool("windowfocus", "--sync", s.window("Vintrel"))
        self.Atspi.Component.grab_focus(drinks)
        wait_for(lambda: self.reader.has_state(drinks, self.Atspi.StateType.FOCUSED), "the drinks box focused",
                 timeout=ANSWER_WITHIN)
        s.xdotool("key", "Up")
        wait_for(lambda: self.find(mug, "label", "0.066") is None, "a new result", timeout=ANSWER_WITHIN)

        memory = peak_memory(process.pid)
        self.end_by_sigterm(s, process, name)
        wait_for(lambda: not any(alive(pid) for pid in helpers), "the help program to end with the mug", timeout=2)
        self.assertLess(memory, MAX_MUG_MEMORY, f"{name}: the mug peaked at {memory >> 20} MiB")
        stored = s.saved_settings()
        self.assertRegex(stored, r'"NumDrinks"=dword:00000004')

    def check_plain_tool_tip(self, s, pid):
        """The contents entry named <img src="/dev/zero"> shows that text in its
        tool tip, as text, and the program goes on."""
        viewer = self.frame(pid)
        tree = self.find(viewer, "tree", "Contents")
        self.assertIsNotNone(tree)
        box = self.Atspi.Component.get_extents(tree, self.Atspi.CoordType.SCREEN)
        s.xdotool("mousemove", "--sync", box.x + 40, box.y + 8)
        s.xdotool("mousemove", "--sync", box.x + 42, box.y + 9)

        def tip():
            app = self.app(pid)
            for i in range(app.get_child_count()):
                window = app.get_child_at_index(i)
                if window is not None and window.get_role_name() in ("tool tip", "window"):
                    found = self.find(window, "label", skip=()) or window
                    name = found.get_name() or ""
                    if "dev/zero" in name or "dev/zero" in (self.reader.text_of(found) if found.get_role_name() == "label" else ""):
                        return name
            return None

        shown = wait_for(tip, "the tool tip", timeout=5)
        self.assertIn('<img src="/dev/zero">', shown)


class HostileHelpUnderOpenbox(HostileHelpTest):
    window_manager = "openbox"


if __name__ == "__main__":
    unittest.main()
