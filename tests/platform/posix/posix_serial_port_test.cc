// The serial port through a pseudo-terminal pair standing in for the bus: the port opens the
// slave side, the test plays the bus on the master side.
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
#include <string>
#include <thread>
#include <vector>

#include "platform/common/modem_line_watcher.h"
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

// Bytes 0, 1, ... 255, 0, ... scrambled so that a lost or swapped byte shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 73 + i / 256) & 0xff);
  return bytes;
}

class PtyPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      GTEST_SKIP() << "no pseudo-terminals on this system";
    }
    char name[128];
    ASSERT_EQ(ptsname_r(master_, name, sizeof name), 0);
    slavePath_ = name;
    settings_.commPort = 1;
    settings_.device = slavePath_;
    port_.SetOnEvent([this](const SerialEvent& event) { events_.push_back(event); });
  }

  void TearDown() override {
    port_.Close();
    CloseMaster();
  }

  ::testing::AssertionResult OpenPort() {
    port_.Configure(settings_);
    std::string error;
    if (!port_.Open(&error)) return ::testing::AssertionFailure() << error;
    if (!port_.IsOpen()) return ::testing::AssertionFailure() << "open but not IsOpen";
    return ::testing::AssertionSuccess();
  }

  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  // Plays bytes onto the bus: blocks until the port's reader has taken them all.
  void WriteMaster(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t count = write(master_, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(count, 0);
      done += static_cast<size_t>(count);
    }
  }

  // Waits until the port's reader has handed the bytes written so far to the pump: the
  // hand-over is queued at once, and the reader takes what the device holds in a few reads.
  ::testing::AssertionResult WaitUntilHandedOver() {
    if (!pump_.WaitForPending(1, milliseconds(5000))) {
      return ::testing::AssertionFailure() << "nothing was handed to the pump";
    }
    std::this_thread::sleep_for(milliseconds(300));
    return ::testing::AssertionSuccess();
  }

  // Reads what the port sent onto the bus, up to size bytes within the timeout.
  std::string ReadMaster(size_t size, milliseconds timeout) {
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

  std::string Received() const {
    std::string bytes;
    for (const SerialEvent& event : events_) {
      if (event.commEvent == kCommEvReceive) bytes += event.input;
    }
    return bytes;
  }

  bool PumpUntilReceived(size_t count, milliseconds timeout = milliseconds(5000)) {
    return pump_.PassUntil([&] { return events_.size() >= count; }, timeout);
  }

  int master_ = -1;
  std::string slavePath_;
  SerialSettings settings_;
  TestPump pump_;
  PosixSerialPort port_{pump_};
  std::vector<SerialEvent> events_;
};

TEST_F(PtyPortTest, BytesOfOneWriteArriveAsSeparateEventsInOrder) {
  ASSERT_TRUE(OpenPort());
  const std::string bytes("\x00\xff\x41", 3);
  WriteMaster(bytes);
  ASSERT_TRUE(PumpUntilReceived(3));
  ASSERT_EQ(events_.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(events_[i].commEvent, kCommEvReceive);
    ASSERT_EQ(events_[i].input.size(), 1u) << "event " << i;
    EXPECT_EQ(events_[i].input[0], bytes[i]) << "event " << i;
  }
}

TEST_F(PtyPortTest, ControlCharactersPassUntranslated) {
  ASSERT_TRUE(OpenPort());
  // Characters a cooked terminal would act on: CR, LF, XOFF, XON, interrupt, EOF, erase.
  const std::string bytes("\r\n\x13\x11\x03\x04\x7f\x1a\x00", 9);
  WriteMaster(bytes);
  ASSERT_TRUE(PumpUntilReceived(bytes.size()));
  EXPECT_EQ(Received(), bytes);
  EXPECT_EQ(ReadMaster(1, milliseconds(50)), "") << "nothing echoed back onto the bus";
}

TEST_F(PtyPortTest, ALargeBurstArrivesCompleteWhileTheUserInterfaceIsBusy) {
  ASSERT_TRUE(OpenPort());
  const size_t size = 10000;
  const std::string bytes = Pattern(size);
  const auto start = Clock::now();
  // The user-interface thread makes no pass while the whole burst comes in.
  WriteMaster(bytes);
  ASSERT_TRUE(WaitUntilHandedOver());
  // One hand-over for many bytes: the pump's queue does not grow with the burst.
  EXPECT_EQ(pump_.Pending(), 1u);
  const auto queued = Clock::now();
  ASSERT_TRUE(PumpUntilReceived(size));
  const auto handled = Clock::now();
  EXPECT_EQ(events_.size(), size);
  EXPECT_EQ(Received(), bytes);
  for (const SerialEvent& event : events_) {
    ASSERT_EQ(event.commEvent, kCommEvReceive);
    ASSERT_EQ(event.input.size(), 1u);
  }
  std::printf("burst of %zu bytes: queued in %.1f ms, handled in %.1f ms\n", size,
              std::chrono::duration<double, std::milli>(queued - start).count(),
              std::chrono::duration<double, std::milli>(handled - queued).count());
}

