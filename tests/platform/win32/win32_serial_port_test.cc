// The Windows serial port against a second COM port standing in for the bus. pty_pair.py
// joins two pseudo-terminals with a relay and links them into the Wine prefix; the port under
// test opens KELVANE_TEST_PORT, the test plays the bus on KELVANE_TEST_BUS.
#include "platform/win32/win32_serial_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_pump.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

double CpuMs() {
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto ms = [](const FILETIME& t) {
    return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) |
                               t.dwLowDateTime) /
           10000.0;
  };
  return ms(kernel) + ms(user);
}

// Bytes 0, 1, ... 255, 0, ... scrambled so that a lost or swapped byte shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 73 + i / 256) & 0xff);
  return bytes;
}

// The bus side: the other COM port, raw, read and written directly.
class Bus {
 public:
  bool Open(const std::string& name) {
    port_ = CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port_ == INVALID_HANDLE_VALUE) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    GetCommState(port_, &dcb);
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;  // see the fixture
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    SetCommState(port_, &dcb);
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 1;
    SetCommTimeouts(port_, &timeouts);
    done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return true;
  }
  ~Bus() {
    if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
    if (done_) CloseHandle(done_);
  }
  bool Write(const std::string& bytes) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = done_;
    ResetEvent(done_);
    DWORD written = 0;
    BOOL ok =
        WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &overlapped);
    if (!ok && GetLastError() == ERROR_IO_PENDING)
      ok = GetOverlappedResult(port_, &overlapped, &written, TRUE);
    return ok && written == bytes.size();
  }
  // Reads until `count` bytes came or the time is up.
  std::string Read(size_t count, int timeoutMs) {
    std::string data;
    const auto start = Clock::now();
    char buffer[4096];
    while (data.size() < count && MsSince(start) < timeoutMs) {
      OVERLAPPED overlapped{};
      overlapped.hEvent = done_;
      ResetEvent(done_);
      DWORD got = 0;
      BOOL ok = ReadFile(port_, buffer, sizeof buffer, &got, &overlapped);
      if (!ok && GetLastError() == ERROR_IO_PENDING) {
        const long long left = timeoutMs - MsSince(start);
        if (WaitForSingleObject(done_, static_cast<DWORD>(left > 0 ? left : 0)) != WAIT_OBJECT_0) {
          CancelIoEx(port_, &overlapped);
        }
        ok = GetOverlappedResult(port_, &overlapped, &got, TRUE);
      }
      if (ok) data.append(buffer, got);
    }
    return data;
  }

 private:
  HANDLE port_ = INVALID_HANDLE_VALUE;
  HANDLE done_ = nullptr;
};

class Win32SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    portName_ = Env("KELVANE_TEST_PORT");
    busName_ = Env("KELVANE_TEST_BUS");
    if (portName_.empty() || busName_.empty()) {
      GTEST_SKIP() << "run through pty_pair.py: KELVANE_TEST_PORT and KELVANE_TEST_BUS are not set";
    }
    ASSERT_TRUE(bus_.Open(busName_)) << "cannot open the bus side " << busName_;
    settings_.commPort = 1;
    settings_.device = "\\\\.\\" + portName_;
    // A pseudo-terminal keeps 8 bits without parity whatever it is asked, and Linux refuses a
    // change of the terminal in which only the parity differs; Wine passes that refusal on
    // as a failed SetCommState. So the tests run the line at 9600,N,8,1, which a
    // pseudo-terminal can take again and again, and TheBusFramingIsAccepted opens it at the
    // bus's 9600,E,8,1 once, after a change of speed.
    settings_.settings = "9600,N,8,1";
    port_.SetOnEvent([this](const SerialEvent& event) { events_.push_back(event); });
  }
  void TearDown() override { port_.Close(); }

  ::testing::AssertionResult OpenPort() {
    port_.Configure(settings_);
    std::string error;
    if (!port_.Open(&error)) return ::testing::AssertionFailure() << error;
    if (!port_.IsOpen()) return ::testing::AssertionFailure() << "open but not IsOpen";
    return ::testing::AssertionSuccess();
  }

  // Passes until `count` events arrived or the time is up; the received bytes in order.
  std::string Received(size_t count, int timeoutMs = 10000) {
    const auto start = Clock::now();
    while (events_.size() < count && MsSince(start) < timeoutMs) pump_.PassWaiting(20);
    std::string bytes;
    for (const SerialEvent& event : events_) {
      EXPECT_EQ(event.commEvent, kCommEvReceive);
      EXPECT_EQ(event.input.size(), 1u);
      bytes += event.input;
    }
    return bytes;
  }

  std::string portName_;
  std::string busName_;
  Bus bus_;
  Win32Pump pump_;
  Win32SerialPort port_{pump_};
  SerialSettings settings_;
  std::vector<SerialEvent> events_;
};

