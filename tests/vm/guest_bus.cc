// Console requests to the host and device-node waits.
#include "guest_bus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kelvane {

bool InsideTestGuest() {
  const char* flag = std::getenv("KELVANE_VM");
  return flag != nullptr && std::string(flag) == "1";
}

void HostRequest(const std::string& request) {
  std::fflush(stdout);  // a half-written line of test output would swallow the request
  int fd = open("/dev/console", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  const std::string line = "\n@kelvane-vm " + request + "\n";
  if (write(fd, line.data(), line.size()) < 0) {
    // The test sees the missing action as a timeout of what it waits for.
  }
  close(fd);
}

std::string HostReceivedFromAdapter() {
  std::string bytes;
  int fd = open("/run/job/usb.in", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

std::chrono::milliseconds WaitForNode(const std::string& path, bool present,
                                      std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (;;) {
    struct stat info{};
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if ((stat(path.c_str(), &info) == 0) == present) return elapsed;
    if (elapsed > timeout) return std::chrono::milliseconds(-1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace kelvane
