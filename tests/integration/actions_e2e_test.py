#!/usr/bin/python3
"""End to end, the actions on the PC: kelvane --headless against a pseudo-terminal standing in
for the bus, with real parts behind it. A frame whose definition says Media=Next reaches a
test player of our own on a private session bus; Command= runs a real program with exactly
its words; Power=Off on the idle message asks a logind stand-in (python3-dbusmock) on a
private system bus for PowerOff once the idle time has passed, and for nothing else.
(bench/actions_latency.py measures the time from a frame to the player's Next.)"""
import json
import os
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from kelvane_ini import BUS_SETTINGS, kelvane_ini, merged  # noqa: E402
from running_program import RunningProgram, open_bus  # noqa: E402

KELVANE = os.environ.get("KELVANE_BIN", "")
EMULATOR = os.environ.get("KELVANE_USER_MODE_EMULATOR", "")
PLAYER = os.path.join(os.path.dirname(HERE), "platform", "mpris", "mpris_test_player.py")



def pairs(text):
    """The keys of "Key=Value" lines."""
    return dict(line.split("=", 1) for line in text.splitlines() if line)


def ini_text(device, idle, idle_action, command, extra):
    """Media=, Command= and Power= on buttons of their own and on the bus going idle; the
    settings and actions the test adds are "Key=Value" lines."""
    settings = merged(BUS_SETTINGS, dict(ComDevice=device, IBusIdleTime=idle,
                                         AppForceForeground="Reboot", SwitchedLine=None))
    return kelvane_ini(
        merged(settings, pairs(extra)),
        {"Idle": 1, "Reboot": 9, "Next": 2, "Phone": 3, "Fails": 4, "Missing": 5},
        {"Idle": dict({"Label": "Bus asleep"}, **pairs(idle_action)),
         # No frame matches an empty template: the urgent reboot stays out of the way.
         "Reboot": {"MsgTemplate": ""},
         "Next": {"Label": "Next pressed", "MsgTemplate": "5004683B0106", "Parse": "True",
                  "Media": "Next"},
         "Phone": dict({"Label": "Phone button", "MsgTemplate": "5004C83B8027", "Parse": "True"},
                       **pairs(command)),
         "Fails": {"Label": "Failing", "MsgTemplate": "5004C83B9037", "Parse": "True",
                   "Command": '/bin/sh -c "exit 3"'},
         "Missing": {"Label": "Missing", "MsgTemplate": "50046832111F", "Parse": "True",
                     "Command": "kelvane-no-such-program --now"}})

NEXT = bytes.fromhex("5004683B0106")
PHONE = bytes.fromhex("5004C83B8027")
FAILS = bytes.fromhex("5004C83B9037")
MISSING = bytes.fromhex("50046832111F")

