// The serial port on real kernel drivers inside the test guest (tests/vm/run-guest): the
// machine's UART (the PC's 16550 on ttyS1, the arm64 board's PL011 on ttyAMA0, as run-guest
// names it in KELVANE_VM_UART) and the USB serial adapter (ttyUSB0, ftdi_sio), whose far
// ends the host plays, sending every byte back complemented. Here even parity and the
// modem-control lines are real, and the adapter can be unplugged and plugged in again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "guest_bus.h"
#include "support/serial_events.h"
#include "platform/posix/posix_serial_port.h"
#include "test_pump.h"

namespace kelvane {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::string GuestUart() {
  const char* name = std::getenv("KELVANE_VM_UART");
  return name != nullptr && *name != '\0' ? name : "/dev/ttyS1";
}

const std::string kUart = GuestUart();
const std::string kAdapter = "/dev/ttyUSB0";
// Software emulation runs the guest many times slower than real hardware.
constexpr milliseconds kSlack(15000);

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

std::string Complement(const std::string& bytes) {
  std::string out = bytes;
  for (char& c : out) c = static_cast<char>(~static_cast<unsigned char>(c));
  return out;
}

// Every byte value once, scrambled, with the control characters a cooked line would act on.
std::string AllByteValues() {
  std::string bytes(256, '\0');
  for (size_t i = 0; i < 256; ++i) bytes[i] = static_cast<char>((i * 73 + 5) & 0xff);
  return bytes;
}

class GuestPort : public ::testing::Test {
 protected:
  // Waits for the device (the adapter enumerates after the guest is up) and sets up the port.
  void Start(const std::string& device) {
    device_ = device;
    if (!InsideTestGuest()) GTEST_SKIP() << "runs inside the test guest: tests/vm/run-guest";
    ASSERT_GE(WaitForNode(device_, true, kSlack).count(), 0) << device_ << " never appeared";
    port_.SetOnEvent([this](const SerialEvent& event) { events_.push_back(event); });
  }

  void TearDown() override { port_.Close(); }

  ::testing::AssertionResult OpenPort(const std::string& line = "9600,E,8,1") {
    SerialSettings settings;
    settings.commPort = 1;
    settings.device = device_;
    settings.settings = line;
    return test::ConfigureAndOpen(port_, settings);
  }

  std::string Received() const { return test::ReceivedBytes(events_); }

  // Writes the bytes and waits for the host's complemented echo of all of them.
  ::testing::AssertionResult RoundTrip(const std::string& bytes) {
    events_.clear();
    if (!port_.Write(bytes)) return ::testing::AssertionFailure() << "write failed";
    pump_.PassUntil([&] { return Received().size() >= bytes.size(); }, kSlack);
    if (Received() != Complement(bytes)) {
      return ::testing::AssertionFailure()
             << "echo of " << bytes.size() << " bytes: got " << Received().size();
    }
    return ::testing::AssertionSuccess();
  }

  // A second descriptor on the device, as root may open it despite the exclusive mode.
  int OpenSecond() const {
    return open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  }

  std::string device_;
  TestPump pump_;
  PosixSerialPort port_{pump_};
  std::vector<SerialEvent> events_;
};

class BothDrivers : public GuestPort, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override { Start(GetParam()); }
};

TEST_P(BothDrivers, EveryByteValueGoesOutAndComesBackAtEvenParity) {
  ASSERT_TRUE(OpenPort("9600,E,8,1"));
  EXPECT_TRUE(RoundTrip(AllByteValues()));
  EXPECT_TRUE(RoundTrip(std::string("\x68\x03\x18\x01\x72", 5))) << "a second frame";
}