TEST_F(Win32SerialPortTest, BytesOfOneWriteArriveAsSeparateEventsInOrder) {
  ASSERT_TRUE(OpenPort());
  ASSERT_TRUE(bus_.Write(std::string("\x50\x04\x68\x32\x11\x1F", 6)));
  EXPECT_EQ(Received(6), std::string("\x50\x04\x68\x32\x11\x1F", 6));
  EXPECT_EQ(events_.size(), 6u);
}

TEST_F(Win32SerialPortTest, TheBusFramingIsAccepted) {
  settings_.settings = "19200,N,8,1";
  ASSERT_TRUE(OpenPort());
  port_.Close();
  settings_.settings = "9600,E,8,1";
  ASSERT_TRUE(OpenPort());
  ASSERT_TRUE(bus_.Write("\x68"));
  EXPECT_EQ(Received(1), "\x68");
  port_.Close();
  settings_.settings = "9600,N,8,1";  // the terminal's state again, for the next test
  ASSERT_TRUE(OpenPort());
}

TEST_F(Win32SerialPortTest, EveryByteValuePassesUntranslated) {
  ASSERT_TRUE(OpenPort());
  std::string all(256, '\0');
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<char>(i);
  ASSERT_TRUE(bus_.Write(all));
  EXPECT_EQ(Received(256), all);
}

TEST_F(Win32SerialPortTest, ALargeBurstArrivesCompleteWhileTheUserInterfaceIsBusy) {
  ASSERT_TRUE(OpenPort());
  const std::string burst = Pattern(20000);
  ASSERT_TRUE(bus_.Write(burst));
  Sleep(500);  // the user-interface thread is busy; the reader keeps reading
  EXPECT_EQ(Received(burst.size(), 20000), burst);
}

TEST_F(Win32SerialPortTest, NestedPassesKeepTheOrder) {
  std::string seen;
  bool nested = false;
  port_.SetOnEvent([&](const SerialEvent& event) {
    seen += event.input;
    if (!nested) {
      nested = true;
      for (int i = 0; i < 20; ++i) pump_.PassWaiting(5);
    }
  });
  ASSERT_TRUE(OpenPort());
  const std::string bytes = Pattern(300);
  ASSERT_TRUE(bus_.Write(bytes));
  const auto start = Clock::now();
  while (seen.size() < bytes.size() && MsSince(start) < 10000) pump_.PassWaiting(20);
  EXPECT_EQ(seen, bytes);
}

TEST_F(Win32SerialPortTest, NulBytesAreDroppedOnlyWhenAsked) {
  settings_.nullDiscard = true;
  ASSERT_TRUE(OpenPort());
  ASSERT_TRUE(bus_.Write(std::string("a\0b\0\0c", 6)));
  EXPECT_EQ(Received(3), "abc");
  Sleep(100);
  pump_.Pass();
  EXPECT_EQ(events_.size(), 3u);
}

TEST_F(Win32SerialPortTest, WrittenBytesReachTheBusByteForByte) {
  ASSERT_TRUE(OpenPort());
  const std::string reply("\x18\x04\x68\x02\x00\x76", 6);
  ASSERT_TRUE(port_.Write(reply));
  EXPECT_EQ(bus_.Read(reply.size(), 5000), reply);
}

TEST_F(Win32SerialPortTest, AWriteLargerThanTheOutputBufferIsWrittenWhole) {
  ASSERT_TRUE(OpenPort());
  const std::string bytes = Pattern(4000);
  ASSERT_TRUE(port_.Write(bytes));
  EXPECT_EQ(bus_.Read(bytes.size(), 10000), bytes);
}

TEST_F(Win32SerialPortTest, ASecondOpenOfTheSameDeviceFails) {
  ASSERT_TRUE(OpenPort());
  Win32SerialPort second(pump_);
  second.Configure(settings_);
  std::string error;
  EXPECT_FALSE(second.Open(&error));
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
  EXPECT_FALSE(second.IsOpen());
  // Once the first has closed it, the port can be opened again.
  port_.Close();
  EXPECT_TRUE(second.Open(&error)) << error;
  second.Close();
}

