#!/usr/bin/python3
"""The README's walk-through from the desk to the car, one step after another on one
kelvane-bus, as a user who is not root: the monitor with a recording, again, and piped into
a reader that goes away, learning a button, the check of the file that the search finds,
the program itself, and the monitor once more. Each step must open the bus device that the
step before it closed. Run as root, the test runs itself again as the unprivileged user
nobody, since root may open a device that is held exclusively."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from running_program import RunningProgram  # noqa: E402

KELVANE = os.environ.get("KELVANE_BIN", "")
BUS = os.environ.get("KELVANE_BUS_BIN", "")
UNPRIVILEGED = 65534  # nobody

# The steering wheel's "next" press and release, once every 600 ms.
TRAFFIC = "50 04 68 3B 01 CK\nwait 300\n50 04 68 3B 21 CK\nwait 300\n"

INI = """[Settings]
ComPort=1
ComDevice={device}
ContentionManagement=0
InterMsgDelay=10
IBusIdleTime=5
LogMode=True
SetVisible=True
SetMinimized=False
ProcessEvents=True
UrgentReboot=Reboot
AppForceForeground=Raise
[IBusIdsDefine]
Next=2
Reboot=3
Raise=4
[ID:Next]
Label=Next pressed
MsgTemplate=5004683B01
Parse=True
[ID:Reboot]
MsgTemplate=3F05000C4E01
Parse=True
[ID:Raise]
MsgTemplate=3F05000C4E02
Parse=True
"""


class DeskWalkthrough(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.device = os.path.join(self.dir, "ibus")
        replay = os.path.join(self.dir, "traffic.bus")
        with open(replay, "w") as f:
            f.write(TRAFFIC)
        # Where the search finds it: ~/.config/kelvane/, for a HOME of the test's own.
        config = os.path.join(self.dir, ".config", "kelvane")
        os.makedirs(config)
        self.ini = os.path.join(config, "KELVANE.INI")
        with open(self.ini, "w") as f:
            f.write(INI.format(device=self.device))
        self.env = {"HOME": self.dir, "XDG_CONFIG_HOME": "", "QT_QPA_PLATFORM": "offscreen"}
        self.bus = RunningProgram([BUS, "--link", self.device, "--replay", replay, "--loop"])
        self.assertTrue(self.bus.read_until(b"/dev/pts", 10), self.bus.err)

    def tearDown(self):
        self.bus.stop()
        shutil.rmtree(self.dir)

    def step(self, args, wait_for, timeout=10):
        """Runs kelvane with `args` until `wait_for` shows in its output, then stops it as
        Ctrl+C does; its output."""
        program = RunningProgram([KELVANE] + args, self.env)
        seen = program.read_until(wait_for, timeout)
        program.stop(signal.SIGINT)
        output = (program.out + program.err).decode(errors="replace")
        self.assertNotIn("busy", output, args)
        self.assertTrue(seen, "%s: no %r in:\n%s" % (args, wait_for, output))
        return output

    def test_every_step_reopens_the_device(self):
        frame = b"3B 01  ok"
        # 3. Watch and record a drive; Ctrl+C; the same command again.
        record = os.path.join(self.dir, "drive.bus")
        self.step(["--monitor", "--device", self.device, "--record", record], frame)
        with open(record) as f:
            self.assertIn("50 04 68 3B 01", f.read())
        self.step(["--monitor", "--device", self.device], frame)
        # The monitor piped into head: its reader goes away, and it ends by itself.
        piped = RunningProgram([KELVANE, "--monitor", "--device", self.device], self.env)
        self.assertTrue(piped.read_until(frame, 10), piped.err)
        piped.proc.stdout.close()
        self.assertEqual(piped.finish(timeout=10), 0, piped.err)
        # 4. Learn a button, with the file and the device.
        self.step(["--learn", "Mode", "--ini", self.ini, "--device", self.device], b"press",
                  timeout=15)
        # 5. Check the file, found by the search in ~/.config/kelvane/.
        check = subprocess.run([KELVANE, "--check"], capture_output=True, timeout=30,
                               env=dict(os.environ, **self.env))
        self.assertEqual(check.returncode, 0, check.stderr)
        self.assertIn(self.ini, check.stdout.decode())
        # The program itself on that file, then the monitor once more.
        self.step(["--headless"], b"Next pressed")
        self.step(["--monitor", "--device", self.device, "--ini", self.ini], b"ok  Next")


def run_unprivileged():
    """Runs this file again as an unprivileged user; its exit status."""
    setpriv = shutil.which("setpriv")
    if setpriv is None:
        print("SKIPPED: setpriv (util-linux) is not installed to run the steps as a user who "
              "is not root")
        return 0
    argv = [setpriv, "--reuid=%d" % UNPRIVILEGED, "--regid=%d" % UNPRIVILEGED,
            "--clear-groups", sys.executable] + sys.argv
    return subprocess.call(argv, env=dict(os.environ, HOME="/tmp", TMPDIR="/tmp"))


if __name__ == "__main__":
    for name, path in (("KELVANE_BIN", KELVANE), ("KELVANE_BUS_BIN", BUS)):
        if not path or not os.access(path, os.X_OK):
            print(name + " does not name the program", file=sys.stderr)
            sys.exit(2)
    if os.geteuid() == 0:
        sys.exit(run_unprivileged())
    unittest.main()
