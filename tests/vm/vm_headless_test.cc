// kelvane --headless on the USB serial adapter inside the test guest (run-guest --usb-quiet):
// a frame from the bus is dispatched and its reply goes out on the adapter at 8E1; the
// adapter's loss is reported on standard error while the program goes on, and once it is
// plugged in again the next frame is dispatched and answered.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "guest_bus.h"
#include "kelvane_ini.h"
#include "tool_process.h"

namespace kelvane {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using Stream = ToolProcess::Stream;

const std::string kAdapter = "/dev/ttyUSB0";
const std::string kVolume = "50046832111F";
const std::string kPing = "6803180172";
// The reply to a ping, as the bus must see it.
const std::string kPong("\x18\x04\x68\x02\x00\x76", 6);
// Software emulation runs the guest many times slower than real hardware.
constexpr milliseconds kSlack(15000);

// The car on the adapter, without an idle id.
std::string IniText() {
  test::Ini ini = test::BusIni();
  ini.settings.Set("ComDevice", kAdapter);
  ini.ids.Drop("Idle");
  ini.Definition("Reboot").Set("Label", "Reboot");
  return ini.Text();
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Waits until the host has received `n` replies on the adapter.
bool WaitForReplies(size_t n) {
  const auto start = Clock::now();
  while (Count(HostReceivedFromAdapter(), kPong) < n) {
    if (Clock::now() - start > kSlack) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

TEST(HeadlessOnTheAdapter, AnswersAFrameLosesTheAdapterAndAnswersAgainOnceItIsBack) {
  if (!InsideTestGuest()) GTEST_SKIP() << "runs inside the test guest: tests/vm/run-guest";
  const char* program = std::getenv("KELVANE_BIN");
  ASSERT_TRUE(program != nullptr && *program != '\0') << "KELVANE_BIN names no program";
  ASSERT_GE(WaitForNode(kAdapter, true, kSlack).count(), 0) << kAdapter << " never appeared";
  const std::string ini = "/tmp/KELVANE.INI";
  std::ofstream(ini) << IniText();

  ToolProcess kelvane;
  ASSERT_TRUE(kelvane.Start({program, "--headless", "--ini", ini}, {"QT_QPA_PLATFORM=offscreen"}));
  ASSERT_TRUE(kelvane.WaitForLine(Stream::kErr, "Switched Line: RTS LOW", kSlack))
      << Lines(kelvane.Seen(Stream::kErr));

  // A frame in, its reply out.
  HostRequest("usb-send " + kPing);
  EXPECT_TRUE(kelvane.WaitForLine(Stream::kOut, "Reply was Pong (Status reply)", kSlack));
  EXPECT_TRUE(WaitForReplies(1)) << "the host received no reply on the adapter";

  // The adapter unplugged: reported, and the program goes on. What it wrote before is read
  // first, so that only a line written after the unplugging counts.
  while (kelvane.ReadLine(Stream::kErr, milliseconds(200))) {
  }
  HostRequest("usb-unplug");
  ASSERT_GE(WaitForNode(kAdapter, false, kSlack).count(), 0) << "the adapter stayed";
  EXPECT_TRUE(kelvane.WaitForLine(Stream::kErr, kAdapter, kSlack))
      << "no line about the loss on standard error";
  EXPECT_FALSE(kelvane.Wait(milliseconds(0))) << "kelvane ended";

  // Plugged in again: the frame at once and again every quarter second until one is
  // dispatched; the time from the node's return to that dispatch is the reconnection figure.
  HostRequest("usb-plug");
  ASSERT_GE(WaitForNode(kAdapter, true, kSlack).count(), 0) << "the adapter did not come back";
  const auto back = Clock::now();
  bool dispatched = false;
  while (!dispatched && Clock::now() - back < kSlack) {
    HostRequest("usb-send " + kVolume);
    dispatched = kelvane.WaitForLine(Stream::kOut, "Process Msg Volume (Volume up)",
                                     milliseconds(250)).has_value();
  }
  ASSERT_TRUE(dispatched) << "no frame dispatched after the adapter came back";
  std::printf("node back to frame dispatched: %lld ms (frames resent every 250 ms)\n",
              static_cast<long long>(
                  std::chrono::duration_cast<milliseconds>(Clock::now() - back).count()));
  HostRequest("usb-send " + kPing);
  EXPECT_TRUE(WaitForReplies(2)) << "no reply on the adapter after it came back";

  kelvane.Signal(SIGTERM);
  EXPECT_EQ(kelvane.Wait(kSlack), 0);
  std::printf("%s", Lines(kelvane.Seen(Stream::kErr)).c_str());
}

}  // namespace
}  // namespace kelvane
