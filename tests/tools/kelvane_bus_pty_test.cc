// The real kelvane-bus, driven as a user would: it is started on a replay file or fed on
// standard input, and its device is opened like a serial port by a client. The client
// measures when each byte arrives and writes replies back for the tool to judge.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "tool_process.h"

namespace kelvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Stream = ToolProcess::Stream;

struct Arrival {
  Clock::time_point at;
  uint8_t byte;
};

// The client end: opens the device as the program opens its serial port.
class SerialClient {
 public:
  ~SerialClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool Open(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return false;
    termios mode{};
    if (tcgetattr(fd_, &mode) != 0) return false;
    cfmakeraw(&mode);
    cfsetispeed(&mode, B9600);
    cfsetospeed(&mode, B9600);
    mode.c_cflag |= PARENB | CS8 | CLOCAL | CREAD;
    mode.c_cflag &= ~(PARODD | CSTOPB);
    // As a serial port does on opening: settings now, stale input thrown away. Some kernels
    // refuse parity on a pseudo-terminal, where it means nothing; then the line goes without.
    if (tcsetattr(fd_, TCSAFLUSH, &mode) == 0) return true;
    if (errno != EINVAL) return false;
    mode.c_cflag &= ~PARENB;
    return tcsetattr(fd_, TCSAFLUSH, &mode) == 0;
  }
  // Collects bytes, each stamped on arrival, until `count` have come or `timeout` passes.
  std::vector<Arrival> Receive(size_t count, std::chrono::milliseconds timeout) {
    std::vector<Arrival> arrivals;
    Clock::time_point end = Clock::now() + timeout;
    while (arrivals.size() < count && Clock::now() < end) {
      pollfd wait{fd_, POLLIN, 0};
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (poll(&wait, 1, std::max(left, 0)) <= 0) continue;
      uint8_t buffer[256];
      ssize_t size = read(fd_, buffer, sizeof buffer);
      Clock::time_point now = Clock::now();
      for (ssize_t i = 0; i < size; ++i) arrivals.push_back({now, buffer[i]});
    }
    return arrivals;
  }
  bool Send(const std::string& bytes) {
    return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

 private:
  int fd_ = -1;
};

std::string Bytes(const std::vector<Arrival>& arrivals) {
  std::string bytes;
  for (const Arrival& a : arrivals) bytes += static_cast<char>(a.byte);
  return bytes;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

class KelvaneBusTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvane-bus-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

  std::string WriteFile(const std::string& name, const std::string& text) {
    std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  // Starts kelvane-bus and returns the device it prints.
  std::string StartBus(const std::vector<std::string>& args) {
    std::vector<std::string> argv{KELVANE_BUS_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_TRUE(bus.Start(argv));
    std::optional<std::string> line = bus.ReadLine(Stream::kOut, 5s);
    if (!line || line->rfind("device: ", 0) != 0) {
      ADD_FAILURE() << "no device line, got: " << line.value_or("(nothing)");
      return {};
    }
    return line->substr(8);
  }

  std::string dir;
  ToolProcess bus;
};

// 20 bytes, checksum computed by the tool: 80 12 BF ... 00 CK.
const std::string kLongFrame =
    "\x80\x12\xBF\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10";

std::string WithChecksum(std::string bytes) {
  uint8_t sum = 0;
  for (char c : bytes) sum ^= static_cast<uint8_t>(c);
  return bytes + static_cast<char>(sum);
}

TEST_F(KelvaneBusTest, ReplayArrivesPacedAndRepliesAreJudged) {
  std::string replay = WriteFile("replay.txt",
                                 "# a long frame, then a short one after the gap\n"
                                 "80 12 BF 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 CK\n"
                                 "this is no frame\n"
                                 "50 04 68 32 11 1F\n");
  std::string device = StartBus({"--replay", replay, "--gap", "30", "--linger", "3000"});
  ASSERT_FALSE(device.empty());
  SerialClient client;
  ASSERT_TRUE(client.Open(device)) << device;

  std::vector<Arrival> arrivals = client.Receive(26, 10s);
  ASSERT_EQ(Bytes(arrivals), WithChecksum(kLongFrame) + "\x50\x04\x68\x32\x11\x1F");

  std::vector<double> spacing;
  for (size_t i = 1; i < arrivals.size(); ++i) {
    if (i != 20) spacing.push_back(Ms(arrivals[i].at - arrivals[i - 1].at));
  }
  double gap = Ms(arrivals[20].at - arrivals[19].at);
  std::vector<double> sorted = spacing;
  std::sort(sorted.begin(), sorted.end());
  double median = sorted[sorted.size() / 2];
  std::cout << "byte spacing ms: median " << median << ", min " << sorted.front() << ", max "
            << sorted.back() << "; frame start-to-start across the gap " << gap << " ms\n";
  RecordProperty("spacing_median_us", static_cast<int>(median * 1000));
  RecordProperty("gap_us", static_cast<int>(gap * 1000));
  // One byte every 11 bits at 9600 baud is 1.146 ms; the bounds allow for a loaded machine.
  EXPECT_GE(median, 0.8);
  EXPECT_LE(median, 3.0);
  // Over 19 intervals the grid may not drift: the frame takes about 19 byte times.
  EXPECT_GE(Ms(arrivals[19].at - arrivals[0].at), 19 * 0.8);
  // The gap is silence after the last byte, so the next frame starts one byte time plus 30 ms
  // after the last byte started. Arrival times are read on this side, where a late read of
  // the last byte shortens the measured gap by up to a few milliseconds on a loaded machine.
  EXPECT_GE(gap, 25.0);
  EXPECT_LE(gap, 80.0);

  ASSERT_TRUE(client.Send(std::string("\x68\x04\x18\x0A\x00\x7E", 6)));
  ASSERT_TRUE(client.Send(std::string("\x68\x04\x18\x0A\x00\x7F", 6)));
  EXPECT_EQ(bus.WaitForLine(Stream::kOut, "reply:", 5s).value_or(""),
            "reply: 68 04 18 0A 00 7E  ok");
  EXPECT_EQ(bus.WaitForLine(Stream::kOut, "reply:", 5s).value_or(""),
            "reply: 68 04 18 0A 00 7F  BAD CHECKSUM (expected 7E)");
  EXPECT_TRUE(bus.WaitForLine(Stream::kErr, "line 3: \"this\" is not a hex byte", 5s));
  // The replay is over: the tool ends on its own after the linger time.
  EXPECT_EQ(bus.Wait(10s), 0);
  const std::vector<std::string>& out = bus.Seen(Stream::kOut);
  EXPECT_NE(std::find(out.begin(), out.end(), "sent: 50 04 68 32 11 1F"), out.end());
}

TEST_F(KelvaneBusTest, NothingIsSentBeforeTheDeviceIsOpened) {
  std::string replay = WriteFile("replay.txt", "50 04 68 32 11 CK\n");
  std::string device = StartBus({"--replay", replay, "--linger", "0"});
  ASSERT_FALSE(device.empty());
  EXPECT_TRUE(bus.WaitForLine(Stream::kErr, "waiting for a program to open " + device, 5s));
  // The client comes late, and flushes its input on opening as serial code does.
  EXPECT_FALSE(bus.ReadLine(Stream::kOut, 300ms)) << "sent before the device was opened";
  SerialClient client;
  ASSERT_TRUE(client.Open(device));
  EXPECT_EQ(Bytes(client.Receive(6, 5s)), "\x50\x04\x68\x32\x11\x1F");
  EXPECT_EQ(bus.Wait(10s), 0);
}

TEST_F(KelvaneBusTest, TypedLinesAreSentAndBadOnesReportedByNumber) {
  std::string device = StartBus({"--linger", "0"});
  ASSERT_FALSE(device.empty());
  SerialClient client;
  ASSERT_TRUE(client.Open(device));
  bus.WriteInput("# typed\n50 04 68 32 11 CK\n");
  EXPECT_EQ(Bytes(client.Receive(6, 5s)), "\x50\x04\x68\x32\x11\x1F");
  bus.WriteInput("wait\n68 0");
  bus.WriteInput("3 18 01 CK\n");  // a line may arrive in pieces
  EXPECT_EQ(Bytes(client.Receive(5, 5s)), "\x68\x03\x18\x01\x72");
  EXPECT_TRUE(bus.WaitForLine(Stream::kErr, "line 3: wait takes one number", 5s));
  // The end of standard input is the end of the session.
  bus.CloseInput();
  EXPECT_EQ(bus.Wait(10s), 0);
}

TEST_F(KelvaneBusTest, ReopenedDeviceGetsTheRestOfALoop) {
  std::string replay = WriteFile("replay.txt", "10 03 20 01 CK\nwait 50\n");
  std::string device = StartBus({"--replay", replay, "--loop"});
  ASSERT_FALSE(device.empty());
  {
    SerialClient first;
    ASSERT_TRUE(first.Open(device));
    EXPECT_EQ(Bytes(first.Receive(5, 5s)), "\x10\x03\x20\x01\x32");
  }
  EXPECT_TRUE(bus.WaitForLine(Stream::kErr, "the device was closed", 5s));
  SerialClient second;
  ASSERT_TRUE(second.Open(device));
  EXPECT_EQ(Bytes(second.Receive(10, 5s)), "\x10\x03\x20\x01\x32\x10\x03\x20\x01\x32");
  bus.Signal(SIGINT);
  EXPECT_EQ(bus.Wait(10s), 0);
}

TEST_F(KelvaneBusTest, LinkIsMadeAndRemovedOnEveryStop) {
  for (int stop : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop);
    ToolProcess run;
    std::string link = dir + "/ibus";
    ASSERT_TRUE(run.Start({KELVANE_BUS_PATH, "--link", link}));
    std::optional<std::string> line = run.ReadLine(Stream::kOut, 5s);
    ASSERT_TRUE(line && line->rfind("device: /dev/pts/", 0) == 0) << line.value_or("");
    char target[256];
    ssize_t size = readlink(link.c_str(), target, sizeof target);
    ASSERT_GT(size, 0);
    EXPECT_EQ(std::string(target, static_cast<size_t>(size)), line->substr(8));
    run.Signal(stop);
    EXPECT_EQ(run.Wait(10s), 0);
    struct stat info;
    EXPECT_NE(lstat(link.c_str(), &info), 0) << "the link outlived the tool";
  }
}

TEST_F(KelvaneBusTest, LinkRefusesToReplaceAFile) {
  std::string existing = WriteFile("ibus", "not ours\n");
  ASSERT_TRUE(bus.Start({KELVANE_BUS_PATH, "--link", existing}));
  EXPECT_TRUE(bus.WaitForLine(Stream::kErr, "already exists", 5s));
  EXPECT_EQ(bus.Wait(10s), 1);
  std::ifstream file(existing);
  std::string text;
  std::getline(file, text);
  EXPECT_EQ(text, "not ours");
}

TEST_F(KelvaneBusTest, HelpDescribesTheFormat) {
  ASSERT_TRUE(bus.Start({KELVANE_BUS_PATH, "--help"}));
  EXPECT_TRUE(bus.WaitForLine(Stream::kOut, "wait 250", 5s));
  EXPECT_EQ(bus.Wait(10s), 0);
}

}  // namespace
}  // namespace kelvane

