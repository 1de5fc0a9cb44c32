#!/usr/bin/python3
"""The real kelvane --headless, measured from a frame written to a pseudo-terminal standing in
for the bus to the action arriving:

  media    to the Next of a test player of our own (tests/platform/mpris/mpris_test_player.py)
           on a private session bus, through MPRIS
  command  to the first line of Python of a program that Command= starts (the interpreter's
           own start-up included)

Each figure is the median (with the smallest and largest) of --frames frames, 100 ms apart.
Usage: actions_latency.py KELVANE_BIN [--frames N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
from kelvane_ini import kelvane_ini  # noqa: E402  (the one builder of the tests' INI text)
PLAYER = os.path.join(ROOT, "tests", "platform", "mpris", "mpris_test_player.py")
NEXT = bytes.fromhex("5004683B0106")
PHONE = bytes.fromhex("5004C83B8027")

# Next for the player, Phone for the program; the reboot and raise ids name a definition that
# no frame matches.
SETTINGS = {"SetVisible": "True", "LogMode": "True", "ComPort": 1, "ContentionManagement": 0,
            "InterMsgDelay": 10, "IBusIdleTime": 0, "ProcessEvents": "True",
            "UrgentReboot": "Reboot", "AppForceForeground": "Reboot"}
IDS = {"Next": 2, "Phone": 3, "Reboot": 9}
DEFINITIONS = {
    "Next": {"MsgTemplate": "5004683B0106", "Parse": "True", "Media": "Next"},
    "Phone": {"MsgTemplate": "5004C83B8027", "Parse": "True",
              "Command": '/usr/bin/python3 -S -c "import time; '
                         'print(time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000, flush=True)"'},
    "Reboot": {"MsgTemplate": ""},
}


def now_us():
    return time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000


def summary(name, delays):
    ms = [d / 1000 for d in delays]
    print(f"{name:8} median {statistics.median(ms):.2f} ms  min {min(ms):.2f}  max {max(ms):.2f}"
          f"  ({len(ms)} frames)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kelvane")
    parser.add_argument("--frames", type=int, default=30)
    args = parser.parse_args()

    work = tempfile.TemporaryDirectory()
    master, slave = os.openpty()
    device = os.ttyname(slave)
    tty.setraw(master)
    os.close(slave)
    ini = os.path.join(work.name, "KELVANE.INI")
    with open(ini, "w") as f:
        f.write(kelvane_ini(dict(SETTINGS, ComDevice=device), IDS, DEFINITIONS))
    daemon = subprocess.Popen(["/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=daemon.stdout.readline().decode().strip(),
               DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + os.path.join(work.name, "none"),
               QT_QPA_PLATFORM="offscreen")
    player = subprocess.Popen(["/usr/bin/python3", PLAYER, "kelvanetest", "--status", "Playing"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    assert player.stdout.readline().startswith(b"ready")
    # The started program's output is Kelvane's standard error; the log is its output.
    kelvane = subprocess.Popen([args.kelvane, "--headless", "--ini", ini], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    while b"Serial Port: COM1" not in kelvane.stderr.readline():
        pass
    try:
        media = []
        for _ in range(args.frames):
            sent = now_us()
            os.write(master, NEXT)
            word, at = player.stdout.readline().decode().split(" @")
            assert word == "Next", word
            media.append(int(at) - sent)
            time.sleep(0.1)
        command = []
        for _ in range(args.frames):
            sent = now_us()
            os.write(master, PHONE)
            line = kelvane.stderr.readline().decode()
            while not line.strip().isdigit():
                line = kelvane.stderr.readline().decode()
            command.append(int(line) - sent)
            time.sleep(0.1)
    finally:
        kelvane.terminate()
        kelvane.wait(10)
        player.stdin.close()
        player.wait(10)
        daemon.terminate()
        daemon.wait(10)
        os.close(master)
    summary("media", media)
    summary("command", command)


if __name__ == "__main__":
    sys.exit(main())
