#!/usr/bin/python3
"""The real kelvane --headless, measured as a user runs it, against a pseudo-terminal standing
in for the bus:

  startup    time from starting the program to ready (the switched line set, the last step),
             200 definitions, no target window
  reply      processor time during a reply wait in mode Soft while the bus stays busy (a byte
             every 5 ms), and how long the wait lasted
  traffic    processor time over a stretch of realistic traffic (about 224 bytes a second, with
             replies and keystrokes), and how many of its messages were dispatched
  pairs      the same message twice, 2 ms apart, where the message asks for a reply
  flood      bytes written at pseudo-terminal speed: the largest resident size, and the bytes
             the program reported lost
  stop       time from SIGTERM to the end of the program: idle, while loading 20,000
             definitions, and during a reply wait
  reconnect  the device unplugged, and back as a new node behind the same link 1.5 s later:
             time from the node reappearing to the first frame dispatched
  window     the program with its window on Xvfb, logging: the frames a second it logs when
             flooded with them, and the processor time at 100 frames a second (the log
             cycling through its 1,000 lines); with --wine-exe KELVANE_EXE, kelvane.exe's
             window under Wine too (window_wine), measured the same way, with the Wine
             server's processor time beside the program's; with --wine-baseline
             KELVANE_EXE, another kelvane.exe (an older one) is measured in turn with it,
             run for run, so that both see the same load. --no-log runs the window figures
             with nothing logged (LogMode=False): the receive path alone

With --floor FLOOR_BIN, the floor (bench/floor.cc, the least such a program must do) runs
beside kelvane on a pseudo-terminal of its own, fed the same bytes at the same moments, and
these figures are printed side by side with their ratio:

  latency    last byte of a frame -> its log line on standard output, p50 and p99
  load       a stretch of realistic traffic (as in traffic): processor time per byte, and
             wake-ups (context switches) and system calls per byte
  busywait   processor time during a reply wait while the bus stays busy (as in reply)

With --baseline KELVANE_BIN, another build of kelvane (an older one) runs as a third beside
them on the same bytes, its figures printed with their ratio to the floor's.

Each figure is the median of --runs runs. --quick makes every stretch short, for a smoke run.
Usage: runtime_bench.py KELVANE_BIN [--floor FLOOR_BIN [--baseline KELVANE_BIN]]
       [--wine-exe KELVANE_EXE [--wine WINE] [--wine-baseline KELVANE_EXE]] [--no-log]
       [--quick] [--runs N] [--only NAME,...]
"""
import argparse
import os
import pty
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import tty

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
BYTE_S = 11 / 9600  # one byte on the bus at 9600 baud with parity


def checksum(frame):
    x = 0
    for b in frame:
        x ^= b
    return x


def frame(source, dest, data):
    body = bytes([source, len(data) + 2, dest]) + bytes(data)
    return body + bytes([checksum(body)])


BUTTON = frame(0x50, 0x68, [0x32, 0x11])      # asks for a reply
KEYS = frame(0x50, 0x68, [0x3B, 0x01])        # keystrokes
NOISE = frame(0x80, 0xBF, [0x19, 0x00, 0x00])  # traffic no template covers
ACK = frame(0x68, 0x50, [0x02, 0x00])
PLAIN = frame(0x50, 0x68, [0x3B, 0x21])       # only logged


