#!/usr/bin/python3
"""End to end, as a user runs it: kelvane --headless on a pseudo-terminal standing in for the
bus, and kelvane --send (or a plain socket client) handing it frames through the control
socket in the user's runtime folder. What reaches the far side of the terminal, the exit
status and the messages of --send, and the program's log are checked."""
import os
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from kelvane_ini import (ANNOUNCE_DEFINITION, POLL_DEFINITION, SENDS_IDS,  # noqa: E402
                         SENDS_SETTINGS, kelvane_ini, merged)
from running_program import BusyBus, RunningProgram, open_bus, read_bytes  # noqa: E402

KELVANE = os.environ.get("KELVANE_BIN", "")
ANNOUNCE = bytes.fromhex("1804FF0201E0")



def ini_text(device, delay):
    """The announce and the poll, sent on --send only."""
    return kelvane_ini(merged(SENDS_SETTINGS, {"ComDevice": device, "InterMsgDelay": delay,
                                               "ProcessEvents": None}),
                       SENDS_IDS, {"Announce": ANNOUNCE_DEFINITION, "Poll": POLL_DEFINITION})


class SendEndToEnd(unittest.TestCase):
    delay = 10  # ms of silence after which the bus counts as idle

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.runtime = os.path.join(self.dir.name, "run")
        os.mkdir(self.runtime, 0o700)
        self.socket_path = os.path.join(self.runtime, "kelvane", "control")
        self.env = {"XDG_RUNTIME_DIR": self.runtime}
        self.master, self.device = open_bus()
        self.ini = os.path.join(self.dir.name, "KELVANE.INI")
        with open(self.ini, "w") as f:
            f.write(ini_text(self.device, self.delay))
        self.kelvane = None

    def tearDown(self):
        if self.kelvane is not None:
            self.kelvane.stop()
        os.close(self.master)
        self.dir.cleanup()

    def start(self, window=False):
        mode = [] if window else ["--headless"]
        self.kelvane = RunningProgram([KELVANE, *mode, "--ini", self.ini], self.env)
        if not window:
            self.assertTrue(self.kelvane.read_until(b"Serial Port: COM1", 10), self.kelvane.err)
        # Served, not only there: a stale socket left by a crash is there before the program
        # replaces it.
        deadline = time.monotonic() + 10
        while not self.served() and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertTrue(self.served(), self.kelvane.err)
        return self.kelvane

    def served(self):
        """True when a program accepts connections on the control socket."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            try:
                s.connect(self.socket_path)
                return True
            except OSError:
                return False

    def send(self, *args, env=None):
        return subprocess.run([KELVANE, "--send", *args], capture_output=True, text=True,
                              env=dict(os.environ, **(env if env is not None else self.env)),
                              timeout=60)

    def ask(self, data, timeout=10):
        """Writes raw bytes to the socket and reads to the first line break or the end."""
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(timeout)
            s.connect(self.socket_path)
            s.sendall(data)
            answer = b""
            while b"\n" not in answer:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
            return answer.decode()

    def bus(self, count, timeout=5):
        return read_bytes(self.master, count, timeout)

    def test_frames_names_and_refusals(self):
        kelvane = self.start()
        mode = os.stat(self.socket_path).st_mode
        self.assertTrue(stat.S_ISSOCK(mode))
        self.assertEqual(stat.S_IMODE(mode), 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(self.socket_path)).st_mode), 0o700)
        for args in (["18 04 FF 02 01 E0"], ["1804ff0201"], ["announce"]):
            done = self.send(*args)
            self.assertEqual((done.returncode, done.stderr), (0, ""), args)
            self.assertEqual(self.bus(6), ANNOUNCE, args)
        bad = self.send("18 04 FF 02 01 E1")
        self.assertEqual(bad.returncode, 2)
        self.assertIn("wrong checksum E1: the right one is E0", bad.stderr)
        wild = self.send("Poll")
        self.assertEqual(wild.returncode, 1)
        self.assertIn("the MsgTemplate of Poll is not a whole frame", wild.stderr)
        self.assertEqual(self.bus(1, 0.3), b"", "a refused frame never reaches the bus")
        # The protocol without kelvane: a script's own request.
        self.assertEqual(self.ask(b"send 18 04 FF 02 01\r\n"), "ok\n")
        self.assertEqual(self.bus(6), ANNOUNCE)
        self.assertTrue(kelvane.read_until(b"Sent Announce (--send)", 5), kelvane.out)
        self.assertEqual(kelvane.stop(), 0)
        self.assertFalse(os.path.exists(self.socket_path), "the socket goes with the program")
        lines = kelvane.out.decode().splitlines()
        self.assertEqual(lines.count("Sent 18 04 FF 02 01 E0 (--send)"), 3)
        self.assertEqual(lines.count("Sent Announce (--send)"), 1)

    def test_the_window_program_serves_the_socket_too(self):
        # The window on Qt's offscreen platform (set for the whole test).
        kelvane = self.start(window=True)
        done = self.send("announce")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertEqual(self.bus(6), ANNOUNCE)
        self.assertEqual(kelvane.stop(), 0)
        self.assertFalse(os.path.exists(self.socket_path), "the socket goes with the program")

    def test_no_kelvane_and_no_runtime_folder(self):
        done = self.send("announce")
        self.assertEqual(done.returncode, 1)
        self.assertIn("no Kelvane is running for this user", done.stderr)
        env = dict(os.environ)
        env.pop("XDG_RUNTIME_DIR", None)
        done = subprocess.run([KELVANE, "--send", "announce"], capture_output=True, text=True, env=env)
        self.assertEqual(done.returncode, 1)
        self.assertIn("XDG_RUNTIME_DIR is not set", done.stderr)
        # Outside a login session the program runs as it always did: no socket, no word of it.
        kelvane = RunningProgram([KELVANE, "--headless", "--ini", self.ini],
                                 {"XDG_RUNTIME_DIR": ""})
        self.assertTrue(kelvane.read_until(b"Switched Line: No", 10), kelvane.err)
        self.assertEqual(kelvane.stop(), 0)
        self.assertNotIn(b"--send", kelvane.err)
        self.assertNotIn(b"control", kelvane.err)

    def test_a_busy_bus_holds_the_frame_back_until_the_limit(self):
        with open(self.ini, "w") as f:  # a gap of 200 ms: the chatter below never leaves one
            f.write(ini_text(self.device, 200))
        self.start()
        with BusyBus(self.master):  # a byte every 5 ms
            began = time.monotonic()
            done = self.send("announce")
            took = time.monotonic() - began
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertGreaterEqual(took, 4.9)
        self.assertLess(took, 8)
        self.assertIn(ANNOUNCE, self.bus(64, 1))

    def test_a_hundred_clients_at_once(self):
        self.start()
        results = [None] * 100

        def client(i):
            results[i] = self.ask(b"send 18 04 FF 02 01 E0\n", timeout=60)

        threads = [threading.Thread(target=client, args=(i,)) for i in range(100)]
        for t in threads:
            t.start()
        received = self.bus(600, 30)
        for t in threads:
            t.join()
        self.assertEqual(results, ["ok\n"] * 100)
        self.assertEqual(received, ANNOUNCE * 100)

    def test_bad_clients_disturb_nobody(self):
        kelvane = self.start()
        silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        silent.connect(self.socket_path)
        half = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        half.connect(self.socket_path)
        half.sendall(b"send 18 04 FF 02 01 E0")  # no line break, then gone
        half.close()
        # A mebibyte without a line break: refused with an error, the connection closed.
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as big:
            big.settimeout(10)
            big.connect(self.socket_path)
            try:
                big.sendall(b"A" * (1 << 20))
            except (BrokenPipeError, ConnectionResetError):
                pass
            answer = b""
            try:
                while True:
                    chunk = big.recv(4096)
                    if not chunk:
                        break
                    answer += chunk
            except ConnectionResetError:
                pass
        self.assertEqual(answer, b"error request longer than 1024 bytes\n")
        self.assertEqual(self.ask(b"hello\n"),
                         "error unknown request \"hello\": the requests are send HEX and name NAME\n")
        # With the silent client still connected, others are served.
        self.assertEqual(self.send("announce").returncode, 0)
        self.assertEqual(self.bus(64, 1), ANNOUNCE, "the cut request was dropped, not sent")
        silent.close()
        self.assertEqual(kelvane.stop(), 0)
        self.assertEqual(kelvane.out.decode().count("Sent"), 1)
        self.assertNotIn(b"AAAA", kelvane.out + kelvane.err)

    def test_another_user_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("SKIPPED: a client under another uid needs root to start it")
        self.start()
        probe = ("import socket,sys\n"
                 "s=socket.socket(socket.AF_UNIX)\n"
                 "try:\n s.connect(sys.argv[1])\n"
                 "except OSError as e:\n print('refused', e.strerror); sys.exit(0)\n"
                 "s.sendall(b'send 18 04 FF 02 01 E0\\n'); print(s.recv(200).decode().strip())\n")
        nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                  sys.executable, "-c", probe, self.socket_path]
        # The folder and the socket keep it out ...
        out = subprocess.run(nobody, capture_output=True, text=True, timeout=10).stdout.strip()
        self.assertEqual(out, "refused Permission denied")
        # ... and where they were opened up, the peer's uid still does.
        os.chmod(self.dir.name, 0o755)
        os.chmod(self.runtime, 0o755)
        os.chmod(os.path.dirname(self.socket_path), 0o755)
        os.chmod(self.socket_path, 0o777)
        out = subprocess.run(nobody, capture_output=True, text=True, timeout=10).stdout.strip()
        self.assertEqual(out, "error permission denied: this Kelvane takes requests from uid %d only"
                         % os.geteuid())
        self.assertEqual(self.bus(1, 0.3), b"")

    def test_a_stale_socket_is_replaced_and_a_live_one_kept(self):
        os.makedirs(os.path.dirname(self.socket_path), 0o700)
        stale = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        stale.bind(self.socket_path)  # bound, never listening: left by a crash
        stale.close()
        self.start()
        self.assertEqual(self.send("announce").returncode, 0)
        self.assertEqual(self.bus(6), ANNOUNCE)
        # A second program of the same user must not take the socket of the live one.
        second = RunningProgram([KELVANE, "--headless", "--ini", self.ini], self.env)
        try:
            self.assertTrue(second.read_until(b"another Kelvane of this user serves", 10),
                            second.err)
        finally:
            second.stop()
        self.assertTrue(os.path.exists(self.socket_path))
        self.assertEqual(self.send("announce").returncode, 0)
        self.assertEqual(self.bus(6), ANNOUNCE)


if __name__ == "__main__":
    unittest.main()
