#!/usr/bin/python3
"""The shipped systemd user units, run by a real user manager: the hardened headless unit
starts, reaches READY, opens its port and answers on the bus with its sandbox in force; with a
target window that does not exist it is READY at once, says which window it waits for, and
its watchdog does not end it; the desktop unit starts its window on an X server.

Each unit file is used as shipped, with a drop-in that points ExecStart at the built program
and a test INI (and, for the window wait, short start and watchdog timeouts). The manager is
the caller's own user manager when there is one; as root on a machine whose init is not
systemd, the test starts a user manager of its own for an unprivileged user, in a private
mount namespace (where /run/systemd/system says that systemd runs) and a cgroup delegated to
that user. Otherwise it is skipped, and says why."""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
from kelvane_ini import bus_ini  # noqa: E402

KELVANE = os.environ.get("KELVANE_BIN", "")
UNITS = os.environ.get("KELVANE_UNIT_DIR", "")
SCRATCH = os.environ.get("KELVANE_SCRATCH_DIR", "")
SERVICE_USER = os.environ.get("KELVANE_SERVICE_USER", "kelvane-sway")
IN_NAMESPACE = "KELVANE_SERVICE_TEST_NAMESPACE"


def ini_text(device, caption):
    """The car without its volume button, on `device`, with a front end named `caption` and
    an urgent reboot of its own."""
    return bus_ini(settings={"ComDevice": device, "SwitchedLine": 0,
                             "AppCaptionSendEventTo": caption},
                   ids={"Volume": None},
                   definitions={"Volume": None, "Reboot": {
                       "Label": "Urgent reboot", "MsgTemplate": "3F05000C5A0A", "Parse": "True"}})

PING = bytes.fromhex("6803180172")
REBOOT = bytes.fromhex("3F05000C5A0A")
PONG = bytes.fromhex("180468020076")


def read(path):
    with open(path) as f:
        return f.read()


def systemd_is_init():
    return os.path.isdir("/run/systemd/system")


