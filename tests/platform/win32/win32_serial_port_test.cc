// The Windows serial port against a second COM port standing in for the bus. pty_pair.py
// joins two pseudo-terminals with a relay and links them into the Wine prefix; the port under
// test opens KELVANE_TEST_PORT, the test plays the bus on KELVANE_TEST_BUS. The shared
// serial-port suite runs on this line; the tests here are those of the Windows port alone.
#include "platform/win32/win32_serial_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/contract/pump_waits.h"
#include "platform/contract/serial_port_contract.h"
#include "platform/win32/win32_pump.h"
#include "platform/win32/windows_api.h"
#include "process_cpu.h"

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

// The two COM ports joined by the relay: the port under test and the bus side.
class ComPairLine : public SerialLineOf<Win32Pump, Win32SerialPort> {
 public:
  ComPairLine() : portName_(Env("KELVANE_TEST_PORT")), busName_(Env("KELVANE_TEST_BUS")) {
    if (!portName_.empty() && !busName_.empty()) busOpen_ = bus_.Open(busName_);
  }

  std::string Unavailable() const override {
    if (portName_.empty() || busName_.empty()) {
      return "run through pty_pair.py: KELVANE_TEST_PORT and KELVANE_TEST_BUS are not set";
    }
    return busOpen_ ? "" : "cannot open the bus side " + busName_;
  }
  SerialSettings Settings() const override {
    SerialSettings settings = OnDevice("\\\\.\\" + portName_);
    // A pseudo-terminal keeps 8 bits without parity whatever it is asked, and Linux refuses a
    // change of the terminal in which only the parity differs; Wine passes that refusal on
    // as a failed SetCommState. So the tests run the line at 9600,N,8,1, which a
    // pseudo-terminal can take again and again, and TheBusFramingIsAccepted opens it at the
    // bus's 9600,E,8,1 once, after a change of speed.
    settings.settings = "9600,N,8,1";
    return settings;
  }
  bool WriteFarEnd(const std::string& bytes) override { return bus_.Write(bytes); }
  std::string ReadFarEnd(size_t size, std::chrono::milliseconds timeout) override {
    return bus_.Read(size, static_cast<int>(timeout.count()));
  }
  // The reader takes the bytes while the user-interface thread is busy.
  bool WaitUntilHandedOver() override {
    Sleep(500);
    return true;
  }
  double CpuSeconds() const override { return ProcessCpuMs() / 1000.0; }
  size_t BurstSize() const override { return 20000; }
  std::chrono::milliseconds CloseBound() const override { return std::chrono::milliseconds(1000); }
  std::vector<OpenFailure> OpenFailures() const override {
    return {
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
  }

 private:
  std::string portName_;
  std::string busName_;
  Bus bus_;
  bool busOpen_ = false;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, SerialPortContract, ComPairLine);

// The Windows port's own tests, on the line and the fixture of the shared suite.
class Win32SerialPortTest : public SerialPortContract<ComPairLine> {
 protected:
  // Passes until `count` events arrived or the time is up; the received bytes in order.
  std::string Received(size_t count) {
    PumpUntilReceived(count);
    for (const SerialEvent& event : events_) {
      EXPECT_EQ(event.commEvent, kCommEvReceive);
      EXPECT_EQ(event.input.size(), 1u);
    }
    return SerialPortContract<ComPairLine>::Received();
  }

  Win32SerialPort& port() { return static_cast<Win32SerialPort&>(*port_); }
};

TEST_F(Win32SerialPortTest, TheBusFramingIsAccepted) {
  settings_.settings = "19200,N,8,1";
  ASSERT_TRUE(OpenPort());
  port().Close();
  settings_.settings = "9600,E,8,1";
  ASSERT_TRUE(OpenPort());
  ASSERT_TRUE(line_.WriteFarEnd("\x68"));
  EXPECT_EQ(Received(1), "\x68");
  port().Close();
  settings_.settings = "9600,N,8,1";  // the terminal's state again, for the next test
  ASSERT_TRUE(OpenPort());
}

TEST_F(Win32SerialPortTest, TheModemLineWatcherEndsQuietlyWithoutModemLines) {
  // A pseudo-terminal behind Wine's port has no modem lines.
  ASSERT_TRUE(OpenPort());
  const auto start = Clock::now();
  while (port().WatchingModemLines() && MsSince(start) < 3000) Sleep(10);
  EXPECT_FALSE(port().WatchingModemLines());
  // The port itself carries on.
  ASSERT_TRUE(line_.WriteFarEnd("ok"));
  EXPECT_EQ(Received(2), "ok");
}

}  // namespace
}  // namespace kelvane
