#!/usr/bin/python3
"""End to end, as a user runs it: kelvane --headless against a pseudo-terminal standing in
for the bus. Frames written to the far side must give the expected log lines on standard
output and the expected reply bytes on the far side; a broken INI must give its exact
message on standard error and exit status 1."""
import os
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from running_program import RunningProgram, read_bytes  # noqa: E402

KELVANE = os.environ.get("KELVANE_BIN", "")

INI = """[Settings]
SetVisible=True
LogMode=True
ComPort=1
ComDevice={device}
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
KeyboardMap={{UP}}
[ID:Ping]
Label=Status request
MsgTemplate=6803180172
Parse=True
ReplyMsgId=Pong
[ID:Pong]
Label=Status reply
MsgTemplate=180468020076
"""


class Kelvane(RunningProgram):
    """kelvane --headless on an INI file, its output read as it comes."""

    def __init__(self, ini_path, env=None):
        super().__init__([KELVANE, "--headless", "--ini", ini_path], env)


class HeadlessEndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.master, slave = os.openpty()
        self.device = os.ttyname(slave)
        tty.setraw(self.master)
        os.close(slave)  # Kelvane opens it by name

    def tearDown(self):
        os.close(self.master)
        self.dir.cleanup()

    def write_ini(self, text):
        path = os.path.join(self.dir.name, "KELVANE.INI")
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_frames_give_log_lines_and_replies(self):
        kelvane = Kelvane(self.write_ini(INI.format(device=self.device)))
        try:
            self.assertTrue(kelvane.read_until(b"Serial Port: COM1", 10), kelvane.err)
            self.assertTrue(kelvane.read_until(b"Switched Line: RTS LOW", 5), kelvane.err)
            os.write(self.master, bytes.fromhex("50046832111F"))
            self.assertTrue(kelvane.read_until(b"Keystrokes", 5), kelvane.out)
            os.write(self.master, bytes.fromhex("6803180172"))
            reply = read_bytes(self.master, 6, 5)
            self.assertEqual(reply.hex().upper(), "180468020076")
            self.assertTrue(kelvane.read_until(b"Reply was Pong (Status reply)", 5), kelvane.out)
        finally:
            status = kelvane.stop()
        lines = kelvane.out.decode().splitlines()
        sep = "-" * 75
        start = lines.index("Process Msg Volume (Volume up)")
        # Without an X display the keystrokes cannot be typed, and the log says so.
        self.assertIn(lines[start + 1], ("Keystrokes were {UP}", "Keystrokes failed {UP}"))
        self.assertEqual(lines[start + 2], sep)
        self.assertEqual(lines[start + 3:start + 6],
                         ["Process Msg Ping (Status request)", "Reply was Pong (Status reply)", sep])
        self.assertIn("Contention: Soft", kelvane.err.decode())
        self.assertIn("Shutdown: 5 mn", kelvane.err.decode())
        self.assertEqual(status, 0)

    def test_a_lost_device_is_reported_and_taken_again_when_it_is_back(self):
        # The configured path is a link, as /dev/serial/by-id names an adapter.
        link = os.path.join(self.dir.name, "bus")
        os.symlink(self.device, link)
        kelvane = Kelvane(self.write_ini(INI.format(device=link)))
        try:
            self.assertTrue(kelvane.read_until(b"Switched Line: RTS LOW", 10), kelvane.err)
            os.write(self.master, bytes.fromhex("50046832111F"))
            self.assertTrue(kelvane.read_until(b"Process Msg Volume", 5), kelvane.out)
            os.close(self.master)  # the adapter is unplugged
            lost = ("serial device %s lost (" % link).encode()
            self.assertTrue(kelvane.read_until(lost, 5), kelvane.err)
            self.assertTrue(kelvane.read_until(b"Serial Port: COM1 lost", 5), kelvane.err)
            # It comes back as another device node behind the same link.
            self.master, slave = os.openpty()
            tty.setraw(self.master)
            new_device = os.ttyname(slave)
            os.close(slave)
            os.symlink(new_device, link + ".new")
            os.replace(link + ".new", link)
            back = ("serial device %s is back" % link).encode()
            self.assertTrue(kelvane.read_until(back, 5), kelvane.err)
            self.assertTrue(kelvane.read_until(b"Serial Port: COM1\n", 5), kelvane.err)
            before = kelvane.out.count(b"Process Msg Volume")
            os.write(self.master, bytes.fromhex("50046832111F"))
            deadline = time.monotonic() + 5
            while kelvane.out.count(b"Process Msg Volume") == before and time.monotonic() < deadline:
                kelvane.read_until(b"\0never", 0.1)
            self.assertEqual(kelvane.out.count(b"Process Msg Volume"), before + 1, kelvane.out)
            # The line is driven again as it was, and the loss was said once.
            self.assertEqual(kelvane.err.count(lost), 1)
        finally:
            self.assertEqual(kelvane.stop(), 0)

    def test_a_service_manager_hears_ready_the_status_and_the_watchdog(self):
        import socket
        path = os.path.join(self.dir.name, "notify")
        server = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        server.bind(path)
        server.settimeout(5)
        kelvane = Kelvane(self.write_ini(INI.format(device=self.device)),
                          env={"NOTIFY_SOCKET": path, "WATCHDOG_USEC": "300000"})
        try:
            first = server.recv(4096).decode()
            self.assertEqual(first.splitlines(), ["READY=1", "STATUS=COM1 open (%s)" % self.device])
            pings = [server.recv(4096) for _ in range(3)]  # every 150 ms
            self.assertEqual(pings, [b"WATCHDOG=1"] * 3)
        finally:
            kelvane.stop()
            server.close()

    def test_broken_ini_gives_the_exact_message_and_status_1(self):
        broken = INI.format(device=self.device).replace("ReplyMsgId=Pong", "ReplyMsgId=Nobody")
        path = self.write_ini(broken)
        proc = subprocess.run([KELVANE, "--headless", "--ini", path], capture_output=True, timeout=20)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("ERROR ! Reply Msg ID Nobody not defined in " + path,
                      proc.stderr.decode().splitlines())
        self.assertEqual(proc.stdout, b"")

    def test_window_without_a_display_says_so(self):
        path = self.write_ini(INI.format(device=self.device))
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        proc = subprocess.run([KELVANE, "--ini", path], capture_output=True, timeout=20, env=env)
        self.assertEqual(proc.returncode, 3)
        self.assertIn(b"run kelvane --headless", proc.stderr)

    def test_relative_ini_path_is_shown_in_full(self):
        self.write_ini("[Settings]\n")
        proc = subprocess.run([KELVANE, "--check", "--ini", "KELVANE.INI"], capture_output=True,
                              timeout=20, cwd=self.dir.name)
        self.assertEqual(proc.returncode, 1)
        full = os.path.join(os.path.realpath(self.dir.name), "KELVANE.INI")
        self.assertIn("ERROR ! No valid COM port in " + full, proc.stderr.decode().splitlines())

    def test_check_prints_the_table_or_the_first_error(self):
        path = self.write_ini(INI.format(device=self.device))
        proc = subprocess.run([KELVANE, "--check", "--ini", path], capture_output=True, timeout=20)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("Ping    3   6803180172", proc.stdout.decode())
        for broken, message in [
            (INI.format(device=self.device).replace("ComPort=1", "ComPort=-4"),
             "ERROR ! No valid COM port in "),
            (INI.format(device=self.device).replace("Idle=1", "Idle=-2"),
             "ERROR ! Id Idle has no id value in "),
            (INI.format(device=self.device).replace("InterMsgDelay=10", "InterMsgDelay=x"),
             'ERROR ! Invalid value "x" for InterMsgDelay in section [Settings] in '),
        ]:
            path = self.write_ini(broken)
            proc = subprocess.run([KELVANE, "--check", "--ini", path], capture_output=True,
                                  timeout=20)
            self.assertEqual(proc.returncode, 1)
            self.assertIn(message + path, proc.stderr.decode().splitlines())

    def test_check_strict_fails_on_warnings_not_on_hints(self):
        sample = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
            os.path.abspath(__file__)))), "examples", "KELVANE.INI")
        with open(sample) as f:
            text = f.read()
        warned = self.write_ini(text.replace("KeyboardMap={RIGHT}", "KeyboardMap=Ctrl+Right"))
        for path, status in [(sample, 0), (warned, 1)]:
            proc = subprocess.run([KELVANE, "--check", "--strict", "--ini", path],
                                  capture_output=True, timeout=20)
            self.assertEqual(proc.returncode, status, proc.stdout.decode())
            self.assertEqual(b"\nwarning: " in proc.stdout, status == 1, proc.stdout.decode())
            proc = subprocess.run([KELVANE, "--check", "--ini", path], capture_output=True,
                                  timeout=20)
            self.assertEqual(proc.returncode, 0, proc.stdout.decode())
        self.assertIn(b"KeyboardMap=^{RIGHT}", proc.stdout)


if __name__ == "__main__":
    if not KELVANE or not os.access(KELVANE, os.X_OK):
        print("KELVANE_BIN does not name the program", file=sys.stderr)
        sys.exit(2)
    unittest.main()
