// The user32 window functions: the searches here, the foreground in win32_foreground.cc.
#include "platform/win32/win32_window_system.h"

#include <algorithm>
#include <cstdint>

#include "platform/win32/windows_api.h"

namespace kelvane {

// Keeps the low 32 bits of the handle; a null window becomes 0, the value for none.
WindowHandle HandleValue(void* window) {
  return static_cast<WindowHandle>(reinterpret_cast<intptr_t>(window));
}

void* WindowOfHandle(WindowHandle handle) {
  // Sign-extended, as Windows does when it widens a 32-bit handle.
  return reinterpret_cast<void*>(static_cast<intptr_t>(handle));
}

namespace {
HWND Hwnd(WindowHandle handle) { return static_cast<HWND>(WindowOfHandle(handle)); }
}  // namespace

CallResult<WindowHandle> Win32WindowSystem::FindWindowByTitle(const std::string& title) {
  // The null class name lets a window of any class match; no match comes back as 0.
  return CallResult<WindowHandle>::Ok(HandleValue(FindWindowA(nullptr, title.c_str())));
}

CallResult<WindowHandle> Win32WindowSystem::FindWindowOfClass(const std::string& windowClass,
                                                              const std::string& title) {
  // Null makes FindWindowA accept any title, which is what an empty title asks for here.
  return CallResult<WindowHandle>::Ok(HandleValue(
      FindWindowA(windowClass.c_str(), title.empty() ? nullptr : title.c_str())));
}

CallResult<bool> Win32WindowSystem::WindowExists(WindowHandle window) {
  return CallResult<bool>::Ok(window != 0 && ::IsWindow(Hwnd(window)) != FALSE);
}

CallResult<bool> Win32WindowSystem::BringToFront(WindowHandle window) {
  return CallResult<bool>::Ok(BringWindowToFront(calls_, window));
}

void Win32WindowSystem::WaitForWindowChange(int maxMs) {
  // With maxMs 200 this sleeps 50 ms, with 20 it sleeps 20. The guard also keeps out negative
  // values: -1 would pass std::min and convert to 0xFFFFFFFF, which Sleep takes as INFINITE.
  if (maxMs > 0) Sleep(static_cast<DWORD>(std::min(maxMs, 50)));
}

}  // namespace kelvane