class Manager:
    """A user manager and the commands that reach it: either the caller's own, or one this
    test started for SERVICE_USER."""

    def __init__(self):
        self.private = False
        self.process = None
        self.cgroups = []
        self.user = None
        self.runtime_dir = os.environ.get("XDG_RUNTIME_DIR", "")
        self.log = None
        self.skip_reason = None

    def command(self, *argv):
        if not self.private:
            return list(argv)
        return ["runuser", "-u", self.user.pw_name, "--", "env",
                "XDG_RUNTIME_DIR=" + self.runtime_dir] + list(argv)

    def run(self, *argv, check=True):
        return subprocess.run(self.command(*argv), capture_output=True, text=True,
                              check=check, timeout=30)

    def start(self, scratch):
        if os.geteuid() != 0:
            if not self.runtime_dir or subprocess.run(
                    ["systemctl", "--user", "is-system-running"], capture_output=True,
                    text=True).stdout.strip() not in ("running", "degraded"):
                self.skip_reason = "no user manager for this user, and not root to start one"
                return False
            return True
        if systemd_is_init():
            self.skip_reason = ("systemd is init here: run the test as a user with a user "
                                "manager")
            return False
        try:
            self.user = pwd.getpwnam(SERVICE_USER)
        except KeyError:
            self.skip_reason = "no user %s to run a user manager as" % SERVICE_USER
            return False
        self.private = True
        self.runtime_dir = os.path.join(scratch, "runtime")
        os.mkdir(self.runtime_dir, 0o700)
        os.chown(self.runtime_dir, self.user.pw_uid, self.user.pw_gid)
        # systemd --user runs only where systemd is init: say so in this namespace alone.
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", "/run/systemd"], check=True)
        os.mkdir("/run/systemd/system")
        if not self.delegate_cgroup():
            return False
        self.log = os.path.join(scratch, "manager.log")
        with open(self.log, "w") as log:
            self.process = subprocess.Popen(
                self.command("SYSTEMD_LOG_TARGET=console", "/usr/lib/systemd/systemd",
                             "--user"), stdout=log, stderr=log)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            state = self.run("systemctl", "--user", "is-system-running", check=False)
            if state.stdout.strip() in ("running", "degraded"):
                return True
            if self.process.poll() is not None:
                break
            time.sleep(0.2)
        self.skip_reason = "the user manager did not start (cgroups not delegable here?)"
        return False

    def delegate_cgroup(self):
        """Moves this process into a new cgroup owned by the user, in each hierarchy that
        systemd tracks processes in, so that the manager can make its own below it."""
        mounts = {}
        with open("/proc/self/mountinfo") as info:
            for line in info:
                fields = line.split()
                mount_point, fs_type = fields[4], fields[fields.index("-") + 1]
                if fs_type == "cgroup2" or (fs_type == "cgroup" and "name=systemd" in line):
                    mounts["0" if fs_type == "cgroup2" else "name=systemd"] = mount_point
        with open("/proc/self/cgroup") as own:
            for line in own:
                number, controllers, path = line.rstrip("\n").split(":", 2)
                key = "0" if number == "0" else controllers
                if key not in mounts:
                    continue
                group = os.path.join(mounts[key] + path, "kelvane-service-test-%d" % os.getpid())
                try:
                    os.mkdir(group)
                except OSError as error:
                    self.skip_reason = "cannot make a cgroup in %s: %s" % (mounts[key], error)
                    return False
                self.cgroups.append((group, os.path.join(mounts[key] + path, "cgroup.procs")))
                for name in ["", "cgroup.procs", "cgroup.subtree_control", "cgroup.threads"]:
                    target = os.path.join(group, name)
                    if os.path.exists(target):
                        os.chown(target, self.user.pw_uid, self.user.pw_gid)
                with open(os.path.join(group, "cgroup.procs"), "w") as procs:
                    procs.write(str(os.getpid()))
        if not self.cgroups:
            self.skip_reason = "no cgroup hierarchy to delegate"
            return False
        return True

    def stop(self):
        if self.process is not None:
            self.run("systemctl", "--user", "exit", check=False)
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for group, parent_procs in reversed(self.cgroups):
            with open(parent_procs, "w") as procs:
                procs.write(str(os.getpid()))
            for folder, _, _ in sorted(os.walk(group), key=lambda w: -len(w[0])):
                try:
                    os.rmdir(folder)
                except OSError:
                    pass

    def log_tail(self):
        """The end of the private manager's log, for a failure's message."""
        if not self.log:
            return ""
        with open(self.log) as log:
            return "".join(log.readlines()[-15:])

    def unit_dir(self):
        # The runtime unit folder: searched by every user manager, gone with the session.
        return os.path.join(self.runtime_dir, "systemd", "user")

    def show(self, unit, *properties):
        out = self.run("systemctl", "--user", "show", unit,
                       "-p", ",".join(properties)).stdout
        return dict(line.split("=", 1) for line in out.splitlines() if "=" in line)


MANAGER = Manager()


