// Checks the reboot request against a private system bus: a dbus-daemon of the test's own
// with python3-dbusmock's logind stand-in on it, so that no real reboot can ever happen.
// The tests skip when the daemon or the stand-in cannot be started.
#include "platform/logind/logind_power.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr milliseconds kStartTimeout{10000};
constexpr char kLogindName[] = "org.freedesktop.login1";
constexpr char kLogindPath[] = "/org/freedesktop/login1";
constexpr char kManagerInterface[] = "org.freedesktop.login1.Manager";
constexpr char kMockInterface[] = "org.freedesktop.DBus.Mock";

// A child process started with its own environment; killed and reaped when dropped.
class Child {
 public:
  // Starts argv[0] (a full path) with the current environment, its entries replaced by
  // those of `extraEnv` ("NAME=value"), standard output to `stdoutFd` (or the log file)
  // and standard error to the log file.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             int stdoutFd, const std::filesystem::path& logFile) {
    std::vector<std::string> envStrings(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry(*e);
      std::string key = entry.substr(0, entry.find('=') + 1);
      bool overridden = false;
      for (const auto& extra : extraEnv) overridden = overridden || extra.starts_with(key);
      if (!overridden) envStrings.push_back(std::move(entry));
    }
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings(argv);
    std::vector<char*> args;
    for (auto& s : argStrings) args.push_back(s.data());
    args.push_back(nullptr);
    int logFd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd < 0) return false;

    pid_ = fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here on.
      dup2(stdoutFd >= 0 ? stdoutFd : logFd, STDOUT_FILENO);
      dup2(logFd, STDERR_FILENO);
      int nullFd = open("/dev/null", O_RDONLY);
      if (nullFd >= 0) dup2(nullFd, STDIN_FILENO);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    close(logFd);
    return pid_ > 0;
  }

  // True while the process has not ended.
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  ~Child() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Bounded: a child that ignores SIGTERM for 2 s is killed outright.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      poll(nullptr, 0, 10);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = -1;
};

// Reads one line from `fd` within `timeout`; nothing when the writer says nothing in time.
std::optional<std::string> ReadLine(int fd, milliseconds timeout) {
  std::string line;
  auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    char c = 0;
    ssize_t n = read(fd, &c, 1);
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    line.push_back(c);
  }
  return std::nullopt;
}

// A client connection to the private bus, for watching and questioning the stand-in.
class BusClient {
 public:
  explicit BusClient(const std::string& address) {
    if (sd_bus_new(&bus_) < 0) return;
    if (sd_bus_set_address(bus_, address.c_str()) < 0 || sd_bus_set_bus_client(bus_, 1) < 0 ||
        sd_bus_start(bus_) < 0) {
      bus_ = sd_bus_flush_close_unref(bus_);
    }
  }
  ~BusClient() { sd_bus_flush_close_unref(bus_); }
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  bool Connected() const { return bus_ != nullptr; }

