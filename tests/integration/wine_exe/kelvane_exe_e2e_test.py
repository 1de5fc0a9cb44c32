#!/usr/bin/python3
"""End to end under Wine, as a user runs it: kelvane.com (the console program) --headless
against a pseudo-terminal that the Wine prefix sees as COM3. Frames written to the far side
must give the expected log lines on standard output and the expected reply bytes on the far
side; a console stop request must end it with status 0; a broken INI must give its exact
message and status 1; --check prints the table; --monitor prints the frames and --learn
proposes a button; the INI is looked for beside the executable, then in %APPDATA%\\Kelvane\\,
then in %PROGRAMDATA%\\Kelvane\\, and one found nowhere is named with the places looked in.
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
import tempfile
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "support"))
from running_program import RunningProgram, read_bytes  # noqa: E402
from wine_paths import windows_path  # noqa: E402

EXE = os.environ.get("KELVANE_EXE", "")
COM = os.environ.get("KELVANE_COM", "")
OBJDUMP = os.environ.get("KELVANE_OBJDUMP", "")
WINE = os.environ.get("KELVANE_WINE", "wine")
PREFIX = os.environ.get("WINEPREFIX", "")
# A prefix for the test with the window, whose desktop lives on an X server of the test's own.
WINDOW_PREFIX = os.environ.get("KELVANE_WINDOW_PREFIX", "")
PORT = "com3"

INI = """[Settings]
SetVisible=True
LogMode=True
ComPort=3
ContentionManagement=0
InterMsgDelay=10
SwitchedLine=1
IBusIdleTime=5
ProcessEvents=True
UrgentReboot=Reboot
AppForceForeground=Raise
[IBusIdsDefine]
Idle=1
Volume=2
Ping=3
Pong=4
Reboot=5
Raise=6
[ID:Volume]
Label=Volume up
MsgTemplate=50046832111F
Parse=True
KeyboardMap={UP}
[ID:Ping]
Label=Status request
MsgTemplate=6803180172
Parse=True
ReplyMsgId=Pong
[ID:Pong]
Label=Status reply
MsgTemplate=180468020076
"""


def run(args, **kwargs):
    return subprocess.run([WINE, EXE] + args, capture_output=True, timeout=60, **kwargs)


class Kelvane(RunningProgram):
    """kelvane.com --headless on an INI file, its output read as it comes."""

    def __init__(self, ini_path):
        super().__init__([WINE, COM, "--headless", "--ini", ini_path])

    def stop(self):
        # Wine hands SIGINT to the console program as Ctrl+C.
        return super().stop(signal.SIGINT, 15)


class KelvaneExeEndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)  # kept open: no echo before Wine sets the line up
        self.links = []
        for prefix in filter(None, [PREFIX, WINDOW_PREFIX]):
            link = os.path.join(prefix, "dosdevices", PORT)
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(os.ttyname(self.slave), link)
            self.links.append(link)

    def tearDown(self):
        for link in self.links:
            if os.path.lexists(link):
                os.remove(link)
        os.close(self.master)
        os.close(self.slave)
        self.dir.cleanup()

    def write_ini(self, text, folder=None):
        path = os.path.join(folder or self.dir.name, "KELVANE.INI")
        with open(path, "w", newline="\r\n") as f:
            f.write(text)
        return path

    def test_frames_give_log_lines_and_replies_and_ctrl_c_ends_it(self):
        kelvane = Kelvane(windows_path(self.write_ini(INI)))
        try:
            self.assertTrue(kelvane.read_until(b"Serial Port: COM3", 30), kelvane.err)
            # A pseudo-terminal has no RTS: the label shows what was asked all the same.
            self.assertTrue(kelvane.read_until(b"Switched Line: RTS LOW", 10), kelvane.err)
            self.assertNotIn(b"Error Opening COM port", kelvane.err)
            time.sleep(0.3)
            os.write(self.master, bytes.fromhex("50046832111F"))
            self.assertTrue(kelvane.read_until(b"Keystrokes", 10), kelvane.out)
            os.write(self.master, bytes.fromhex("6803180172"))
            reply = read_bytes(self.master, 6, 10)
            self.assertEqual(reply.hex().upper(), "180468020076")
            self.assertTrue(kelvane.read_until(b"Reply was Pong (Status reply)", 10), kelvane.out)
        finally:
            status = kelvane.stop()
        lines = kelvane.out.decode().splitlines()
        sep = "-" * 75
        start = lines.index("Process Msg Volume (Volume up)")
        # Wine without a display has no focused window to type into.
        self.assertIn(lines[start + 1], ("Keystrokes were {UP}", "Keystrokes failed {UP}"))
        self.assertEqual(lines[start + 2], sep)
        self.assertEqual(lines[start + 3:start + 6],
                         ["Process Msg Ping (Status request)", "Reply was Pong (Status reply)", sep])
        err = kelvane.err.decode()
        self.assertIn("Contention: Soft", err)
        self.assertIn("Shutdown: 5 mn", err)
        self.assertEqual(status, 0, err)

    @unittest.skipUnless(shutil.which("Xvfb") and WINDOW_PREFIX,
                         "Xvfb is not installed or KELVANE_WINDOW_PREFIX is not set")
    def test_with_its_window_it_replies_and_ctrl_c_ends_it(self):
        # A private X server for Wine's window driver; nothing else of the test sees it.
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                 "800x600x24"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            display = xvfb.stdout.readline().decode().strip()
            self.assertTrue(display, "Xvfb gave no display number")
            kelvane = RunningProgram([WINE, COM, "--ini", windows_path(self.write_ini(INI))],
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
        first = Kelvane(windows_path(self.write_ini(INI)))
        try:
            self.assertTrue(first.read_until(b"Switched Line:", 30), first.err)
            second = Kelvane(windows_path(self.write_ini(INI)))
            try:
                self.assertTrue(second.read_until(b"Error Opening COM port !", 30), second.err)
            finally:
                second.stop()
        finally:
            first.stop()

    def test_broken_ini_gives_the_exact_message_and_status_1(self):
        path = windows_path(self.write_ini(INI.replace("ReplyMsgId=Pong", "ReplyMsgId=Nobody")))
        proc = run(["--headless", "--ini", path])
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn("ERROR ! Reply Msg ID Nobody not defined in " + path,
                      proc.stderr.decode().splitlines())
        self.assertEqual(proc.stdout, b"")

    def test_monitor_prints_each_frame_with_its_definition_and_sends_nothing(self):
        record = os.path.join(self.dir.name, "bus.txt")
        monitor = RunningProgram([WINE, COM, "--monitor", "--ini", windows_path(self.write_ini(INI)),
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
                                windows_path(self.write_ini(INI))])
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

    def test_the_window_without_a_display_says_so(self):
        proc = run(["--ini", windows_path(self.write_ini(INI))])
        self.assertEqual(proc.returncode, 3)
        self.assertIn(b"run kelvane --headless", proc.stderr)

    def test_a_relative_ini_path_is_shown_in_full(self):
        self.write_ini("[Settings]\n")
        proc = run(["--check", "--ini", "KELVANE.INI"], cwd=self.dir.name)
        self.assertEqual(proc.returncode, 1)
        full = windows_path(os.path.join(self.dir.name, "KELVANE.INI"))
        self.assertIn("ERROR ! No valid COM port in " + full, proc.stderr.decode().splitlines())

    def test_a_utf16_ini_file_shows_the_text_it_holds_as_on_linux(self):
        # The profile functions would give "?" for every character outside the code page.
        text = INI.replace("KeyboardMap={UP}", "KeyboardMap=\u0420\u0435\u0436\u0438\u043c \u20ac")
        path = os.path.join(self.dir.name, "KELVANE.INI")
        with open(path, "wb") as f:
            f.write(text.replace("\n", "\r\n").encode("utf-16"))
        proc = run(["--check", "--ini", windows_path(path)])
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
                proc = run(args + ["--ini", path])
                self.assertEqual(proc.returncode, 1, (args, proc.stderr))
                lines = proc.stderr.decode().splitlines()
                self.assertTrue(any(line.startswith("ERROR ! Cannot read the INI file (" + reason)
                                    and line.endswith("): " + path) for line in lines),
                                (args, lines))
            proc = run(["--monitor", "--ini", path])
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
                self.write_ini(INI, places[name])
                proc = check()
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertIn("Messages in " + ini[name], proc.stdout.decode())
        # --ini that names nothing says so, with the file's full path.
        proc = run(["--check", "--ini", "NOTHERE.INI"], cwd=self.dir.name)
        self.assertEqual(proc.returncode, 1)
        self.assertRegex(proc.stderr.decode(), r"ERROR ! Cannot read the INI file \(.+\): " +
                         re.escape(windows_path(os.path.join(self.dir.name, "NOTHERE.INI"))))

    def test_check_prints_the_table_or_the_first_error(self):
        path = windows_path(self.write_ini(INI))
        proc = run(["--check", "--ini", path])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("Ping    3   6803180172", proc.stdout.decode())
        for broken, message in [
            (INI.replace("ComPort=3", "ComPort=-4"), "ERROR ! No valid COM port in "),
            (INI.replace("Idle=1", "Idle=-2"), "ERROR ! Id Idle has no id value in "),
            (INI.replace("InterMsgDelay=10", "InterMsgDelay=x"),
             'ERROR ! Invalid value "x" for InterMsgDelay in section [Settings] in '),
        ]:
            path = windows_path(self.write_ini(broken))
            proc = run(["--check", "--ini", path])
            self.assertEqual(proc.returncode, 1)
            self.assertIn(message + path, proc.stderr.decode().splitlines())
            self.assertEqual(proc.stdout, b"")  # the hint goes with the error
        # The hint names the ports as Windows does.
        path = windows_path(self.write_ini(INI.replace("ComPort=3", "ComPort=-4")))
        hint = run(["--check", "--ini", path]).stderr.decode().splitlines()[-1]
        self.assertTrue(hint.startswith("hint: ComPort in [Settings]"), hint)
        self.assertIn("(COM1 is \\\\.\\COM1)", hint)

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
        usage = run(["/?"]).stdout.decode()
        self.assertIn("%APPDATA%\\Kelvane\\KELVANE.INI", usage)
        for linux in ("XDG_CONFIG_HOME", "/etc/kelvane", "/dev/uinput", "--keys"):
            self.assertNotIn(linux, usage)
        proc = run(["--keys", "uinput", "--headless"])
        self.assertEqual(proc.returncode, 2)
        self.assertIn(b"--keys uinput is for Linux only", proc.stderr)

    def test_typed_in_a_console_the_window_program_prints_there_and_ctrl_c_ends_it(self):
        # cmd on a terminal is a console; kelvane.exe typed in it shares it.
        ini = windows_path(self.write_ini(INI))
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
