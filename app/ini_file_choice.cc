// Choosing the INI file, on the real file system.
#include "ini_file_choice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/posix/posix_process.h"
#include "program/ini_search.h"

namespace kelvane {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Why the file at `path` cannot be read, empty when it can.
std::string UnreadableReason(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat status {};
  bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
  ::close(fd);
  return folder ? "it is a folder" : "";
}

}  // namespace

IniChoice ChooseIniFile(const CommandLine& line) {
  const std::string named =
      line.iniPath.empty() ? std::string()
                           : std::filesystem::absolute(line.iniPath).lexically_normal().string();
  PosixProcess process;
  return ChooseIniFile(
      named, IniSearchPath(process.ProgramFolder(), Env("XDG_CONFIG_HOME"), Env("HOME")),
      [](const std::string& place) {
        std::error_code ignored;
        return std::filesystem::exists(place, ignored);
      },
      UnreadableReason);
}

}  // namespace kelvane
