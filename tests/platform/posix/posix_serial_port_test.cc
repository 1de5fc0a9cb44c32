// The serial port through a pseudo-terminal pair standing in for the bus: the port opens the
// slave side, the test plays the bus on the master side. The shared serial-port suite runs on
// this line; the tests here are those of the POSIX port alone (the terminal's mode, the
// errors that name Linux's fixes, a vanishing device, the modem-line watcher).
#include "platform/posix/posix_serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/modem_line_watcher.h"
#include "platform/contract/pump_waits.h"
#include "platform/contract/serial_port_contract.h"
#include "platform/posix/posix_modem_line_device.h"
#include "test_pump.h"

namespace kelvane {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A pseudo-terminal pair: the port opens the slave, the master is the bus.
class PtyLine : public SerialLineOf<TestPump, PosixSerialPort> {
 public:
  PtyLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 &&
        ptsname_r(master_, name, sizeof name) == 0) {
      slavePath_ = name;
    }
  }
  ~PtyLine() override { CloseMaster(); }

  std::string Unavailable() const override {
    return slavePath_.empty() ? "no pseudo-terminals on this system" : "";
  }
  SerialSettings Settings() const override { return OnDevice(slavePath_); }
  bool WriteFarEnd(const std::string& bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t count = write(master_, bytes.data() + done, bytes.size() - done);
      if (count <= 0) return false;
      done += static_cast<size_t>(count);
    }
    return true;
  }
  std::string ReadFarEnd(size_t size, milliseconds timeout) override {
    std::string bytes;
    const auto deadline = Clock::now() + timeout;
    while (bytes.size() < size) {
      auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd in = {master_, POLLIN, 0};
      if (poll(&in, 1, static_cast<int>(left)) <= 0) break;
      char buffer[4096];
      ssize_t count = read(master_, buffer, std::min(sizeof buffer, size - bytes.size()));
      if (count <= 0) break;
      bytes.append(buffer, static_cast<size_t>(count));
    }
    return bytes;
  }
  // The hand-over is queued at once, and the reader takes what the device holds in a few
  // reads.
  bool WaitUntilHandedOver() override {
    if (!pump_.WaitForPending(1, milliseconds(5000))) return false;
    std::this_thread::sleep_for(milliseconds(300));
    return true;
  }
  double CpuSeconds() const override { return kelvane::CpuSeconds(); }
  // The terminal's buffers and the reader's: the far end's write blocks when they are full.
  size_t BurstSize() const override { return 10000; }
  milliseconds CloseBound() const override { return milliseconds(500); }
  std::vector<OpenFailure> OpenFailures() const override {
    auto device = [](const char* path) {
      return [path](SerialSettings& s) { s.device = path; };
    };
    return {
        {"no such device", device("/dev/kelvane-no-such-tty"),
         "/dev/kelvane-no-such-tty: No such file or directory"},
        {"a directory", device("/tmp"), "/tmp: Is a directory"},
        {"not a terminal", device("/dev/null"), "/dev/null: not a serial device"},
        {"bad framing", [](SerialSettings& s) { s.settings = "9600,E,9,1"; }, "9600,E,9,1"},
        {"parity replacement", [](SerialSettings& s) { s.parityReplace = "?"; }, "parity"},
    };
  }
  void ExpectNothingQueued() override { EXPECT_EQ(pump_.Pending(), 0u); }

  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }
  TestPump& testPump() { return pump_; }
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slavePath_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, SerialPortContract, PtyLine);

// The POSIX port's own tests, on the line and the fixture of the shared suite.
class PtyPortTest : public SerialPortContract<PtyLine> {
 protected:
  void SetUp() override {
    SerialPortContract<PtyLine>::SetUp();
    master_ = line_.master();
    slavePath_ = line_.slavePath();
  }

  PosixSerialPort& port() { return static_cast<PosixSerialPort&>(*port_); }

  int master_ = -1;
  std::string slavePath_;
  TestPump& pump_ = line_.testPump();
};

TEST_F(PtyPortTest, ABurstIsHandedToThePumpOnce) {
  ASSERT_TRUE(OpenPort());
  const size_t size = 10000;
  const std::string bytes = Pattern(size);
  const auto start = Clock::now();
  // The user-interface thread makes no pass while the whole burst comes in.
  ASSERT_TRUE(line_.WriteFarEnd(bytes));
  ASSERT_TRUE(line_.WaitUntilHandedOver());
  // One hand-over for many bytes: the pump's queue does not grow with the burst.
  EXPECT_EQ(pump_.Pending(), 1u);
  const auto queued = Clock::now();
  ASSERT_TRUE(PumpUntilReceived(size));
  const auto handled = Clock::now();
  EXPECT_EQ(Received(), bytes);
  std::printf("burst of %zu bytes: queued in %.1f ms, handled in %.1f ms\n", size,
              std::chrono::duration<double, std::milli>(queued - start).count(),
              std::chrono::duration<double, std::milli>(handled - queued).count());
}

