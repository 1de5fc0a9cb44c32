"""The text of a KELVANE.INI for the tests that run the program: the settings, the ids and the
definitions, each given as the test needs them and written in the order given.

    kelvane_ini(settings={"ComPort": 1, "ComDevice": device},
                ids={"Ping": 3, "Pong": 4},
                definitions={"Ping": {"MsgTemplate": "6803180172", "ReplyMsgId": "Pong"}})

BUS_SETTINGS, BUS_IDS and BUS_DEFINITIONS are the car most tests talk to: a volume button
typed as {UP}, a status request answered with a status reply, and the idle, reboot and
raise ids the settings name. bus_ini() builds it, with changed or added settings. SENDS_*,
ANNOUNCE_DEFINITION and POLL_DEFINITION are the frames the program sends itself."""

BUS_SETTINGS = {
    "SetVisible": "True",
    "LogMode": "True",
    "ComPort": 1,
    "ContentionManagement": 0,
    "InterMsgDelay": 10,
    "SwitchedLine": 1,
    "IBusIdleTime": 5,
    "ProcessEvents": "True",
    "UrgentReboot": "Reboot",
    "AppForceForeground": "Raise",
}

BUS_IDS = {"Idle": 1, "Volume": 2, "Ping": 3, "Pong": 4, "Reboot": 5, "Raise": 6}

VOLUME = {"Label": "Volume up", "MsgTemplate": "50046832111F", "Parse": "True",
          "KeyboardMap": "{UP}"}
PING = {"Label": "Status request", "MsgTemplate": "6803180172", "Parse": "True",
        "ReplyMsgId": "Pong"}
PONG = {"Label": "Status reply", "MsgTemplate": "180468020076"}
BUS_DEFINITIONS = {"Volume": VOLUME, "Ping": PING, "Pong": PONG}

# The frames the program sends of itself or on --send: a CD changer's announce, and a poll
# with a byte left to the sender; the idle id stands for every action the settings name.
SENDS_SETTINGS = dict(BUS_SETTINGS, SwitchedLine=0, UrgentReboot="Idle", AppForceForeground="Idle")
SENDS_IDS = {"Idle": 1, "Announce": 2, "Poll": 3}
ANNOUNCE_DEFINITION = {"Label": "CD changer announce", "MsgTemplate": "18 04 FF 02 01 E0"}
POLL_DEFINITION = {"MsgTemplate": "6803XX01"}


def merged(base, changes):
    """base with changes over it, in base's order, new keys after; a change to None drops the
    key."""
    result = dict(base)
    for key, value in (changes or {}).items():
        if value is None:
            result.pop(key, None)
        else:
            result[key] = value
    return result


def section(name, keys):
    return "[%s]\n" % name + "".join("%s=%s\n" % (key, value) for key, value in keys.items())


def kelvane_ini(settings, ids, definitions=None, extra=""):
    """[Settings], [IBusIdsDefine] and an [ID:name] section per definition; `extra` is text
    put at the end as it is (a key the test writes badly on purpose, a section of its own)."""
    text = section("Settings", settings) + section("IBusIdsDefine", ids)
    for name, keys in (definitions or {}).items():
        text += section("ID:" + name, keys)
    return text + extra


def bus_ini(settings=None, ids=None, definitions=None):
    """The car of BUS_SETTINGS, BUS_IDS and BUS_DEFINITIONS, each with the given changes over
    it (None drops a key or a definition)."""
    return kelvane_ini(merged(BUS_SETTINGS, settings), merged(BUS_IDS, ids),
                       merged(BUS_DEFINITIONS, definitions))