TEST_F(Win32SerialPortTest, OpenFailuresAreReportedAndLeaveThePortClosed) {
  struct Case {
    const char* what;
    std::function<void(SerialSettings&)> change;
    const char* expected;
  };
  const Case cases[] = {
      {"no such port", [](SerialSettings& s) { s.device = "\\\\.\\COM249"; }, "COM249"},
      {"no port number",
       [](SerialSettings& s) {
         s.device.clear();
         s.commPort = 0;
       },
       "there is no serial device for COM0"},
      {"framing", [](SerialSettings& s) { s.settings = "9600,X,8,1"; },
       "unsupported line settings"},
      {"parity replacement", [](SerialSettings& s) { s.parityReplace = "?"; }, "parity error"},
      {"handshaking", [](SerialSettings& s) { s.handshaking = 7; }, "unsupported handshaking 7"},
      {"not a port", [](SerialSettings& s) { s.device = "C:\\windows\\win.ini"; },
       "not a serial device"},
  };
  for (const Case& c : cases) {
    SerialSettings settings = settings_;
    c.change(settings);
    Win32SerialPort port(pump_);
    port.Configure(settings);
    std::string error;
    EXPECT_FALSE(port.Open(&error)) << c.what;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    EXPECT_FALSE(port.IsOpen()) << c.what;
  }
}

TEST_F(Win32SerialPortTest, AnUnconfiguredPortDoesNotOpen) {
  Win32SerialPort port(pump_);
  EXPECT_FALSE(port.IsConfigured());
  std::string error;
  EXPECT_FALSE(port.Open(&error));
  EXPECT_EQ(error, "the serial port is not configured");
}

TEST_F(Win32SerialPortTest, AClosedPortRefusesWritesAndLinesAndCanBeClosedAgain) {
  ASSERT_TRUE(OpenPort());
  port_.Close();
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_FALSE(port_.Write("x"));
  EXPECT_FALSE(port_.SetRts(true));
  EXPECT_FALSE(port_.SetDtr(true));
  port_.Close();
  std::string error;
  EXPECT_TRUE(port_.Open(&error)) << error;  // and opens again
  EXPECT_TRUE(port_.Open(&error));           // opening an open port succeeds
}

TEST_F(Win32SerialPortTest, WithoutModemLinesTheOutputLinesFailAndTheWatcherEndsQuietly) {
  // A pseudo-terminal behind Wine's port has no modem lines.
  ASSERT_TRUE(OpenPort());
  EXPECT_FALSE(port_.SetRts(true));
  EXPECT_FALSE(port_.SetDtr(false));
  const auto start = Clock::now();
  while (port_.WatchingModemLines() && MsSince(start) < 3000) Sleep(10);
  EXPECT_FALSE(port_.WatchingModemLines());
  // The port itself carries on.
  ASSERT_TRUE(bus_.Write("ok"));
  EXPECT_EQ(Received(2), "ok");
}

TEST_F(Win32SerialPortTest, BytesFromBeforeTheOpeningAndEventsNotHandledBeforeCloseAreDropped) {
  ASSERT_TRUE(bus_.Write("old"));
  Sleep(200);
  ASSERT_TRUE(OpenPort());
  ASSERT_TRUE(bus_.Write("new"));
  const auto start = Clock::now();
  while (port_.IsOpen() && MsSince(start) < 500) Sleep(10);  // events queue, none handled
  Sleep(300);
  port_.Close();
  pump_.Pass();
  EXPECT_TRUE(events_.empty());
  std::string error;
  ASSERT_TRUE(port_.Open(&error)) << error;
  ASSERT_TRUE(bus_.Write("x"));
  EXPECT_EQ(Received(1), "x");
}

TEST_F(Win32SerialPortTest, EventsQueuedWhenThePortIsDestroyedAreHarmless) {
  {
    Win32SerialPort port(pump_);
    int seen = 0;
    port.SetOnEvent([&](const SerialEvent&) { ++seen; });
    port.Configure(settings_);
    std::string error;
    ASSERT_TRUE(port.Open(&error)) << error;
    ASSERT_TRUE(bus_.Write("abc"));
    Sleep(300);
  }
  pump_.Pass();  // the queued events find their port gone and do nothing
  SUCCEED();
}

TEST_F(Win32SerialPortTest, AnIdleOpenPortUsesNoProcessorTime) {
  ASSERT_TRUE(OpenPort());
  Sleep(200);
  const double before = CpuMs();
  Sleep(1000);
  EXPECT_LT(CpuMs() - before, 50.0);
}

TEST_F(Win32SerialPortTest, CloseIsPromptWhileTheReaderWaits) {
  ASSERT_TRUE(OpenPort());
  Sleep(100);
  const auto start = Clock::now();
  port_.Close();
  EXPECT_LT(MsSince(start), 1000);
  EXPECT_FALSE(port_.IsOpen());
}

}  // namespace
}  // namespace kelvane
