#!/usr/bin/python3
"""The Windows installer under Wine, run silently (/S) as an administrator would: the program,
its console twin, the README and the licence in Program Files\\Kelvane; the sample KELVANE.INI
where the user can edit it (%APPDATA%\\Kelvane\\, or %PROGRAMDATA%\\Kelvane\\ for every user)
and only where none is there; the Start menu entries, one of which opens the INI file; the
logon option for the installing user or every user; and the uninstaller, which leaves a
configuration the user changed.

Needs KELVANE_INSTALLER (the setup program), KELVANE_SAMPLE_INI (the sample it carries),
KELVANE_WINE (wine) and WINEPREFIX (a folder for a prefix of the test's own, made afresh)."""
import ntpath
import os
import pwd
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
USER_DIR = "C:\\users\\" + pwd.getpwuid(os.getuid()).pw_name + "\\AppData\\Roaming"
USER_INI = USER_DIR + "\\Kelvane\\KELVANE.INI"
MACHINE_INI = "C:\\ProgramData\\Kelvane\\KELVANE.INI"
USER_MENU = USER_DIR + "\\Microsoft\\Windows\\Start Menu\\Programs"
MACHINE_MENU = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"
RUN = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvane"
PROGRAM_FILES = ["LICENSE.txt", "README.md", "Uninstall.exe", "kelvane.com", "kelvane.exe"]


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
    """The bytes of the file at the Windows path `path` in the prefix."""
    with open(unix_path(path), "rb") as f:
        return f.read()


def sample():
    with open(SAMPLE, "rb") as f:
        return f.read()


def write(path, data):
    os.makedirs(os.path.dirname(unix_path(path)), exist_ok=True)
    with open(unix_path(path), "wb") as f:
        f.write(data)


def exists(path):
    return os.path.exists(unix_path(path))


def logon_entries():
    """Where Kelvane starts at logon: the hives whose Run key holds it, with its command."""
    return {hive: value for hive in ("HKCU", "HKLM")
            if (value := reg_value(hive + RUN, "Kelvane")) is not None}


