#!/usr/bin/python3
"""End to end, as a user runs it: kelvane --headless against a pseudo-terminal standing in
for the bus. The behaviours of every platform (program_behaviours.py) run here on the Linux
kelvane; the tests below are Linux's own: a device that goes and comes back, the service
manager's notifications, --check --strict on the sample."""
import os
import subprocess
import sys
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from program_behaviours import ProgramBehaviours  # noqa: E402
from program_runners import NativeRunner  # noqa: E402

KELVANE = NativeRunner.program


class HeadlessEndToEnd(NativeRunner, ProgramBehaviours, unittest.TestCase):
    def test_a_lost_device_is_reported_and_taken_again_when_it_is_back(self):
        # The configured path is a link, as /dev/serial/by-id names an adapter.
        link = os.path.join(self.dir.name, "bus")
        os.symlink(self.device, link)
        kelvane = self.start_headless(self.write_ini(self.bus(ComDevice=link)))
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
        kelvane = self.start_headless(self.write_ini(self.bus()),
                                      env={"NOTIFY_SOCKET": path, "WATCHDOG_USEC": "300000"})
        try:
            first = server.recv(4096).decode()
            self.assertEqual(first.splitlines(), ["READY=1", "STATUS=COM1 open (%s)" % self.device])
            pings = [server.recv(4096) for _ in range(3)]  # every 150 ms
            self.assertEqual(pings, [b"WATCHDOG=1"] * 3)
        finally:
            kelvane.stop()
            server.close()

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
