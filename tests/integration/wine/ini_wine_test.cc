// Compares the portable INI store with the real Windows profile functions: the Windows probe
// runs every case of the table under Wine, the same cases run through IniFileStore here, and
// each case's two results must be the same bytes. Where the store departs from the platform
// on purpose, the table gives the store's own result and the platform must still differ.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/ini_store.h"
#include "platform/posix/posix_file_system.h"
#include "ini_cases.h"

namespace kelvane::inicases {
// Names a case in test reports by its line in the case file.
void PrintTo(const Case& c, std::ostream* out) { *out << "line " << c.line << ": " << c.text; }
}  // namespace kelvane::inicases

namespace kelvane {
namespace {

namespace fs = std::filesystem;
using inicases::Case;

// What one run of a program left behind. The defaults describe a run that never got going: started
// stays false when a pipe or the fork fails, and status stays -1, which is also the value for a
// program ended by a signal.
struct RunOutput {
  bool started = false;
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with extra environment, collecting its output, within a time limit.
RunOutput RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              std::chrono::seconds limit) {
  RunOutput result;
  int outPipe[2], errPipe[2];
  // Close-on-exec drops the original pipe ends when the child executes the program. The copies
  // that dup2 makes on 1 and 2 do not inherit the flag, so they stay open as the program's output.
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(errPipe, O_CLOEXEC) != 0) return result;
  pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    // putenv keeps the pointer instead of copying the text, which works here because env outlives
    // the child's path to execv.
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::unsetenv("DISPLAY");  // a console program; Wine must not open windows
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  // Set once the fork succeeded, even if execv then fails; that case shows up as exit status 127.
  // The parent must close its write ends next, or the reads below would never see end of file.
  result.started = true;
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  auto deadline = std::chrono::steady_clock::now() + limit;
  // Both pipes are polled together: reading one to its end first could leave the program blocked
  // on the other once that pipe is full.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Less than a whole millisecond left counts as zero. The killed program is still reaped by
    // waitpid below and reports -1, with the output read so far kept.
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read as well, because data may still be in the pipe; only a read that returns
      // no bytes closes that end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char chunk[8192];
      ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        (i == 0 ? result.out : result.err).append(chunk, static_cast<size_t>(got));
      } else {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can go on alone until open reaches 0.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Wine by default maps drive Z: to the root of the host's file system, so "/tmp/a.ini" becomes
// "Z:\tmp\a.ini". The path has to be absolute for this to hold.
std::string WindowsPath(const fs::path& path) {
  std::string text = "Z:" + path.string();
  for (char& c : text) {
    if (c == '/') c = '\\';
  }
  return text;
}

// Keeps an absent file apart from an empty one: the first gives nullopt and prints as "nofile",
// the second an empty text after "file=".
std::optional<std::string> Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The portable store's result for one case, in the probe's text form.
std::string RunPortable(const Case& c, const fs::path& scratch) {
  // The case's line number makes the name unique, so no case sees what another wrote. For "~"
  // nothing is copied, and the file is absent because the suite's set-up emptied the folder.
  fs::path path = scratch / ("case_" + std::to_string(c.line) + ".ini");
  if (c.fixture == "~nodir") {
    path = scratch / "missing_folder" / ("case_" + std::to_string(c.line) + ".ini");
  } else if (c.fixture != "~") {
    fs::copy_file(fs::path(KELVANE_WINE_FIXTURES) / c.fixture, path,
                  fs::copy_options::overwrite_existing);
  }
  PosixFileSystem files;
  IniFileStore store(files);
  if (!c.write) {
    // The store is told only c.size; the 16 marker bytes behind it must come back unchanged, as in
    // the probe's own read.
    const uint32_t guard = 16;
    std::vector<char> buffer(c.size + guard, static_cast<char>(inicases::kMarker));
    uint32_t count =
        store.GetStringInto(c.section, c.key, c.text2, buffer.data(), c.size, path.string());
    for (uint32_t i = c.size; i < c.size + guard; ++i) {
      if (static_cast<unsigned char>(buffer[i]) != inicases::kMarker) {
        return "error: wrote past the buffer";
      }
    }
    return inicases::FormatRead(count, buffer.data(), c.size);
  }
  if (!c.section) return "error: a write needs a section";
  int32_t ok = store.WriteString(*c.section, c.key, c.text2, path.string());
  return inicases::FormatWrite(ok != 0, Slurp(path));
}

// One probe run serves all cases: SetUpTestSuite stores its outcome in the static members, and
// each test looks up its own line there, then runs only the portable side.
class WineComparison : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    fs::path work = KELVANE_WINE_WORKDIR;
    std::error_code ignored;
    fs::remove_all(work / "probe", ignored);
    fs::remove_all(work / "portable", ignored);
    fs::create_directories(work / "probe");
    fs::create_directories(work / "portable");

    std::string probe = KELVANE_WINE_PROBE;
    std::string wine = KELVANE_WINE_PROGRAM;
    if (probe.empty() || !fs::exists(probe)) {
      skipReason_ = "the mingw-w64 cross compiler is not installed, so there is no probe";
      return;
    }
    if (wine.empty() || ::access(wine.c_str(), X_OK) != 0) {
      skipReason_ = "wine is not installed";
      return;
    }
    // The prefix inside the work folder keeps this run apart from the user's own Wine settings.
    // Disabling mscoree and mshtml avoids the Mono and Gecko install prompts, which would stall an
    // unattended run.
    RunOutput run = RunProgram({wine, probe, WindowsPath(KELVANE_WINE_CASES),
                         WindowsPath(KELVANE_WINE_FIXTURES), WindowsPath(work / "probe")},
                        {"WINEPREFIX=" + (work / "wineprefix").string(), "WINEDEBUG=-all",
                         "WINEDLLOVERRIDES=mscoree,mshtml="},
                        std::chrono::seconds(240));
    // The probe itself reports a bad case file with status 2; anything else without a single
    // result means Wine could not start it.
    if (run.status == 2) {
      probeError_ = run.err;
      return;
    }
    // A nonzero status with some output is not a skip: the probe did start, so the status is kept
    // and makes each test fail.
    if (!run.started || (run.status != 0 && run.out.empty())) {
      skipReason_ = "wine could not run the probe (status " + std::to_string(run.status) +
                    "): " + run.err;
      return;
    }
    probeStatus_ = run.status;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
      // Splits at the first space only, since the result has spaces of its own: "12 n=3
      // buf=abc\x00 untouched=4" is stored under 12 as "n=3 buf=abc\x00 untouched=4".
      size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      platform_[std::stoi(line.substr(0, space))] = line.substr(space + 1);
    }
  }

  static std::string skipReason_;
  static std::string probeError_;
  static int probeStatus_;
  static std::map<int, std::string> platform_;
};

