#!/usr/bin/python3
"""End to end under Wine, as a user runs it: kelvane.com (the console program) --headless
against a pseudo-terminal that the Wine prefix sees as COM3. The behaviours of every platform
(program_behaviours.py) run here on kelvane.exe and kelvane.com; the tests below are Windows'
own: the window with a display, a second instance, --monitor prints the frames and --learn
proposes a button, an INI file in UTF-16; the INI is looked for beside the executable, then
in %APPDATA%\\Kelvane\\, then in %PROGRAMDATA%\\Kelvane\\, and one found nowhere is named
with the places looked in.
kelvane.exe is the window program (the GUI subsystem): what it prints goes through pipes as
kelvane.com's does, with the same exit statuses, and typed in a console (cmd on a terminal)
into that console, where Ctrl+C ends it; Wine hands SIGINT as Ctrl+C only to console
programs, so what the test ends by SIGINT runs as kelvane.com.

Needs KELVANE_EXE (the program), KELVANE_COM (its console twin), KELVANE_WINE (wine) and
WINEPREFIX (an existing prefix); KELVANE_OBJDUMP (mingw-w64's objdump) for the subsystems."""
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import time
import unittest

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(here))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(here)), "support"))
from kelvane_ini import VOLUME, bus_ini, merged  # noqa: E402
from program_behaviours import ProgramBehaviours  # noqa: E402
from program_runners import WineRunner  # noqa: E402
from running_program import RunningProgram, read_bytes  # noqa: E402
from wine_paths import windows_path  # noqa: E402

EXE = WineRunner.exe
COM = WineRunner.com
WINE = WineRunner.wine
PREFIX = WineRunner.prefix
WINDOW_PREFIX = WineRunner.window_prefix
OBJDUMP = os.environ.get("KELVANE_OBJDUMP", "")