namespace kelvane {
namespace {

// An expect line holds the replay until the client writes the frame, which may also have come
// before the line was reached; a frame that does not come in time ends the replay with 3.
TEST_F(KelvaneBusTest, ExpectLinesWaitForTheClientsFrameAndFailWhenItDoesNotCome) {
  std::string replay = WriteFile("expect.txt",
                                 "expect 18 04 FF 02 01 CK within 5000\n"
                                 "50 04 68 32 11 1F\n"
                                 "expect 68 04 18 0A 00 7E within 5000\n"
                                 "expect 68 04 18 0A 00 7E within 1200\n"
                                 "50 04 68 32 10 1E\n"
                                 "expect 68 04 18 0A 00 7E within 300\n"
                                 "50 04 68 32 12 1C\n");
  std::string device = StartBus({"--replay", replay, "--settle", "200"});
  ASSERT_FALSE(device.empty());
  SerialClient client;
  ASSERT_TRUE(client.Open(device));
  // Written during the settle time, before the first line is reached: it counts.
  ASSERT_TRUE(client.Send("\x18\x04\xFF\x02\x01\xE0"));
  ASSERT_TRUE(bus.WaitForLine(Stream::kOut, "expected: 18 04 FF 02 01 E0 had come before line 1", 5s))
      << "stdout so far: " << testing::PrintToString(bus.Seen(Stream::kOut));
  std::vector<Arrival> first = client.Receive(6, 5s);
  EXPECT_EQ(Bytes(first), "\x50\x04\x68\x32\x11\x1F");
  // The next frame is held back until the client answers.
  EXPECT_TRUE(client.Receive(1, 1000ms).empty());
  ASSERT_TRUE(client.Send(std::string("\x68\x04\x18\x0A\x00\x7E", 6)));
  ASSERT_TRUE(bus.WaitForLine(Stream::kOut, "expected: 68 04 18 0A 00 7E came ", 5s))
      << testing::PrintToString(bus.Seen(Stream::kOut));
  // The next line's time runs from when it is reached, not from the frame before the hold.
  EXPECT_TRUE(client.Receive(1, 500ms).empty());
  ASSERT_TRUE(client.Send(std::string("\x68\x04\x18\x0A\x00\x7E", 6)));
  ASSERT_TRUE(bus.WaitForLine(Stream::kOut, "expected: 68 04 18 0A 00 7E came ", 5s))
      << testing::PrintToString(bus.Seen(Stream::kOut));
  EXPECT_EQ(Bytes(client.Receive(6, 5s)), "\x50\x04\x68\x32\x10\x1E");
  // No answer this time: the replay ends at once, the last frame unsent.
  ASSERT_TRUE(bus.WaitForLine(Stream::kOut,
                              "expected: 68 04 18 0A 00 7E did not come within 300 ms of line 6", 5s));
  EXPECT_EQ(bus.Wait(5s), 3);
  EXPECT_TRUE(client.Receive(1, 300ms).empty());
  EXPECT_TRUE(bus.WaitForLine(Stream::kErr, "line 6: expected frame 68 04 18 0A 00 7E", 1s));
}

}  // namespace
}  // namespace kelvane