def configuration(device, definitions, soft_delay=20, com_port=None, log=True):
    """The INI file; with com_port, the port is that COM port (kelvane.exe) and not device;
    without log, nothing is logged (LogMode=False)."""
    port = ["ComPort=%d" % com_port] if com_port else ["ComPort=1", "ComDevice=" + device]
    # Shown, not minimised: the window's figures are those of a window that paints.
    ini = ["[Settings]", "SetVisible=True", "SetMinimized=False", "LogMode=%s" % log] + port + [
           "ContentionManagement=0",
           "InterMsgDelay=%d" % soft_delay, "SwitchedLine=1", "IBusIdleTime=5",
           "ProcessEvents=True", "UrgentReboot=Reboot", "AppForceForeground=Raise",
           "[IBusIdsDefine]", "Idle=1", "Button=2", "Keys=3", "Ack=4", "Reboot=5", "Raise=6",
           "Plain=7"]
    for k in range(max(0, definitions - 6)):
        ini.append("Filler%d=%d" % (k, 7 + k % 240))
    ini += ["[ID:Button]", "Label=Button", "MsgTemplate=" + BUTTON.hex().upper(),
            "Parse=True", "ReplyMsgId=Ack",
            "[ID:Keys]", "Label=Keys", "MsgTemplate=" + KEYS.hex().upper(), "Parse=True",
            "KeyboardMap={RIGHT}",
            "[ID:Ack]", "Label=Ack", "MsgTemplate=" + ACK.hex().upper(),
            "[ID:Plain]", "Label=Plain", "MsgTemplate=" + PLAIN.hex().upper(), "Parse=True"]
    for k in range(max(0, definitions - 6)):
        ini += ["[ID:Filler%d]" % k, "Label=Filler %d" % k,
                "MsgTemplate=C804%04X%02X" % (k & 0xFFFF, k & 0xFF), "Parse=True",
                "KeyboardMap={F5}"]
    return "\r\n".join(ini) + "\r\n"


