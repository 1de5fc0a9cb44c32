#!/usr/bin/python3
"""End to end under Wine, as a user runs it: kelvane.com (the console program) --headless on a
pseudo-terminal that the Wine prefix sees as COM4, and kelvane.exe --send handing it frames
through the control pipe. (Wine hands SIGINT as Ctrl+C only to console programs: the one
the test ends by SIGINT runs as kelvane.com.) What reaches the far side of the terminal, the exit status and the messages of --send,
and the program's log are checked. (The pipe's own handling of a hundred raw clients, silent
ones and a mebibyte without a line break is tested in kelvane_win32_tests, on the same Wine.)

Needs KELVANE_EXE (the program), KELVANE_COM (its console twin), KELVANE_WINE (wine) and
WINEPREFIX (an existing prefix)."""
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "support"))
from kelvane_ini import (ANNOUNCE_DEFINITION, POLL_DEFINITION, SENDS_IDS,  # noqa: E402
                         SENDS_SETTINGS, kelvane_ini, merged)
from program_runners import WineRunner  # noqa: E402
from running_program import BusyBus, RunningProgram, read_bytes  # noqa: E402
from wine_paths import windows_path  # noqa: E402

EXE = WineRunner.exe
COM = WineRunner.com
WINE = WineRunner.wine
PREFIX = WineRunner.prefix
# The Linux kelvane-bus, for the frames kelvane.exe sends by itself; empty: that test skips.
KELVANE_BUS = os.environ.get("KELVANE_BUS", "")
PORT = "com4"
ANNOUNCE = bytes.fromhex("1804FF0201E0")



def ini_text(delay, at_start, every):
    """On COM4: the announce, sent on --send, at start-up and every so often as the test says,
    and the poll."""
    announce = dict(ANNOUNCE_DEFINITION, SendAtStart=at_start, SendEvery=every)
    return kelvane_ini(merged(SENDS_SETTINGS, {"ComPort": 4, "InterMsgDelay": delay}), SENDS_IDS,
                       {"Announce": announce, "Poll": POLL_DEFINITION})


def send(*args):
    return subprocess.run([WINE, EXE, "--send", *args], capture_output=True, text=True,
                          timeout=90)


class SendExeEndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)  # kept open: no echo before Wine sets the line up
        self.link = os.path.join(PREFIX, "dosdevices", PORT)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(os.ttyname(self.slave), self.link)
        self.kelvane = None

    def tearDown(self):
        if self.kelvane is not None:
            self.kelvane.stop(signal.SIGINT, 15)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.close(self.master)
        os.close(self.slave)
        self.dir.cleanup()

    def write_ini(self, delay=10, at_start="False", every=""):
        path = os.path.join(self.dir.name, "KELVANE.INI")
        with open(path, "w", newline="\r\n") as f:
            f.write(ini_text(delay, at_start, every))
        return path

    def start(self, delay=10):
        path = self.write_ini(delay)
        self.kelvane = RunningProgram([WINE, COM, "--headless", "--ini", windows_path(path)])
        self.assertTrue(self.kelvane.read_until(b"Serial Port: COM4", 30), self.kelvane.err)
        # Served from the end of start-up: the first --send that is answered says so.
        deadline = time.monotonic() + 20
        while "no Kelvane is running" in send("announce").stderr and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertEqual(read_bytes(self.master, 6, 5), ANNOUNCE)
        return self.kelvane

    def test_frames_names_refusals_and_no_kelvane(self):
        none = send("announce")
        self.assertEqual(none.returncode, 1)
        self.assertIn("no Kelvane is running for this user", none.stderr)
        self.assertIn("\\\\.\\pipe\\kelvane-", none.stderr)
        kelvane = self.start()
        for args in (["18 04 FF 02 01 E0"], ["1804ff0201"], ["Announce"]):
            done = send(*args)
            self.assertEqual((done.returncode, done.stderr), (0, ""), args)
            self.assertEqual(read_bytes(self.master, 6, 5), ANNOUNCE, args)
        bad = send("18 04 FF 02 01 E1")
        self.assertEqual(bad.returncode, 2)
        self.assertIn("wrong checksum E1: the right one is E0", bad.stderr)
        wild = send("Poll")
        self.assertEqual(wild.returncode, 1)
        self.assertIn("the MsgTemplate of Poll is not a whole frame", wild.stderr)
        self.assertEqual(read_bytes(self.master, 1, 0.3), b"", "a refused frame never reaches the bus")
        # A second program of the same user does not take the pipe of the live one.
        second = RunningProgram([WINE, COM, "--headless", "--ini",
                                 windows_path(os.path.join(self.dir.name, "KELVANE.INI"))])
        try:
            self.assertTrue(second.read_until(b"another Kelvane of this user serves", 30),
                            second.err)
        finally:
            second.stop(signal.SIGINT, 15)
        self.assertEqual(send("announce").returncode, 0)
        self.assertEqual(read_bytes(self.master, 6, 5), ANNOUNCE)
        self.assertEqual(kelvane.stop(signal.SIGINT, 15), 0)
        self.kelvane = None
        lines = kelvane.out.decode().splitlines()
        self.assertEqual(lines.count("Sent 18 04 FF 02 01 E0 (--send)"), 2)
        self.assertEqual(lines.count("Sent Announce (--send)"), 3)
        self.assertIn("no Kelvane is running", send("announce").stderr, "the pipe goes with it")

    def test_a_busy_bus_holds_the_frame_back_until_the_limit(self):
        self.start(delay=200)  # a gap of 200 ms: the chatter below never leaves one
        with BusyBus(self.master):  # a byte every 5 ms
            began = time.monotonic()
            done = send("announce")
            took = time.monotonic() - began
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertGreaterEqual(took, 4.9)
        self.assertLess(took, 15)
        self.assertIn(ANNOUNCE, read_bytes(self.master, 4096, 1))

    def test_many_senders_at_once(self):
        self.start()
        results = [None] * 100

        def one(i):
            done = send("announce")
            results[i] = (done.returncode, done.stderr)
        threads = [threading.Thread(target=one, args=(i,)) for i in range(100)]
        for t in threads:
            t.start()
        received = read_bytes(self.master, 600, 120)
        for t in threads:
            t.join()
        self.assertEqual(results, [(0, "")] * 100)
        self.assertEqual(received, ANNOUNCE * 100)


    @unittest.skipUnless(KELVANE_BUS, "KELVANE_BUS does not name the Linux kelvane-bus")
    def test_the_announce_at_start_and_every_second_reaches_kelvane_bus(self):
        # kelvane-bus takes the place of COM4: the announce must come within 1 s of kelvane.exe
        # opening the port, then twice more from SendEvery, each within 1.5 periods.
        os.remove(self.link)
        replay = os.path.join(self.dir.name, "announce.bus")
        with open(replay, "w") as f:
            f.write("expect 18 04 FF 02 01 E0 within 1000\n"
                    + "expect 18 04 FF 02 01 E0 within 1500\n" * 2)
        bus = RunningProgram([KELVANE_BUS, "--link", self.link, "--replay", replay])
        try:
            self.assertTrue(bus.read_until(b"device: ", 10), bus.err)
            self.kelvane = RunningProgram([WINE, COM, "--headless", "--ini",
                                           windows_path(self.write_ini(at_start="True", every="1"))])
            self.assertEqual(bus.finish(60), 0, bus.out + bus.err)
        finally:
            if bus.proc.poll() is None:
                bus.stop()
        met = [line for line in bus.out.decode().splitlines() if line.startswith("expected:")]
        self.assertEqual(len(met), 3, bus.out)
        self.assertFalse([line for line in met if "did not come" in line], met)
        self.kelvane.stop(signal.SIGINT, 15)
        lines = self.kelvane.out.decode().splitlines()
        self.kelvane = None
        self.assertGreaterEqual(lines.count("Sent Announce"), 3, lines)


if __name__ == "__main__":
    unittest.main()