TEST_F(PtyPortTest, TheLineIsSetUpAsConfigured) {
  ASSERT_TRUE(OpenPort());
  termios mode{};
  // Terminal settings asked of the master side are those of the slave the port opened.
  ASSERT_EQ(tcgetattr(master_, &mode), 0);
  EXPECT_EQ(cfgetispeed(&mode), static_cast<speed_t>(B9600));
  EXPECT_EQ(cfgetospeed(&mode), static_cast<speed_t>(B9600));
  // A pseudo-terminal always reports 8 bits without parity, having no wire to frame; the
  // parity bits the port asks for are checked where the mode is made.
  EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(mode.c_cflag & CSTOPB);
  EXPECT_FALSE(mode.c_cflag & CRTSCTS);
  EXPECT_TRUE(mode.c_cflag & CREAD);
  EXPECT_TRUE(mode.c_cflag & CLOCAL);
  // Raw: no echo, no line editing, no signal characters, no output processing.
  EXPECT_FALSE(mode.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN));
  EXPECT_FALSE(mode.c_oflag & OPOST);
  // No software flow control, nothing translated, parity errors neither checked nor marked,
  // so a byte arrives as received.
  EXPECT_FALSE(mode.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP));
  EXPECT_FALSE(mode.c_iflag & (INPCK | PARMRK | IGNPAR));
  EXPECT_EQ(mode.c_cc[VMIN], 1);
  EXPECT_EQ(mode.c_cc[VTIME], 0);
}

TEST_F(PtyPortTest, OtherFramingAndHandshakingAreApplied) {
  settings_.settings = "19200,O,7,2";
  settings_.handshaking = 3;
  ASSERT_TRUE(OpenPort());
  termios mode{};
  ASSERT_EQ(tcgetattr(master_, &mode), 0);
  EXPECT_EQ(cfgetospeed(&mode), static_cast<speed_t>(B19200));
  EXPECT_TRUE(mode.c_cflag & CSTOPB);
  EXPECT_TRUE(mode.c_cflag & CRTSCTS);
  EXPECT_TRUE(mode.c_iflag & IXON);
  EXPECT_TRUE(mode.c_iflag & IXOFF);
}

TEST_F(PtyPortTest, APortInUseOrWithoutPermissionSaysSoAndWhatFixesIt) {
  ASSERT_TRUE(OpenPort());
  PosixSerialPort second(pump_);
  second.Configure(settings_);
  std::string error;
  EXPECT_FALSE(second.Open(&error));
  EXPECT_EQ(error, slavePath_ + ": the port is in use");
  port().Close();

  // A user who may not open the device: a child that gives up root, as an ordinary user.
  ASSERT_EQ(chmod(slavePath_.c_str(), 0600), 0);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    PosixSerialPort port(pump_);
    port.Configure(settings_);
    std::string text;
    port.Open(&text);
    if (write(fds[1], text.data(), text.size()) < 0) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[512];
  ssize_t count;
  while ((count = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(count));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot act as another user";
  EXPECT_EQ(text.rfind(slavePath_ + ": Permission denied\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("dialout"), std::string::npos) << text;
}

TEST_F(PtyPortTest, DeviceProblemsAreFoundWithoutOpening) {
  const struct {
    const char* device;
    const char* problem;  // the start of it; empty for none
  } cases[] = {
      {"/dev/kelvane-no-such-tty", "/dev/kelvane-no-such-tty does not exist: plug the adapter in"},
      {"/tmp", "/tmp is not a serial device"},
      {nullptr, ""},  // the pseudo-terminal itself
  };
  PosixSerialPort port(pump_);
  for (const auto& c : cases) {
    SerialSettings settings = settings_;
    if (c.device) settings.device = c.device;
    const std::string problem = port.DeviceProblem(settings);
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    if (!*c.problem) {
      EXPECT_EQ(problem, "");
    }
  }
  EXPECT_FALSE(port.IsConfigured());
}

TEST_F(PtyPortTest, TheModemLineWatcherEndsQuietlyOnAPseudoTerminal) {
  PosixModemLineDevice device(master_);
  ModemCounters counters;
  EXPECT_FALSE(device.ReadCounters(&counters));
  EXPECT_EQ(device.WaitForChange(), ModemWait::kFailed);
  ModemLineWatcher watcher;
  int events = 0;
  watcher.Start(device, [&](int16_t) { ++events; });
  EXPECT_TRUE(watcher.WaitUntilEnded(milliseconds(2000)));
  watcher.Stop();
  EXPECT_EQ(events, 0);
}

TEST_F(PtyPortTest, ADeviceThatVanishesEndsTheReaderWithoutSpinning) {
  ASSERT_TRUE(OpenPort());
  ASSERT_TRUE(line_.WriteFarEnd("ab"));
  ASSERT_TRUE(PumpUntilReceived(2));
  line_.CloseMaster();  // the adapter is unplugged
  ASSERT_TRUE(pump_.PassUntil([&] { return port().DeviceLost(); }, milliseconds(2000)));
  const double before = CpuSeconds();
  const auto start = Clock::now();
  pump_.PassUntil([&] { return Clock::now() - start >= milliseconds(300); }, milliseconds(800));
  const double used = CpuSeconds() - before;
  std::printf("vanished device: %.2f ms of processor time in 300 ms\n", used * 1000);
  EXPECT_LT(used, 0.05);
  EXPECT_TRUE(port().IsOpen());
  EXPECT_FALSE(port().Write("reply"));
  EXPECT_EQ(Received(), "ab");
  // The user-interface thread hears of the loss once, after the bytes, with the reason.
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_.back().commEvent, kCommEvDeviceLost);
  EXPECT_FALSE(events_.back().input.empty());
  const auto closeStart = Clock::now();
  port().Close();
  EXPECT_LT(Clock::now() - closeStart, milliseconds(500));
  EXPECT_FALSE(port().IsOpen());
  EXPECT_FALSE(port().DeviceLost());
}

}  // namespace
}  // namespace kelvane
