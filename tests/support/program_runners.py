"""The two ways the end-to-end tests run the program, as a user would: the Linux kelvane, and
kelvane.exe with its console twin kelvane.com under Wine. Each is a fixture mixed into a
unittest.TestCase: it makes a scratch folder and a pseudo-terminal whose far side (`master`)
plays the bus, and says how the program is started, stopped and shown its INI file. The
behaviours themselves are written once (tests/integration/program_behaviours.py)."""
import os
import signal
import subprocess
import tempfile
import tty

from running_program import RunningProgram, open_bus
from wine_paths import windows_path


def environment(without_display):
    """This process's environment, without the variables that name a display when asked."""
    if not without_display:
        return None
    return {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


class NativeRunner:
    """kelvane (KELVANE_BIN) on the pseudo-terminal's device, named by ComDevice."""

    program = os.environ.get("KELVANE_BIN", "")
    port_label = "COM1"      # the port as the log names it
    com1_device = "/dev/ttyS0"  # what ComPort=1 stands for without ComDevice
    start_s = 10             # how long the start-up may take
    step_s = 5               # how long any later step may take
    run_timeout_s = 20

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.master, self.device = open_bus()
        self.bus_settings = {"ComPort": 1, "ComDevice": self.device}

    def tearDown(self):
        os.close(self.master)
        self.dir.cleanup()

    def write_ini(self, text, folder=None):
        path = os.path.join(folder or self.dir.name, "KELVANE.INI")
        with open(path, "w") as f:
            f.write(text)
        return path

    def ini_argument(self, path):
        """The INI file's path as the program is given it and names it."""
        return path

    def start_headless(self, ini_path, env=None):
        return RunningProgram([self.program, "--headless", "--ini", ini_path], env)

    def stop(self, program):
        """Asks the program to stop as its service manager does; its exit status."""
        return program.stop(signal.SIGTERM)

    def run_program(self, args, cwd=None, without_display=False):
        return subprocess.run([self.program] + args, capture_output=True,
                              timeout=self.run_timeout_s, cwd=cwd,
                              env=environment(without_display))


class WineRunner:
    """kelvane.exe (KELVANE_EXE) and kelvane.com (KELVANE_COM) under Wine (KELVANE_WINE) in
    WINEPREFIX, whose COM3 is the pseudo-terminal; in KELVANE_WINDOW_PREFIX too when set."""

    exe = os.environ.get("KELVANE_EXE", "")
    com = os.environ.get("KELVANE_COM", "")
    wine = os.environ.get("KELVANE_WINE", "wine")
    prefix = os.environ.get("WINEPREFIX", "")
    # A prefix for the test with the window, whose desktop lives on an X server of the test's own.
    window_prefix = os.environ.get("KELVANE_WINDOW_PREFIX", "")
    port = "com3"
    port_label = "COM3"
    com1_device = "\\\\.\\COM1"
    # Every start of a program under Wine costs a fraction of a second, the first several.
    start_s = 30
    step_s = 10
    run_timeout_s = 60

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)  # kept open: no echo before Wine sets the line up
        self.links = []
        for prefix in filter(None, [self.prefix, self.window_prefix]):
            link = os.path.join(prefix, "dosdevices", self.port)
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(os.ttyname(self.slave), link)
            self.links.append(link)
        self.bus_settings = {"ComPort": 3}

    def tearDown(self):
        for link in self.links:
            if os.path.lexists(link):
                os.remove(link)
        os.close(self.master)
        os.close(self.slave)
        self.dir.cleanup()

    def write_ini(self, text, folder=None):
        path = os.path.join(folder or self.dir.name, "KELVANE.INI")
        with open(path, "w", newline="\r\n") as f:
            f.write(text)
        return path

    def ini_argument(self, path):
        return windows_path(path)

    def start_headless(self, ini_path, env=None):
        """kelvane.com: Wine hands SIGINT as Ctrl+C only to console programs."""
        return RunningProgram([self.wine, self.com, "--headless", "--ini", ini_path], env)

    def stop(self, program):
        """Ctrl+C, as Wine hands the console program SIGINT."""
        return program.stop(signal.SIGINT, 15)

    def run_program(self, args, cwd=None, without_display=False):
        """kelvane.exe."""
        return subprocess.run([self.wine, self.exe] + args, capture_output=True,
                              timeout=self.run_timeout_s, cwd=cwd,
                              env=environment(without_display))