class UserServiceTest(unittest.TestCase):
    def setUp(self):
        if MANAGER.skip_reason:
            self.skipTest(MANAGER.skip_reason)
        # Not in /tmp: the headless unit has a /tmp of its own.
        self.dir = tempfile.mkdtemp(dir=SCRATCH)
        os.chmod(self.dir, 0o755)
        self.master, slave = os.openpty()
        os.set_blocking(self.master, False)
        self.device = os.ttyname(slave)
        os.close(slave)
        if MANAGER.private:
            os.chown(self.device, MANAGER.user.pw_uid, -1)
        self.units = []

    def tearDown(self):
        for unit in self.units:
            MANAGER.run("systemctl", "--user", "stop", unit, check=False)
            MANAGER.run("systemctl", "--user", "reset-failed", unit, check=False)
            os.remove(os.path.join(MANAGER.unit_dir(), unit))
            shutil.rmtree(os.path.join(MANAGER.unit_dir(), unit + ".d"), ignore_errors=True)
        MANAGER.run("systemctl", "--user", "daemon-reload", check=False)
        os.close(self.master)
        shutil.rmtree(self.dir, ignore_errors=True)

    def install(self, shipped, caption="", extra=""):
        """The shipped unit under a name of this test's, with the drop-in; returns its name
        and the file that gets its standard output and error."""
        ini = os.path.join(self.dir, "KELVANE.INI")
        with open(ini, "w") as f:
            f.write(ini_text(self.device, caption))
        os.chmod(ini, 0o644)
        log = os.path.join(self.dir, "output.log")
        open(log, "w").close()
        if MANAGER.private:
            os.chown(log, MANAGER.user.pw_uid, -1)
        name = "kelvane-test-%d-%s" % (os.getpid(), shipped)
        os.makedirs(os.path.join(MANAGER.unit_dir(), name + ".d"), exist_ok=True)
        shutil.copy(os.path.join(UNITS, shipped), os.path.join(MANAGER.unit_dir(), name))
        with open(os.path.join(UNITS, shipped)) as unit:
            headless = " --headless" if "--headless" in unit.read() else ""
        # A build tree under /tmp (a fresh clone made there) is hidden by the unit's /tmp of
        # its own: the program's folder, this test's and the manager's runtime folder (the
        # notification socket) are bound into it.
        under_tmp = [folder for folder in (os.path.dirname(KELVANE), self.dir,
                                           MANAGER.runtime_dir)
                     if os.path.realpath(folder).startswith("/tmp/")]
        binds = "BindReadOnlyPaths=%s\n" % " ".join(under_tmp) if under_tmp else ""
        with open(os.path.join(MANAGER.unit_dir(), name + ".d", "test.conf"), "w") as f:
            f.write("[Service]\nExecStart=\nExecStart=%s%s --ini %s\n"
                    "StandardOutput=append:%s\nStandardError=append:%s\n%s%s"
                    % (KELVANE, headless, ini, log, log, binds, extra))
        for path, _, files in os.walk(os.path.join(MANAGER.unit_dir())):
            if MANAGER.private:
                os.chown(path, MANAGER.user.pw_uid, MANAGER.user.pw_gid)
                for file in files:
                    os.chown(os.path.join(path, file), MANAGER.user.pw_uid, MANAGER.user.pw_gid)
        self.units.append(name)
        MANAGER.run("systemctl", "--user", "daemon-reload")
        return name, log

    def start(self, name, log):
        started = MANAGER.run("systemctl", "--user", "start", name, check=False)
        output = read(log) + MANAGER.log_tail()
        self.assertEqual(started.returncode, 0,
                         "start failed: %s\n%s\n%s" % (started.stderr,
                                                      MANAGER.show(name, "Result", "ExecMainStatus"),
                                                      output))

    def bus_until(self, frame, timeout=5):
        """What the far side of the terminal receives until `frame` is among it, or `timeout`
        seconds have passed."""
        received = b""
        deadline = time.monotonic() + timeout
        while frame not in received and time.monotonic() < deadline:
            time.sleep(0.05)
            try:
                received += os.read(self.master, 64)
            except BlockingIOError:
                pass
        return received

    def sandbox_of(self, name):
        pid = MANAGER.show(name, "MainPID")["MainPID"]
        with open("/proc/%s/status" % pid) as status:
            return dict(line.split(":\t", 1) for line in status.read().splitlines()
                        if ":\t" in line)

    def test_the_hardened_headless_unit_starts_ready_opens_its_port_and_replies(self):
        name, log = self.install("kelvane.service")
        self.start(name, log)  # returns once the unit has said READY=1
        shown = MANAGER.show(name, "ActiveState", "SubState", "StatusText")
        self.assertEqual((shown["ActiveState"], shown["SubState"]), ("active", "running"))
        self.assertEqual(shown["StatusText"], "COM1 open (%s)" % self.device)
        status = self.sandbox_of(name)
        self.assertEqual(status["NoNewPrivs"].strip(), "1")
        self.assertEqual(status["Seccomp"].strip(), "2")  # the system-call filter
        self.assertEqual(status["CapBnd"].strip(), "0000000000000000")
        # A frame in, its reply out: the port works inside the sandbox.
        time.sleep(0.3)
        os.write(self.master, PING)
        self.assertIn(PONG, self.bus_until(PONG), read(log))
        # kelvane --send from the user's session reaches the program inside the sandbox.
        sent = MANAGER.run(KELVANE, "--send", "Pong", check=False)
        self.assertEqual((sent.returncode, sent.stderr), (0, ""), read(log))
        self.assertIn(PONG, self.bus_until(PONG), read(log))

    def test_the_urgent_reboot_reaches_logind_from_inside_the_sandbox(self):
        # A system bus of the test's own, with a stand-in for logind that only logs the call.
        socket = os.path.join(self.dir, "system_bus_socket")
        config = os.path.join(self.dir, "system.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration '
                    '1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    "<busconfig><type>system</type><listen>unix:path=%s</listen>"
                    "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                    "<allow own=\"*\"/><allow send_destination=\"*\"/>"
                    "<allow receive_sender=\"*\"/></policy></busconfig>\n" % socket)
        if not os.access("/usr/bin/dbus-daemon", os.X_OK):
            self.skipTest("dbus-daemon is not installed")
        bus = subprocess.Popen(["/usr/bin/dbus-daemon", "--nofork", "--nosyslog",
                                "--config-file=" + config, "--print-address=1"],
                               stdout=subprocess.PIPE, text=True)
        address = bus.stdout.readline().strip()
        calls = os.path.join(self.dir, "logind-calls.log")
        logind = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system",
                                   "--template", "logind", "-l", calls],
                                  env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 10
            while not os.path.exists(calls) and time.monotonic() < deadline:
                time.sleep(0.1)
            time.sleep(0.5)  # the stand-in owns its name once its log exists
            name, log = self.install("kelvane.service",
                                     extra="Environment=DBUS_SYSTEM_BUS_ADDRESS=%s\n" % address)
            self.start(name, log)
            time.sleep(0.3)
            os.write(self.master, REBOOT)
            deadline = time.monotonic() + 5
            while "Reboot" not in read(calls) and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertIn("Reboot False", read(calls), read(log))
        finally:
            logind.terminate()
            logind.wait()
            bus.terminate()
            bus.wait()

    def test_waiting_for_the_front_end_is_ready_names_the_window_and_feeds_the_watchdog(self):
        # Start-up would time out after 3 s, and a missed ping would end it after 2 s.
        name, log = self.install("kelvane.service", caption="No Such Front End",
                                 extra="TimeoutStartSec=3\nWatchdogSec=2\n")
        self.start(name, log)
        time.sleep(6)
        shown = MANAGER.show(name, "ActiveState", "SubState", "StatusText", "NRestarts")
        self.assertEqual((shown["ActiveState"], shown["SubState"]), ("active", "running"),
                         read(log))
        self.assertEqual(shown["StatusText"],
                         'waiting for the window "No Such Front End" (AppCaptionSendEventTo)')
        self.assertEqual(shown["NRestarts"], "0")

    def start_desktop_unit(self, variable, value):
        """Hands the display to the user manager, as a desktop does before it reaches
        graphical-session.target, starts the desktop unit and checks that it runs, sandboxed,
        with its port open; returns the log."""
        MANAGER.run("systemctl", "--user", "set-environment", "%s=%s" % (variable, value))
        self.addCleanup(MANAGER.run, "systemctl", "--user", "unset-environment", variable,
                        check=False)
        name, log = self.install("kelvane-desktop.service")
        self.start(name, log)
        shown = MANAGER.show(name, "ActiveState", "StatusText")
        self.assertEqual(shown["ActiveState"], "active")
        self.assertEqual(shown["StatusText"], "COM1 open (%s)" % self.device)
        self.assertEqual(self.sandbox_of(name)["Seccomp"].strip(), "2")
        return log

    def test_the_desktop_unit_shows_its_window_on_the_sessions_x11_display(self):
        xvfb = shutil.which("Xvfb")
        if not xvfb:
            self.skipTest("Xvfb is not installed")
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            MANAGER.command(xvfb, "-displayfd", str(write_end), "-nolisten", "tcp"),
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        try:
            display = ":" + os.read(read_end, 16).decode().strip()
            os.close(read_end)
            log = self.start_desktop_unit("DISPLAY", display)
            windows = subprocess.run(
                MANAGER.command("env", "DISPLAY=" + display, "xdotool", "search", "--name",
                                "^Kelvane V"), capture_output=True, text=True)
            self.assertTrue(windows.stdout.strip(), "no Kelvane window on the display\n" +
                            read(log))
        finally:
            server.terminate()
            server.wait()

    def test_the_desktop_unit_shows_its_window_on_the_sessions_wayland_compositor(self):
        sway = shutil.which("sway")
        if not sway:
            self.skipTest("sway is not installed")
        if os.geteuid() == 0 and not MANAGER.private:
            self.skipTest("sway refuses to run as root")
        config = os.path.join(self.dir, "sway.config")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1024x768\nxwayland disable\n")
        before = set(os.listdir(MANAGER.runtime_dir))
        server = subprocess.Popen(
            MANAGER.command("env", "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                            "WLR_RENDERER=pixman", sway, "-c", config),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            sockets = []
            deadline = time.monotonic() + 15
            while len(sockets) < 2 and time.monotonic() < deadline and server.poll() is None:
                time.sleep(0.1)
                new = set(os.listdir(MANAGER.runtime_dir)) - before
                sockets = [n for n in new if n.startswith("wayland-") and not n.endswith(".lock")]
                sockets += [n for n in new if n.startswith("sway-ipc.")]
            wayland = [n for n in sockets if n.startswith("wayland-")]
            ipc = [n for n in sockets if n.startswith("sway-ipc.")]
            if not wayland or not ipc:
                self.skipTest("sway did not start")
            log = self.start_desktop_unit("WAYLAND_DISPLAY", wayland[0])
            self.assertIn("window system: Wayland", read(log))
            tree = ""
            deadline = time.monotonic() + 10
            while "Kelvane V" not in tree and time.monotonic() < deadline:
                time.sleep(0.2)
                tree = MANAGER.run("swaymsg", "-s", os.path.join(MANAGER.runtime_dir, ipc[0]),
                                   "-t", "get_tree", check=False).stdout
            self.assertIn("Kelvane V", tree, "no Kelvane window in sway\n" + read(log))
        finally:
            server.terminate()
            server.wait()

def main():
    if os.geteuid() == 0 and not systemd_is_init() and not os.environ.get(IN_NAMESPACE):
        # The private manager's /run/systemd is mounted in a namespace of this test's own.
        os.environ[IN_NAMESPACE] = "1"
        os.execvp("unshare", ["unshare", "-m", "--propagation", "private", sys.executable,
                              os.path.abspath(__file__)] + sys.argv[1:])
    scratch = tempfile.mkdtemp(dir=SCRATCH)
    os.chmod(scratch, 0o755)
    try:
        if MANAGER.start(scratch):
            os.makedirs(MANAGER.unit_dir(), exist_ok=True)
        if MANAGER.skip_reason:
            print("SKIPPED: " + MANAGER.skip_reason)
            sys.exit(77)
        result = unittest.main(exit=False, verbosity=2).result
    finally:
        MANAGER.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
