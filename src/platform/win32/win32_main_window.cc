// The Win32 main window behind the View seam.
#include "platform/win32/win32_main_window.h"

#include <cstdio>

#include "platform/common/combo_order.h"
#include "platform/win32/config_text.h"
#include "platform/win32/dpi_scaling.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

constexpr wchar_t kWindowClass[] = L"KelvaneMainWindow";
constexpr COLORREF kWindowColour = RGB(98, 97, 156);   // &H009C6162&
constexpr COLORREF kListColour = RGB(192, 192, 255);   // &H00FFC0C0&
constexpr COLORREF kValueColour = RGB(128, 128, 255);  // &H00FF8080&
// The log's refresh: a message for the next pass, or a timer while the last refresh is
// recent; at most one refresh every kLogRefreshMs. A refresh costs several milliseconds of
// processor time under Wine, much of it in the list box's scroll bar, which is drawn again for
// the new rows with dozens of requests to the Wine server (painting the rows another way
// changes nothing): four a second keep a busy bus's log moving at less than half the
// processor time that ten cost, and a line after a quiet spell is still shown in the next pass.
constexpr UINT kLogRefreshMessage = WM_APP + 0x4C;  // "L"
constexpr UINT_PTR kLogRefreshTimer = 1;
constexpr ULONGLONG kLogRefreshMs = 250;

// Calls a handler through a copy, so that a handler that installs new handlers does not
// destroy itself while it runs.
void Call(const std::function<void()>& handler) {
  auto copy = handler;
  if (copy) copy();
}

HWND H(void* handle) { return static_cast<HWND>(handle); }

// The font at `points`, as many pixels high as that is at `dpi`.
HFONT MakeFont(const wchar_t* face, double points, bool bold, unsigned dpi) {
  const int height = -static_cast<int>(points * dpi / 72.0 + 0.5);
  return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, face);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    bool handled = false;
    const long long result = self->OnMessage(message, wParam, lParam, &handled);
    if (handled) return static_cast<LRESULT>(result);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The frame: sizable, with a minimise button and no maximise button; nothing moves or resizes
// with it.
constexpr DWORD kFrameStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kFrameExStyle = WS_EX_CONTROLPARENT;
// The client area at 96 dots per inch.
constexpr int kClientWidth = 555;
constexpr int kClientHeight = 221;