TEST_F(PtyPortTest, NestedPassesKeepTheOrder) {
  ASSERT_TRUE(OpenPort());
  // The handler of the first byte waits in passes of its own, as a transmit wait does; the
  // bytes after it are handled inside that wait, still in order.
  port_.SetOnEvent([this](const SerialEvent& event) {
    events_.push_back(event);
    if (events_.size() == 1) {
      pump_.PassUntil([&] { return events_.size() >= 6; }, milliseconds(5000));
    }
  });
  WriteMaster("a");
  ASSERT_TRUE(pump_.WaitForPending(1, milliseconds(2000)));
  std::thread bus([this] { WriteMaster("bcdef"); });
  ASSERT_TRUE(PumpUntilReceived(6));
  bus.join();
  EXPECT_EQ(Received(), "abcdef");
}

TEST_F(PtyPortTest, NulBytesAreDroppedOnlyWhenAsked) {
  settings_.nullDiscard = true;
  ASSERT_TRUE(OpenPort());
  WriteMaster(std::string("\x00x\x00y", 4));
  ASSERT_TRUE(PumpUntilReceived(2));
  EXPECT_EQ(Received(), "xy");
}

TEST_F(PtyPortTest, WrittenBytesReachTheBusByteForByte) {
  ASSERT_TRUE(OpenPort());
  const std::string reply("\x68\x04\x00\xff\x0a\x0d\x11\x13", 8);
  EXPECT_TRUE(port_.Write(reply));
  EXPECT_EQ(ReadMaster(reply.size(), milliseconds(2000)), reply);
  EXPECT_TRUE(port_.Write(""));
}

