#!/usr/bin/python3
"""Inside the test guest (run-guest --usb-quiet): kelvane --headless on the USB serial adapter
dispatches a frame, reports the adapter's loss on standard error when the host unplugs it,
and dispatches the next frame once the adapter is plugged in again."""
import os
import select
import subprocess
import sys
import tempfile
import time
import unittest

KELVANE = os.environ.get("KELVANE_BIN", "")
DEVICE = "/dev/ttyUSB0"
VOLUME = "50046832111F"
SLACK = 15  # seconds: software emulation is many times slower than hardware

INI = """[Settings]
SetVisible=True
LogMode=True
ComPort=1
ComDevice={device}
ContentionManagement=0
InterMsgDelay=10
SwitchedLine=1
IBusIdleTime=5
ProcessEvents=True
UrgentReboot=Reboot
AppForceForeground=Raise
[IBusIdsDefine]
Volume=2
Reboot=5
Raise=6
[ID:Volume]
Label=Volume up
MsgTemplate={volume}
Parse=True
KeyboardMap={{UP}}
[ID:Reboot]
Label=Reboot
"""


def host(request):
    """A bus-side action, carried out by run-guest on the host."""
    with open("/dev/console", "w") as console:
        console.write("\n@kelvane-vm %s\n" % request)


def wait_for_node(present, timeout):
    start = time.monotonic()
    while os.path.exists(DEVICE) != present:
        if time.monotonic() - start > timeout:
            return None
        time.sleep(0.005)
    return time.monotonic()


class Kelvane:
    """kelvane --headless, its two output streams read as they come."""

    def __init__(self, ini_path):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        self.proc = subprocess.Popen([KELVANE, "--headless", "--ini", ini_path], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.out = b""
        self.err = b""

    def read(self, seconds):
        ready, _, _ = select.select([self.proc.stdout, self.proc.stderr], [], [], seconds)
        for stream in ready:
            chunk = os.read(stream.fileno(), 65536)
            if stream is self.proc.stdout:
                self.out += chunk
            else:
                self.err += chunk

    def wait(self, done, timeout):
        deadline = time.monotonic() + timeout
        while not done() and time.monotonic() < deadline and self.proc.poll() is None:
            self.read(0.05)
        return done()

    def dispatches(self):
        return self.out.decode().splitlines().count("Process Msg Volume (Volume up)")

    def stop(self):
        self.proc.terminate()
        out, err = self.proc.communicate(timeout=SLACK)
        self.out += out
        self.err += err
        return self.proc.returncode


class HeadlessReconnect(unittest.TestCase):
    def test_the_adapter_is_lost_reported_and_used_again(self):
        self.assertIsNotNone(wait_for_node(True, SLACK), DEVICE + " never appeared")
        folder = tempfile.mkdtemp()
        ini = os.path.join(folder, "KELVANE.INI")
        with open(ini, "w") as f:
            f.write(INI.format(device=DEVICE, volume=VOLUME))
        kelvane = Kelvane(ini)
        try:
            self.assertTrue(kelvane.wait(lambda: b"Switched Line: RTS LOW" in kelvane.err, SLACK),
                            kelvane.err)
            host("usb-send " + VOLUME)
            self.assertTrue(kelvane.wait(lambda: kelvane.dispatches() == 1, SLACK), kelvane.out)

            reported = len(kelvane.err.splitlines())
            host("usb-unplug")
            self.assertIsNotNone(wait_for_node(False, SLACK), "the adapter stayed")
            lost = lambda: any(DEVICE.encode() in line
                               for line in kelvane.err.splitlines()[reported:])
            self.assertTrue(kelvane.wait(lost, SLACK),
                            "no line about the loss on standard error: %r" % kelvane.err)
            self.assertIsNone(kelvane.proc.poll(), "kelvane ended")

            host("usb-plug")
            back = wait_for_node(True, SLACK)
            self.assertIsNotNone(back, "the adapter did not come back")
            # The frame at once and again every quarter second until one is dispatched: the
            # time from the node's return to that dispatch is the reconnection figure.
            while kelvane.dispatches() < 2 and time.monotonic() - back < SLACK:
                host("usb-send " + VOLUME)
                kelvane.wait(lambda: kelvane.dispatches() >= 2, 0.25)
            self.assertGreaterEqual(kelvane.dispatches(), 2, kelvane.out)
            print("node back to frame dispatched: %.0f ms (frames resent every 250 ms)"
                  % ((time.monotonic() - back) * 1000))
        finally:
            status = kelvane.stop()
            sys.stdout.write(kelvane.err.decode(errors="replace"))
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
