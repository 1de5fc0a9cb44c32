// The pieces of the Windows serial port that need no device: the device and lock names, the
// line mode, and the modem-line counts fed to the portable watcher.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/common/modem_line_watcher.h"
#include "platform/serial_port.h"
#include "platform/win32/serial_device_name.h"
#include "platform/win32/win32_modem_line_device.h"
#include "platform/win32/win32_serial_port.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// The naming, line-mode and error-text tests call plain functions and compare what comes back. The
// modem tests build on each other: AddModemTransitions turns an event mask into counter
// increments, ScriptedMasks replays masks through that same function, and ModemLineWatcher turns
// the growing counters into event codes for a callback. Callback and test share the codes under a
// mutex. The pipe test takes the real device class down its failing path.
TEST(Win32SerialDeviceNameTest, ComNIsTheDeviceNamespaceNameAndAnExplicitDeviceWins) {
  SerialSettings settings;
  settings.commPort = 1;
  EXPECT_EQ(Win32SerialDeviceName(settings), "\\\\.\\COM1");
  settings.commPort = 12;
  EXPECT_EQ(Win32SerialDeviceName(settings), "\\\\.\\COM12");
  settings.commPort = 0;
  EXPECT_EQ(Win32SerialDeviceName(settings), "");
  settings.commPort = -3;
  EXPECT_EQ(Win32SerialDeviceName(settings), "");
  // commPort is still -3 here, so an explicit device wins even over a number that alone yields an
  // empty name.
  settings.device = "\\\\.\\COM7";
  EXPECT_EQ(Win32SerialDeviceName(settings), "\\\\.\\COM7");
}

TEST(Win32SerialDeviceNameTest, OnePortHasOneLockNameWhateverItsSpelling) {
  EXPECT_EQ(Win32SerialLockName("\\\\.\\COM3"), "Local\\kelvane.serial.COM3");
  EXPECT_EQ(Win32SerialLockName("com3"), "Local\\kelvane.serial.COM3");
  EXPECT_EQ(Win32SerialLockName("\\\\?\\usb#vid_0403"), "Local\\kelvane.serial.____USB_VID_0403");
  EXPECT_NE(Win32SerialLockName("COM3"), Win32SerialLockName("COM30"));
}

TEST(Win32LineModeTest, TheBusFramingAndEveryOther) {
  std::string error;
  Win32LineMode mode;
  LineSettings bus;  // 9600,E,8,1
  ASSERT_TRUE(MakeWin32LineMode(bus, 0, &mode, &error));
  EXPECT_EQ(mode.baudRate, 9600u);
  EXPECT_EQ(mode.byteSize, 8);
  EXPECT_EQ(mode.parity, EVENPARITY);
  EXPECT_EQ(mode.stopBits, ONESTOPBIT);
  EXPECT_FALSE(mode.outxCtsFlow);
  EXPECT_FALSE(mode.rtsHandshake);
  EXPECT_FALSE(mode.xonXoff);

  LineSettings other{115200, 'O', 7, 2};
  ASSERT_TRUE(MakeWin32LineMode(other, 3, &mode, &error));
  EXPECT_EQ(mode.baudRate, 115200u);
  EXPECT_EQ(mode.byteSize, 7);
  EXPECT_EQ(mode.parity, ODDPARITY);
  EXPECT_EQ(mode.stopBits, TWOSTOPBITS);
  EXPECT_TRUE(mode.outxCtsFlow);
  EXPECT_TRUE(mode.rtsHandshake);
  EXPECT_TRUE(mode.xonXoff);

  const std::pair<char, int> parities[] = {
      {'N', NOPARITY}, {'E', EVENPARITY}, {'O', ODDPARITY}, {'M', MARKPARITY}, {'S', SPACEPARITY}};
  for (auto [letter, constant] : parities) {
    LineSettings line{9600, letter, 8, 1};
    ASSERT_TRUE(MakeWin32LineMode(line, 0, &mode, &error));
    EXPECT_EQ(mode.parity, constant) << letter;
  }
  // Handshaking 1 gives XON/XOFF, 2 gives RTS/CTS and 3 gave both above; 4 is refused. The same
  // mode object is reused, so a call must also clear what an earlier one set: xonXoff goes from
  // true back to false for 2.
  ASSERT_TRUE(MakeWin32LineMode(bus, 1, &mode, &error));
  EXPECT_TRUE(mode.xonXoff);
  EXPECT_FALSE(mode.outxCtsFlow);
  ASSERT_TRUE(MakeWin32LineMode(bus, 2, &mode, &error));
  EXPECT_FALSE(mode.xonXoff);
  EXPECT_TRUE(mode.outxCtsFlow);
  EXPECT_FALSE(MakeWin32LineMode(bus, 4, &mode, &error));
  EXPECT_EQ(error, "unsupported handshaking 4");
}

