#!/usr/bin/python3
"""End to end: the frames the configuration sends by itself (SendAtStart=, SendEvery=), from
kelvane --headless to kelvane-bus, which plays the car. kelvane-bus's expect lines check that
the announce is on the bus within 1 s of start-up and of the port coming back; the periodic
frame is timed as kelvane-bus reports it over a minute; a bus kept busy by kelvane-bus's
traffic makes periodic sends wait, and the ones due meanwhile are skipped and counted."""
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from kelvane_ini import ANNOUNCE_DEFINITION, SENDS_SETTINGS, kelvane_ini, merged  # noqa: E402
from running_program import RunningProgram  # noqa: E402

KELVANE = os.environ.get("KELVANE_BIN", "")
KELVANE_BUS = os.environ.get("KELVANE_BUS_BIN", "")



def ini_text(device, delay, at_start, every):
    """The announce sent at start-up and a heartbeat sent every so often, as the test says."""
    return kelvane_ini(
        merged(SENDS_SETTINGS, {"ComDevice": device, "InterMsgDelay": delay}),
        {"Idle": 1, "Announce": 2, "Heartbeat": 3},
        {"Announce": dict(ANNOUNCE_DEFINITION, Parse="False", SendAtStart=at_start),
         "Heartbeat": {"Label": "CD changer still here", "MsgTemplate": "18 04 FF 02 00",
                       "Parse": "False", "SendEvery": every}})