class Run:
    """kelvane --headless on a pseudo-terminal, with its output gathered."""

    def __init__(self, binary, definitions=10, soft_delay=20, link=False, floor=False,
                 display=None, wine=None, log=True):
        self.master, slave = pty.openpty()
        tty.setraw(slave)
        self.device = os.ttyname(slave)
        self.slave = slave  # kept open so that the device stays while kelvane opens it
        self.folder = tempfile.mkdtemp(prefix="kelvane-bench-")
        if link:
            self.link = os.path.join(self.folder, "bus")
            os.symlink(self.device, self.link)
            self.device = self.link
        self.ini = os.path.join(self.folder, "KELVANE.INI")
        with open(self.ini, "w", newline="") as f:
            f.write(configuration(self.device, definitions, soft_delay,
                                  com_port=WINE_COM_PORT if wine else None, log=log))
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.started = time.monotonic()
        argv = [binary, self.device, self.ini] if floor else [binary, "--headless", "--ini", self.ini]
        self.ready = FLOOR_READY if floor else READY
        if display:
            argv.remove("--headless")
            env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb")
        if wine:
            # The prefix sees the pseudo-terminal as its COM port.
            link = os.path.join(wine.prefix, "dosdevices", "com%d" % WINE_COM_PORT)
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(self.device, link)
            argv = [wine.command, binary, "--ini", "Z:" + os.path.realpath(self.ini).replace(
                "/", "\\")]
            env.update(wine.env)
        self.proc = subprocess.Popen(argv,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        self.out = b""
        self.err = b""
        self.replies = b""

    def pump(self, timeout):
        """Reads what is there (output and replies on the bus) for up to timeout seconds."""
        streams = [self.proc.stdout, self.proc.stderr]
        if self.master is not None:
            streams.append(self.master)
        ready, _, _ = select.select(streams, [], [], timeout)
        for stream in ready:
            fd = stream if isinstance(stream, int) else stream.fileno()
            try:
                chunk = os.read(fd, 1 << 16)
            except OSError:
                chunk = b""
            if stream is self.proc.stdout:
                self.out += chunk
            elif stream is self.proc.stderr:
                self.err += chunk
            else:
                self.replies += chunk

    def wait_for(self, needle, timeout):
        deadline = time.monotonic() + timeout
        while needle not in self.out + self.err and time.monotonic() < deadline:
            if self.proc.poll() is not None:
                self.pump(0)
                break
            self.pump(0.01)
        return needle in self.out + self.err

    def wakeups(self):
        """Context switches of every thread: the times the program went to sleep and woke."""
        total = 0
        for task in os.listdir("/proc/%d/task" % self.proc.pid):
            try:
                with open("/proc/%d/task/%s/status" % (self.proc.pid, task)) as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt", "nonvoluntary_ctxt")):
                            total += int(line.split()[1])
            except OSError:
                pass
        return total

    def cpu_ns(self):
        """Processor time of every thread, in nanoseconds, from the scheduler's own count."""
        total = 0
        for task in os.listdir("/proc/%d/task" % self.proc.pid):
            try:
                with open("/proc/%d/task/%s/schedstat" % (self.proc.pid, task)) as f:
                    total += int(f.read().split()[0])
            except OSError:
                pass
        return total

    def cpu(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS

    def rss_mb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return 0

    def send(self, data, pace=True):
        for b in data:
            os.write(self.master, bytes([b]))
            if pace:
                time.sleep(BYTE_S)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)


READY = b"Switched Line: RTS LOW"
FLOOR_READY = b"Floor ready"


def bench_startup(binary, quick):
    run = Run(binary, definitions=200)
    try:
        if not run.wait_for(READY, 10):
            raise RuntimeError("not ready: " + (run.err + run.out).decode(errors="replace"))
        return {"startup_ms": (time.monotonic() - run.started) * 1000}
    finally:
        run.stop()


def bench_reply(binary, quick):
    run = Run(binary, soft_delay=20)
    try:
        run.wait_for(READY, 10)
        time.sleep(0.1)
        cpu0 = run.cpu()
        t0 = time.monotonic()
        run.send(BUTTON)
        # A byte every 5 ms keeps the bus busy past the 5-s limit.
        end = t0 + (1.5 if quick else 6.0)
        while time.monotonic() < end and b"Reply was" not in run.out:
            os.write(run.master, NOISE[:1])
            run.pump(0.005)
        waited = time.monotonic() - t0
        used = run.cpu() - cpu0
        return {"reply_wait_cpu_percent": 100 * used / waited, "reply_wait_s": waited,
                "reply_sent": b"Reply was" in run.out}
    finally:
        run.stop()


def bench_traffic(binary, quick):
    run = Run(binary)
    try:
        run.wait_for(READY, 10)
        time.sleep(0.2)
        seconds = 3 if quick else 60
        cpu0 = run.cpu()
        t0 = time.monotonic()
        sent = {"Button": 0, "Keys": 0}
        # About 224 bytes a second: a frame every 30 ms or so, one in four a button, one in
        # four keystrokes, the rest noise, bytes paced at the bus rate.
        i = 0
        while time.monotonic() - t0 < seconds:
            kind = ("Button", "Keys", None, None)[i % 4]
            data = BUTTON if kind == "Button" else KEYS if kind == "Keys" else NOISE
            if kind:
                sent[kind] += 1
            run.send(data)
            run.pump(0.03)
            i += 1
        time.sleep(0.5)
        run.pump(0.1)
        elapsed = time.monotonic() - t0
        used = run.cpu() - cpu0
        got = {k: run.out.count(b"Process Msg %s (" % k.encode()) for k in sent}
        lost = sum(sent.values()) - sum(got.values())
        return {"traffic_cpu_percent": 100 * used / elapsed, "traffic_messages": sum(sent.values()),
                "traffic_lost": lost}
    finally:
        run.stop()


def bench_pairs(binary, quick):
    run = Run(binary, soft_delay=20)
    try:
        run.wait_for(READY, 10)
        pairs = 5 if quick else 30
        for _ in range(pairs):
            run.send(BUTTON)
            time.sleep(0.002)
            run.send(BUTTON)
            deadline = time.monotonic() + 0.3
            while time.monotonic() < deadline:
                run.pump(0.01)
        time.sleep(0.3)
        run.pump(0.1)
        return {"pairs_logged": run.out.count(b"Process Msg Button ("), "pairs_sent": 2 * pairs}
    finally:
        run.stop()


def bench_flood(binary, quick):
    run = Run(binary)
    try:
        run.wait_for(READY, 10)
        seconds = 3 if quick else 60
        block = NOISE * 400
        t0 = time.monotonic()
        peak = 0.0
        written = 0
        while time.monotonic() - t0 < seconds:
            try:
                written += os.write(run.master, block)
            except BlockingIOError:
                pass
            run.pump(0)
            peak = max(peak, run.rss_mb())
        run.pump(0.5)
        lost = 0
        for line in run.err.splitlines():
            if b"bytes lost" in line:
                lost += int(line.split(b"overflow: ")[1].split()[0])
        return {"flood_peak_rss_mb": peak, "flood_bytes_written": written,
                "flood_rate_x_bus": written / seconds / (9600 / 11),
                "flood_reported_lost": lost}
    finally:
        run.stop()


def stop_after(run, ready_needle, delay):
    if ready_needle:
        run.wait_for(ready_needle, 30)
    time.sleep(delay)
    t0 = time.monotonic()
    run.proc.send_signal(signal.SIGTERM)
    run.proc.wait(timeout=30)
    return (time.monotonic() - t0) * 1000


def bench_stop(binary, quick):
    figures = {}
    run = Run(binary)
    try:
        figures["stop_idle_ms"] = stop_after(run, READY, 0.2)
    finally:
        run.stop()
    run = Run(binary, definitions=20000)
    try:
        figures["stop_loading_ms"] = stop_after(run, None, 0.15)
        figures["stop_loading_ready_before"] = READY in run.err
    finally:
        run.stop()
    run = Run(binary, soft_delay=20)
    try:
        run.wait_for(READY, 10)
        run.send(BUTTON)
        os.write(run.master, NOISE[:1])  # the bus stays busy: the reply waits
        figures["stop_reply_wait_ms"] = stop_after(run, None, 0.1)
    finally:
        run.stop()
    return figures


def bench_reconnect(binary, quick):
    run = Run(binary, link=True)
    try:
        run.wait_for(READY, 10)
        os.close(run.slave)
        os.close(run.master)  # unplugged
        run.master = run.slave = None
        if not run.wait_for(b"lost (", 5):
            raise RuntimeError("the loss was not reported: " + run.err.decode(errors="replace"))
        time.sleep(1.5)
        run.master, run.slave = pty.openpty()
        tty.setraw(run.slave)
        os.symlink(os.ttyname(run.slave), run.link + ".new")
        t0 = time.monotonic()
        os.replace(run.link + ".new", run.link)
        before = run.out.count(b"Process Msg Button (")
        while run.out.count(b"Process Msg Button (") == before and time.monotonic() - t0 < 10:
            run.send(BUTTON, pace=False)
            run.pump(0.02)
        return {"reconnect_to_first_frame_ms": (time.monotonic() - t0) * 1000}
    finally:
        run.stop()


class SystemCalls:
    """Counts the system calls of a running process (every thread) with perf, if it can."""

    def __init__(self, pid):
        try:
            self.proc = subprocess.Popen(
                ["perf", "stat", "-x,", "-e", "raw_syscalls:sys_enter", "-p", str(pid)],
                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        except OSError:
            self.proc = None
        time.sleep(0.2)  # perf attaches

    def stop(self):
        if self.proc is None:
            return float("nan")
        self.proc.send_signal(signal.SIGINT)
        _, err = self.proc.communicate(timeout=10)
        for line in err.decode(errors="replace").splitlines():
            fields = line.split(",")
            if len(fields) > 2 and "raw_syscalls:sys_enter" in fields[2] and fields[0].isdigit():
                return int(fields[0])
        return float("nan")


class Side:
    """kelvane and the floor, each on its own pseudo-terminal, fed the same bytes; with a
    baseline (another build of kelvane), it too, as a third."""

    def __init__(self, binary, floor_binary, baseline=None, **options):
        self.runs = [Run(binary, **options), Run(floor_binary, floor=True, **options)]
        self.names = ["kelvane", "floor"]
        if baseline:
            self.runs.append(Run(baseline, **options))
            self.names.append("baseline")
        for run in self.runs:
            if not run.wait_for(run.ready, 10):
                raise RuntimeError("not ready: " + (run.err + run.out).decode(errors="replace"))
        self.turn = 0

    def write(self, data):
        # Who is written first alternates, so that neither is always a few microseconds ahead.
        self.turn ^= 1
        for run in (self.runs if self.turn else self.runs[::-1]):
            os.write(run.master, data)

    def send(self, data):
        for b in data:
            self.write(bytes([b]))
            time.sleep(BYTE_S)

    def pump(self, timeout):
        for run in self.runs:
            run.pump(timeout / len(self.runs))

    def stop(self):
        for run in self.runs:
            run.stop()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def side_latency(binary, floor_binary, quick, baseline=None):
    side = Side(binary, floor_binary, baseline)
    try:
        time.sleep(0.2)
        needle = b"Process Msg Keys ("
        latencies = [[] for _ in side.runs]
        for _ in range(40 if quick else 300):
            before = [run.out.count(needle) for run in side.runs]
            side.send(KEYS[:-1])
            side.write(KEYS[-1:])
            t0 = time.monotonic()
            seen = [None for _ in side.runs]
            while None in seen and time.monotonic() - t0 < 1:
                streams = {run.proc.stdout.fileno(): k for k, run in enumerate(side.runs)
                           if seen[k] is None}
                ready, _, _ = select.select(list(streams), [], [], 0.1)
                now = time.monotonic()
                for fd in ready:
                    k = streams[fd]
                    side.runs[k].out += os.read(fd, 1 << 16)
                    if side.runs[k].out.count(needle) > before[k]:
                        seen[k] = now - t0
            for k in range(len(side.runs)):
                if seen[k] is not None:
                    latencies[k].append(seen[k] * 1000)
            side.pump(0.03)
        figures = {}
        for k, who in enumerate(side.names):
            figures["latency_p50_ms " + who] = percentile(latencies[k], 0.5)
            figures["latency_p99_ms " + who] = percentile(latencies[k], 0.99)
        return figures
    finally:
        side.stop()


def side_load(binary, floor_binary, quick, baseline=None):
    side = Side(binary, floor_binary, baseline)
    try:
        time.sleep(0.2)
        seconds = 3 if quick else 60
        counters = [SystemCalls(run.proc.pid) for run in side.runs]
        cpu0 = [run.cpu_ns() for run in side.runs]
        wake0 = [run.wakeups() for run in side.runs]
        t0 = time.monotonic()
        sent = 0
        i = 0
        # About 220 bytes a second: a frame every 29.5 ms, one in four a button (a reply), one
        # in four keystrokes, the rest noise, bytes paced at the bus rate.
        while time.monotonic() - t0 < seconds:
            data = (BUTTON, KEYS, NOISE, NOISE)[i % 4]
            side.send(data)
            sent += len(data)
            i += 1
            while time.monotonic() < t0 + i * 0.0295:
                side.pump(0.005)
        time.sleep(0.5)
        side.pump(0.1)
        elapsed = time.monotonic() - t0
        cpu = [(run.cpu_ns() - c) / 1e9 for run, c in zip(side.runs, cpu0)]
        wakes = [run.wakeups() - w for run, w in zip(side.runs, wake0)]
        calls = [counter.stop() for counter in counters]
        figures = {}
        for k, who in enumerate(side.names):
            figures["load_cpu_us_per_byte " + who] = cpu[k] * 1e6 / sent
            figures["load_cpu_percent " + who] = 100 * cpu[k] / elapsed
            figures["load_wakeups_per_byte " + who] = wakes[k] / sent
            figures["load_syscalls_per_byte " + who] = calls[k] / sent
        figures["load_bytes_per_s"] = sent / elapsed
        return figures
    finally:
        side.stop()


def side_busywait(binary, floor_binary, quick, baseline=None):
    side = Side(binary, floor_binary, baseline, soft_delay=20)
    try:
        time.sleep(0.2)
        cpu0 = [run.cpu_ns() for run in side.runs]
        t0 = time.monotonic()
        side.send(BUTTON)
        # A byte every 5 ms keeps the bus busy: both wait their 5 s (less with --quick).
        end = t0 + (1.5 if quick else 4.5)
        while time.monotonic() < end:
            side.write(NOISE[:1])
            side.pump(0.005)
        waited = time.monotonic() - t0
        cpu = [(run.cpu_ns() - c) / 1e9 for run, c in zip(side.runs, cpu0)]
        return {"busywait_cpu_percent " + who: 100 * cpu[k] / waited
                for k, who in enumerate(side.names)}
    finally:
        side.stop()


SIDE_BENCHES = {"latency": side_latency, "load": side_load, "busywait": side_busywait}


def print_side(medians):
    """The figures of kelvane and the floor on one line each, with their ratio; and those of
    the baseline with its ratio to the floor, when there is one."""
    baseline = any(key.endswith(" baseline") for key in medians)
    print("%-28s %10s %10s %8s" % ("figure (medians)", "kelvane", "floor", "ratio") +
          (" %10s %8s" % ("baseline", "ratio") if baseline else ""))
    for key in medians:
        if not key.endswith(" kelvane"):
            if " " not in key:
                print("%-28s %10.2f" % (key, medians[key]))
            continue
        name = key[:-len(" kelvane")]
        ours, floor = medians[key], medians[name + " floor"]
        line = "%-28s %10.3f %10.3f %7.2fx" % (name, ours, floor,
                                               ours / floor if floor else float("nan"))
        if baseline:
            base = medians[name + " baseline"]
            line += " %10.3f %7.2fx" % (base, base / floor if floor else float("nan"))
        print(line)


def start_xvfb():
    """An Xvfb of its own, on the display it picks; None where there is none."""
    read, write = os.pipe()
    try:
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], pass_fds=[write],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        os.close(read)
        os.close(write)
        return None, None
    os.close(write)
    ready, _, _ = select.select([read], [], [], 10)
    number = os.read(read, 64).decode().strip() if ready else ""
    os.close(read)
    if not number:
        xvfb.kill()
        xvfb.wait()
        return None, None
    return xvfb, ":" + number


WINE_COM_PORT = 3


class WineDesktop:
    """A Wine prefix of its own, made once, on an Xvfb of its own, with one Wine server kept
    for its life (whose processor time counts beside the program's: it carries the window
    messages)."""

    def __init__(self, command, display):
        self.command = command
        self.prefix = tempfile.mkdtemp(prefix="kelvane-bench-wine-")
        self.env = dict(os.environ, DISPLAY=display, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, env=self.env)
        subprocess.run(["wineserver", "-p"], check=True, timeout=60, **quiet)
        subprocess.run([command, "wineboot", "-i"], check=True, timeout=300, **quiet)

    def server_cpu_ns(self):
        """Processor time of this prefix's Wine server."""
        total = 0
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/comm" % pid) as f:
                    if not f.read().startswith("wineserver"):
                        continue
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if ("WINEPREFIX=" + self.prefix).encode() not in f.read().split(b"\0"):
                        continue
                for task in os.listdir("/proc/%s/task" % pid):
                    with open("/proc/%s/task/%s/schedstat" % (pid, task)) as f:
                        total += int(f.read().split()[0])
            except OSError:
                pass
        return total

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60)
        subprocess.run(["rm", "-rf", self.prefix])