def shortcut_opens(menu, name, path):
    """Whether the Start menu shortcut `name` passes `path`, quoted, to the program it starts
    (a shortcut keeps its arguments in UTF-16)."""
    data = read(menu + "\\" + name + ".lnk")
    return ('"' + path + '"').encode("utf-16-le") in data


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

    def check_finds(self, ini):
        """The installed program reads `ini`, and the file is valid."""
        proc = wine(INSTALL_DIR + "\\kelvane.exe", "--check")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("Messages in " + ini, proc.stdout.decode(errors="replace"))

    def test_1_install_puts_the_program_in_program_files_and_the_sample_in_appdata(self):
        self.assertEqual(install(), 0)
        self.assertEqual(sorted(os.listdir(unix_path(INSTALL_DIR))), PROGRAM_FILES)
        self.assertEqual(read(USER_INI), sample())
        self.assertFalse(exists(MACHINE_INI))
        self.check_finds(USER_INI)
        # The Start menu of the installing user: the program, and Notepad on the INI file.
        self.assertTrue(exists(USER_MENU + "\\Kelvane.lnk"))
        self.assertTrue(shortcut_opens(USER_MENU, "Edit KELVANE.INI", USER_INI))
        self.assertFalse(exists(MACHINE_MENU + "\\Kelvane.lnk"))
        self.assertEqual(logon_entries(), {})  # the logon option is off by default
        self.assertEqual(reg_value(UNINSTALL_KEY, "UninstallString"),
                         '"' + INSTALL_DIR + '\\Uninstall.exe"')
        self.assertEqual(read(INSTALL_DIR + "\\LICENSE.txt")[:11], b"MIT License")

    def test_2_a_second_install_keeps_the_users_ini_and_starts_at_the_users_logon(self):
        mine = b"[Settings]\r\nComPort=4\r\n; the user's own\r\n"
        write(USER_INI, mine)
        os.remove(unix_path(INSTALL_DIR + "\\README.md"))
        self.assertEqual(install("/LOGON"), 0)
        self.assertEqual(read(USER_INI), mine)
        self.assertTrue(exists(INSTALL_DIR + "\\README.md"))  # files are renewed
        self.assertEqual(logon_entries(), {"HKCU": '"' + INSTALL_DIR + '\\kelvane.exe"'})
        # Installed again without the option, the logon entry goes.
        self.assertEqual(install(), 0)
        self.assertEqual(logon_entries(), {})
        self.assertEqual(read(USER_INI), mine)

    def test_3_for_every_user_the_sample_menu_and_logon_belong_to_the_machine(self):
        self.assertEqual(install("/ALLUSERS", "/LOGON"), 0)
        self.assertEqual(read(MACHINE_INI), sample())
        self.assertEqual(logon_entries(), {"HKLM": '"' + INSTALL_DIR + '\\kelvane.exe"'})
        self.assertTrue(exists(MACHINE_MENU + "\\Kelvane.lnk"))
        self.assertTrue(shortcut_opens(MACHINE_MENU, "Edit KELVANE.INI", MACHINE_INI))
        self.assertFalse(exists(USER_MENU + "\\Kelvane.lnk"))
        # The user's own file still comes first.
        self.assertTrue(exists(USER_INI))
        os.rename(unix_path(USER_INI), unix_path(USER_INI) + ".kept")
        self.check_finds(MACHINE_INI)
        os.rename(unix_path(USER_INI) + ".kept", unix_path(USER_INI))

    def test_4_uninstall_leaves_only_the_changed_ini(self):
        self.assertEqual(uninstall(), 0)
        self.assertFalse(exists(INSTALL_DIR))
        self.assertEqual(os.listdir(os.path.dirname(unix_path(USER_INI))), ["KELVANE.INI"])
        self.assertFalse(exists(ntpath.dirname(MACHINE_INI)))  # the untouched sample goes
        for menu in (USER_MENU, MACHINE_MENU):
            for name in ("Kelvane", "Edit KELVANE.INI"):
                self.assertFalse(exists(menu + "\\" + name + ".lnk"), menu + name)
        self.assertEqual(logon_entries(), {})
        self.assertIsNone(reg_value(UNINSTALL_KEY, "DisplayName"))
        self.assertIsNone(reg_value("HKLM\\Software\\Kelvane", "InstallDir"))

    def test_5_an_ini_beside_the_program_stays_the_one_read(self):
        # A portable copy's or an earlier version's configuration, changed by the user.
        os.remove(unix_path(USER_INI))
        mine = sample() + b"; mine\r\n"
        write(INSTALL_DIR + "\\KELVANE.INI", mine)
        self.assertEqual(install(), 0)
        self.assertEqual(read(INSTALL_DIR + "\\KELVANE.INI"), mine)
        self.assertFalse(exists(USER_INI))  # no second file that would not be read
        self.check_finds(INSTALL_DIR + "\\KELVANE.INI")
        self.assertTrue(shortcut_opens(USER_MENU, "Edit KELVANE.INI",
                                       INSTALL_DIR + "\\KELVANE.INI"))
        self.assertEqual(uninstall(), 0)
        self.assertEqual(os.listdir(unix_path(INSTALL_DIR)), ["KELVANE.INI"])

    def test_6_uninstall_of_an_untouched_install_leaves_nothing(self):
        shutil.rmtree(unix_path(INSTALL_DIR), ignore_errors=True)
        self.assertEqual(install(), 0)
        self.assertTrue(exists(USER_INI))
        self.assertEqual(uninstall(), 0)
        self.assertFalse(exists(INSTALL_DIR))
        self.assertFalse(exists(ntpath.dirname(USER_INI)))
        self.assertIsNone(reg_value(UNINSTALL_KEY, "DisplayName"))


if __name__ == "__main__":
    for name, value in [("KELVANE_INSTALLER", INSTALLER), ("KELVANE_SAMPLE_INI", SAMPLE),
                        ("WINEPREFIX", PREFIX)]:
        if not value:
            print(name + " must be set", file=sys.stderr)
            sys.exit(2)
    unittest.main()