struct ControlPlace {
  int id;
  const wchar_t* kind;
  const wchar_t* text;
  DWORD style;
  int x, y, width, height;  // client pixels at 96 dots per inch
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// In the keyboard focus order of the design: CmdTest, ListLog, CmdAbout, CmdClose, ComboIds,
// CmdClearLog; the labels take no focus. The combo box's height includes its drop-down list.
constexpr ControlPlace kPlaces[] = {
    {Win32MainWindow::kCmdTest, L"BUTTON", L"&Simulate Message",
     kChild | WS_TABSTOP | BS_DEFPUSHBUTTON | BS_MULTILINE, 368, 124, 81, 89},
    {Win32MainWindow::kListLog, L"LISTBOX", L"",
     kChild | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 0, 353,
     225},
    {Win32MainWindow::kCmdAbout, L"BUTTON", L"&About", kChild | WS_TABSTOP | BS_PUSHBUTTON, 464,
     156, 81, 25},
    {Win32MainWindow::kCmdClose, L"BUTTON", L"E&xit", kChild | WS_TABSTOP | BS_PUSHBUTTON, 464,
     188, 81, 25},
    {Win32MainWindow::kComboIds, L"COMBOBOX", L"",
     kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 368, 96, 177, 200},
    {Win32MainWindow::kCmdClearLog, L"BUTTON", L"&Clear Log", kChild | WS_TABSTOP | BS_PUSHBUTTON,
     464, 124, 81, 25},
    // The captions are clipped where they do not fit, never wrapped to a hidden second line.
    {Win32MainWindow::kLabelCaptions + 0, L"STATIC", L"Shutdown", kChild | SS_LEFTNOWORDWRAP,
     368, 4, 57, 17},
    {Win32MainWindow::kLabelValues + 0, L"STATIC", L"", kChild | SS_CENTER, 464, 4, 81, 17},
    {Win32MainWindow::kLabelCaptions + 1, L"STATIC", L"Serial Port", kChild | SS_LEFTNOWORDWRAP,
     368, 24, 65, 17},
    {Win32MainWindow::kLabelValues + 1, L"STATIC", L"", kChild | SS_CENTER, 464, 24, 81, 17},
    {Win32MainWindow::kLabelCaptions + 2, L"STATIC", L"Contention", kChild | SS_LEFTNOWORDWRAP,
     368, 44, 117, 13},
    {Win32MainWindow::kLabelValues + 2, L"STATIC", L"", kChild | SS_CENTER, 464, 44, 81, 17},
    {Win32MainWindow::kLabelCaptions + 3, L"STATIC", L"Switched Line",
     kChild | SS_LEFTNOWORDWRAP, 368, 64, 117, 13},
    {Win32MainWindow::kLabelValues + 3, L"STATIC", L"", kChild | SS_CENTER, 464, 64, 81, 17},
};

// A drop-down list takes the height of its closed field from its font; the field is given the
// layout's height instead (21 pixels at 96 dots per inch), by its item height, so that it
// ends where the layout has it at every DPI.
constexpr int kComboFieldBottom = 96 + 21;
void FitComboHeight(HWND combo, int height) {
  LRESULT item = SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  if (item == CB_ERR) return;
  // Corrected by what the field came out as: controls differ in what they add to the item
  // height asked for (Wine's adds two pixels of padding).
  for (int round = 0; round < 3; ++round) {
    RECT field{};
    GetWindowRect(combo, &field);  // the closed field
    const LRESULT shortBy = height - (field.bottom - field.top);
    if (shortBy == 0 || item + shortBy <= 0) return;
    item += shortBy;
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item);
  }
}

}  // namespace

Win32MainWindow::Win32MainWindow() {
  brushWindow_ = CreateSolidBrush(kWindowColour);
  brushList_ = CreateSolidBrush(kListColour);
  brushValues_ = CreateSolidBrush(kValueColour);

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  windowClass.hbrBackground = static_cast<HBRUSH>(brushWindow_);
  windowClass.lpszClassName = kWindowClass;
  RegisterClassW(&windowClass);  // fails harmlessly when registered before

  // Made at the system's DPI and laid out again once it exists, when its monitor, and so its
  // own DPI, is known.
  const unsigned systemDpi = WindowDpi(nullptr);
  int width = 0, height = 0;
  FrameSizeForClient(ScaleToDpi(kClientWidth, systemDpi), ScaleToDpi(kClientHeight, systemDpi),
                     kFrameStyle, kFrameExStyle, systemDpi, &width, &height);
  window_ = CreateWindowExW(kFrameExStyle, kWindowClass, L"Kelvane", kFrameStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, width, height, nullptr, nullptr,
                            GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) return;
  CreateControls(systemDpi);
  LayOut(WindowDpi(window_));
}

Win32MainWindow::~Win32MainWindow() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(H(window_), GWLP_USERDATA, 0);
    DestroyWindow(H(window_));
  }
  DeleteFonts();
  for (void* object : {brushWindow_, brushList_, brushValues_}) {
    if (object) DeleteObject(object);
  }
}

void Win32MainWindow::DeleteFonts() {
  for (void* font : {fontPlain_, fontBold_, fontValues_}) {
    if (font) DeleteObject(font);
  }
  fontPlain_ = fontBold_ = fontValues_ = nullptr;
}

