#!/usr/bin/python3
"""kelvane.exe's window under Wine on an X server of the test's own (Xvfb with openbox), as a
person sees and drives it: a screenshot measured at points for the three colours and the
controls' edges, at 96 dpi and at 150% (144 dpi); the keyboard (Enter, Alt+S, Alt+C, Alt+A,
Alt+X) and the mouse (the message list, Simulate Message, Clear Log, the close box); the start
minimised or hidden as the settings say; nothing but the window when started as from the
Start menu; and the log filling from the frames of kelvane-bus.
The bus is a pseudo-terminal that the prefix sees as COM3 (a simulated Ping gives Pong's bytes
on it), or kelvane-bus's, seen as COM1.

Needs KELVANE_EXE, KELVANE_WINE (wine), KELVANE_WINDOW_TEST_PREFIX (a folder for the test's
own Wine prefix), KELVANE_ARTIFACTS (where the screenshots are kept) and KELVANE_BUS (the
Linux kelvane-bus)."""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "support"))
from kelvane_ini import bus_ini, merged  # noqa: E402
from running_program import RunningProgram, read_bytes  # noqa: E402
from wine_paths import windows_path  # noqa: E402

EXE = os.environ.get("KELVANE_EXE", "")
WINE = os.environ.get("KELVANE_WINE", "wine")
PREFIX = os.environ.get("KELVANE_WINDOW_TEST_PREFIX", "")
ARTIFACTS = os.environ.get("KELVANE_ARTIFACTS", "")
BUS = os.environ.get("KELVANE_BUS", "")
TOOLS = ["Xvfb", "openbox", "import", "convert", "xdotool", "xprop"]
MISSING = [tool for tool in TOOLS if not shutil.which(tool)]

# Wine's own dialog font, which "MS Shell Dlg" stands for under Wine (Debian package fonts-wine).
WINE_FONTS = "/usr/share/wine/fonts"
DIALOG_FONTS = ["tahoma.ttf", "tahomabd.ttf"]
HAS_DIALOG_FONT = all(os.path.isfile(os.path.join(WINE_FONTS, name)) for name in DIALOG_FONTS)

WINDOW = (98, 97, 156)
LIST = (192, 192, 255)
VALUE = (128, 128, 255)
PONG = bytes.fromhex("180468020076")
MAIN_WINDOW = "^Kelvane V"  # the caption carries the version
BOX = "^Kelvane$"           # the About box and every message box

# The car without its volume button, shown at once, on COM3 (unless the test says otherwise).
WINDOW_SETTINGS = {"SetVisible": "True", "SetMinimized": "False", "ComPort": 3}


def ini_text(**settings):
    return bus_ini(settings=merged(WINDOW_SETTINGS, settings), ids={"Idle": None, "Volume": None},
                   definitions={"Volume": None})


INI = ini_text()

# The layout at 96 dpi, in client pixels: the edges (start, end) of what a scan line crosses
# that is not the window's colour. Column 500 crosses the four value labels, the message list
# and the three small buttons; row 140 the log, Simulate Message and Clear Log.
COLUMN_500 = [(4, 21), (24, 41), (44, 61), (64, 81), (96, 117), (124, 149), (156, 181),
              (188, 213)]
ROW_140 = [(0, 353), (368, 449), (464, 545)]
# The two caption labels whose text is nearly as wide as they are, "Shutdown" and "Serial
# Port": left, top, width, height.
TIGHT_CAPTIONS = [(368, 4, 57, 17), (368, 24, 65, 17)]


def scaled(pixels, dpi):
    """As the window scales its layout: MulDiv, rounded to the nearest pixel."""
    return (pixels * dpi + 48) // 96


def runs(pixels, background):
    """The (start, end) of each stretch of `pixels` that is not `background`; end is exclusive."""
    found, start = [], None
    for i, pixel in enumerate(pixels):
        if pixel != background and start is None:
            start = i
        elif pixel == background and start is not None:
            found.append((start, i))
            start = None
    if start is not None:
        found.append((start, len(pixels)))
    return found