class KelvaneExeEndToEnd(WineRunner, ProgramBehaviours, unittest.TestCase):
    @unittest.skipUnless(shutil.which("Xvfb") and WINDOW_PREFIX,
                         "Xvfb is not installed or KELVANE_WINDOW_PREFIX is not set")
    def test_with_its_window_it_replies_and_ctrl_c_ends_it(self):
        # A private X server for Wine's window driver; nothing else of the test sees it.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                 "800x600x24"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            display = xvfb.stdout.readline().decode().strip()
            self.assertTrue(display, "Xvfb gave no display number")
            kelvane = RunningProgram([WINE, COM, "--ini", windows_path(self.write_ini(self.bus()))],
                                     env={"DISPLAY": ":" + display, "WINEPREFIX": WINDOW_PREFIX})
            try:
                # The port is open once the first written frame is answered; until then the
                # frame may land before the opening and be discarded, so it is sent again.
                reply = b""
                deadline = time.monotonic() + 60
                while len(reply) < 6 and time.monotonic() < deadline and kelvane.proc.poll() is None:
                    os.write(self.master, bytes.fromhex("6803180172"))
                    reply += read_bytes(self.master, 6, 2)
                self.assertEqual(reply[:6].hex().upper(), "180468020076")
            finally:
                status = kelvane.stop(signal.SIGINT, 20)
            self.assertEqual(status, 0, kelvane.err)
            self.assertEqual(kelvane.out, b"")  # the log is in the window
        finally:
            xvfb.terminate()
            xvfb.wait(10)
            xvfb.stdout.close()

    def test_a_second_instance_cannot_have_the_port(self):
        first = self.start_headless(windows_path(self.write_ini(self.bus())))
        try:
            self.assertTrue(first.read_until(b"Switched Line:", 30), first.err)
            second = self.start_headless(windows_path(self.write_ini(self.bus())))
            try:
                self.assertTrue(second.read_until(b"Error Opening COM port !", 30), second.err)
            finally:
                self.stop(second)
        finally:
            self.stop(first)

    def test_monitor_prints_each_frame_with_its_definition_and_sends_nothing(self):
        record = os.path.join(self.dir.name, "bus.txt")
        monitor = RunningProgram([WINE, COM, "--monitor", "--ini", windows_path(self.write_ini(self.bus())),
                                  "--record", windows_path(record)])
        try:
            self.assertTrue(monitor.read_until(b"nothing is sent", 30), monitor.err)
            self.assertIn(b"listening on \\\\.\\COM3 at 9600 8E1", monitor.err)
            time.sleep(0.3)
            os.write(self.master, bytes.fromhex("6803180172"))
            self.assertTrue(monitor.read_until(b"Ping", 10), monitor.out)
            self.assertEqual(read_bytes(self.master, 1, 1), b"")  # no reply: it only listens
        finally:
            status = monitor.stop(signal.SIGINT, 15)
        self.assertEqual(status, 0, monitor.err)
        line = monitor.out.decode().splitlines()[0]
        self.assertRegex(line, r"68 radio +-> 18 CD changer +01  ok  Ping$")
        with open(record) as f:
            self.assertIn("68 03 18 01 72", f.read())

    def test_learn_proposes_a_button_seen_on_the_bus(self):
        def frame(text):
            data = bytes.fromhex(text)
            checksum = 0
            for byte in data:
                checksum ^= byte
            return data + bytes([checksum])

        learn = RunningProgram([WINE, EXE, "--learn", "Mode", "--ini",
                                windows_path(self.write_ini(self.bus()))])
        try:
            self.assertTrue(learn.read_until(b"nothing is sent", 30), learn.err)
            # The background, 5 s of the cluster's frame every 500 ms (listening takes 4),
            # then three presses, each released 200 ms later.
            for _ in range(10):
                os.write(self.master, frame("800ABF13" + "00" * 7))
                time.sleep(0.5)
            for _ in range(3):
                os.write(self.master, frame("5004683B02"))
                time.sleep(0.2)
                os.write(self.master, frame("5004683B22"))
                time.sleep(0.8)
            status = learn.finish(30)
        finally:
            if learn.proc.poll() is None:
                learn.proc.kill()
                learn.finish()
        out = learn.out.decode().replace("\r\n", "\n")
        self.assertEqual(status, 0, out + learn.err.decode())
        self.assertIn("Seen 3 presses, each followed by a release frame.", out)
        self.assertIn("Mode=7\nModeRelease=8\n", out)  # 1 to 6 are taken
        self.assertIn("[ID:Mode]\nLabel=Mode pressed\nMsgTemplate=5004683B0205\n", out)
        self.assertEqual(read_bytes(self.master, 1, 0.5), b"")  # it only listens

    def test_a_utf16_ini_file_shows_the_text_it_holds_as_on_linux(self):
        # The profile functions would give "?" for every character outside the code page.
        text = bus_ini(settings=self.bus_settings, definitions={"Volume": merged(
            VOLUME, {"KeyboardMap": "\u0420\u0435\u0436\u0438\u043c \u20ac"})})
        path = os.path.join(self.dir.name, "KELVANE.INI")
        with open(path, "wb") as f:
            f.write(text.replace("\n", "\r\n").encode("utf-16"))
        proc = self.run_program(["--check", "--ini", windows_path(path)])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        rows = [line for line in proc.stdout.decode().splitlines() if line.startswith("Volume ")]
        self.assertEqual(len(rows), 1, proc.stdout.decode())
        self.assertIn("  \u0420\u0435\u0436\u0438\u043c \u20ac  ", rows[0])

    def test_an_ini_file_that_cannot_be_read_is_named_with_windows_reason(self):
        missing = windows_path(os.path.join(self.dir.name, "nothing.ini"))
        cases = [(missing, "File not found"),
                 ("C:\\nope\\car.ini", "Path not found"),
                 (windows_path(self.dir.name), "it is a folder, not a regular file")]
        for path, reason in cases:
            for args in (["--check"], ["--headless"]):
                proc = self.run_program(args + ["--ini", path])
                self.assertEqual(proc.returncode, 1, (args, proc.stderr))
                lines = proc.stderr.decode().splitlines()
                self.assertTrue(any(line.startswith("ERROR ! Cannot read the INI file (" + reason)
                                    and line.endswith("): " + path) for line in lines),
                                (args, lines))
            proc = self.run_program(["--monitor", "--ini", path])
            self.assertEqual(proc.returncode, 1)
            self.assertIn("cannot read the INI file %s: %s" % (path, reason),
                          proc.stderr.decode())

    def test_the_ini_is_found_beside_the_program_then_in_appdata_then_in_programdata(self):
        folders = {name: os.path.join(self.dir.name, name)
                   for name in ("program", "appdata", "programdata")}
        for folder in folders.values():
            os.makedirs(os.path.join(folder, "Kelvane"))
        com = os.path.join(folders["program"], "kelvane.com")
        shutil.copy(COM, com)
        places = {"program": folders["program"],
                  "appdata": os.path.join(folders["appdata"], "Kelvane"),
                  "programdata": os.path.join(folders["programdata"], "Kelvane")}
        ini = {name: windows_path(os.path.join(folder, "KELVANE.INI"))
               for name, folder in places.items()}

        def check():
            # Wine sets %APPDATA% and %PROGRAMDATA% itself; cmd hands the program others.
            line = "set APPDATA=%s&& set PROGRAMDATA=%s&& %s --check" % (
                windows_path(folders["appdata"]), windows_path(folders["programdata"]),
                windows_path(com))
            return subprocess.run([WINE, "cmd", "/c", line], capture_output=True, timeout=60)

        # None anywhere: the one beside the program is named, with the other places.
        proc = check()
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn("ERROR ! Cannot read the INI file (", proc.stderr.decode())
        self.assertIn("; looked for KELVANE.INI, in any letter case, in %s, %s and %s; put it in "
                      "one of them, or name it with --ini PATH): %s" % (
                          windows_path(places["program"]),
                          windows_path(places["appdata"]), windows_path(places["programdata"]),
                          ini["program"]), proc.stderr.decode())
        # Each place found comes before those after it.
        for name in ("programdata", "appdata", "program"):
            with self.subTest(found=name):
                self.write_ini(self.bus(), places[name])
                proc = check()
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertIn("Messages in " + ini[name], proc.stdout.decode())
        # --ini that names nothing says so, with the file's full path.
        proc = self.run_program(["--check", "--ini", "NOTHERE.INI"], cwd=self.dir.name)
        self.assertEqual(proc.returncode, 1)
        self.assertRegex(proc.stderr.decode(), r"ERROR ! Cannot read the INI file \(.+\): " +
                         re.escape(windows_path(os.path.join(self.dir.name, "NOTHERE.INI"))))

    def test_version_and_usage(self):
        for program in (EXE, COM):
            with self.subTest(program=os.path.basename(program)):
                proc = subprocess.run([WINE, program, "--version"], capture_output=True, timeout=60)
                self.assertEqual(proc.returncode, 0)
                self.assertTrue(proc.stdout.decode().startswith("kelvane "))
                proc = subprocess.run([WINE, program, "--bogus"], capture_output=True, timeout=60)
                self.assertEqual(proc.returncode, 2)
                self.assertIn(b"Usage: kelvane", proc.stderr)
        # Windows' own way of asking for help, and only what applies on Windows.
        usage = self.run_program(["/?"]).stdout.decode()
        self.assertIn("%APPDATA%\\Kelvane\\KELVANE.INI", usage)
        for linux in ("XDG_CONFIG_HOME", "/etc/kelvane", "/dev/uinput", "--keys"):
            self.assertNotIn(linux, usage)
        proc = self.run_program(["--keys", "uinput", "--headless"])
        self.assertEqual(proc.returncode, 2)
        self.assertIn(b"--keys uinput is for Linux only", proc.stderr)

    def test_typed_in_a_console_the_window_program_prints_there_and_ctrl_c_ends_it(self):
        # cmd on a terminal is a console; kelvane.exe typed in it shares it.
        ini = windows_path(self.write_ini(self.bus()))
        pid, terminal = pty.fork()
        if pid == 0:
            os.execvp(WINE, [WINE, "cmd", "/c", windows_path(EXE), "--monitor", "--ini", ini])
        screen = b""

        def read_screen(needle, timeout):
            nonlocal screen
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                # The console draws with cursor movements between the characters, and moves
                # the cursor over a space; lines wrap at the terminal's width.
                if needle in re.sub(rb"\x1b\[[0-9?;]*[A-Za-z]|[\r\n ]", b"", screen):
                    return True
                ready, _, _ = select.select([terminal], [], [], 0.1)
                if ready:
                    try:
                        screen += os.read(terminal, 65536)
                    except OSError:
                        break
            return False

        ended = 0
        try:
            self.assertTrue(read_screen(b"nothingissent.Ctrl+Cends.", 30), screen)
            time.sleep(1)
            ended, status = os.waitpid(pid, os.WNOHANG)
            self.assertEqual(ended, 0, "it ended before Ctrl+C")
            os.write(terminal, b"\x03")
            deadline = time.monotonic() + 15
            while ended == 0 and time.monotonic() < deadline:
                ended, status = os.waitpid(pid, os.WNOHANG)
                time.sleep(0.1)
            self.assertNotEqual(ended, 0, "Ctrl+C did not end it")
            self.assertEqual(os.waitstatus_to_exitcode(status), 0)
        finally:
            if ended == 0:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            os.close(terminal)

    @unittest.skipUnless(OBJDUMP and shutil.which(OBJDUMP), "KELVANE_OBJDUMP does not name objdump")
    def test_the_window_program_has_no_console_and_its_twin_has(self):
        for program, subsystem in [(EXE, "(Windows GUI)"), (COM, "(Windows CUI)")]:
            headers = subprocess.run([OBJDUMP, "-p", program], capture_output=True, text=True,
                                     check=True, timeout=60).stdout
            line = next(l for l in headers.splitlines() if l.startswith("Subsystem"))
            self.assertTrue(line.endswith(subsystem), program + ": " + line)


if __name__ == "__main__":
    if not all(p and os.access(p, os.R_OK) for p in (EXE, COM)) or not PREFIX:
        print("KELVANE_EXE, KELVANE_COM and WINEPREFIX must name the programs and a Wine prefix",
              file=sys.stderr)
        sys.exit(2)
    unittest.main()