TEST_P(BothDrivers, RtsAndDtrDriveTheModemControlLines) {
  ASSERT_TRUE(OpenPort());
  int fd = OpenSecond();
  ASSERT_GE(fd, 0);
  struct Case {
    bool rts, dtr;
  };
  for (Case c : {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
    ASSERT_TRUE(port_.SetRts(c.rts));
    ASSERT_TRUE(port_.SetDtr(c.dtr));
    int lines = 0;
    ASSERT_EQ(ioctl(fd, TIOCMGET, &lines), 0);
    EXPECT_EQ((lines & TIOCM_RTS) != 0, c.rts) << "RTS " << c.rts << " DTR " << c.dtr;
    EXPECT_EQ((lines & TIOCM_DTR) != 0, c.dtr) << "RTS " << c.rts << " DTR " << c.dtr;
  }
  close(fd);
}

// Whether a process running as `uid` can open the device; errno of its open when not.
int OpenErrorAsUser(const std::string& device, uid_t uid) {
  pid_t child = fork();
  if (child == 0) {
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(255);
    int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    _exit(fd >= 0 ? 0 : errno);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_P(BothDrivers, ClosingLeavesTheDeviceOpenableByAUserWhoIsNotRoot) {
  constexpr uid_t kNobody = 65534;
  ASSERT_EQ(chmod(device_.c_str(), 0666), 0) << std::strerror(errno);
  ASSERT_TRUE(OpenPort());
  EXPECT_EQ(OpenErrorAsUser(device_, kNobody), EBUSY) << "held exclusively while open";
  // Another opener keeps the terminal, as kelvane-bus keeps its far end: the flag must not
  // outlive the port's close.
  int other = OpenSecond();
  ASSERT_GE(other, 0);
  port_.Close();
  int exclusive = -1;
  ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  EXPECT_EQ(OpenErrorAsUser(device_, kNobody), 0);
  close(other);
  // Alone again, as after the last program closed it.
  ASSERT_TRUE(OpenPort());
  port_.Close();
  EXPECT_EQ(OpenErrorAsUser(device_, kNobody), 0);
}

INSTANTIATE_TEST_SUITE_P(Guest, BothDrivers, ::testing::Values(kUart, kAdapter),
                         [](const auto& info) { return info.param == kUart ? "Uart" : "Adapter"; });

struct Framing {
  const char* text;
  speed_t speed;
  tcflag_t size;
  tcflag_t parity;  // PARENB and PARODD as they must read back
  tcflag_t stop;    // CSTOPB or 0
};

// A pseudo-terminal keeps 8N1 whatever it is asked; the drivers must take each of these.
const Framing kFramings[] = {
    {"9600,E,8,1", B9600, CS8, PARENB, 0},
    {"9600,O,7,2", B9600, CS7, PARENB | PARODD, CSTOPB},
    {"19200,N,8,1", B19200, CS8, 0, 0},
};

class Framings : public GuestPort,
                 public ::testing::WithParamInterface<std::tuple<std::string, Framing>> {
 protected:
  void SetUp() override { Start(std::get<0>(GetParam())); }
};

TEST_P(Framings, AreAcceptedAndReadBack) {
  const Framing& framing = std::get<1>(GetParam());
  ASSERT_TRUE(OpenPort(framing.text));
  int fd = OpenSecond();
  ASSERT_GE(fd, 0);
  termios mode{};
  ASSERT_EQ(tcgetattr(fd, &mode), 0);
  close(fd);
  EXPECT_EQ(cfgetispeed(&mode), framing.speed);
  EXPECT_EQ(cfgetospeed(&mode), framing.speed);
  EXPECT_EQ(mode.c_cflag & CSIZE, framing.size);
  EXPECT_EQ(mode.c_cflag & (PARENB | PARODD), framing.parity);
  EXPECT_EQ(mode.c_cflag & CSTOPB, framing.stop);
  EXPECT_EQ(mode.c_iflag & INPCK, 0u) << "a byte with a parity error arrives as received";
}

INSTANTIATE_TEST_SUITE_P(Guest, Framings,
                         ::testing::Combine(::testing::Values(kUart, kAdapter),
                                            ::testing::ValuesIn(kFramings)),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param) == kUart ? "Uart" : "Adapter";
                           for (char c : std::string(std::get<1>(info.param).text)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

// How the adapter is taken away and given back.
struct Unplug {
  const char* name;
  const char* unplug;
  const char* plug;
};

class AdapterUnplug : public GuestPort, public ::testing::WithParamInterface<Unplug> {
 protected:
  void SetUp() override { Start(kAdapter); }
};

TEST_P(AdapterUnplug, IsSeenAsAHangupAndPluggingInBringsTheNodeBack) {
  ASSERT_TRUE(OpenPort());
  ASSERT_TRUE(RoundTrip("\x50\x04\x68\x32\x11\x1f"));
  // A plain reader beside the port, to see what the driver reports.
  int fd = OpenSecond();
  ASSERT_GE(fd, 0);

  const auto unplugged = Clock::now();
  HostRequest(GetParam().unplug);
  pollfd in = {fd, POLLIN, 0};
  ASSERT_EQ(poll(&in, 1, static_cast<int>(kSlack.count())), 1) << "no hangup reported";
  const short revents = in.revents;
  EXPECT_NE(revents & (POLLHUP | POLLERR), 0) << "revents " << revents;
  char byte;
  ssize_t first = read(fd, &byte, 1);
  EXPECT_TRUE(first == 0 || (first < 0 && errno == EIO)) << "read gave " << first;
  const bool firstWasZero = first == 0;
  EXPECT_LT(write(fd, "x", 1), 0);
  EXPECT_EQ(errno, EIO);
  close(fd);

  ASSERT_TRUE(pump_.PassUntil([&] { return port_.DeviceLost(); }, kSlack))
      << "the port's reader did not see the loss";
  const long long lostMs = MsSince(unplugged);
  EXPECT_FALSE(port_.Write("\x68")) << "a write to a lost device fails";
  EXPECT_GE(WaitForNode(kAdapter, false, kSlack).count(), 0) << "the node stayed";
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());

  const auto plugged = Clock::now();
  HostRequest(GetParam().plug);
  const auto nodeBack = WaitForNode(kAdapter, true, kSlack);
  ASSERT_GE(nodeBack.count(), 0) << "the node did not come back";
  // The same port object opens the new device as soon as the driver lets it.
  while (!OpenPort() && MsSince(plugged) < kSlack.count()) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  ASSERT_TRUE(port_.IsOpen()) << "the port did not open again";
  const long long openMs = MsSince(plugged);
  EXPECT_TRUE(RoundTrip("\x68\x03\x18\x01\x72"));
  std::printf("%s: loss seen after %lld ms (poll revents 0x%x, first read %s); node back "
              "%lld ms and port open %lld ms after plugging in\n",
              GetParam().name, lostMs, static_cast<unsigned>(revents), firstWasZero ? "0" : "EIO",
              static_cast<long long>(nodeBack.count()), openMs);
}

INSTANTIATE_TEST_SUITE_P(Guest, AdapterUnplug,
                         ::testing::Values(Unplug{"SocketClosed", "usb-unplug", "usb-plug"},
                                           Unplug{"DeviceDel", "usb-del", "usb-add"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane
