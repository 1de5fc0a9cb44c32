// The symbolic link to the device.
#include "kelvane_bus/device_link.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvane {

bool MakeDeviceLink(const std::string& linkPath, const std::string& target, std::string* error) {
  // symlink() refuses an existing path by itself, so there is no window in which another
  // file could be replaced.
  if (symlink(target.c_str(), linkPath.c_str()) == 0) return true;
  if (errno == EEXIST) {
    *error = linkPath + " already exists; kelvane-bus does not replace it (remove it first if "
                        "it is a link left by an earlier run)";
  } else {
    *error = "cannot make the link " + linkPath + ": " + std::strerror(errno);
  }
  return false;
}

void RemoveDeviceLink(const std::string& linkPath, const std::string& target) {
  char buffer[4096];
  ssize_t size = readlink(linkPath.c_str(), buffer, sizeof buffer);
  if (size < 0 || static_cast<size_t>(size) != target.size()) return;
  if (target.compare(0, target.size(), buffer, static_cast<size_t>(size)) != 0) return;
  unlink(linkPath.c_str());
}

}  // namespace kelvane
