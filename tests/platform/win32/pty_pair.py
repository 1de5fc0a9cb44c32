#!/usr/bin/python3
"""Joins two pseudo-terminals with a relay and links them into a Wine prefix as two COM
ports, so that a Windows program under Wine can talk to itself over a serial line: whatever
is written to one port arrives on the other. Then runs the command, with KELVANE_TEST_PORT
and KELVANE_TEST_BUS naming the two ports, and exits with its status.

Usage: pty_pair.py --prefix WINEPREFIX COMa COMb -- COMMAND...
"""
import argparse
import os
import select
import subprocess
import sys
import threading
import tty


def relay(masters, stop_read):
    a, b = masters
    while True:
        ready, _, _ = select.select([a, b, stop_read], [], [])
        if stop_read in ready:
            return
        for source in ready:
            target = b if source == a else a
            try:
                data = os.read(source, 65536)
            except OSError:
                continue
            view = memoryview(data)
            while view:
                try:
                    view = view[os.write(target, view):]
                except BlockingIOError:
                    select.select([], [target], [], 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("ports", nargs=2)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    dosdevices = os.path.join(args.prefix, "dosdevices")
    if not os.path.isdir(dosdevices):
        print(f"pty_pair: no Wine prefix at {args.prefix}", file=sys.stderr)
        return 2
    masters, slaves, links = [], [], []
    for port in args.ports:
        master, slave = os.openpty()
        # Raw from the start, and kept open here, so that nothing is echoed or translated
        # before Wine sets the line up and the terminal does not hang up between two opens.
        tty.setraw(slave)
        link = os.path.join(dosdevices, port.lower())
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.ttyname(slave), link)
        masters.append(master)
        slaves.append(slave)
        links.append(link)
    stop_read, stop_write = os.pipe()
    thread = threading.Thread(target=relay, args=(masters, stop_read), daemon=True)
    thread.start()
    env = dict(os.environ, KELVANE_TEST_PORT=args.ports[0], KELVANE_TEST_BUS=args.ports[1])
    try:
        status = subprocess.call(command, env=env)
    finally:
        os.write(stop_write, b"x")
        thread.join(5)
        for link in links:
            if os.path.lexists(link):
                os.remove(link)
    return status


if __name__ == "__main__":
    sys.exit(main())
