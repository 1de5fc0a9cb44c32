// Program folder and immediate exit.
#include "platform/posix/posix_process.h"

#include <limits.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace kelvane {

// Finds the running program's folder, tells a service manager about its state and ends the
// process. The methods keep no state: each answer is taken afresh from /proc, the working folder
// or the environment. When the service variables are not set, NotifyService does nothing and
// WatchdogIntervalMs returns 0.
std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string PosixProcess::ProgramFolder() {
  std::vector<char> buffer(PATH_MAX + 1);
  // readlink writes no terminating zero, so the string below is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length > 0) {
    std::string folder = FolderOfPath(std::string(buffer.data(), static_cast<size_t>(length)));
    if (!folder.empty()) return folder;
  }
  if (getcwd(buffer.data(), buffer.size()) != nullptr) {
    std::string folder(buffer.data());
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return ".";
}

void PosixProcess::NotifyService(const std::string& state) {
  const char* socketName = std::getenv("NOTIFY_SOCKET");
  if (socketName == nullptr || socketName[0] == '\0') return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t length = std::strlen(socketName);
  // A name that fills sun_path completely is refused too, which leaves a zero byte after a path.
  if (length >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, socketName, length);
  if (address.sun_path[0] == '@') address.sun_path[0] = '\0';  // an abstract name
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // Counts just the bytes of the name: in an abstract name trailing zeros would be part of it and
  // address another socket.
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
  if (sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&address), size) < 0) {
    // The manager went away or refuses: nothing for the program to do about it.
  }
  close(fd);
}

int PosixProcess::WatchdogIntervalMs() {
  const char* usec = std::getenv("WATCHDOG_USEC");
  if (usec == nullptr) return 0;
  const char* pid = std::getenv("WATCHDOG_PID");
  if (pid != nullptr && std::strtol(pid, nullptr, 10) != getpid()) return 0;
  const long long value = std::strtoll(usec, nullptr, 10);
  if (value <= 0) return 0;
  // Dividing by 2000 turns microseconds into milliseconds and halves them: 30000000 gives 15000.
  // The cap keeps the result within int.
  return static_cast<int>(std::min<long long>(value / 2000, 1 << 30));
}

void PosixProcess::EndProgram(int status) {
  // _Exit flushes nothing, so buffered output would be lost without these calls.
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(nullptr);  // every C stream, stdout and stderr among them
  std::_Exit(status);
}

}  // namespace kelvane
