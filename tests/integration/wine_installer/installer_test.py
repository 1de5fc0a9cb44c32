#!/usr/bin/python3
"""The Windows installer under Wine, run silently (/S) as an administrator would: the files in
Program Files\\Kelvane, the sample KELVANE.INI only where none is there, the logon option, and
the uninstaller, which leaves a configuration the user changed.

Needs KELVANE_INSTALLER (the setup program), KELVANE_SAMPLE_INI (the sample it carries),
KELVANE_WINE (wine) and WINEPREFIX (a folder for a prefix of the test's own, made afresh)."""
import os
import shutil
import subprocess
import sys
import unittest

INSTALLER = os.environ.get("KELVANE_INSTALLER", "")
SAMPLE = os.environ.get("KELVANE_SAMPLE_INI", "")
WINE = os.environ.get("KELVANE_WINE", "wine")
PREFIX = os.environ.get("WINEPREFIX", "")
WINESERVER = os.path.join(os.path.dirname(os.path.realpath(shutil.which(WINE) or WINE)),
                          "wineserver")
if not os.access(WINESERVER, os.X_OK):
    WINESERVER = shutil.which("wineserver") or "wineserver"

INSTALL_DIR = "C:\\Program Files\\Kelvane"
RUN_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvane"


def unix_path(windows_path):
    return os.path.join(PREFIX, "drive_c", *windows_path[3:].split("\\"))


def wine(*args, timeout=120):
    return subprocess.run([WINE] + list(args), capture_output=True, timeout=timeout)


def wait_for_prefix():
    """Waits until every program of the prefix has ended (the uninstaller runs from a copy of
    itself, so its own process ends at once)."""
    subprocess.run([WINESERVER, "-w"], timeout=120, check=True)


def reg_value(key, name):
    """The value's data as `reg query` prints it, or None when there is no such value."""
    proc = wine("reg", "query", key, "/v", name)
    if proc.returncode != 0:
        return None
    for line in proc.stdout.decode(errors="replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) == 3 and parts[0] == name:
            return parts[2]
    return None


def install(*options):
    proc = wine(INSTALLER, "/S", *options)
    wait_for_prefix()
    return proc.returncode


def uninstall():
    proc = wine(INSTALL_DIR + "\\Uninstall.exe", "/S")
    wait_for_prefix()
    return proc.returncode


def read(path):
    with open(path, "rb") as f:
        return f.read()


class WindowsInstaller(unittest.TestCase):
    """One prefix for the whole class, as a machine is installed, upgraded and cleaned in turn:
    the cases run in their names' order."""

    @classmethod
    def setUpClass(cls):
        shutil.rmtree(PREFIX, ignore_errors=True)
        proc = wine("cmd", "/c", "exit", "0", timeout=300)
        if proc.returncode != 0:
            raise unittest.SkipTest("SKIPPED: Wine could not make a prefix: " +
                                    proc.stderr.decode(errors="replace"))
        wait_for_prefix()

    @classmethod
    def tearDownClass(cls):
        subprocess.run([WINESERVER, "-k"], timeout=60)

    def setUp(self):
        self.dir = unix_path(INSTALL_DIR)
        self.ini = os.path.join(self.dir, "KELVANE.INI")
        self.link = os.path.join(PREFIX, "drive_c", "ProgramData", "Microsoft", "Windows",
                                 "Start Menu", "Programs", "Kelvane.lnk")

    def test_1_install_puts_the_program_and_the_sample_in_program_files(self):
        self.assertEqual(install(), 0)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["KELVANE.INI", "README.md", "Uninstall.exe", "kelvane.exe"])
        self.assertEqual(read(self.ini), read(SAMPLE))
        self.assertTrue(os.path.isfile(self.link))
        self.assertIsNone(reg_value(RUN_KEY, "Kelvane"))  # the logon option is off by default
        self.assertEqual(reg_value(UNINSTALL_KEY, "UninstallString"),
                         '"' + INSTALL_DIR + '\\Uninstall.exe"')
        # The installed program finds the sample beside it, and the sample is valid.
        proc = wine(INSTALL_DIR + "\\kelvane.exe", "--check")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn(INSTALL_DIR + "\\KELVANE.INI", proc.stdout.decode(errors="replace"))

    def test_2_a_second_install_keeps_the_users_ini_and_sets_the_logon_entry(self):
        mine = b"[Settings]\r\nComPort=4\r\n; the user's own\r\n"
        with open(self.ini, "wb") as f:
            f.write(mine)
        os.remove(os.path.join(self.dir, "README.md"))
        self.assertEqual(install("/LOGON"), 0)
        self.assertEqual(read(self.ini), mine)
        self.assertTrue(os.path.isfile(os.path.join(self.dir, "README.md")))  # files are renewed
        self.assertEqual(reg_value(RUN_KEY, "Kelvane"), '"' + INSTALL_DIR + '\\kelvane.exe"')
        # Installed again without the option, the logon entry goes.
        self.assertEqual(install(), 0)
        self.assertIsNone(reg_value(RUN_KEY, "Kelvane"))
        self.assertEqual(read(self.ini), mine)

    def test_3_uninstall_leaves_only_the_changed_ini(self):
        self.assertEqual(install("/LOGON"), 0)
        self.assertEqual(uninstall(), 0)
        self.assertEqual(os.listdir(self.dir), ["KELVANE.INI"])
        self.assertFalse(os.path.exists(self.link))
        self.assertIsNone(reg_value(RUN_KEY, "Kelvane"))
        self.assertIsNone(reg_value(UNINSTALL_KEY, "DisplayName"))
        self.assertIsNone(reg_value("HKLM\\Software\\Kelvane", "InstallDir"))

    def test_4_uninstall_of_an_untouched_install_leaves_nothing(self):
        os.remove(self.ini)
        os.rmdir(self.dir)
        self.assertEqual(install(), 0)
        self.assertTrue(os.path.isfile(self.ini))
        self.assertEqual(uninstall(), 0)
        self.assertFalse(os.path.exists(self.dir))
        self.assertIsNone(reg_value(UNINSTALL_KEY, "DisplayName"))


if __name__ == "__main__":
    for name, value in [("KELVANE_INSTALLER", INSTALLER), ("KELVANE_SAMPLE_INI", SAMPLE),
                        ("WINEPREFIX", PREFIX)]:
        if not value:
            print(name + " must be set", file=sys.stderr)
            sys.exit(2)
    unittest.main()
