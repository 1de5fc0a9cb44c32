// Sizes at the window's dots per inch.
#include "platform/win32/dpi_scaling.h"

#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// A function of user32 that older Windows lacks, or nullptr.
template <typename Function>
Function User32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  // Through the generic function type, which GCC lets any function pointer convert to.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

// The vertical figure of the whole screen's device context, or 96 when that cannot be had.
unsigned SystemDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<unsigned>(dpi) : kLayoutDpi;
}

}  // namespace

unsigned WindowDpi(void* window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  // Looked up once, at the first call; a null result is kept too, and later calls then go straight
  // to the system's value.
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (getDpiForWindow != nullptr && window != nullptr) {
    const UINT dpi = getDpiForWindow(static_cast<HWND>(window));
    // Zero means the handle was not a valid window.
    if (dpi > 0) return dpi;
  }
  return SystemDpi();
}

int ScaleToDpi(int pixels, unsigned dpi) {
  // MulDiv multiplies in 64 bits before dividing: 15 pixels at 120 dpi are 18.75, which gives 19.
  return MulDiv(pixels, static_cast<int>(dpi), static_cast<int>(kLayoutDpi));
}

void FrameSizeForClient(int width, int height, unsigned long style, unsigned long exStyle,
                        unsigned dpi, int* frameWidth, int* frameHeight) {
  using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
  // The client area at the origin; adjusting pushes the edges outwards, so left and top can turn
  // negative and the size is the difference of edges.
  RECT frame{0, 0, width, height};
  if (adjustForDpi == nullptr || !adjustForDpi(&frame, style, FALSE, exStyle, dpi)) {
    // Set afresh, whatever the first call left in it; the fallback takes no dpi.
    frame = RECT{0, 0, width, height};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  }
  *frameWidth = frame.right - frame.left;
  *frameHeight = frame.bottom - frame.top;
}

}  // namespace kelvane
