// Attaching a window program to the console it was started from.
#include "platform/win32/parent_console.h"

#include <cstdio>

#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// Whether the standard handle `which` leads to a file, a pipe or a console.
bool Leads(DWORD which) {
  HANDLE handle = GetStdHandle(which);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Points `stream` and the standard handle `which` at the attached console.
void PointAtConsole(std::FILE* stream, DWORD which) {
  if (std::freopen("CONOUT$", "w", stream) == nullptr) return;
  HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  if (console != INVALID_HANDLE_VALUE) SetStdHandle(which, console);
}

}  // namespace

bool AttachToParentConsole() {
  const bool out = Leads(STD_OUTPUT_HANDLE);
  const bool err = Leads(STD_ERROR_HANDLE);
  if (out && err) return false;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  if (!out) PointAtConsole(stdout, STD_OUTPUT_HANDLE);
  if (!err) PointAtConsole(stderr, STD_ERROR_HANDLE);
  return true;
}

}  // namespace kelvane
