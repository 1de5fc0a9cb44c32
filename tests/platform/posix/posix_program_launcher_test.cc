// Starting real programs: the suite every launcher passes, and what POSIX adds: the standard
// streams as promised, a failed start and a signal told, every child reaped, the PATH searched.
#include "platform/posix/posix_program_launcher.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/contract/program_launcher_contract.h"
#include "test_pump.h"

namespace kelvane {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kWait{10000};

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program of the suite is the shell: a script of its that writes its words, or exits.
class PosixLaunches : public LaunchSubject {
 public:
  Pump& pump() override { return pump_; }
  ProgramLauncher& launcher() override { return launcher_; }
  size_t Running() const override { return launcher_.Running(); }
  std::vector<std::string> WritingArguments(const std::string& file) const override {
    return {"/bin/sh", "-c", "printf '[%s]\\n' \"$@\" > \"$0\"", file};
  }
  std::vector<std::string> EndingWith(int status) const override {
    return {"/bin/sh", "-c", "exit " + std::to_string(status)};
  }
  std::string TempFile(const std::string& name) const override {
    return (std::filesystem::temp_directory_path() /
            (std::to_string(getpid()) + "-" + name)).string();
  }
  std::string AProgram() const override { return "/bin/sh"; }

 private:
  TestPump pump_;
  PosixProgramLauncher launcher_{pump_};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, ProgramLauncherContract, PosixLaunches);

class PosixProgramLauncherTest : public ::testing::Test {
 protected:
  PosixProgramLauncherTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-launch-XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  }
  ~PosixProgramLauncherTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Starts `words`, then passes the pump until the launcher has reaped it; the outcome.
  std::string RunToEnd(const std::vector<std::string>& words) {
    std::string outcome = "(not ended)";
    EXPECT_EQ(launcher_.Start(words, [&](const std::string& failure) { outcome = failure; }), "");
    EXPECT_TRUE(pump_.PassUntil([&] { return launcher_.Running() == 0; }, kWait));
    return outcome;
  }

  TestPump pump_;
  PosixProgramLauncher launcher_{pump_};
  std::filesystem::path dir_;
};

// Input is the null device; what the program prints goes to our standard error.
TEST_F(PosixProgramLauncherTest, InputIsTheNullDeviceAndOutputGoesToStandardError) {
  const auto errFile = dir_ / "stderr";
  const int saved = dup(STDERR_FILENO);
  const int file = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  close(file);
  const std::string outcome =
      RunToEnd({"/bin/sh", "-c", "readlink /proc/self/fd/0; echo to-stdout; echo to-stderr >&2"});
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(outcome, "");
  EXPECT_EQ(FileText(errFile), "/dev/null\nto-stdout\nto-stderr\n");
}

TEST_F(PosixProgramLauncherTest, FailuresAreTold) {
  bool ran = false;
  if (std::getenv("KELVANE_USER_MODE_EMULATOR") != nullptr) {
    // A user-mode emulator runs posix_spawn's vfork child as a plain fork, so the parent never
    // hears that the program could not be started: the child ends with 127 instead. A real
    // kernel (the arm64 test guest's too) reports the failure to posix_spawn itself.
    EXPECT_EQ(RunToEnd({"kelvane-no-such-program"}), "exit 127");
  } else {
    EXPECT_EQ(launcher_.Start({"kelvane-no-such-program"}, [&](const std::string&) { ran = true; }),
              "No such file or directory");
    EXPECT_EQ(launcher_.Running(), 0u);
  }
  EXPECT_EQ(RunToEnd({"/bin/sh", "-c", "kill -TERM $$"}), "signal 15");
  pump_.PassWaiting(0);
  EXPECT_FALSE(ran);
}

// Fifty presses in a row: every program is reaped, none is left a zombie, and the start
// itself never waits for the program.
TEST_F(PosixProgramLauncherTest, QuickPressesLeaveNoZombie) {
  int ended = 0;
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(launcher_.Start({"/bin/sleep", "1"}, [&](const std::string& f) {
      EXPECT_EQ(f, "");
      ++ended;
    }), "");
  }
  // Start waits for no child: once all fifty are started, none has ended yet (looked at
  // without reaping, so the launcher still reaps each one itself).
  siginfo_t info{};
  ASSERT_EQ(waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT), 0);
  EXPECT_EQ(info.si_pid, 0) << "a child had ended before the last one was started";
  EXPECT_EQ(launcher_.Running(), 50u);
  ASSERT_TRUE(pump_.PassUntil([&] { return launcher_.Running() == 0; }, kWait));
  EXPECT_EQ(ended, 50);
  // No child of this process is left to wait for, ended or not.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// Locate finds what Start would run: a name on the PATH, a path that is an executable file;
// a file that cannot be run and a folder are not programs.
TEST_F(PosixProgramLauncherTest, LocateFindsWhatStartWouldRun) {
  const std::filesystem::path script = dir_ / "camera";
  std::ofstream(script) << "#!/bin/sh\n";
  const std::filesystem::path plain = dir_ / "notes";
  std::ofstream(plain) << "text\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", ("/nonexistent:" + dir_.string() + ":/bin").c_str(), 1);
  const struct {
    std::string program;
    std::string found;
  } cases[] = {
      {"camera", script.string()}, {script.string(), script.string()},
      {"notes", ""},               {plain.string(), ""},
      {dir_.string(), ""},
      {"./camera", ""},  // relative to the current folder, not to the PATH
  };
  for (const auto& c : cases) EXPECT_EQ(launcher_.Locate(c.program), c.found) << c.program;
  setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
}  // namespace kelvane