TEST(Win32ModemTransitionsTest, EachLineInTheMaskCountsOnce) {
  ModemCounters counters;
  AddModemTransitions(EV_CTS, &counters);
  AddModemTransitions(EV_CTS | EV_RING, &counters);
  // EV_RLSD counts as cd, and EV_RXCHAR, being no modem line, counts nowhere. Counts add up across
  // calls: CTS stood in two masks and ends at 2.
  AddModemTransitions(EV_DSR | EV_RLSD | EV_RXCHAR, &counters);
  AddModemTransitions(0, &counters);
  EXPECT_EQ(counters.cts, 2u);
  EXPECT_EQ(counters.dsr, 1u);
  EXPECT_EQ(counters.cd, 1u);
  EXPECT_EQ(counters.ring, 1u);
}

// A device that plays a list of event masks the way Win32ModemLineDevice turns them into
// counts, so that the watcher's events can be checked without a modem.
class ScriptedMasks final : public ModemLineDevice {
 public:
  explicit ScriptedMasks(std::vector<uint32_t> masks) : masks_(masks.begin(), masks.end()) {}
  ModemWait WaitForChange() override {
    std::unique_lock<std::mutex> lock(mutex_);
    // With the script played out, the wait blocks until Interrupt, as a quiet line would. Clearing
    // the flag lets one Interrupt end one wait; an earlier Interrupt stays set until the masks are
    // used up.
    if (masks_.empty()) {
      woken_.wait(lock, [&] { return interrupted_; });
      interrupted_ = false;
      return ModemWait::kInterrupted;
    }
    AddModemTransitions(masks_.front(), &counters_);
    masks_.pop_front();
    return ModemWait::kChanged;
  }
  // Hands out running totals, not the change since the last call.
  bool ReadCounters(ModemCounters* counters) override {
    std::lock_guard<std::mutex> lock(mutex_);
    *counters = counters_;
    return true;
  }
  void Interrupt() override {
    std::lock_guard<std::mutex> lock(mutex_);
    interrupted_ = true;
    woken_.notify_all();
  }
  bool SetLine(ModemOutputLine, bool) override { return true; }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  std::deque<uint32_t> masks_;
  ModemCounters counters_;
  bool interrupted_ = false;
};

TEST(Win32ModemTransitionsTest, TheWatcherTurnsEachMaskIntoEventsInLineOrder) {
  ScriptedMasks device({EV_RING, EV_CTS | EV_RLSD, EV_DSR | EV_CTS});
  ModemLineWatcher watcher;
  std::mutex mutex;
  std::vector<int16_t> codes;
  watcher.Start(device, [&](int16_t code) {
    std::lock_guard<std::mutex> lock(mutex);
    codes.push_back(code);
  });
  // Polls for at most about two seconds (200 times 10 ms); on a timeout the comparison below
  // reports which codes are missing.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (codes.size() >= 5) break;
    }
    Sleep(10);
  }
  // Must come before codes is read without the lock, and before codes and mutex, declared after
  // the watcher, are destroyed ahead of it.
  watcher.Stop();
  EXPECT_EQ(codes,
            (std::vector<int16_t>{kCommEvRing, kCommEvCts, kCommEvCd, kCommEvCts, kCommEvDsr}));
}

TEST(Win32ModemLineDeviceTest, AHandleThatIsNoPortHasNoModemEvents) {
  // A pipe takes no event mask: the device says so, and a watcher on it ends at once.
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  {
    // The inner scope destroys the device and the watcher before the pipe handles they use are
    // closed.
    Win32ModemLineDevice device(readEnd);
    ModemCounters counters;
    EXPECT_FALSE(device.ReadCounters(&counters));
    EXPECT_EQ(device.WaitForChange(), ModemWait::kFailed);
    EXPECT_FALSE(device.SetLine(ModemOutputLine::kRts, true));
    ModemLineWatcher watcher;
    watcher.Start(device, [](int16_t) {});
    EXPECT_TRUE(watcher.WaitUntilEnded(std::chrono::milliseconds(2000)));
    EXPECT_FALSE(watcher.Watching());
    watcher.Stop();
  }
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}

TEST(Win32ErrorTextTest, TheSystemsTextAndTheNumber) {
  const std::string text = Win32ErrorText(ERROR_FILE_NOT_FOUND);
  // The system's wording depends on its language, so only the number, the missing line end and a
  // length beyond the bare "(2)" are checked.
  EXPECT_NE(text.find("(2)"), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');
  EXPECT_GT(text.size(), 4u) << text;
}

}  // namespace
}  // namespace kelvane
