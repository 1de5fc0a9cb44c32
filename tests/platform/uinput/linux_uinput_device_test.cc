// The real uinput keyboard: where /dev/uinput can be written, the keys of a string are read
// back from the new evdev device; everywhere, a missing control file gives a clear reason.
#include "platform/uinput/linux_uinput_device.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/sendkeys.h"
#include "platform/uinput/uinput_key_injector.h"

namespace kelvane {
namespace {

// The /dev/input/eventN of the input device with this name, once it appears; empty after
// timeoutMs.
std::string EventDeviceNamed(const std::string& name, int timeoutMs) {
  // The steady clock keeps the wait unaffected by changes to the system time. With a timeout of 0
  // the directory is not scanned at all.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code error;
    // With the error code, a directory that cannot be opened yields an empty range instead of an
    // exception, and the next round tries again.
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/input", error)) {
      std::string node = entry.path().filename().string();
      // Matches only at the start of the name: "event5" passes, "mouse0" does not.
      if (node.rfind("event", 0) != 0) continue;
      std::ifstream file(entry.path() / "device" / "name");
      std::string found;
      std::getline(file, found);
      // The name can show up in sysfs before the /dev/input node exists or may be read, so both
      // are required before the path is returned.
      if (found == name && access(("/dev/input/" + node).c_str(), R_OK) == 0) {
        return "/dev/input/" + node;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return {};
}

TEST(LinuxUinputDeviceTest, AMissingControlFileSaysWhatToDo) {
  LinuxUinputDevice device("/nonexistent/uinput");
  std::string error;
  EXPECT_FALSE(device.Open({30}, &error));
  EXPECT_EQ(error,
            "/nonexistent/uinput does not exist: this kernel has no uinput (load it with "
            "modprobe uinput)");
  // After a failed Open, a write must report failure too.
  EXPECT_FALSE(device.Write(EV_KEY, 30, 1));
}

TEST(LinuxUinputDeviceTest, KeysReadBackThroughEvdev) {
  if (access("/dev/uinput", W_OK) != 0) {
    GTEST_SKIP() << "/dev/uinput cannot be written here (no uinput in this kernel, or no "
                    "access); it needs a kernel with uinput, such as the test bench virtual machine's";
  }
  UinputKeyInjector keys(std::make_unique<LinuxUinputDevice>());
  std::string node = EventDeviceNamed(kUinputKeyboardName, 2000);
  ASSERT_FALSE(node.empty()) << "the keyboard never appeared: " << keys.LastError();
  // Opened before anything is sent, because evdev queues events only for descriptors already open.
  // Non-blocking, so that the read loop below ends once the queue is empty.
  int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  auto strokes = ParseSendKeys("A{ENTER}");
  ASSERT_TRUE(strokes);
  ASSERT_TRUE(keys.Send(*strokes)) << keys.LastError();

  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Six events of three characters and five spaces make 23. If an event is lost the text stays
  // shorter, the deadline ends the loop, and the comparison shows what did arrive.
  while (seen.size() < std::string("+42 +30 -30 -42 +28 -28").size() &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    input_event event{};
    while (read(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) {
      // The sync reports between the keys are skipped.
      if (event.type != EV_KEY) continue;
      seen += (seen.empty() ? "" : " ") + std::string(event.value ? "+" : "-") +
              std::to_string(event.code);
    }
  }
  close(fd);
  EXPECT_EQ(seen, "+42 +30 -30 -42 +28 -28");
}

}  // namespace
}  // namespace kelvane