void Win32MainWindow::CreateControls(unsigned dpi) {
  for (const ControlPlace& place : kPlaces) {
    // At their places at the DPI the window was made for; LayOut moves them for another.
    HWND control = CreateWindowExW(0, place.kind, place.text, place.style,
                                   ScaleToDpi(place.x, dpi), ScaleToDpi(place.y, dpi),
                                   ScaleToDpi(place.width, dpi), ScaleToDpi(place.height, dpi),
                                   H(window_),
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)),
                                   GetModuleHandleW(nullptr), nullptr);
    if (place.id >= kLabelValues && place.id < kLabelValues + 4) {
      valueLabels_[static_cast<size_t>(place.id - kLabelValues)] = control;
    }
    if (place.id == kListLog) list_ = control;
    if (place.id == kComboIds) combo_ = control;
  }
}

void Win32MainWindow::LayOut(unsigned dpi) {
  dpi_ = dpi;
  // New fonts first: the controls still draw with the old ones until they are given these.
  void* oldFonts[] = {fontPlain_, fontBold_, fontValues_};
  // The design's "MS Sans Serif" 8.25 pt is the 8-point dialog font (8.25 pt is its 11 pixels
  // at 96 dpi in twips). It is asked for as Windows programs ask for the dialog font: by its
  // logical name, which each system maps to its own dialog face (Microsoft Sans Serif on
  // Windows, Tahoma under Wine) where a face named "MS Sans Serif" may be a bitmap font or a
  // wider stand-in, at 8 points of the monitor's DPI (16 pixels at 144 dpi, not 16.5 rounded
  // up, which made "Shutdown" a pixel wider than its label).
  fontPlain_ = MakeFont(L"MS Shell Dlg", 8, false, dpi);
  fontBold_ = MakeFont(L"MS Shell Dlg", 8, true, dpi);
  fontValues_ = MakeFont(L"MS SystemEx", 9.75, true, dpi);

  // The frame as it is, around the client area wanted: the frame's metrics at `dpi` need not
  // be those it is drawn with (a process that is not aware of each monitor's DPI).
  RECT frame{}, client{};
  GetWindowRect(H(window_), &frame);
  GetClientRect(H(window_), &client);
  const int width = frame.right - frame.left - client.right + ScaleToDpi(kClientWidth, dpi);
  const int height = frame.bottom - frame.top - client.bottom + ScaleToDpi(kClientHeight, dpi);
  SetWindowPos(H(window_), nullptr, 0, 0, width, height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const ControlPlace& place : kPlaces) {
    HWND control = GetDlgItem(H(window_), place.id);
    // From the scaled edges, so that neighbours stay as far apart as the layout has them.
    const int left = ScaleToDpi(place.x, dpi);
    const int top = ScaleToDpi(place.y, dpi);
    MoveWindow(control, left, top, ScaleToDpi(place.x + place.width, dpi) - left,
               ScaleToDpi(place.y + place.height, dpi) - top, FALSE);
    HFONT font = static_cast<HFONT>(fontPlain_);
    if (place.id == kListLog || (place.id >= kLabelCaptions && place.id < kLabelCaptions + 4)) {
      font = static_cast<HFONT>(fontBold_);
    } else if (place.id >= kLabelValues && place.id < kLabelValues + 4) {
      font = static_cast<HFONT>(fontValues_);
    }
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (place.id == kComboIds) FitComboHeight(control, ScaleToDpi(kComboFieldBottom, dpi) - top);
  }
  for (void* font : oldFonts) {
    if (font) DeleteObject(font);
  }
  RedrawWindow(H(window_), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

long long Win32MainWindow::OnMessage(unsigned message, unsigned long long wParam, long long lParam,
                                     bool* handled) {
  *handled = true;
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
          case kCmdTest:
            Call(handlers_.onSimulate);
            return 0;
          case kCmdClearLog:
            Call(handlers_.onClearLog);
            return 0;
          case kCmdAbout:
            Call(handlers_.onAbout);
            return 0;
          case kCmdClose:
            Call(handlers_.onExit);
            return 0;
          default:
            break;
        }
      }
      break;
    case DM_GETDEFID:
      // Enter presses Simulate Message unless another button has the focus.
      return MAKELONG(kCmdTest, DC_HASDEFID);
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      const HWND control = reinterpret_cast<HWND>(lParam);
      const int id = GetDlgCtrlID(control);
      if (id >= kLabelValues && id < kLabelValues + 4) {
        SetBkColor(dc, kValueColour);
        SetTextColor(dc, id == kLabelValues ? GetSysColor(COLOR_BTNTEXT) : RGB(0, 0, 0));
        return reinterpret_cast<long long>(brushValues_);
      }
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
      return reinterpret_cast<long long>(brushWindow_);
    }
    case kLogRefreshMessage:
      RefreshLog();
      return 0;
    case WM_TIMER:
      if (wParam != kLogRefreshTimer) break;
      RefreshLog();
      return 0;
    case WM_CTLCOLORLISTBOX:
      if (reinterpret_cast<HWND>(lParam) == H(list_)) {
        SetBkColor(reinterpret_cast<HDC>(wParam), kListColour);
        return reinterpret_cast<long long>(brushList_);
      }
      break;
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI (or its scale changed): the layout at the new DPI,
      // at the place Windows suggests.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(H(window_), nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      LayOut(LOWORD(wParam));
      return 0;
    }
    case WM_CLOSE:
      Unload();
      return 0;
    case WM_ENDSESSION:
      // Windows is logging off or shutting down: the window closes as by its close box.
      if (wParam) Unload();
      return 0;
    default:
      break;
  }
  *handled = false;
  return 0;
}

