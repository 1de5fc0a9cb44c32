// Recording stand-ins for the key injector, the power manager and the process.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/key_injector.h"
#include "platform/media_player.h"
#include "platform/power.h"
#include "platform/process.h"
#include "platform/program_launcher.h"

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
  bool fails = false;
  // Run at every Send, inside the dispatch that sends: lets a test act at that moment.
  std::function<void()> onSend;
  std::vector<std::vector<KeyStroke>> sent;
};

class SimPower : public Power {
 public:
  bool Reboot(bool force) override {
    calls.push_back(force ? "Reboot forced" : "Reboot");
    return accepts;
  }
  std::string RequestPowerAction(PowerAction action) override {
    calls.push_back(std::string("RequestPowerAction ") +
                    kPowerActionNames[static_cast<int>(action)]);
    return refusal;
  }
  std::string refusal;  // what RequestPowerAction answers; empty: accepted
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

// Records the media commands with the preferred player ("Next vlc"), and answers with
// `outcome`.
class SimMediaPlayer : public MediaPlayer {
 public:
  void Follow() override { ++follows; }
  MediaOutcome Send(MediaCommand command, const std::string& preferred) override {
    calls.push_back(std::string(kMediaCommandNames[static_cast<int>(command)]) +
                    (preferred.empty() ? "" : " " + preferred));
    return outcome;
  }
  MediaOutcome outcome{"sim", ""};
  int follows = 0;
  std::vector<std::string> calls;
};

// Records the programs started; a test ends them with End.
class SimProgramLauncher : public ProgramLauncher {
 public:
  std::string Start(const std::vector<std::string>& words, OnEnd onEnd) override {
    started.push_back(words);
    if (!failure.empty()) return failure;
    running.push_back(std::move(onEnd));
    return "";
  }
  // Ends the program started `index`-th among those that started, as `outcome` says.
  void End(size_t index, const std::string& outcome) {
    if (running[index]) running[index](outcome);
  }
  std::string Locate(const std::string& program) override {
    for (const std::string& known : installed) {
      if (known == program || known.ends_with("/" + program)) return known;
    }
    return "";
  }
  std::string failure;  // what Start answers; empty: started
  std::vector<std::string> installed;  // the programs Locate finds (full paths)
  std::vector<std::vector<std::string>> started;
  std::vector<OnEnd> running;
};

}  // namespace kelvane