  // Waits until `name` has an owner, at most `timeout`, and gives up early when `owner`
  // ends first. Waits on the bus itself, not by sleeping.
  bool WaitForName(const char* name, Child& owner, milliseconds timeout) {
    bool appeared = false;
    sd_bus_slot* slot = nullptr;
    auto onOwnerChanged = [](sd_bus_message*, void* flag, sd_bus_error*) -> int {
      *static_cast<bool*>(flag) = true;
      return 0;
    };
    if (sd_bus_match_signal(bus_, &slot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "NameOwnerChanged", onOwnerChanged,
                            &appeared) < 0) {
      return false;
    }
    auto deadline = Clock::now() + timeout;
    bool owned = HasOwner(name);
    while (!owned && Clock::now() < deadline && owner.Running()) {
      while (sd_bus_process(bus_, nullptr) > 0) {
      }
      if (appeared) {
        appeared = false;
        owned = HasOwner(name);
        continue;
      }
      sd_bus_wait(bus_, 100'000);
    }
    sd_bus_slot_unref(slot);
    return owned;
  }

  // The arguments of every call of `method` the stand-in logged, each as "type:value".
  std::optional<std::vector<std::vector<std::string>>> MethodCalls(const char* method) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::optional<std::vector<std::vector<std::string>>> calls;
    if (sd_bus_call_method(bus_, kLogindName, kLogindPath, kMockInterface, "GetMethodCalls",
                           &error, &reply, "s", method) >= 0) {
      calls = ParseCalls(reply);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return calls;
  }

  // Replaces the stand-in's `method` (Reboot unless said) with one that runs the Python `code`.
  bool ReplaceReboot(const char* code, const char* method = "Reboot") {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int r = sd_bus_call_method(bus_, kLogindName, kLogindPath, kMockInterface, "AddMethod",
                               &error, nullptr, "sssss", kManagerInterface, method, "b", "",
                               code);
    sd_bus_error_free(&error);
    return r >= 0;
  }

 private:
  bool HasOwner(const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int has = 0;
    if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                           name) >= 0) {
      if (sd_bus_message_read(reply, "b", &has) < 0) has = 0;
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return has != 0;
  }

  // Reads the a(tav) answer of GetMethodCalls.
  static std::optional<std::vector<std::vector<std::string>>> ParseCalls(sd_bus_message* m) {
    std::vector<std::vector<std::string>> calls;
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(tav)") < 0) return std::nullopt;
    while (sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "tav") > 0) {
      uint64_t stamp = 0;
      if (sd_bus_message_read(m, "t", &stamp) < 0 ||
          sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "v") < 0) {
        return std::nullopt;
      }
      std::vector<std::string> args;
      char type = 0;
      const char* contents = nullptr;
      while (sd_bus_message_peek_type(m, &type, &contents) > 0) {
        std::string sig = contents != nullptr ? contents : "?";
        if (sig == "b") {
          int value = 0;
          if (sd_bus_message_read(m, "v", "b", &value) < 0) return std::nullopt;
          args.push_back(value ? "b:true" : "b:false");
        } else {
          if (sd_bus_message_skip(m, "v") < 0) return std::nullopt;
          args.push_back(sig + ":?");
        }
      }
      if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0) {
        return std::nullopt;
      }
      calls.push_back(std::move(args));
    }
    if (sd_bus_message_exit_container(m) < 0) return std::nullopt;
    return calls;
  }

  sd_bus* bus_ = nullptr;
};