def bench_window(binary, quick, wine=None, log=True):
    """The window's figures; with wine (the wine command and kelvane.exe), kelvane.exe's
    window under Wine instead of the Qt one; without log, with nothing logged."""
    xvfb, display = start_xvfb()
    if xvfb is None:
        print("window: SKIPPED, Xvfb could not start")
        return {}
    desktop = None
    if wine:
        desktop = WineDesktop(wine[0], display)
        binary = wine[1]
    try:
        return window_figures(Run(binary, display=display, wine=desktop, log=log), quick,
                              desktop)
    finally:
        if desktop:
            desktop.close()
        xvfb.terminate()
        xvfb.wait()


def window_figures(run, quick, desktop):
    server_cpu = desktop.server_cpu_ns if desktop else (lambda: 0)

    def replied(timeout):
        """Sends a button and waits for its reply: everything before it has been handled."""
        before = run.replies.count(ACK)
        run.send(BUTTON, pace=False)
        deadline = time.monotonic() + timeout
        while run.replies.count(ACK) == before and time.monotonic() < deadline:
            run.pump(0.01)
        return run.replies.count(ACK) > before

    try:
        # The port flushes what came before it opened: asked again until it answers.
        started = time.monotonic()
        while not replied(1) and time.monotonic() - started < (60 if desktop else 15):
            pass
        if not run.replies:
            raise RuntimeError("the window program did not answer: " +
                               run.err.decode(errors="replace"))
        # Flooded with frames: how many a second the window logs.
        count = 1000 if quick else 5000
        t0 = time.monotonic()
        data = PLAIN * count
        done = 0
        while done < len(data):
            try:
                done += os.write(run.master, data[done:done + 4096])
            except BlockingIOError:
                pass
            run.pump(0)
        replied(60)
        flood_s = time.monotonic() - t0
        # 100 frames a second.
        seconds = 3 if quick else 20
        cpu0 = run.cpu_ns()
        server0 = server_cpu()
        t0 = time.monotonic()
        sent = 0
        while time.monotonic() - t0 < seconds:
            run.send(PLAIN, pace=False)
            sent += 1
            while time.monotonic() < t0 + sent * 0.01:
                run.pump(0.002)
        elapsed = time.monotonic() - t0
        used = (run.cpu_ns() - cpu0) / 1e9
        figures = {"window_flood_frames_per_s": count / flood_s,
                   "window_cpu_percent_at_100_fps": 100 * used / elapsed,
                   "window_cpu_ms_per_frame": 1000 * used / sent}
        if desktop:
            server = (server_cpu() - server0) / 1e9
            figures["window_wineserver_cpu_percent_at_100_fps"] = 100 * server / elapsed
        return figures
    finally:
        run.stop()


