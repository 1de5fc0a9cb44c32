// Program folder and immediate exit on Windows.
#include "platform/win32/win32_process.h"

#include <cstdio>
#include <iostream>
#include <vector>

#include "platform/win32/windows_api.h"

namespace kelvane {

// Takes the program's folder from the executable's own path, falling back to the current directory
// and then to ".", and ends the process once the buffered output is written.
std::string WindowsFolderOfPath(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) return {};
  return path.substr(0, separator);
}

std::string Win32Process::ProgramFolder() {
  // The path may be longer than MAX_PATH; a truncated result fills the buffer exactly.
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) break;
    if (length < buffer.size()) {
      std::string folder = WindowsFolderOfPath(std::string(buffer.data(), length));
      if (!folder.empty()) return folder;
      break;
    }
    // Doubling from 260 gives 520, 1040 and so on to 33280, the first size past this limit; a path
    // still truncated there is given up.
    if (buffer.size() >= 32768) break;
    buffer.resize(buffer.size() * 2);
  }
  const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
  // With too small a buffer the call returns the size it needs, which the second test rejects.
  if (length > 0 && length < buffer.size()) {
    std::string folder(buffer.data(), length);
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder;
  }
  return ".";
}

void Win32Process::EndProgram(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::clog.flush();
  // ExitProcess does not write out C stream buffers, so this must come first.
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace kelvane
