// Starting real programs under Windows: the suite every launcher passes, the words quoted on
// the command line and read back by the child's own runtime; and what Windows adds: a failed
// start told, a name found on the system's search path with ".exe" added.
#include "platform/win32/win32_program_launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/contract/program_launcher_contract.h"
#include "platform/win32/win32_pump.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

std::string OwnPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

// The program of the suite is this test program itself, started in one of its child roles.
class Win32Launches : public LaunchSubject {
 public:
  Pump& pump() override { return pump_; }
  ProgramLauncher& launcher() override { return launcher_; }
  size_t Running() const override { return launcher_.Running(); }
  std::vector<std::string> WritingArguments(const std::string& file) const override {
    return {OwnPath(), "--write-args", file};
  }
  std::vector<std::string> EndingWith(int status) const override {
    return {OwnPath(), "--end-program", std::to_string(status)};
  }
  std::string TempFile(const std::string& name) const override {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
  }
  std::string AProgram() const override { return OwnPath(); }

 private:
  Win32Pump pump_;
  Win32ProgramLauncher launcher_{pump_};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ProgramLauncherContract, Win32Launches);

TEST(Win32ProgramLauncherTest, AProgramThatIsNowhereIsNotStarted) {
  Win32Pump pump;
  Win32ProgramLauncher launcher(pump);
  EXPECT_NE(launcher.Start({"kelvane-no-such-program.exe"}, nullptr), "");
  EXPECT_EQ(launcher.Running(), 0u);
}

// Locate finds a program as Start does: by its name on the system's search path, ".exe"
// added.
TEST(Win32ProgramLauncherTest, LocateFindsANameOnTheSearchPath) {
  Win32Pump pump;
  Win32ProgramLauncher launcher(pump);
  const std::string cmd = launcher.Locate("cmd");
  EXPECT_GE(cmd.size(), 8u);
  EXPECT_EQ(_stricmp(cmd.substr(cmd.size() - 8).c_str(), "\\cmd.exe"), 0) << cmd;
}

}  // namespace
}  // namespace kelvane