class Screenshot:
    """The whole screen, read through ImageMagick's portable pixmap output."""

    def __init__(self, display, save_as=None):
        png = save_as or os.path.join(tempfile.gettempdir(), "kelvane-shot-%d.png" % os.getpid())
        subprocess.run(["import", "-display", display, "-window", "root", png], check=True,
                       timeout=30, capture_output=True)
        ppm = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], check=True, timeout=30,
                             capture_output=True).stdout
        if not save_as:
            os.remove(png)
        # P6 header: magic, width, height, maximum, then the pixels.
        fields = ppm.split(maxsplit=4)
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = fields[4]

    def at(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def find(self, colour):
        """The first pixel of `colour`, row by row, or None."""
        target = bytes(colour)
        i = 0
        while True:
            i = self.data.find(target, i)
            if i < 0:
                return None
            if i % 3 == 0:
                return (i // 3) % self.width, (i // 3) // self.width
            i += 1


class Desktop:
    """Xvfb with openbox, and Wine's settings for the prefix at `dpi`."""

    def __init__(self, test, dpi):
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen",
                                      "0", "1024x768x24"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        number = self.xvfb.stdout.readline().decode().strip()
        test.assertTrue(number, "Xvfb gave no display number")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display, WINEPREFIX=PREFIX, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        # One Wine server for the desktop's life: the prefix's start-up, which maps COM1 and up
        # to the machine's serial ports, runs once, before the test points COM ports at its
        # pseudo-terminals.
        # The prefix's services inherit what Wine's first program has: no pipes for them.
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-p"], env=self.env, check=True, timeout=60, **quiet)
        subprocess.run([WINE, "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels",
                        "/t", "REG_DWORD", "/d", str(dpi), "/f"], env=self.env, check=True,
                       timeout=120, **quiet)

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True,
                              timeout=30).stdout.decode()

    def shown_captions(self):
        """The captions of the shown windows that have one, the window manager's own aside."""
        captions = [self.xdotool("getwindowname", window).strip()
                    for window in self.xdotool("search", "--onlyvisible", "--name", ".").split()]
        return sorted(caption for caption in captions if caption and caption != "Openbox")

    def windows_named(self, pattern):
        """How many shown windows have a caption that matches `pattern`."""
        return len(self.xdotool("search", "--onlyvisible", "--name", pattern).split())

    def shot(self, save_as=None):
        return Screenshot(self.display, save_as)

    def frame_functions(self):
        """What the main window's Motif hints let the window manager offer."""
        window = self.xdotool("search", "--name", MAIN_WINDOW).split()[0]
        hints = subprocess.run(["xprop", "-id", window, "_MOTIF_WM_HINTS"], env=self.env,
                               capture_output=True, text=True, timeout=30).stdout
        functions = int(hints.split("=")[1].split(",")[1], 16)
        names = {0x2: "resize", 0x4: "move", 0x8: "minimize", 0x10: "maximize", 0x20: "close"}
        return {name for bit, name in names.items() if functions & bit}

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        for proc in (self.wm, self.xvfb):
            proc.terminate()
            proc.wait(10)
        self.xvfb.stdout.close()


class Session(RunningProgram):
    """kelvane.exe with its window on a desktop, the INI file `ini`."""

    def __init__(self, test, desktop, ini):
        super().__init__([WINE, EXE, "--ini", windows_path(ini)], env=desktop.env)
        self.test = test
        self.desktop = desktop
        self.origin = None

    def wait_for_window(self, timeout=40):
        """The client area's top left corner on the screen, found from the log list's colour:
        the list lies at the client's corner with a border of one pixel."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.proc.poll() is None:
            corner = self.desktop.shot().find(LIST)
            if corner:
                time.sleep(1)  # drawn to the end
                corner = self.desktop.shot().find(LIST)
                self.origin = (corner[0] - 1, corner[1] - 1)
                return self.origin
            time.sleep(0.5)
        self.desktop.shot(os.path.join(ARTIFACTS, "window-not-shown.png"))
        self.stop()
        self.test.fail("the window did not show (see window-not-shown.png): " +
                       self.err.decode(errors="replace"))

    def click(self, x, y):
        """A left click at client point (x, y)."""
        self.desktop.xdotool("mousemove", str(self.origin[0] + x), str(self.origin[1] + y),
                             "click", "1")

    def key(self, *keys):
        self.desktop.xdotool("key", "--delay", "100", *keys)
        time.sleep(0.5)

    def log_rows(self):
        """The pixel rows of the log that hold text (darker than the list's colour)."""
        shot = self.desktop.shot()
        x0, y0 = self.origin
        return [y for y in range(2, 220)
                if any(shot.at(x0 + x, y0 + y) not in (LIST, WINDOW) for x in range(4, 330, 2))]

    def ended(self, timeout=20):
        """The exit status once the program has ended by itself (killed after `timeout`)."""
        return self.finish(timeout)

    def stop(self):
        # A window program has no console for Wine to hand SIGINT to as Ctrl+C: SIGTERM ends
        # its process.
        return super().stop(signal.SIGTERM, 20)


def read_line(stream, timeout=15):
    """One line of a pipe, or what came of it within `timeout` seconds."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([stream], [], [], 0.1)
        if not ready:
            continue
        byte = os.read(stream.fileno(), 1)
        if not byte:
            break
        line += byte
    return line


def text_lines(rows):
    """The number of separate stretches of text rows: one per log line."""
    return len([y for i, y in enumerate(rows) if i == 0 or rows[i - 1] != y - 1])


@unittest.skipIf(MISSING, "SKIPPED: not installed: " + " ".join(MISSING))
class KelvaneWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(ARTIFACTS, exist_ok=True)
        # The prefix of the test's own, made without a display (nothing to show for it).
        if not os.path.isdir(os.path.join(PREFIX, "drive_c")):
            shutil.rmtree(PREFIX, ignore_errors=True)
            env = dict(os.environ, WINEPREFIX=PREFIX, WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
            env.pop("DISPLAY", None)
            made = subprocess.run([WINE, "cmd", "/c", "exit", "0"], env=env, timeout=300,
                                  capture_output=True)
            subprocess.run(["wineserver", "-w"], env=env, timeout=120)
            if made.returncode != 0:
                raise unittest.SkipTest("SKIPPED: Wine could not make a prefix")
        # Windows keeps its dialog font in C:\\Windows\\Fonts; Debian's Wine does not load the
        # Tahoma of its fonts-wine package from its data folder, so the prefix gets it there.
        fonts = os.path.join(PREFIX, "drive_c", "windows", "Fonts")
        for name in DIALOG_FONTS:
            if os.path.isfile(os.path.join(WINE_FONTS, name)):
                shutil.copy(os.path.join(WINE_FONTS, name), fonts)

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write_ini(self, text):
        path = os.path.join(self.dir.name, "KELVANE.INI")
        with open(path, "w", newline="\r\n") as f:
            f.write(text)
        return path

    def bus_pty(self):
        """A pseudo-terminal seen as COM3; its far side's descriptor."""
        master, slave = os.openpty()
        tty.setraw(master)
        tty.setraw(slave)  # kept open: no echo before Wine sets the line up
        link = os.path.join(PREFIX, "dosdevices", "com3")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.ttyname(slave), link)
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        self.addCleanup(lambda: os.path.lexists(link) and os.remove(link))
        return master

    def desktop(self, dpi=96):
        desktop = Desktop(self, dpi)
        self.addCleanup(desktop.close)
        return desktop

    def session(self, desktop, ini_text=INI):
        session = Session(self, desktop, self.write_ini(ini_text))
        self.addCleanup(session.stop)
        return session

    def test_the_screenshot_shows_the_layout_and_its_colours(self):
        for dpi in (96, 144):
            with self.subTest(dpi=dpi):
                desktop = self.desktop(dpi)
                self.bus_pty()
                session = self.session(desktop)
                x0, y0 = session.wait_for_window()
                shot = desktop.shot(os.path.join(ARTIFACTS, "window-%ddpi.png" % dpi))
                s = lambda v: scaled(v, dpi)  # noqa: E731
                # The three colours, each at points inside its controls.
                for x, y in [(360, 100), (455, 120), (550, 218), (460, 200)]:
                    self.assertEqual(shot.at(x0 + s(x), y0 + s(y)), WINDOW, (dpi, x, y))
                for x, y in [(10, 200), (300, 215), (340, 5)]:
                    self.assertEqual(shot.at(x0 + s(x), y0 + s(y)), LIST, (dpi, x, y))
                for x, y in [(466, 6), (543, 19), (466, 79), (543, 60)]:
                    self.assertEqual(shot.at(x0 + s(x), y0 + s(y)), VALUE, (dpi, x, y))
                # The controls' edges along two scan lines of the client area.
                column = [shot.at(x0 + s(500), y0 + y) for y in range(s(221))]
                self.assertEqual(runs(column, WINDOW),
                                 [(s(a), s(b)) for a, b in COLUMN_500], dpi)
                row = [shot.at(x0 + x, y0 + s(140)) for x in range(s(555))]
                self.assertEqual(runs(row, WINDOW), [(s(a), s(b)) for a, b in ROW_140], dpi)
                # Each caption fits its label: a clipped one runs into the label's last column.
                with self.subTest(dpi=dpi, check="captions fit"):
                    if not HAS_DIALOG_FONT:
                        self.skipTest("SKIPPED: Wine's Tahoma (fonts-wine) is not installed")
                    for left, top, width, height in TIGHT_CAPTIONS:
                        x = x0 + s(left + width) - 1
                        edge = {shot.at(x, y0 + y) for y in range(s(top), s(top + height))}
                        self.assertEqual(edge, {WINDOW}, (dpi, left, top))
                # Centred on the screen (the frame's title bar above the client area aside).
                self.assertLessEqual(abs(x0 + s(555) // 2 - shot.width // 2), 4, dpi)
                # The frame, as Wine hands it to the window manager: sizable, with a minimise
                # button and a close box, no maximise button.
                self.assertEqual(desktop.frame_functions(), {"move", "resize", "minimize",
                                                             "close"})
                session.stop()
                desktop.close()
                self.assertEqual(session.out, b"")  # the log is in the window

    def test_started_as_from_the_start_menu_only_the_window_shows(self):
        # The Start menu starts a program with no console to share; Wine's start does the
        # same, and opens a console window for a console program.
        desktop = self.desktop()
        self.bus_pty()
        subprocess.run([WINE, "start", "/unix", EXE, "--ini", windows_path(self.write_ini(INI))],
                       env=desktop.env, timeout=60, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline and not desktop.windows_named(MAIN_WINDOW):
            time.sleep(0.5)
        time.sleep(3)  # a console window would be up by now
        desktop.shot(os.path.join(ARTIFACTS, "start-menu.png"))
        captions = desktop.shown_captions()
        self.assertEqual(len(captions), 1, captions)
        self.assertRegex(captions[0], MAIN_WINDOW)

    def test_keyboard_and_mouse_drive_the_buttons(self):
        desktop = self.desktop()
        bus = self.bus_pty()
        session = self.session(desktop)
        session.wait_for_window()
        self.assertEqual(session.log_rows(), [])
        # Enter presses Simulate Message, which has the focus; with no message chosen it does
        # nothing: no bytes on the bus, no line in the log.
        session.key("Return")
        self.assertEqual(read_bytes(bus, 6, 2), b"")
        self.assertEqual(session.log_rows(), [])
        # The message list by the mouse, its first item (Ping: the list is sorted), then
        # Alt+S: Pong's bytes on the bus and lines in the log.
        session.click(450, 106)
        session.key("Down", "Return")
        session.key("alt+s")
        self.assertEqual(read_bytes(bus, 6, 10), PONG)
        self.assertNotEqual(session.log_rows(), [])
        # Alt+C empties the log.
        session.key("alt+c")
        self.assertEqual(session.log_rows(), [])
        # The mouse on Simulate Message, then on Clear Log.
        session.click(408, 168)
        self.assertEqual(read_bytes(bus, 6, 10), PONG)
        self.assertNotEqual(session.log_rows(), [])
        session.click(504, 136)
        time.sleep(0.5)
        self.assertEqual(session.log_rows(), [])
        # Alt+A shows the About box, Enter closes it; the main window stays.
        self.assertEqual(desktop.windows_named(BOX), 0)
        session.key("alt+a")
        time.sleep(1.5)
        self.assertEqual(desktop.windows_named(BOX), 1)
        desktop.shot(os.path.join(ARTIFACTS, "about-box.png"))
        session.key("Return")
        time.sleep(1.5)
        self.assertEqual(desktop.windows_named(BOX), 0)
        self.assertEqual(desktop.windows_named(MAIN_WINDOW), 1)
        # Alt+X ends the program at once, with status 0.
        session.key("alt+x")
        self.assertEqual(session.ended(), 0)

    def test_the_close_box_and_exit_end_the_program(self):
        for how in ("close box", "Exit"):
            with self.subTest(how=how):
                desktop = self.desktop()
                self.bus_pty()
                session = self.session(desktop)
                session.wait_for_window()
                if how == "close box":
                    # The window manager's close button, at the title bar's right end.
                    session.click(555 - 8, -10)
                else:
                    session.click(504, 200)
                self.assertEqual(session.ended(), 0, how)
                self.assertEqual(session.out, b"")
                desktop.close()

    def test_it_starts_minimised_or_hidden_as_the_settings_say(self):
        cases = [("SetMinimized=True", "minimised"), ("SetVisible=False", "hidden")]
        for setting, state in cases:
            with self.subTest(state=state):
                desktop = self.desktop()
                self.bus_pty()
                key, value = setting.split("=")
                session = self.session(desktop, ini_text(**{key: value}))
                # Ready: the port is open (its switched line is driven) and nothing shows.
                deadline = time.monotonic() + 30
                while time.monotonic() < deadline and not desktop.xdotool(
                        "search", "--name", MAIN_WINDOW).split():
                    time.sleep(0.5)
                time.sleep(2)
                self.assertIsNone(session.proc.poll(), session.err)
                self.assertEqual(desktop.windows_named(MAIN_WINDOW), 0, state)
                self.assertIsNone(desktop.shot().find(LIST), state)
                if state == "minimised":
                    # Openbox keeps the iconified window: mapped again, it shows.
                    window = desktop.xdotool("search", "--name", MAIN_WINDOW).split()[0]
                    desktop.xdotool("windowactivate", window)
                    session.wait_for_window()
                session.stop()
                desktop.close()

    @unittest.skipUnless(os.access(BUS, os.X_OK), "SKIPPED: KELVANE_BUS does not name kelvane-bus")
    def test_the_log_fills_from_the_frames_of_kelvane_bus(self):
        # kelvane-bus's pseudo-terminal is COM1; frames typed on its standard input.
        desktop = self.desktop()
        link = os.path.join(PREFIX, "dosdevices", "com1")
        if os.path.lexists(link):
            os.remove(link)
        bus = subprocess.Popen([BUS, "--link", link, "--settle", "300"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(bus.stderr.close)
        self.addCleanup(bus.stdout.close)
        self.addCleanup(lambda: bus.poll() is None and bus.kill())
        self.assertTrue(read_line(bus.stdout).startswith(b"device: "))
        session = self.session(desktop, ini_text(ComPort=1))
        session.wait_for_window()
        self.assertEqual(session.log_rows(), [])
        # Each Ping gives three lines: "Process Msg Ping (Status request)", "Reply was Pong
        # (Status reply)" and the separator.
        for frame in range(1, 4):
            bus.stdin.write(b"68 03 18 01 CK\n")
            bus.stdin.flush()
            self.assertEqual(read_line(bus.stdout).strip(), b"sent: 68 03 18 01 72")
            self.assertEqual(read_line(bus.stdout).strip(), b"reply: 18 04 68 02 00 76  ok")
            time.sleep(0.5)
            self.assertEqual(text_lines(session.log_rows()), 3 * frame, frame)
        desktop.shot(os.path.join(ARTIFACTS, "window-log.png"))
        bus.stdin.close()
        self.assertEqual(bus.wait(10), 0)


if __name__ == "__main__":
    if not EXE or not PREFIX or not ARTIFACTS:
        print("KELVANE_EXE, KELVANE_WINDOW_TEST_PREFIX and KELVANE_ARTIFACTS must be set",
              file=sys.stderr)
        sys.exit(2)
    unittest.main()