std::string WineComparison::skipReason_;
std::string WineComparison::probeError_;
int WineComparison::probeStatus_ = 0;
std::map<int, std::string> WineComparison::platform_;

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  std::string error;
  if (!inicases::LoadCases(KELVANE_WINE_CASES, &cases, &error)) {
    ADD_FAILURE() << error;
  }
  return cases;
}

TEST_P(WineComparison, StoreGivesThePlatformsBytes) {
  if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
  const Case& c = GetParam();
  ASSERT_EQ(probeError_, "");
  ASSERT_EQ(probeStatus_, 0);
  auto platform = platform_.find(c.line);
  ASSERT_NE(platform, platform_.end()) << "the probe gave no result for: " << c.text;
  // Position 0 restricts rfind to a prefix test, so the word "error" inside a buffer or file text
  // does not count.
  ASSERT_EQ(platform->second.rfind("error", 0), std::string::npos) << platform->second;

  std::string portable = RunPortable(c, fs::path(KELVANE_WINE_WORKDIR) / "portable");
  if (c.expected) {
    EXPECT_EQ(portable, *c.expected) << "case: " << c.text;
    EXPECT_NE(platform->second, *c.expected)
        << "the platform now agrees with the store's own result; drop the expect line of: "
        << c.text;
  } else {
    EXPECT_EQ(portable, platform->second) << "case: " << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WineComparison, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Test names must be unique and may not contain spaces, so the line
                           // number is used, as in "read_line12".
                           return (info.param.write ? "write_line" : "read_line") +
                                  std::to_string(info.param.line);
                         });

}  // namespace
}  // namespace kelvane
