#!/usr/bin/python3
"""kelvane.exe under Wine, loading a configuration of many definitions: the time from starting
the program to ready (the switched line reported, the last step of start-up), with --headless
and no COM port behind ComPort, as the median of --runs runs. Wine starts once beforehand and
its server is kept, so that the figure is the program's and not Wine's start-up.

Usage: wine_loading_bench.py KELVANE_EXE [--definitions N] [--runs N]
Needs wine and WINEPREFIX (an existing prefix)."""
import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

READY = b"Switched Line:"


def configuration(count):
    """`count` definitions, each with a template, keys and a reply, every tenth one a press
    with its release; CR LF, as a Windows editor writes it."""
    lines = ["[Settings]", "ComPort=5", "ContentionManagement=0", "InterMsgDelay=20",
             "IBusIdleTime=10", "LogMode=True", "UrgentReboot=M0", "AppForceForeground=M1",
             "[IBusIdsDefine]"]
    lines += ["M%d=%d" % (k, k % 256) for k in range(count)]
    for k in range(count):
        lines += ["[ID:M%d]" % k, "Label=Message %d" % k, "KeyboardMap={F5}",
                  "MsgTemplate=5004%04X01" % (k & 0xFFFF), "Parse=True",
                  "ReplyMsgId=M%d" % ((k + 7) % count)]
        if k % 10 == 0 and k + 1 < count:
            lines += ["ReleaseID=M%d" % (k + 1), "ButtonState=True"]
    return "\r\n".join(lines) + "\r\n"


def time_to_ready(wine, exe, ini):
    """Seconds from starting kelvane.exe --headless to its ready line."""
    start = time.monotonic()
    proc = subprocess.Popen([wine, exe, "--headless", "--ini", ini], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    seen = b""
    try:
        while READY not in seen:
            ready, _, _ = select.select([proc.stdout], [], [], 300)
            chunk = os.read(proc.stdout.fileno(), 65536) if ready else b""
            if not chunk:
                raise RuntimeError("no ready line: " + seen.decode(errors="replace")[-500:])
            seen += chunk
        return time.monotonic() - start
    finally:
        proc.send_signal(signal.SIGINT)  # Wine hands it to the program as Ctrl+C
        try:
            proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("--definitions", type=int, default=5000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    if not os.environ.get("WINEPREFIX"):
        print("wine_loading_bench: set WINEPREFIX to an existing prefix", file=sys.stderr)
        return 2
    wine = os.environ.get("KELVANE_WINE", "wine")
    os.environ.update(WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    # Wine's server and its services outlive these commands: they get no pipe of ours, which
    # they would hold open.
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p", "120"], check=False, **quiet)
    subprocess.run([wine, "cmd", "/c", "exit", "0"], check=True, **quiet)
    with tempfile.TemporaryDirectory() as folder:
        ini = os.path.join(folder, "KELVANE.INI")
        with open(ini, "w", newline="") as f:
            f.write(configuration(args.definitions))
        windows_ini = "Z:" + ini.replace("/", "\\")  # Wine's drive Z: is the root
        times = [time_to_ready(wine, args.exe, windows_ini) for _ in range(args.runs)]
    print("startup with %d definitions: %.2f s (median of %d: %s)" % (
        args.definitions, statistics.median(times), args.runs,
        ", ".join("%.2f" % t for t in times)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
