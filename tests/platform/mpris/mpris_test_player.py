#!/usr/bin/python3
"""A small MPRIS media player for the tests: it owns org.mpris.MediaPlayer2.NAME on the
session bus and plays nothing. Each command it receives is printed on standard output as one
line, its name and the monotonic clock's microseconds when it arrived ("Next @123456"); a
change of Volume as "Volume 0.55 @...". PlaybackStatus follows Play, Pause, PlayPause and
Stop and is announced with PropertiesChanged, as real players do. Standard input takes
"status Playing" (set it from outside, then print "status Playing" once announced) and
"hang SECONDS" (stop answering for that long); its end ends the player, so it never outlives
the test that started it.

    mpris_test_player.py NAME [--status Playing|Paused|Stopped] [--volume 0.5]
"""
import argparse
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ROOT = "org.mpris.MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPERTIES = "org.freedesktop.DBus.Properties"


def say(text):
    micros = time.clock_gettime_ns(time.CLOCK_MONOTONIC) // 1000
    print(f"{text} @{micros}", flush=True)


class TestPlayer(dbus.service.Object):
    def __init__(self, bus, name, status, volume):
        super().__init__(bus, "/org/mpris/MediaPlayer2")
        self.name = name
        self.status = status
        self.volume = volume

    def player_properties(self):
        return {
            "PlaybackStatus": dbus.String(self.status),
            "Volume": dbus.Double(self.volume),
            "CanPlay": True, "CanPause": True, "CanGoNext": True, "CanGoPrevious": True,
            "CanControl": True,
        }

    def set_status(self, status):
        self.status = status
        self.PropertiesChanged(PLAYER, {"PlaybackStatus": dbus.String(status)}, [])

    @dbus.service.method(PLAYER)
    def PlayPause(self):
        say("PlayPause")
        self.set_status("Paused" if self.status == "Playing" else "Playing")

    @dbus.service.method(PLAYER)
    def Play(self):
        say("Play")
        self.set_status("Playing")

    @dbus.service.method(PLAYER)
    def Pause(self):
        say("Pause")
        self.set_status("Paused")

    @dbus.service.method(PLAYER)
    def Stop(self):
        say("Stop")
        self.set_status("Stopped")

    @dbus.service.method(PLAYER)
    def Next(self):
        say("Next")

    @dbus.service.method(PLAYER)
    def Previous(self):
        say("Previous")

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface == ROOT:
            return {"Identity": "Kelvane test player"}[prop]
        return self.player_properties()[prop]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"Identity": "Kelvane test player"} if interface == ROOT else self.player_properties()

    @dbus.service.method(PROPERTIES, in_signature="ssv")
    def Set(self, interface, prop, value):
        if interface != PLAYER or prop != "Volume":
            raise dbus.exceptions.DBusException("read-only", name="org.freedesktop.DBus.Error.PropertyReadOnly")
        self.volume = float(value)
        say(f"Volume {self.volume:.2f}")

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("name")
    parser.add_argument("--status", default="Stopped")
    parser.add_argument("--volume", type=float, default=0.5)
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    player = TestPlayer(bus, args.name, args.status, args.volume)
    owned = dbus.service.BusName(f"{ROOT}.{args.name}", bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        words = line.split()
        if words[:1] == ["status"]:
            player.set_status(words[1])
            bus.flush()
            say(f"status {words[1]}")
        elif words[:1] == ["hang"]:
            time.sleep(float(words[1]))
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input)
    say("ready")
    loop.run()
    del owned


if __name__ == "__main__":
    main()
