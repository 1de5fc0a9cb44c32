// The text of a KELVANE.INI for the C++ tests that run the program, as the Python tests build
// it (tests/support/kelvane_ini.py): the settings, the ids and the definitions, each in the
// order given. BusIni() is the car most tests talk to: a volume button typed as {UP}, a
// status request answered with a status reply, and the idle, reboot and raise ids the
// settings name.
#pragma once
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kelvane::test {

// The keys of one section, in order.
struct IniKeys {
  std::vector<std::pair<std::string, std::string>> keys;

  // Changes the key's value, or adds the key at the end.
  IniKeys& Set(const std::string& key, const std::string& value) {
    for (auto& [name, old] : keys) {
      if (name == key) {
        old = value;
        return *this;
      }
    }
    keys.emplace_back(key, value);
    return *this;
  }
  IniKeys& Drop(const std::string& key) {
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [&](const auto& entry) { return entry.first == key; }),
               keys.end());
    return *this;
  }
};

struct Ini {
  IniKeys settings;
  IniKeys ids;
  std::vector<std::pair<std::string, IniKeys>> definitions;  // name, keys of [ID:name]

  // The definition of `name`, added at the end when there is none.
  IniKeys& Definition(const std::string& name) {
    for (auto& [id, keys] : definitions) {
      if (id == name) return keys;
    }
    definitions.emplace_back(name, IniKeys{});
    return definitions.back().second;
  }
  Ini& DropDefinition(const std::string& name) {
    ids.Drop(name);
    definitions.erase(std::remove_if(definitions.begin(), definitions.end(),
                                     [&](const auto& entry) { return entry.first == name; }),
                      definitions.end());
    return *this;
  }

  std::string Text() const {
    auto section = [](const std::string& name, const IniKeys& keys) {
      std::string text = "[" + name + "]\n";
      for (const auto& [key, value] : keys.keys) text += key + "=" + value + "\n";
      return text;
    };
    std::string text = section("Settings", settings) + section("IBusIdsDefine", ids);
    for (const auto& [name, keys] : definitions) text += section("ID:" + name, keys);
    return text;
  }
};

inline Ini BusIni() {
  Ini ini;
  ini.settings = {{{"SetVisible", "True"},
                   {"LogMode", "True"},
                   {"ComPort", "1"},
                   {"ContentionManagement", "0"},
                   {"InterMsgDelay", "10"},
                   {"SwitchedLine", "1"},
                   {"IBusIdleTime", "5"},
                   {"ProcessEvents", "True"},
                   {"UrgentReboot", "Reboot"},
                   {"AppForceForeground", "Raise"}}};
  ini.ids = {{{"Idle", "1"}, {"Volume", "2"}, {"Ping", "3"}, {"Pong", "4"}, {"Reboot", "5"},
              {"Raise", "6"}}};
  ini.definitions = {
      {"Volume", {{{"Label", "Volume up"},
                   {"MsgTemplate", "50046832111F"},
                   {"Parse", "True"},
                   {"KeyboardMap", "{UP}"}}}},
      {"Ping", {{{"Label", "Status request"},
                 {"MsgTemplate", "6803180172"},
                 {"Parse", "True"},
                 {"ReplyMsgId", "Pong"}}}},
      {"Pong", {{{"Label", "Status reply"}, {"MsgTemplate", "180468020076"}}}},
  };
  return ini;
}

}  // namespace kelvane::test