class Bus(RunningProgram):
    """kelvane-bus with its device linked at `link`."""

    def __init__(self, link, *args):
        super().__init__([KELVANE_BUS, "--link", link, *args])
        # Without --replay it sends what comes on standard input until that ends: a pipe
        # held open keeps it listening.
        self.input = None

    @classmethod
    def listening(cls, link):
        bus = cls.__new__(cls)
        bus.proc = subprocess.Popen([KELVANE_BUS, "--link", link], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        bus.out = b""
        bus.err = b""
        bus.input = bus.proc.stdin
        return bus

    def lines(self):
        return self.out.decode().splitlines()


class ConfiguredSends(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        runtime = os.path.join(self.dir.name, "run")
        os.mkdir(runtime, 0o700)
        self.env = {"XDG_RUNTIME_DIR": runtime}
        self.link = os.path.join(self.dir.name, "ibus")
        self.ini = os.path.join(self.dir.name, "KELVANE.INI")
        self.programs = []

    def tearDown(self):
        for program in reversed(self.programs):
            program.stop()
        self.dir.cleanup()

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def bus(self, *args):
        bus = Bus(self.link, *args) if args else Bus.listening(self.link)
        self.programs.append(bus)
        self.assertTrue(bus.read_until(b"device: ", 5), bus.err)
        deadline = time.monotonic() + 5
        while not os.path.islink(self.link) and time.monotonic() < deadline:
            time.sleep(0.01)
        return bus

    def kelvane(self, at_start="False", every="", delay=10):
        self.write("KELVANE.INI", ini_text(self.link, delay, at_start, every))
        kelvane = RunningProgram([KELVANE, "--headless", "--ini", self.ini], self.env)
        self.programs.append(kelvane)
        return kelvane

    def test_the_announce_is_on_the_bus_within_a_second_of_start_up_and_of_the_port_back(self):
        expect = self.write("announce.bus", "expect 18 04 FF 02 01 E0 within 1000\n")
        first = self.bus("--replay", expect)
        kelvane = self.kelvane(at_start="True")
        self.assertEqual(first.finish(), 0, first.out + first.err)
        self.assertTrue(any(line.startswith("expected: 18 04 FF 02 01 E0 ")
                            and "did not come" not in line for line in first.lines()), first.out)
        # The bus ended and took its device away: the port is lost, then back on a new bus.
        self.assertTrue(kelvane.read_until(b"lost (", 5), kelvane.err)
        second = self.bus("--replay", expect)
        self.assertEqual(second.finish(), 0, second.out + second.err)
        self.assertTrue(kelvane.read_until(b"is back", 5), kelvane.err)
        self.assertEqual(kelvane.stop(), 0)
        self.assertEqual(kelvane.out.decode().splitlines().count("Sent Announce"), 2, kelvane.out)
        for bus in (first, second):
            self.assertEqual([line for line in bus.lines() if line.startswith("reply:")],
                             ["reply: 18 04 FF 02 01 E0  ok"])

    def test_without_the_keys_nothing_is_sent_by_itself(self):
        expect = self.write("announce.bus", "expect 18 04 FF 02 01 E0 within 2500\n")
        bus = self.bus("--replay", expect)
        kelvane = self.kelvane()
        self.assertEqual(bus.finish(), 3, bus.out + bus.err)
        self.assertIn("expected: 18 04 FF 02 01 E0 did not come within 2500 ms of line 1",
                      bus.lines())
        self.assertFalse([line for line in bus.lines() if line.startswith("reply:")])
        kelvane.stop()
        self.assertNotIn(b"Sent", kelvane.out)

    def test_the_periodic_frame_holds_its_period_over_a_minute(self):
        bus = self.bus()  # no frames to send: it listens until it is stopped
        kelvane = self.kelvane(every="1")
        heartbeat = b"reply: 18 04 FF 02 00 E1  ok"
        arrivals = []
        end = None
        give_up = time.monotonic() + 20  # no frame at all by then: end without a minute
        while time.monotonic() < (end if end is not None else give_up):
            ready, _, _ = select.select([bus.proc.stdout], [], [], 0.2)
            if not ready:
                continue
            chunk = os.read(bus.proc.stdout.fileno(), 65536)
            now = time.monotonic()
            arrivals += [now] * chunk.count(heartbeat)
            bus.out += chunk
            if arrivals and end is None:
                end = arrivals[0] + 60.5
        self.assertEqual(kelvane.stop(), 0)
        self.assertTrue(arrivals, kelvane.out + kelvane.err)
        periods = [b - a for a, b in zip(arrivals, arrivals[1:])]
        mean = (arrivals[-1] - arrivals[0]) / len(periods)
        print("SendEvery=1 over a minute: %d frames, mean period %.4f s, shortest %.3f s, "
              "longest %.3f s" % (len(arrivals), mean, min(periods), max(periods)))
        self.assertTrue(59 <= len(arrivals) <= 62, len(arrivals))
        self.assertTrue(0.9 <= mean <= 1.1, mean)
        self.assertEqual(kelvane.out.decode().splitlines().count("Sent Heartbeat"), len(arrivals))
        self.assertNotIn(b"Skipped", kelvane.out)

    def test_sends_due_while_one_waits_for_a_busy_bus_are_skipped_and_counted(self):
        # Frames 20 ms apart never leave the 200 ms of silence that frees the bus: each
        # periodic send waits its 5 s, then goes at the limit (contention mode Soft).
        chatter = self.write("chatter.bus", "50 04 68 32 11 1F\n")
        bus = self.bus("--replay", chatter, "--loop", "--gap", "20")
        kelvane = self.kelvane(every="1", delay=200)
        self.assertTrue(kelvane.read_until(b"sends of Heartbeat while one waited for the bus", 20),
                        kelvane.out)
        self.assertEqual(kelvane.stop(), 0)
        bus.stop()
        skipped = [int(n) for n in re.findall(
            r"^Skipped (\d+) sends of Heartbeat while one waited for the bus$",
            kelvane.out.decode(), re.M)]
        self.assertTrue(skipped, kelvane.out)
        # A send due at 1 s goes a little after 6 s; those due at 2 to 6 s are skipped. A
        # loaded machine may let the wait end a tick earlier or later.
        self.assertTrue(3 <= skipped[0] <= 6, skipped)
        self.assertIn("Sent Heartbeat", kelvane.out.decode().splitlines())
        self.assertIn("reply: 18 04 FF 02 00 E1  ok", bus.lines())


if __name__ == "__main__":
    unittest.main()