// Points the code under test at `address` as its system bus for the fixture's lifetime.
class SystemBusAddress {
 public:
  explicit SystemBusAddress(const std::string& address) {
    if (const char* old = getenv("DBUS_SYSTEM_BUS_ADDRESS")) saved_ = old;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SystemBusAddress() {
    if (saved_) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", saved_->c_str(), 1);
    } else {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// A temporary folder removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-logind-XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A private system bus; Start() also puts the logind stand-in on it unless asked not to.
class LogindPowerBusTest : public ::testing::Test {
 protected:
  // Starts the bus daemon and, with `withLogind`, the stand-in. Reports through `why`
  // what could not be started.
  bool StartBus(bool withLogind, std::string& why) {
    if (dir_.Path().empty()) {
      why = "no temporary folder";
      return false;
    }
    if (access("/usr/bin/dbus-daemon", X_OK) != 0) {
      why = "/usr/bin/dbus-daemon is not installed";
      return false;
    }
    auto config = dir_.Path() / "system.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/"
                             "busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>system</type>\n"
                             "  <listen>unix:path="
                          << (dir_.Path() / "system_bus_socket").string()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow user=\"*\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow receive_sender=\"*\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
      why = "no pipe";
      return false;
    }
    bool started = daemon_.Start({"/usr/bin/dbus-daemon", "--nofork", "--nosyslog",
                                  "--config-file=" + config.string(), "--print-address=1"},
                                 {}, pipeFds[1], daemonLog_);
    close(pipeFds[1]);
    auto address = started ? ReadLine(pipeFds[0], kStartTimeout) : std::nullopt;
    close(pipeFds[0]);
    if (!address || address->empty()) {
      why = "dbus-daemon did not start: " + FileText(daemonLog_);
      return false;
    }
    address_ = *address;
    client_.emplace(address_);
    if (!client_->Connected()) {
      why = "cannot connect to the private bus at " + address_;
      return false;
    }
    if (!withLogind) return true;

    if (access("/usr/bin/python3", X_OK) != 0) {
      why = "/usr/bin/python3 is not installed";
      return false;
    }
    // Debian's own interpreter: it is the one that has the dbusmock module.
    if (!mock_.Start({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "logind"},
                     {"DBUS_SYSTEM_BUS_ADDRESS=" + address_}, -1, mockLog_) ||
        !client_->WaitForName(kLogindName, mock_, kStartTimeout)) {
      why = "the dbusmock logind template did not start: " + FileText(mockLog_);
      return false;
    }
    return true;
  }

  TempDir dir_;
  std::filesystem::path daemonLog_ = dir_.Path() / "dbus-daemon.log";
  std::filesystem::path mockLog_ = dir_.Path() / "dbusmock.log";
  // Declared after the folder and before the client: the client closes first, then the
  // stand-in and the daemon end, then the folder goes.
  Child daemon_;
  Child mock_;
  std::string address_;
  std::optional<BusClient> client_;
};

// Runs one reboot request and says how long it took.
bool TimedReboot(bool force, microseconds& took,
                 uint64_t timeoutUsec = LogindPower::kCallTimeoutUsec) {
  LogindPower power(timeoutUsec);
  auto start = Clock::now();
  bool accepted = power.Reboot(force);
  took = std::chrono::duration_cast<microseconds>(Clock::now() - start);
  return accepted;
}

// The forced reboot the urgent-reboot message asks for reaches logind as a
// non-interactive Reboot, and logind's acceptance is reported as success.
TEST_F(LogindPowerBusTest, ForcedRebootIsANonInteractiveLogindReboot) {
  std::string why;
  if (!StartBus(true, why)) GTEST_SKIP() << why;
  SystemBusAddress bus(address_);

  const bool forceCases[] = {true, false};
  for (size_t i = 0; i < std::size(forceCases); ++i) {
    SCOPED_TRACE(forceCases[i] ? "forced" : "not forced");
    microseconds took{};
    EXPECT_TRUE(TimedReboot(forceCases[i], took));
    std::cout << "[ latency  ] Reboot accepted in " << took.count() << " us ("
              << (forceCases[i] ? "forced" : "not forced") << ")\n";
    auto calls = client_->MethodCalls("Reboot");
    ASSERT_TRUE(calls.has_value());
    // Exactly one more Reboot per request, and it never asks for a password prompt.
    ASSERT_EQ(calls->size(), i + 1);
    EXPECT_THAT(calls->back(), ElementsAre("b:false"));
  }
  // Nothing else was asked of logind (no power-off, no suspend).
  EXPECT_THAT(*client_->MethodCalls("PowerOff"), IsEmpty());
}

// logind refusing the reboot (polkit said no) is a failure, not a success.
TEST_F(LogindPowerBusTest, RefusedRebootReportsFalse) {
  std::string why;
  if (!StartBus(true, why)) GTEST_SKIP() << why;
  ASSERT_TRUE(client_->ReplaceReboot(
      "raise dbus.exceptions.DBusException('Interactive authentication required.', "
      "name='org.freedesktop.DBus.Error.InteractiveAuthorizationRequired')"));
  SystemBusAddress bus(address_);

  microseconds took{};
  EXPECT_FALSE(TimedReboot(true, took));
  std::cout << "[ latency  ] refusal seen in " << took.count() << " us\n";
  // The request did reach logind, so the false is the refusal and not a lost call.
  EXPECT_THAT(*client_->MethodCalls("Reboot"), ElementsAre(ElementsAre("b:false")));
}

// A logind that takes the call and never answers holds the caller no longer than the
// call timeout, and the unanswered request counts as a failure.
TEST_F(LogindPowerBusTest, UnansweredRebootTimesOutAsFalse) {
  std::string why;
  if (!StartBus(true, why)) GTEST_SKIP() << why;
  ASSERT_TRUE(client_->ReplaceReboot("import time; time.sleep(2)"));
  SystemBusAddress bus(address_);

  microseconds took{};
  EXPECT_FALSE(TimedReboot(true, took, 300'000));
  std::cout << "[ latency  ] unanswered request given up after " << took.count() << " us\n";
  EXPECT_GE(took, milliseconds(300));
  EXPECT_LT(took, milliseconds(1500));
}

// A system bus without logind on it: the request fails at once.
TEST_F(LogindPowerBusTest, BusWithoutLogindReportsFalse) {
  std::string why;
  if (!StartBus(false, why)) GTEST_SKIP() << why;
  SystemBusAddress bus(address_);

  microseconds took{};
  EXPECT_FALSE(TimedReboot(true, took));
  std::cout << "[ latency  ] missing logind seen in " << took.count() << " us\n";
  EXPECT_LT(took, milliseconds(2000));
}

// Each clean power request is its own non-interactive logind call, and only that one.
TEST_F(LogindPowerBusTest, PowerRequestsAreNonInteractiveCallsOfTheirOwnMethod) {
  std::string why;
  if (!StartBus(true, why)) GTEST_SKIP() << why;
  SystemBusAddress bus(address_);

  const struct {
    PowerAction action;
    const char* method;
  } cases[] = {{PowerAction::Off, "PowerOff"},
               {PowerAction::Suspend, "Suspend"},
               {PowerAction::Reboot, "Reboot"}};
  const char* const kMethods[] = {"PowerOff", "Suspend", "Reboot", "Hibernate"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    LogindPower power;
    auto start = Clock::now();
    EXPECT_EQ(power.RequestPowerAction(c.action), "");
    std::cout << "[ latency  ] " << c.method << " accepted in "
              << std::chrono::duration_cast<microseconds>(Clock::now() - start).count()
              << " us\n";
    for (const char* method : kMethods) {
      auto calls = client_->MethodCalls(method);
      ASSERT_TRUE(calls.has_value());
      if (std::string(method) == c.method) {
        EXPECT_THAT(*calls, ElementsAre(ElementsAre("b:false")));
      } else if (&c == &cases[0] || std::string(method) == "Hibernate") {
        EXPECT_THAT(*calls, IsEmpty()) << method;
      }
    }
  }
}

// A refusal is reported with logind's reason, for the log line.
TEST_F(LogindPowerBusTest, RefusedPowerOffGivesTheReason) {
  std::string why;
  if (!StartBus(true, why)) GTEST_SKIP() << why;
  ASSERT_TRUE(client_->ReplaceReboot(
      "raise dbus.exceptions.DBusException('Interactive authentication required.', "
      "name='org.freedesktop.DBus.Error.InteractiveAuthorizationRequired')",
      "PowerOff"));
  SystemBusAddress bus(address_);
  EXPECT_EQ(LogindPower().RequestPowerAction(PowerAction::Off),
            "Interactive authentication required.");
}

// No system bus at all: false, quickly, and the program carries on.
TEST(LogindPowerNoBusTest, MissingBusReportsFalseQuickly) {
  TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  SystemBusAddress bus("unix:path=" + (dir.Path() / "no_such_socket").string());

  microseconds took{};
  EXPECT_FALSE(TimedReboot(true, took));
  std::cout << "[ latency  ] missing bus seen in " << took.count() << " us\n";
  EXPECT_LT(took, milliseconds(1000));
}

}  // namespace
}  // namespace kelvane
