// Starting real programs under Windows: the words arrive exactly through the quoted command
// line, failures to start and failing exits are told, and every program is seen to end.
#include "platform/win32/win32_program_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/win32/win32_pump.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

std::string OwnPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

std::string TempFile(const char* name) {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  return std::string(folder) + name;
}

class Win32ProgramLauncherTest : public ::testing::Test {
 protected:
  // Starts `words`, then passes the pump until the program was seen to end; the outcome.
  std::string RunToEnd(const std::vector<std::string>& words) {
    std::string outcome = "(not ended)";
    EXPECT_EQ(launcher_.Start(words, [&](const std::string& failure) { outcome = failure; }), "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (launcher_.Running() > 0 && std::chrono::steady_clock::now() < deadline) {
      pump_.PassWaiting(50);
    }
    EXPECT_EQ(launcher_.Running(), 0u);
    return outcome;
  }

  Win32Pump pump_;
  Win32ProgramLauncher launcher_{pump_};
};

TEST_F(Win32ProgramLauncherTest, TheWordsArriveExactly) {
  const std::string out = TempFile("kelvane-launch-args.txt");
  DeleteFileA(out.c_str());
  EXPECT_EQ(RunToEnd({OwnPath(), "--write-args", out, "two  words", "a \"quote\"", "",
                      "trail\\", ";", "%PATH%"}),
            "");
  std::ifstream in(out, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[two  words]\n[a \"quote\"]\n[]\n[trail\\]\n[;]\n[%PATH%]\n");
  DeleteFileA(out.c_str());
}

TEST_F(Win32ProgramLauncherTest, FailuresAreTold) {
  EXPECT_NE(launcher_.Start({"kelvane-no-such-program.exe"}, nullptr), "");
  EXPECT_EQ(launcher_.Running(), 0u);
  EXPECT_EQ(RunToEnd({OwnPath(), "--end-program", "3"}), "exit 3");
}

// Locate finds a program as Start does: by its name on the system's search path, ".exe"
// added, or by its full path; nothing for a name that is nowhere.
TEST_F(Win32ProgramLauncherTest, LocateFindsWhatStartWouldRun) {
  const std::string cmd = launcher_.Locate("cmd");
  EXPECT_GE(cmd.size(), 8u);
  EXPECT_EQ(_stricmp(cmd.substr(cmd.size() - 8).c_str(), "\\cmd.exe"), 0) << cmd;
  EXPECT_EQ(launcher_.Locate(OwnPath()), OwnPath());
  EXPECT_EQ(launcher_.Locate("kelvane-no-such-program"), "");
}

}  // namespace
}  // namespace kelvane