TEST_F(PtyPortTest, AWriteLargerThanTheOutputQueueIsWrittenWhole) {
  ASSERT_TRUE(OpenPort());
  // Far more than the terminal's output queue: the write has to wait for room repeatedly.
  const std::string bytes = Pattern(60000);
  std::string seen;
  std::thread bus([&] { seen = ReadMaster(bytes.size(), milliseconds(10000)); });
  EXPECT_TRUE(port_.Write(bytes));
  bus.join();
  EXPECT_EQ(seen.size(), bytes.size());
  EXPECT_TRUE(seen == bytes);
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

TEST_F(PtyPortTest, ASecondOpenOfTheSameDeviceFails) {
  ASSERT_TRUE(OpenPort());
  PosixSerialPort second(pump_);
  second.Configure(settings_);
  std::string error;
  EXPECT_FALSE(second.Open(&error));
  EXPECT_FALSE(second.IsOpen());
  EXPECT_NE(error.find(slavePath_), std::string::npos) << error;
  // Once the first lets go, the device can be opened again.
  port_.Close();
  EXPECT_TRUE(second.Open(&error)) << error;
}

TEST_F(PtyPortTest, OpenFailuresAreReportedAndLeaveThePortClosed) {
  const struct {
    const char* what;
    const char* device;
    const char* settings;
    const char* parityReplace;
    const char* inError;
  } cases[] = {
      {"no such device", "/dev/kelvane-no-such-tty", "9600,E,8,1", "",
       "/dev/kelvane-no-such-tty: No such file or directory"},
      {"a directory", "/tmp", "9600,E,8,1", "", "/tmp: Is a directory"},
      {"not a terminal", "/dev/null", "9600,E,8,1", "", "/dev/null: not a serial device"},
      {"bad framing", nullptr, "9600,E,9,1", "", "9600,E,9,1"},
      {"parity replacement", nullptr, "9600,E,8,1", "?", "parity"},
  };
  for (const auto& c : cases) {
    PosixSerialPort port(pump_);
    SerialSettings settings = settings_;
    if (c.device != nullptr) settings.device = c.device;
    settings.settings = c.settings;
    settings.parityReplace = c.parityReplace;
    port.Configure(settings);
    std::string error;
    EXPECT_FALSE(port.Open(&error)) << c.what;
    EXPECT_FALSE(port.IsOpen()) << c.what;
    EXPECT_NE(error.find(c.inError), std::string::npos) << c.what << ": " << error;
  }
  // A failed open leaves the device free for the next one.
  ASSERT_TRUE(OpenPort());
}

TEST_F(PtyPortTest, APortInUseOrWithoutPermissionSaysSoAndWhatFixesIt) {
  ASSERT_TRUE(OpenPort());
  PosixSerialPort second(pump_);
  second.Configure(settings_);
  std::string error;
  EXPECT_FALSE(second.Open(&error));
  EXPECT_EQ(error, slavePath_ + ": the port is in use");
  port_.Close();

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

TEST_F(PtyPortTest, AnUnconfiguredPortDoesNotOpen) {
  std::string error;
  EXPECT_FALSE(port_.IsConfigured());
  EXPECT_FALSE(port_.Open(&error));
  EXPECT_FALSE(error.empty());
  SerialSettings noPort;  // COM0 and no device path
  port_.Configure(noPort);
  EXPECT_TRUE(port_.IsConfigured());
  error.clear();
  EXPECT_FALSE(port_.Open(&error));
  EXPECT_NE(error.find("COM0"), std::string::npos) << error;
}

TEST_F(PtyPortTest, AClosedPortRefusesWritesAndLinesAndCanBeClosedAgain) {
  EXPECT_FALSE(port_.Write("x"));
  EXPECT_FALSE(port_.SetRts(true));
  EXPECT_FALSE(port_.SetDtr(false));
  port_.Close();
  ASSERT_TRUE(OpenPort());
  EXPECT_TRUE(port_.Open(nullptr)) << "opening an open port does nothing";
  port_.Close();
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_FALSE(port_.Write("x"));
}

TEST_F(PtyPortTest, OutputLinesFailCleanlyWithoutModemLines) {
  ASSERT_TRUE(OpenPort());
  // A pseudo-terminal has no RTS or DTR: the calls say so instead of claiming success.
  EXPECT_FALSE(port_.SetRts(true));
  EXPECT_FALSE(port_.SetDtr(false));
  EXPECT_TRUE(port_.Write("still fine"));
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

TEST_F(PtyPortTest, EventsNotHandledBeforeCloseAreDropped) {
  ASSERT_TRUE(OpenPort());
  WriteMaster("old");
  ASSERT_TRUE(WaitUntilHandedOver());
  port_.Close();
  pump_.Pass();
  EXPECT_TRUE(events_.empty());
  ASSERT_TRUE(OpenPort());
  WriteMaster("new");
  ASSERT_TRUE(PumpUntilReceived(3));
  EXPECT_EQ(Received(), "new");
}

TEST_F(PtyPortTest, EventsQueuedWhenThePortIsDestroyedAreHarmless) {
  {
    PosixSerialPort port(pump_);
    int handled = 0;
    port.SetOnEvent([&](const SerialEvent&) { ++handled; });
    port.Configure(settings_);
    ASSERT_TRUE(port.Open(nullptr));
    WriteMaster("gone");
    ASSERT_TRUE(WaitUntilHandedOver());
  }
  pump_.Pass();  // must not reach the destroyed port or its handler
  EXPECT_EQ(pump_.Pending(), 0u);
}

TEST_F(PtyPortTest, AnIdleOpenPortUsesNoProcessorTime) {
  ASSERT_TRUE(OpenPort());
  const double before = CpuSeconds();
  const auto start = Clock::now();
  pump_.PassUntil([&] { return Clock::now() - start >= milliseconds(1000); },
                  milliseconds(1500));
  const double used = CpuSeconds() - before;
  std::printf("idle open port: %.2f ms of processor time in 1 s\n", used * 1000);
  EXPECT_LT(used, 0.05);
  EXPECT_TRUE(events_.empty());
}

TEST_F(PtyPortTest, ADeviceThatVanishesEndsTheReaderWithoutSpinning) {
  ASSERT_TRUE(OpenPort());
  WriteMaster("ab");
  ASSERT_TRUE(PumpUntilReceived(2));
  CloseMaster();  // the adapter is unplugged
  ASSERT_TRUE(pump_.PassUntil([&] { return port_.DeviceLost(); }, milliseconds(2000)));
  const double before = CpuSeconds();
  const auto start = Clock::now();
  pump_.PassUntil([&] { return Clock::now() - start >= milliseconds(300); }, milliseconds(800));
  const double used = CpuSeconds() - before;
  std::printf("vanished device: %.2f ms of processor time in 300 ms\n", used * 1000);
  EXPECT_LT(used, 0.05);
  EXPECT_TRUE(port_.IsOpen());
  EXPECT_FALSE(port_.Write("reply"));
  EXPECT_EQ(Received(), "ab");
  // The user-interface thread hears of the loss once, after the bytes, with the reason.
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_.back().commEvent, kCommEvDeviceLost);
  EXPECT_FALSE(events_.back().input.empty());
  const auto closeStart = Clock::now();
  port_.Close();
  EXPECT_LT(Clock::now() - closeStart, milliseconds(500));
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_FALSE(port_.DeviceLost());
}

TEST_F(PtyPortTest, CloseIsPromptWhileTheReaderWaits) {
  ASSERT_TRUE(OpenPort());
  const auto start = Clock::now();
  port_.Close();
  const auto took = Clock::now() - start;
  std::printf("close of an idle port: %.2f ms\n",
              std::chrono::duration<double, std::milli>(took).count());
  EXPECT_LT(took, milliseconds(500));
}

}  // namespace
}  // namespace kelvane
