// The main window's layout is given in pixels at 96 dots per inch; these give its sizes at the
// dots per inch of the monitor the window is on. The program declares itself aware of each
// monitor's DPI in its manifest (app/kelvane.manifest), so Windows does not stretch its
// bitmap, and the window draws itself at full resolution at 125% or 150%.
#pragma once

namespace kelvane {

// The layout's dots per inch.
constexpr unsigned kLayoutDpi = 96;

// The dots per inch `window` (an HWND) is shown at: its monitor's where Windows tells it per
// window (Windows 10 version 1607 and later), else the system's.
unsigned WindowDpi(void* window);

// `pixels` of the 96-dpi layout at `dpi`, rounded to the nearest pixel.
int ScaleToDpi(int pixels, unsigned dpi);

// The outer width and height of a window of these styles around a client area of
// `width` by `height` pixels, with the frame's metrics at `dpi` where Windows can give them.
void FrameSizeForClient(int width, int height, unsigned long style, unsigned long exStyle,
                        unsigned dpi, int* frameWidth, int* frameHeight);

}  // namespace kelvane
