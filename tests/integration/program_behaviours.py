"""What the program does for a user on every platform, one test a behaviour: frames written
to the bus give the expected log lines on standard output and the expected reply bytes on the
bus, and a stop request ends it with status 0; a broken INI gives its exact message and status
1; the window without a display says what to run instead; a relative INI path is named in
full; --check prints the table or the first error with its hint. Mixed into a TestCase with a
runner of tests/support/program_runners.py, which says how the program runs."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from kelvane_ini import PING, bus_ini, merged  # noqa: E402
from running_program import read_bytes  # noqa: E402

SEPARATOR = "-" * 75


class ProgramBehaviours:
    def bus(self, **settings):
        """The bus INI on this runner's port, with changed settings."""
        return bus_ini(settings=merged(self.bus_settings, settings))

    def test_frames_give_log_lines_and_replies_and_a_stop_request_ends_it(self):
        kelvane = self.start_headless(self.ini_argument(self.write_ini(self.bus())))
        try:
            self.assertTrue(kelvane.read_until(b"Serial Port: " + self.port_label.encode(),
                                               self.start_s), kelvane.err)
            # A pseudo-terminal has no RTS: the label shows what was asked all the same.
            self.assertTrue(kelvane.read_until(b"Switched Line: RTS LOW", self.step_s),
                            kelvane.err)
            self.assertNotIn(b"Error Opening COM port", kelvane.err)
            time.sleep(0.3)
            os.write(self.master, bytes.fromhex("50046832111F"))
            self.assertTrue(kelvane.read_until(b"Keystrokes", self.step_s), kelvane.out)
            os.write(self.master, bytes.fromhex("6803180172"))
            reply = read_bytes(self.master, 6, self.step_s)
            self.assertEqual(reply.hex().upper(), "180468020076")
            self.assertTrue(kelvane.read_until(b"Reply was Pong (Status reply)", self.step_s),
                            kelvane.out)
        finally:
            status = self.stop(kelvane)
        lines = kelvane.out.decode().splitlines()
        start = lines.index("Process Msg Volume (Volume up)")
        # Without a display (an X display, Wine's desktop) the keystrokes cannot be typed,
        # and the log says so.
        self.assertIn(lines[start + 1], ("Keystrokes were {UP}", "Keystrokes failed {UP}"))
        self.assertEqual(lines[start + 2], SEPARATOR)
        self.assertEqual(lines[start + 3:start + 6],
                         ["Process Msg Ping (Status request)", "Reply was Pong (Status reply)",
                          SEPARATOR])
        err = kelvane.err.decode()
        self.assertIn("Contention: Soft", err)
        self.assertIn("Shutdown: 5 mn", err)
        self.assertEqual(status, 0, err)

    def test_broken_ini_gives_the_exact_message_and_status_1(self):
        broken = bus_ini(settings=self.bus_settings,
                         definitions={"Ping": merged(PING, {"ReplyMsgId": "Nobody"})})
        path = self.ini_argument(self.write_ini(broken))
        proc = self.run_program(["--headless", "--ini", path])
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn("ERROR ! Reply Msg ID Nobody not defined in " + path,
                      proc.stderr.decode().splitlines())
        self.assertEqual(proc.stdout, b"")

    def test_the_window_without_a_display_says_so(self):
        proc = self.run_program(["--ini", self.ini_argument(self.write_ini(self.bus()))],
                        without_display=True)
        self.assertEqual(proc.returncode, 3)
        self.assertIn(b"run kelvane --headless", proc.stderr)

    def test_a_relative_ini_path_is_shown_in_full(self):
        self.write_ini("[Settings]\n")
        proc = self.run_program(["--check", "--ini", "KELVANE.INI"], cwd=self.dir.name)
        self.assertEqual(proc.returncode, 1)
        full = self.ini_argument(os.path.join(os.path.realpath(self.dir.name), "KELVANE.INI"))
        self.assertIn("ERROR ! No valid COM port in " + full, proc.stderr.decode().splitlines())

    def test_check_prints_the_table_or_the_first_error(self):
        path = self.ini_argument(self.write_ini(self.bus()))
        proc = self.run_program(["--check", "--ini", path])
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("Ping    3   6803180172", proc.stdout.decode())
        for broken, message in [
            (self.bus(ComPort=-4), "ERROR ! No valid COM port in "),
            (bus_ini(settings=self.bus_settings, ids={"Idle": -2}),
             "ERROR ! Id Idle has no id value in "),
            (self.bus(InterMsgDelay="x"),
             'ERROR ! Invalid value "x" for InterMsgDelay in section [Settings] in '),
        ]:
            path = self.ini_argument(self.write_ini(broken))
            proc = self.run_program(["--check", "--ini", path])
            self.assertEqual(proc.returncode, 1)
            self.assertIn(message + path, proc.stderr.decode().splitlines())
            self.assertEqual(proc.stdout, b"")  # the hint goes with the error
        # The hint names the ports as the platform does.
        path = self.ini_argument(self.write_ini(self.bus(ComPort=-4)))
        hint = self.run_program(["--check", "--ini", path]).stderr.decode().splitlines()[-1]
        self.assertTrue(hint.startswith("hint: ComPort in [Settings]"), hint)
        self.assertIn("(COM1 is %s)" % self.com1_device, hint)
