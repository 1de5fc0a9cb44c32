#!/usr/bin/python3
"""End to end, as a user goes from the desk to the car: kelvane --monitor and --learn on the
pseudo-terminal of kelvane-bus. Frames replayed give one line each with the definition they
match; the recording, replayed, gives the same lines; learning on a scripted stream gives the
press and release definitions, takes the button's frame and not steady traffic that starts
with the presses, and keeps the demo's two phone messages apart; nothing is ever written to
the bus."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

KELVANE = os.environ.get("KELVANE_BIN", "")
BUS = os.environ.get("KELVANE_BUS_BIN", "")

INI = """[Settings]
ComPort=1
ComDevice={device}
[IBusIdsDefine]
Volume=2
Next=3
[ID:Volume]
MsgTemplate=50046832111F
Parse=True
[ID:Next]
MsgTemplate=5004683B01
Parse=True
"""

TRAFFIC = """# garbage with a frame right after it, frames, a wrong checksum before silence, a
# frame cut short
11 00 01 50 04 68 32 11 1F
wait 300
50 04 68 3B 01 CK
68 03 18 01 CK
wait 300
50 04 68 32 11 1E
wait 300
80 0A BF 13 00 00 00 00 00 00 00 CK
wait 300
50 04 68
"""

# Without the times at the start of each line.
EXPECTED = [
    "not a frame: 11 00 01",
    "50 steering wheel     -> 68 radio               32 11  ok  Volume",
    "50 steering wheel     -> 68 radio               3B 01  ok  Next",
    "68 radio              -> 18 CD changer          01  ok  -",
    "50 steering wheel     -> 68 radio               32 11  BAD CHECKSUM (1E, expected 1F)  -",
    "80 instrument cluster -> BF broadcast           13 00 00 00 00 00 00 00  ok  -",
    "incomplete (3 of 6 bytes): 50 04 68",
]


EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")


def replay_of(events, end_ms):
    """Replay text for (time in ms, frame) events, silent from the last one up to end_ms."""
    lines, now = [], 0
    for at, frame in sorted(events):
        if at > now:
            lines.append("wait %d" % (at - now))
        lines.append(frame)
        now = at
    lines.append("wait %d" % (end_ms - now))
    return "\n".join(lines) + "\n"


def without_times(text):
    return [re.sub(r"^\s*\d+ ms  ", "", line) for line in text.splitlines()]


class BusRun:
    """kelvane-bus replaying a file on a linked pseudo-terminal, and a kelvane command on it."""

    def __init__(self, folder, replay_text, args, ini=True, ini_text=INI, wrap=()):
        self.folder = folder
        self.link = os.path.join(folder, "ibus")
        replay = os.path.join(folder, "traffic.bus")
        with open(replay, "w") as f:
            f.write(replay_text)
        self.bus = subprocess.Popen([BUS, "--link", self.link, "--replay", replay, "--linger", "300"],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while not os.path.islink(self.link) and time.monotonic() < deadline:
            time.sleep(0.02)
        ini_args = []
        if ini:
            ini_path = os.path.join(folder, "KELVANE.INI")
            with open(ini_path, "w") as f:
                f.write(ini_text.format(device=self.link))
            ini_args = ["--ini", ini_path]
        self.proc = subprocess.run(list(wrap) + [KELVANE] + args + ini_args, capture_output=True,
                                   timeout=60,
                                   cwd=folder)
        if self.proc.returncode != 0:
            self.bus.kill()  # it waits for the device to be opened again
        self.bus_out = self.bus.communicate(timeout=20)[0].decode()


class MonitorEndToEnd(unittest.TestCase):
    maxDiff = None
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def test_frames_give_lines_and_the_recording_replays_to_the_same(self):
        record = os.path.join(self.dir.name, "drive.bus")
        run = BusRun(self.dir.name, TRAFFIC, ["--monitor", "--record", record])
        # The monitor ends by itself when the bus goes away.
        self.assertEqual(run.proc.returncode, 0, run.proc.stderr)
        self.assertEqual(without_times(run.proc.stdout.decode()), EXPECTED)
        self.assertIn("the serial device is gone", run.proc.stderr.decode())
        self.assertNotIn("reply:", run.bus_out)
        with open(record) as f:
            recorded = f.read()
        self.assertIn("wait 3", recorded)  # the pauses, about 300 ms

        replayed = BusRun(tempfile.mkdtemp(dir=self.dir.name), recorded, ["--monitor"])
        self.assertEqual(replayed.proc.returncode, 0, replayed.proc.stderr)
        self.assertEqual(without_times(replayed.proc.stdout.decode()), EXPECTED)

    def test_a_recording_that_cannot_be_made_ends_the_monitor_and_loses_nothing(self):
        # The port does not open: an earlier recording of that name stays as it was.
        earlier = os.path.join(self.dir.name, "earlier.bus")
        with open(earlier, "w") as f:
            f.write("50 04 68 32 11 CK\n")
        missing = os.path.join(self.dir.name, "no-such-device")
        proc = subprocess.run([KELVANE, "--monitor", "--device", missing, "--record", earlier],
                              capture_output=True, timeout=20)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn("cannot listen: " + missing, proc.stderr.decode())
        with open(earlier) as f:
            self.assertEqual(f.read(), "50 04 68 32 11 CK\n")

        cases = [
            # The INI file itself, by a link: refused, the configuration untouched.
            ("link.ini", "cannot write the recording {record}: it is the INI file {ini}"),
            # A full disk: the path and the reason.
            ("/dev/full", "cannot write the recording {record}: No space left on device"),
        ]
        for name, message in cases:
            folder = tempfile.mkdtemp(dir=self.dir.name)
            record = os.path.join(folder, name)
            ini = os.path.join(folder, "KELVANE.INI")
            if name == "link.ini":
                os.symlink(ini, record)
            run = BusRun(folder, TRAFFIC, ["--monitor", "--record", record])
            self.assertEqual(run.proc.returncode, 1, run.proc.stderr)
            self.assertIn(message.format(record=record, ini=ini), run.proc.stderr.decode())
            with open(ini) as f:
                self.assertEqual(f.read(), INI.format(device=run.link))

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed to see the syncs")
    def test_the_recording_is_synced_while_it_runs_and_at_the_end(self):
        record = os.path.join(self.dir.name, "drive.bus")
        traffic = "".join("50 04 68 32 11 CK\nwait 250\n" for _ in range(12))
        run = BusRun(self.dir.name, traffic, ["--monitor", "--record", record],
                     wrap=["strace", "-f", "-e", "trace=fdatasync", "-o",
                           os.path.join(self.dir.name, "syncs")])
        self.assertEqual(run.proc.returncode, 0, run.proc.stderr)
        with open(os.path.join(self.dir.name, "syncs")) as f:
            syncs = [line for line in f if "fdatasync(" in line and "= 0" in line]
        # About 3 s of traffic: a sync every half second while it comes, one at the end.
        self.assertGreaterEqual(len(syncs), 4, syncs)
        with open(record) as f:
            self.assertEqual(f.read().count("50 04 68 32 11 1F"), 12)

    def test_monitor_on_a_device_alone(self):
        run = BusRun(self.dir.name, "50 04 68 32 11 CK\n", ["--monitor", "--device", "ibus"], ini=False)
        self.assertEqual(run.proc.returncode, 0, run.proc.stderr)
        self.assertEqual(without_times(run.proc.stdout.decode()),
                         ["50 steering wheel     -> 68 radio               32 11  ok  -"])
        self.assertIn("without an INI file", run.proc.stderr.decode())

    def test_learning_a_button_with_its_release(self):
        lines = []
        for _ in range(8):  # background: the cluster's frame, every 500 ms
            lines += ["80 0A BF 13 00 00 00 00 00 00 00 CK", "wait 500"]
        lines += ["wait 1500"]  # well clear of the end of the 4 s of listening
        for _ in range(3):  # the presses, each released 200 ms later
            lines += ["50 04 68 3B 02 CK", "wait 200", "50 04 68 3B 22 CK", "wait 800"]
        lines += ["wait 10000"]
        run = BusRun(self.dir.name, "\n".join(lines) + "\n", ["--learn", "Mode"])
        out = run.proc.stdout.decode()
        self.assertEqual(run.proc.returncode, 0, out + run.proc.stderr.decode())
        self.assertIn("Seen 3 presses, each followed by a release frame.", out)
        self.assertIn("Mode=4\nModeRelease=5\n", out)  # 2 and 3 are taken
        self.assertIn("[ID:Mode]\nLabel=Mode pressed\nMsgTemplate=5004683B0205\n", out)
        self.assertIn("[ID:ModeRelease]\nLabel=Mode released\nMsgTemplate=5004683B2225\n", out)
        self.assertNotIn("reply:", run.bus_out)

    def test_learning_beside_steady_traffic_that_begins_with_the_presses(self):
        # Status and poll traffic throughout; after 5 s, lamp status 2.5 times a second, and four
        # presses of volume up a second apart. The lamp frames are many more, but not in step.
        # The last frame comes before the learning ends: frames left then wait for ever.
        events = [(t, "80 04 BF 11 01 CK") for t in range(0, 14000, 500)]
        events += [(t + 250, "68 03 18 01 CK") for t in range(0, 14000, 500)]
        lamps = ["01 00 00 00 01", "01 00 00 00 00", "00 00 00 00 00", "20 00 04 00 00"]
        events += [(5000 + 400 * n, "D0 08 BF 5B %s CK" % lamps[n // 3 % 4]) for n in range(25)]
        events += [(t, "50 04 68 32 11 CK") for t in (5600, 6450, 7300, 8150)]
        run = BusRun(self.dir.name, replay_of(events, 18000), ["--learn", "VolUp"])
        out = run.proc.stdout.decode()
        self.assertEqual(run.proc.returncode, 0, out + run.proc.stderr.decode())
        self.assertIn("Seen 4 presses. For the INI file:", out)
        self.assertIn("VolUp=4\n", out)
        self.assertIn("[ID:VolUp]\nLabel=VolUp\nMsgTemplate=50046832111F\n", out)
        # The file's Volume has that frame already.
        self.assertIn("; WARNING: MsgTemplate=50046832111F of VolUp overlaps [ID:Volume] "
                      "MsgTemplate=50046832111F", out)

    def test_learning_on_the_demo_bus_keeps_two_buttons_apart(self):
        # The demo's traffic, with its long silence cut short; one press each of the phone
        # button's two messages comes after the 4 s of listening.
        with open(os.path.join(EXAMPLES, "demo.bus")) as f:
            demo = f.read().replace("wait 130000", "wait 6000")
        with open(os.path.join(EXAMPLES, "KELVANE.INI")) as f:
            sample = re.sub(r"(?m)^ComDevice=.*$", "ComDevice={device}",
                            f.read().replace("{", "{{").replace("}", "}}"))
        run = BusRun(self.dir.name, demo, ["--learn", "Phone"], ini_text=sample)
        out = run.proc.stdout.decode()
        self.assertEqual(run.proc.returncode, 1, out + run.proc.stderr.decode())
        self.assertIn("No frame came in step with the presses", out)
        self.assertIn("  5004C83B9037, 5004C83B8027: came 2 times", out)
        self.assertNotIn("MsgTemplate=", out)

    def test_a_utf16_ini_file_shows_the_text_it_holds(self):
        text = ("[Settings]\nComPort=1\nInterMsgDelay=10\nIBusIdleTime=5\nUrgentReboot=Next\n"
                "AppForceForeground=Next\n[IBusIdsDefine]\nNext=3\n[ID:Next]\n"
                "MsgTemplate=5004683B01\nParse=True\nKeyboardMap=\u0420\u0435\u0436\u0438\u043c \u20ac\n")
        for name, encoded in (("le.ini", text.encode("utf-16")),  # Notepad's, with its mark
                              ("be.ini", b"\xfe\xff" + text.encode("utf-16-be"))):
            path = os.path.join(self.dir.name, name)
            with open(path, "wb") as f:
                f.write(encoded)
            proc = subprocess.run([KELVANE, "--check", "--ini", path], capture_output=True,
                                  timeout=20)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            rows = [line for line in proc.stdout.decode().splitlines() if line.startswith("Next ")]
            self.assertEqual(len(rows), 1, proc.stdout.decode())
            self.assertIn("  \u0420\u0435\u0436\u0438\u043c \u20ac  ", rows[0])

    def test_the_search_takes_the_name_in_any_letter_case_and_names_every_place(self):
        folder = os.path.join(self.dir.name, "config", "kelvane")
        os.makedirs(folder)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.dir.name, "config"))
        etc = "/etc/kelvane"
        if not (os.path.isdir(etc) and any(n.lower() == "kelvane.ini" for n in os.listdir(etc))):
            proc = subprocess.run([KELVANE, "--check"], capture_output=True, timeout=20, env=env)
            self.assertEqual(proc.returncode, 1)
            self.assertIn("looked for KELVANE.INI, in any letter case, in %s, %s and /etc/kelvane;"
                          % (os.path.dirname(KELVANE), folder), proc.stderr.decode())
        for name in ("kelvane.ini", "Kelvane.ini"):
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write("[Settings]\nComPort=-1\n")
            proc = subprocess.run([KELVANE, "--check"], capture_output=True, timeout=20, env=env)
            self.assertIn("ERROR ! No valid COM port in " + path, proc.stderr.decode())
            os.unlink(path)

    def test_an_ini_file_that_cannot_be_read_is_named_with_the_reason(self):
        fifo = os.path.join(self.dir.name, "fifo.ini")
        os.mkfifo(fifo)
        cases = [(os.path.join(self.dir.name, "nothing.ini"), "No such file or directory"),
                 (fifo, "it is a FIFO, not a regular file"),  # never opened: no hang
                 ("/dev/zero", "it is a device, not a regular file"),
                 (self.dir.name, "it is a folder, not a regular file")]
        for path, reason in cases:
            for args in (["--check"], ["--headless"], ["--monitor"]):
                proc = subprocess.run([KELVANE] + args + ["--ini", path], capture_output=True,
                                      timeout=20)
                self.assertEqual(proc.returncode, 1, args)
                self.assertIn(path, proc.stderr.decode())
                self.assertIn(reason, proc.stderr.decode())


if __name__ == "__main__":
    for name, path in (("KELVANE_BIN", KELVANE), ("KELVANE_BUS_BIN", BUS)):
        if not path or not os.access(path, os.X_OK):
            print(name + " does not name the program", file=sys.stderr)
            sys.exit(2)
    unittest.main()
