#!/usr/bin/python3
"""Frames sent from the PC, measured as a user sends them: the real kelvane --headless on a
pseudo-terminal standing in for an idle bus, and

  command   the time from starting `kelvane --send FRAME` to the frame's last byte arriving
            on the far side of the pseudo-terminal
  socket    the same from connecting to the control socket (a script's own client: connect,
            write "send FRAME", read the answer) to the last byte
  start     the time from starting kelvane --headless on an INI whose announce has
            SendAtStart=True to the announce's last byte on the pseudo-terminal

The sends are measured --sends times (1,000 by default), the starts --starts times (20); the
median, the 99th percentile and the longest are printed in milliseconds.
Usage: send_bench.py KELVANE_BIN [--sends N] [--starts N]
"""
import argparse
import os
import select
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "support"))
from kelvane_ini import kelvane_ini  # noqa: E402  (the one builder of the tests' INI text)

FRAME = bytes.fromhex("1804FF0201E0")
# An idle bus with the announce alone; the idle id stands for every action the settings name.
SETTINGS = {"SetVisible": "True", "LogMode": "True", "ComPort": 1, "ContentionManagement": 0,
            "InterMsgDelay": 10, "SwitchedLine": 0, "IBusIdleTime": 5, "UrgentReboot": "Idle",
            "AppForceForeground": "Idle"}


def ini_text(device, at_start):
    return kelvane_ini(dict(SETTINGS, ComDevice=device), {"Idle": 1, "Announce": 2},
                       {"Announce": {"MsgTemplate": "18 04 FF 02 01 E0", "SendAtStart": at_start}})


def read_frame(fd, timeout=10):
    """The bytes of one frame from `fd`; when its last byte came."""
    data = b""
    deadline = time.monotonic() + timeout
    while len(data) < len(FRAME):
        left = deadline - time.monotonic()
        if left <= 0:
            raise RuntimeError("the frame did not arrive: %r" % data)
        if select.select([fd], [], [], left)[0]:
            data += os.read(fd, 64)
    at = time.perf_counter()
    if data != FRAME:
        raise RuntimeError("wrong bytes on the bus: %s" % data.hex())
    return at


def summary(name, times):
    ms = sorted(t * 1000 for t in times)
    p99 = ms[min(len(ms) - 1, int(round(0.99 * len(ms))) - 1)]
    print("%-8s %5d times  median %7.3f ms  p99 %7.3f ms  longest %7.3f ms"
          % (name, len(ms), statistics.median(ms), p99, ms[-1]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kelvane")
    parser.add_argument("--sends", type=int, default=1000)
    parser.add_argument("--starts", type=int, default=20)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        runtime = os.path.join(folder, "run")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="offscreen")
        master, slave = os.openpty()
        tty.setraw(master)
        device = os.ttyname(slave)
        os.close(slave)
        ini = os.path.join(folder, "KELVANE.INI")
        with open(ini, "w") as f:
            f.write(ini_text(device, "False"))
        kelvane = subprocess.Popen([args.kelvane, "--headless", "--ini", ini], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        control = os.path.join(runtime, "kelvane", "control")
        try:
            deadline = time.monotonic() + 20
            while not os.path.exists(control):
                if time.monotonic() > deadline or kelvane.poll() is not None:
                    raise RuntimeError("kelvane did not serve its control socket")
                time.sleep(0.02)

            command = []
            for _ in range(args.sends):
                began = time.perf_counter()
                done = subprocess.run([args.kelvane, "--send", "18 04 FF 02 01 E0"], env=env,
                                      capture_output=True)
                at = read_frame(master)
                if done.returncode != 0:
                    raise RuntimeError(done.stderr.decode())
                command.append(at - began)
            summary("command", command)

            alone = []
            for _ in range(args.sends):
                began = time.perf_counter()
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
                    s.connect(control)
                    s.sendall(b"send 18 04 FF 02 01 E0\n")
                    at = read_frame(master)
                    if s.recv(64) != b"ok\n":
                        raise RuntimeError("not answered ok")
                alone.append(at - began)
            summary("socket", alone)
        finally:
            kelvane.terminate()
            kelvane.wait(10)

        with open(ini, "w") as f:
            f.write(ini_text(device, "True"))
        starts = []
        # Held open between the programs: a pseudo-terminal without its other side fails reads.
        keep = os.open(device, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(keep)
        try:
            for _ in range(args.starts):
                began = time.perf_counter()
                kelvane = subprocess.Popen([args.kelvane, "--headless", "--ini", ini], env=env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    starts.append(read_frame(master) - began)
                finally:
                    kelvane.terminate()
                    kelvane.wait(10)
            summary("start", starts)
        finally:
            os.close(keep)
            os.close(master)


if __name__ == "__main__":
    sys.exit(main())