BENCHES = {"startup": bench_startup, "reply": bench_reply, "traffic": bench_traffic,
           "pairs": bench_pairs, "flood": bench_flood, "stop": bench_stop,
           "reconnect": bench_reconnect, "window": bench_window}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--floor")
    parser.add_argument("--baseline", help="another build of kelvane, run beside the floor too")
    parser.add_argument("--wine-exe", help="kelvane.exe: the window also under Wine")
    parser.add_argument("--wine", default="wine", help="the wine command")
    parser.add_argument("--wine-baseline",
                        help="another kelvane.exe, measured in turn with --wine-exe's runs")
    parser.add_argument("--no-log", action="store_true",
                        help="window benchmarks with nothing logged (LogMode=False)")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--only")
    args = parser.parse_args()
    names = args.only.split(",") if args.only else list(BENCHES) + (
        ["window_wine"] if args.wine_exe else []) + (list(SIDE_BENCHES) if args.floor else [])
    for name in names:
        if name == "window_wine":
            # With a baseline, the two programs take turns, so that both see the same load.
            # Wine is given the program by its full path.
            programs = [("wine", os.path.abspath(args.wine_exe))] + (
                [("wine-baseline", os.path.abspath(args.wine_baseline))]
                if args.wine_baseline else [])
            results = {label: [] for label, _ in programs}
            for _ in range(args.runs):
                for label, exe in programs:
                    results[label].append(bench_window(None, args.quick, wine=(args.wine, exe),
                                                       log=not args.no_log))
            for label, _ in programs:
                runs = results[label]
                for key in runs[0]:
                    print("%s %-23s %10.2f   (median of %d: %s)" % (
                        label, key, statistics.median([r[key] for r in runs]), len(runs),
                        ", ".join("%.2f" % r[key] for r in runs)))
            sys.stdout.flush()
            continue
        if name in SIDE_BENCHES:
            results = [SIDE_BENCHES[name](args.binary, args.floor, args.quick, args.baseline)
                       for _ in range(args.runs)]
            for key in results[0]:
                print("%-28s (%d runs: %s)" % (key, len(results), ", ".join(
                    "%.3f" % r[key] for r in results)))
            print_side({key: statistics.median([r[key] for r in results])
                        for key in results[0]})
            sys.stdout.flush()
            continue
        if name == "window" and args.no_log:
            results = [bench_window(args.binary, args.quick, log=False) for _ in range(args.runs)]
        else:
            results = [BENCHES[name](args.binary, args.quick) for _ in range(args.runs)]
        for key in results[0]:
            values = [r[key] for r in results]
            if isinstance(values[0], bool):
                print("%-28s %s" % (key, values))
            else:
                print("%-28s %10.2f   (median of %d: %s)" % (
                    key, statistics.median(values), len(values),
                    ", ".join("%.2f" % v for v in values)))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
