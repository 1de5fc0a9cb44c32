// Program folder and immediate exit.
#include "platform/posix/posix_process.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

namespace kelvane {

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string PosixProcess::ProgramFolder() {
  std::vector<char> buffer(PATH_MAX + 1);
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

void PosixProcess::EndProgram(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  std::fflush(nullptr);  // every C stream, stdout and stderr among them
  std::_Exit(status);
}

}  // namespace kelvane