SYSTEM_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
"""


class Daemon:
    """A dbus-daemon of the test's own: `args` select the session or a system configuration."""

    def __init__(self, args):
        self.proc = subprocess.Popen(["/usr/bin/dbus-daemon", "--nofork", "--nosyslog",
                                      "--print-address=1"] + args,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.proc.stdout.readline().decode().strip()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.proc.stdout.close()


class ActionsEndToEnd(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.master, self.device = open_bus()
        self.session = Daemon(["--session"])
        self.assertTrue(self.session.address, "the session dbus-daemon did not start")
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.session.address,
                    # Never the machine's own logind: a private system bus without one.
                    "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + os.path.join(self.dir.name, "none")}
        self.stopping = []

    def tearDown(self):
        for stop in reversed(self.stopping):
            stop()
        self.session.stop()
        os.close(self.master)
        self.dir.cleanup()

    def kelvane(self, idle="0", idle_action="", command="", extra=""):
        path = os.path.join(self.dir.name, "KELVANE.INI")
        with open(path, "w") as f:
            f.write(ini_text(self.device, idle, idle_action, command, extra))
        program = RunningProgram([KELVANE, "--headless", "--ini", path], self.env)
        self.stopping.append(program.stop)
        self.assertTrue(program.read_until(b"Serial Port: COM1", 10), program.err)
        return program

    def player(self, name, status):
        proc = subprocess.Popen(["/usr/bin/python3", PLAYER, name, "--status", status],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.session.address))
        self.stopping.append(lambda: (proc.stdin.close(), proc.wait(10), proc.stdout.close()))
        self.assertTrue(proc.stdout.readline().startswith(b"ready"), "the test player did not start")
        return proc

    def test_a_frame_makes_the_playing_player_go_to_the_next_track(self):
        self.player("aaidle", "Paused")
        playing = self.player("kelvanetest", "Playing")
        kelvane = self.kelvane()
        # Each frame one Next, each with its line.
        for count in range(1, 6):
            os.write(self.master, NEXT)
            self.assertEqual(playing.stdout.readline().decode().split(" @")[0], "Next")
            deadline = time.monotonic() + 5
            while (kelvane.out.count(b"Media was Next (kelvanetest)\n") < count and
                   time.monotonic() < deadline):
                kelvane.read_until(b"\0never", 0.05)
            self.assertEqual(kelvane.out.count(b"Media was Next (kelvanetest)\n"), count)
        lines = kelvane.out.decode().splitlines()
        start = lines.index("Process Msg Next (Next pressed)")
        self.assertEqual(lines[start + 1:start + 3], ["Media was Next (kelvanetest)", "-" * 75])

    def test_media_player_names_the_player_over_the_one_playing(self):
        named = self.player("vlc.instance42", "Paused")
        self.player("mpv", "Playing")
        kelvane = self.kelvane(extra="MediaPlayer=vlc")
        os.write(self.master, NEXT)
        self.assertTrue(named.stdout.readline().startswith(b"Next @"))
        self.assertTrue(kelvane.read_until(b"Media was Next (vlc.instance42)\n", 5), kelvane.out)

    def test_no_player_gives_the_failure_line(self):
        kelvane = self.kelvane()
        os.write(self.master, NEXT)
        self.assertTrue(kelvane.read_until(b"Media failed Next (no player)\n", 5), kelvane.out)

    def test_commands_run_with_exactly_their_words(self):
        written = os.path.join(self.dir.name, "words.json")
        helper = os.path.join(self.dir.name, "words.py")
        with open(helper, "w") as f:
            f.write("import json, sys\nopen(sys.argv[1], 'w').write(json.dumps(sys.argv[2:]))\n")
        command = (f"Command=/usr/bin/python3 {helper} {written} 'two  words' \"say \\\"hi\\\"\" "
                   "; $HOME 'a>b' back\\\\slash")
        kelvane = self.kelvane(command=command)
        os.write(self.master, PHONE)
        self.assertTrue(kelvane.read_until(b"Command was /usr/bin/python3 ", 5), kelvane.out)
        deadline = time.monotonic() + 10
        while not os.path.exists(written) and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.2)  # written in one piece; the file may just have been created
        with open(written) as f:
            self.assertEqual(json.load(f), ["two  words", 'say "hi"', ";", "$HOME", "a>b",
                                            "back\\slash"])
        os.write(self.master, FAILS)
        self.assertTrue(kelvane.read_until(b"Command failed /bin/sh (exit 3)\n", 5), kelvane.out)
        os.write(self.master, MISSING)
        # A user-mode emulator (the tests of a cross build) runs posix_spawn's vfork child as
        # a plain fork: the program hears of the failed start only as the child's exit 127.
        reason = b"exit 127" if EMULATOR else b"No such file or directory"
        self.assertTrue(kelvane.read_until(
            b"Command failed kelvane-no-such-program (" + reason + b")\n", 5), kelvane.out)

    def test_power_off_on_the_idle_message_after_the_idle_time(self):
        try:
            import dbus  # noqa: F401  (python3-dbus, which dbusmock needs too)
        except ImportError:
            self.skipTest("python3-dbus is not installed")
        socket = os.path.join(self.dir.name, "system_bus_socket")
        config = os.path.join(self.dir.name, "system.conf")
        with open(config, "w") as f:
            f.write(SYSTEM_BUS_CONFIG.format(socket=socket))
        system = Daemon(["--config-file=" + config])
        self.stopping.append(system.stop)
        self.assertTrue(system.address, "the system dbus-daemon did not start")
        mock = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system", "--template",
                                 "logind"], stdout=subprocess.DEVNULL,
                                env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=system.address))
        self.stopping.append(lambda: (mock.terminate(), mock.wait(10)))
        import dbus
        bus = dbus.bus.BusConnection(system.address)
        deadline = time.monotonic() + 10
        while not bus.name_has_owner("org.freedesktop.login1") and time.monotonic() < deadline:
            time.sleep(0.05)
        logind = bus.get_object("org.freedesktop.login1", "/org/freedesktop/login1")
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = system.address
        started = time.monotonic()
        kelvane = self.kelvane(idle="1", idle_action="Power=Off")
        # Up to the line that closes the dispatch, which may come in a later read.
        self.assertTrue(kelvane.read_until(b"Power was Off\n" + b"-" * 75 + b"\n", 90),
                        kelvane.out + kelvane.err)
        took = time.monotonic() - started
        calls = [str(call[1]) for call in logind.GetCalls(dbus_interface="org.freedesktop.DBus.Mock")]
        self.assertEqual(calls, ["PowerOff"])
        self.assertGreaterEqual(took, 59)
        print(f"\n[ idle     ] PowerOff asked {took:.1f} s after start-up (IBusIdleTime=1)")
        lines = kelvane.out.decode().splitlines()
        start = lines.index("Process Msg Idle (Bus asleep)")
        self.assertEqual(lines[start + 1:start + 3], ["Power was Off", "-" * 75])


if __name__ == "__main__":
    if not KELVANE or not os.access(KELVANE, os.X_OK):
        print("KELVANE_BIN does not name the program", file=sys.stderr)
        sys.exit(2)
    unittest.main()