void Win32MainWindow::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  Call(handlers_.onUnload);
  if (window_ != nullptr) ShowWindow(H(window_), SW_HIDE);
}

int Win32MainWindow::LogCount() const {
  return list_ ? static_cast<int>(SendMessageW(H(list_), LB_GETCOUNT, 0, 0)) : 0;
}

void Win32MainWindow::LogClear() {
  if (list_) SendMessageW(H(list_), LB_RESETCONTENT, 0, 0);
}

// The list keeps its newest line in view. It is neither scrolled nor painted line by line:
// the first line after a refresh turns the list's redrawing off, and one refresh in a later
// pass (at most every kLogRefreshMs) scrolls to the newest line and paints what came
// meanwhile.
void Win32MainWindow::LogAdd(const std::string& line) {
  if (!list_) return;
  if (!logRefreshPending_) {
    logRefreshPending_ = true;
    SendMessageW(H(list_), WM_SETREDRAW, FALSE, 0);
    const ULONGLONG since = GetTickCount64() - lastLogRefreshMs_;
    if (since < kLogRefreshMs) {
      SetTimer(H(window_), kLogRefreshTimer, static_cast<UINT>(kLogRefreshMs - since), nullptr);
    } else if (!PostMessageW(H(window_), kLogRefreshMessage, 0, 0)) {
      SetTimer(H(window_), kLogRefreshTimer, USER_TIMER_MINIMUM, nullptr);
    }
  }
  const std::wstring text = ConfigTextToWide(line);
  SendMessageW(H(list_), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Win32MainWindow::RefreshLog() {
  KillTimer(H(window_), kLogRefreshTimer);
  if (!logRefreshPending_ || !list_) return;
  logRefreshPending_ = false;
  lastLogRefreshMs_ = GetTickCount64();
  const LRESULT count = SendMessageW(H(list_), LB_GETCOUNT, 0, 0);
  if (count > 0) SendMessageW(H(list_), LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
  SendMessageW(H(list_), WM_SETREDRAW, TRUE, 0);
  InvalidateRect(H(list_), nullptr, TRUE);
}

int Win32MainWindow::ComboAdd(const std::string& text) {
  // The order every view shares (platform/common/combo_order.h), not the control's own.
  const int position = SortedInsertPosition(comboItems_, text);
  comboItems_.insert(comboItems_.begin() + position, text);
  if (combo_) {
    const std::wstring wide = ConfigTextToWide(text);
    SendMessageW(H(combo_), CB_INSERTSTRING, static_cast<WPARAM>(position),
                 reinterpret_cast<LPARAM>(wide.c_str()));
    SendMessageW(H(combo_), CB_SETITEMDATA, static_cast<WPARAM>(position), 0);
  }
  return position;
}

void Win32MainWindow::ComboSetItemData(int index, int32_t data) {
  if (combo_ && index >= 0 && index < ComboCount()) {
    SendMessageW(H(combo_), CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
  }
}

int32_t Win32MainWindow::ComboItemData(int index) const {
  if (!combo_ || index < 0 || index >= ComboCount()) return 0;
  return static_cast<int32_t>(
      SendMessageW(H(combo_), CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

std::string Win32MainWindow::ComboItemText(int index) const {
  return (index >= 0 && index < ComboCount()) ? comboItems_[static_cast<size_t>(index)]
                                              : std::string();
}

int Win32MainWindow::ComboSelectedIndex() const {
  if (!combo_) return -1;
  const LRESULT selected = SendMessageW(H(combo_), CB_GETCURSEL, 0, 0);
  return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

void Win32MainWindow::SetLabel(StatusLabel label, const std::string& text) {
  const auto index = static_cast<size_t>(label);
  labels_[index] = text;
  if (valueLabels_[index]) SetWindowTextW(H(valueLabels_[index]), ConfigTextToWide(text).c_str());
}

std::string Win32MainWindow::Label(StatusLabel label) const {
  return labels_[static_cast<size_t>(label)];
}

void Win32MainWindow::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (window_) SetWindowTextW(H(window_), ConfigTextToWide(caption).c_str());
}

void Win32MainWindow::SetVisible(bool visible) {
  if (!window_) return;
  if (!visible) {
    ShowWindow(H(window_), SW_HIDE);
    return;
  }
  if (!shownOnce_) {
    shownOnce_ = true;
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT frame{};
    GetWindowRect(H(window_), &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(H(window_), nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(H(window_), minimized_ ? SW_SHOWMINIMIZED : SW_SHOW);
  if (!minimized_) SetFocus(GetDlgItem(H(window_), kCmdTest));
}

void Win32MainWindow::SetMinimized(bool minimized) {
  minimized_ = minimized;
  if (!window_ || !IsWindowVisible(H(window_))) return;
  ShowWindow(H(window_), minimized ? SW_MINIMIZE : SW_RESTORE);
}

void Win32MainWindow::Notice(const std::string& text) {
  std::fprintf(stderr, "kelvane: %s\n", text.c_str());
  std::fflush(stderr);
}

MsgBoxAnswer Win32MainWindow::MessageBox(const std::string& text, const std::string& caption,
                                         MsgBoxIcon icon, MsgBoxButtons buttons) {
  UINT flags = buttons == MsgBoxButtons::OkCancel ? MB_OKCANCEL : MB_OK;
  if (icon == MsgBoxIcon::Error) flags |= MB_ICONERROR;
  // Owned by the window only while it is shown; a hidden owner would hide the box too.
  HWND owner = window_ && IsWindowVisible(H(window_)) ? H(window_) : nullptr;
  if (owner == nullptr) flags |= MB_SETFOREGROUND;
  int answer = 0;
  const auto show = [&] {
    answer = MessageBoxW(owner, ConfigTextToWide(text).c_str(), ConfigTextToWide(caption).c_str(),
                         flags);
  };
  if (runModalLoop_) {
    runModalLoop_(show);
  } else {
    show();
  }
  return answer == IDCANCEL && buttons == MsgBoxButtons::OkCancel ? MsgBoxAnswer::Cancel
                                                                  : MsgBoxAnswer::Ok;
}

}  // namespace kelvane
