// Recording stand-ins for the key injector, the power manager and the process.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/key_injector.h"
#include "platform/power.h"
#include "platform/process.h"

namespace kelvane {

struct SimJournal;

class SimKeyInjector : public KeyInjector {
 public:
  bool Send(const std::vector<KeyStroke>& strokes) override {
    if (onSend) onSend();
    if (fails) return false;
    sent.push_back(strokes);
    return true;
  }
  std::u32string DecodeConfigText(std::string_view bytes) const override {
    return decode ? decode(bytes) : KeyInjector::DecodeConfigText(bytes);
  }
  bool fails = false;
  // Run at every Send, inside the dispatch that sends: lets a test act at that moment.
  std::function<void()> onSend;
  // A code page of the platform's own for key strings; unset, the seam's default.
  std::function<std::u32string(std::string_view)> decode;
  std::vector<std::vector<KeyStroke>> sent;
};

class SimPower : public Power {
 public:
  int32_t VersionPlatformId() override {
    calls.push_back("VersionPlatformId");
    return platformId;
  }
  void EnableShutdownPrivilege() override { calls.push_back("EnableShutdownPrivilege"); }
  bool ExitWindows(uint32_t flags, uint32_t reserved) override {
    calls.push_back("ExitWindows " + std::to_string(flags) + " " + std::to_string(reserved));
    return accepts;
  }
  int32_t platformId = 0;
  bool accepts = true;
  std::vector<std::string> calls;
};

// Thrown by SimProcess::EndProgram so a test can see that the program ended, and with
// which status.
struct ProgramEnded : std::runtime_error {
  explicit ProgramEnded(int s) : std::runtime_error("program ended"), status(s) {}
  int status;
};

class SimProcess : public Process {
 public:
  std::string ProgramFolder() override { return folder; }
  char PathSeparator() const override { return separator; }
  [[noreturn]] void EndProgram(int status) override { throw ProgramEnded(status); }
  void NotifyService(const std::string& state) override { notifications.push_back(state); }
  int WatchdogIntervalMs() override { return watchdogMs; }
  std::string folder = "/opt/kelvane";
  std::vector<std::string> notifications;
  int watchdogMs = 0;
  char separator = '/';
};

}  // namespace kelvane
