// The window whose placement cInifile saves and restores, with the measures of the screen it
// is on. Positions and sizes are in twips. Every call may fail (a window without such a
// property, a toolkit that refuses); a failure ends the save or load that made the call.
#pragma once
#include <cstdint>

#include "platform/call_result.h"

namespace kelvane {

// The window states of WindowState.
constexpr int32_t kWindowNormal = 0;
constexpr int32_t kWindowMinimised = 1;
constexpr int32_t kWindowMaximised = 2;

class FormWindow {
 public:
  virtual ~FormWindow() = default;

  // 1 minimised, 2 maximised, any other value normal.
  virtual CallResult<int32_t> WindowState() = 0;
  virtual CallResult<bool> SetWindowState(int32_t state) = 0;

  // The outer placement of the window.
  virtual CallResult<int32_t> Left() = 0;
  virtual CallResult<int32_t> Top() = 0;
  virtual CallResult<int32_t> Width() = 0;
  virtual CallResult<int32_t> Height() = 0;

  // Places and sizes the window in one call.
  virtual CallResult<bool> Move(int32_t left, int32_t top, int32_t width, int32_t height) = 0;

  // The screen's size, and the size of one pixel horizontally and vertically.
  virtual CallResult<int32_t> ScreenWidth() = 0;
  virtual CallResult<int32_t> ScreenHeight() = 0;
  virtual CallResult<double> TwipsPerPixelX() = 0;
  virtual CallResult<double> TwipsPerPixelY() = 0;
};

}  // namespace kelvane
