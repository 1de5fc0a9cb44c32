"""A program under test, started with its standard output and error read as they come, the
bytes a pseudo-terminal's far side receives, and a busy bus on that side. Shared by the
end-to-end tests."""
import os
import select
import signal
import subprocess
import threading
import time
import tty


def open_bus():
    """A pseudo-terminal standing in for the bus: its far side, raw, and the name of the
    device the program opens (closed here: the program opens it by name)."""
    master, slave = os.openpty()
    device = os.ttyname(slave)
    tty.setraw(master)
    os.close(slave)
    return master, device


class RunningProgram:
    """The program of `argv`, its output gathered in `out` and `err`."""

    def __init__(self, argv, env=None):
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=dict(os.environ, **(env or {})))
        self.out = b""
        self.err = b""

    def read_until(self, needle, timeout):
        """Reads output until `needle` appears in it or `timeout` seconds pass; True if it did."""
        deadline = time.monotonic() + timeout
        while needle not in self.out + self.err and time.monotonic() < deadline:
            ready, _, _ = select.select([self.proc.stdout, self.proc.stderr], [], [], 0.1)
            for stream in ready:
                chunk = os.read(stream.fileno(), 65536)
                if stream is self.proc.stdout:
                    self.out += chunk
                else:
                    self.err += chunk
        return needle in self.out + self.err

    def finish(self, timeout=15):
        """Waits for the end (killing it after `timeout` seconds); the exit status."""
        try:
            out, err = self.proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
        self.out += out
        self.err += err
        return self.proc.returncode

    def stop(self, sig=signal.SIGTERM, timeout=10):
        """The signal `sig` if it still runs, then finish within `timeout` seconds."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        return self.finish(timeout)


def read_bytes(fd, count, timeout):
    """Up to `count` bytes from `fd` within `timeout` seconds."""
    data = b""
    deadline = time.monotonic() + timeout
    while len(data) < count and time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            data += os.read(fd, 4096)
    return data


class BusyBus:
    """While in use, a byte every 5 ms written to `fd`: a bus that never leaves a gap of
    10 ms or more (a busy bus in contention mode Soft)."""

    def __init__(self, fd):
        self.fd = fd
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.talk)

    def talk(self):
        while not self.stop.is_set():
            os.write(self.fd, b"\x00")
            time.sleep(0.005)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()
