// The Win32 main window behind the View seam, on Wine's X11 driver (run under Xvfb; the
// tests skip themselves without a display).
#include "platform/win32/win32_main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/contract/view_contract.h"
#include "platform/win32/win32_pump.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// The window's state, kept for the core as every view keeps it.
struct Win32ViewSubject {
  std::string Unavailable() const {
    return view.Created() ? "" : "no window driver (Wine without a display): run under Xvfb";
  }
  Win32Pump pump;
  Win32MainWindow view;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, ViewContract, Win32ViewSubject);

class Win32MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!view_.Created())
      GTEST_SKIP() << "no window driver (Wine without a display): run under Xvfb";
    window_ = static_cast<HWND>(view_.Handle());
  }
  HWND Item(int id) { return GetDlgItem(window_, id); }
  std::wstring Text(HWND control) {
    wchar_t buffer[512];
    const int length = GetWindowTextW(control, buffer, 512);
    return std::wstring(buffer, static_cast<size_t>(length));
  }
  std::wstring ListLine(int index) {
    wchar_t buffer[512];
    const auto length = SendMessageW(Item(Win32MainWindow::kListLog), LB_GETTEXT,
                                     static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return length < 0 ? L"" : std::wstring(buffer, static_cast<size_t>(length));
  }
  std::wstring ComboLine(int index) {
    wchar_t buffer[512];
    const auto length = SendMessageW(Item(Win32MainWindow::kComboIds), CB_GETLBTEXT,
                                     static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return length < 0 ? L"" : std::wstring(buffer, static_cast<size_t>(length));
  }

  Win32Pump pump_;
  Win32MainWindow view_;
  HWND window_ = nullptr;
};

TEST_F(Win32MainWindowTest, TheControlsOfTheDesignInTheirPlaces) {
  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(client.right, 555);
  EXPECT_EQ(client.bottom, 221);
  const struct {
    int id;
    const wchar_t* text;
    RECT place;  // left, top, right, bottom in client pixels
  } controls[] = {
      {Win32MainWindow::kCmdTest, L"&Simulate Message", {368, 124, 449, 213}},
      {Win32MainWindow::kCmdClearLog, L"&Clear Log", {464, 124, 545, 149}},
      {Win32MainWindow::kCmdAbout, L"&About", {464, 156, 545, 181}},
      {Win32MainWindow::kCmdClose, L"E&xit", {464, 188, 545, 213}},
      {Win32MainWindow::kLabelCaptions + 0, L"Shutdown", {368, 4, 425, 21}},
      {Win32MainWindow::kLabelCaptions + 3, L"Switched Line", {368, 64, 485, 77}},
      {Win32MainWindow::kLabelValues + 1, L"", {464, 24, 545, 41}},
      {Win32MainWindow::kListLog, L"", {0, 0, 353, 225}},
  };
  for (const auto& c : controls) {
    HWND control = Item(c.id);
    ASSERT_NE(control, nullptr) << c.id;
    EXPECT_EQ(Text(control), c.text) << c.id;
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, c.place.left) << c.id;
    EXPECT_EQ(place.top, c.place.top) << c.id;
    EXPECT_EQ(place.right, c.place.right) << c.id;
    EXPECT_EQ(place.bottom, c.place.bottom) << c.id;
  }
  EXPECT_TRUE(GetWindowLongW(Item(Win32MainWindow::kCmdTest), GWL_STYLE) & BS_DEFPUSHBUTTON);
  EXPECT_EQ(SendMessageW(window_, DM_GETDEFID, 0, 0),
            MAKELONG(Win32MainWindow::kCmdTest, DC_HASDEFID));
  const LONG style = GetWindowLongW(window_, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_THICKFRAME);
  EXPECT_FALSE(IsWindowVisible(window_));  // hidden until the start-up shows it
}

// Moved to a monitor of another scale, the window lays its 96-dpi layout out again at the
// new DPI: client area, controls and fonts; and back.
TEST_F(Win32MainWindowTest, AnotherDpiScalesTheLayoutAndTheFonts) {
  const struct {
    unsigned dpi;
    int clientWidth, clientHeight;
    RECT simulate, serialPort;  // client pixels
    int fontHeight;             // of the log's font, in pixels
  } cases[] = {
      {120, 694, 276, {460, 155, 561, 266}, {580, 30, 681, 51}, 13},
      {144, 833, 332, {552, 186, 674, 320}, {696, 36, 818, 62}, 16},
      {96, 555, 221, {368, 124, 449, 213}, {464, 24, 545, 41}, 11},
  };
  for (const auto& c : cases) {
    RECT suggested{10, 10, 20, 20};
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(view_.Dpi(), c.dpi);
    RECT client{};
    GetClientRect(window_, &client);
    EXPECT_EQ(client.right, c.clientWidth) << c.dpi;
    EXPECT_EQ(client.bottom, c.clientHeight) << c.dpi;
    const std::pair<int, RECT> places[] = {{Win32MainWindow::kCmdTest, c.simulate},
                                           {Win32MainWindow::kLabelValues + 1, c.serialPort}};
    for (const auto& [id, expected] : places) {
      RECT place{};
      GetWindowRect(Item(id), &place);
      MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&place), 2);
      EXPECT_EQ(place.left, expected.left) << c.dpi << " " << id;
      EXPECT_EQ(place.top, expected.top) << c.dpi << " " << id;
      EXPECT_EQ(place.right, expected.right) << c.dpi << " " << id;
      EXPECT_EQ(place.bottom, expected.bottom) << c.dpi << " " << id;
    }
    LOGFONTW font{};
    auto handle = reinterpret_cast<HFONT>(SendMessageW(Item(Win32MainWindow::kListLog),
                                                       WM_GETFONT, 0, 0));
    ASSERT_NE(handle, nullptr);
    GetObjectW(handle, sizeof font, &font);
    EXPECT_EQ(-font.lfHeight, c.fontHeight) << c.dpi;
    EXPECT_EQ(font.lfWeight, FW_BOLD) << c.dpi;
  }
}

// What `text` in `font` covers: the family of the face the font came to after the system's
// substitutions (empty for a bitmap font), and how wide its ink is, in pixels.
struct TextInk {
  std::wstring family;
  int width = 0;
};

TextInk InkOf(HFONT font, const std::wstring& text) {
  constexpr int kWidth = 400, kHeight = 60;
  TextInk ink;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font);
  if (const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr)) {
    std::vector<char> metrics(size);
    auto* outline = reinterpret_cast<OUTLINETEXTMETRICW*>(metrics.data());
    if (GetOutlineTextMetricsW(dc, size, outline) != 0) {
      ink.family = reinterpret_cast<const wchar_t*>(
          metrics.data() + reinterpret_cast<uintptr_t>(outline->otmpFamilyName));
    }
  }
  RECT all{0, 0, kWidth, kHeight};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &all, DT_LEFT | DT_SINGLELINE);
  for (int x = 0; x < kWidth; ++x) {
    for (int y = 0; y < kHeight; ++y) {
      if (GetPixel(dc, x, y) != RGB(255, 255, 255)) ink.width = x + 1;
    }
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return ink;
}

// The captions and the buttons' texts fit their controls at 96 dpi and at 150%, in the
// dialog font the system has ("MS Shell Dlg": Microsoft Sans Serif on Windows, Tahoma under
// Wine). A face that stood in for another, wider one (DejaVu Sans for "MS Sans Serif" under
// Wine) clipped "Shutdown" and "Serial Port".
TEST_F(Win32MainWindowTest, EveryCaptionFitsItsControlAtEachDpi) {
  const int ids[] = {Win32MainWindow::kLabelCaptions + 0, Win32MainWindow::kLabelCaptions + 1,
                     Win32MainWindow::kLabelCaptions + 2, Win32MainWindow::kLabelCaptions + 3,
                     Win32MainWindow::kCmdClearLog,       Win32MainWindow::kCmdAbout,
                     Win32MainWindow::kCmdClose};
  HFONT probe = CreateFontW(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                            0, DEFAULT_PITCH | FF_SWISS, L"MS Shell Dlg");
  const std::wstring dialogFace = InkOf(probe, L"x").family;
  DeleteObject(probe);
  if (dialogFace != L"Tahoma" && dialogFace != L"Microsoft Sans Serif") {
    GTEST_SKIP() << "SKIPPED: the dialog font is not installed in this prefix (Wine's Tahoma, "
                    "Debian package fonts-wine): \"MS Shell Dlg\" comes to "
                 << std::string(dialogFace.begin(), dialogFace.end());
  }
  for (unsigned dpi : {96u, 144u}) {
    RECT suggested{10, 10, 20, 20};
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    for (int id : ids) {
      HWND control = Item(id);
      std::wstring text = Text(control);
      text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());  // access keys
      const TextInk ink =
          InkOf(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), text);
      RECT client{};
      GetClientRect(control, &client);
      // A push button keeps a few pixels inside its edge for its frame.
      const int room = client.right - (id >= Win32MainWindow::kLabelCaptions ? 0 : 6);
      EXPECT_LE(ink.width, room) << dpi << " dpi: " << std::string(text.begin(), text.end())
                                 << " in " << std::string(ink.family.begin(), ink.family.end());
    }
  }
}

TEST_F(Win32MainWindowTest, TheLogShowsDecodedLinesAndCountsAndClears) {
  EXPECT_EQ(view_.LogCount(), 0);
  view_.LogAdd("Process Msg Next (Next pressed)");
  view_.LogAdd("caf\xC3\xA9");  // UTF-8
  EXPECT_EQ(view_.LogCount(), 2);
  EXPECT_EQ(ListLine(0), L"Process Msg Next (Next pressed)");
  EXPECT_EQ(ListLine(1), L"caf\u00E9");
  view_.LogClear();
  EXPECT_EQ(view_.LogCount(), 0);
}

// Tab goes CmdTest, ListLog, CmdAbout, CmdClose, ComboIds, CmdClearLog and round again.
TEST_F(Win32MainWindowTest, TabFollowsTheFocusOrderOfTheDesign) {
  const int order[] = {Win32MainWindow::kCmdTest,   Win32MainWindow::kListLog,
                       Win32MainWindow::kCmdAbout,  Win32MainWindow::kCmdClose,
                       Win32MainWindow::kComboIds,  Win32MainWindow::kCmdClearLog,
                       Win32MainWindow::kCmdTest};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(window_, Item(order[i]), FALSE)), order[i + 1])
        << "after " << order[i];
  }
}

TEST_F(Win32MainWindowTest, TheLogKeepsItsNewestLineInView) {
  HWND list = Item(Win32MainWindow::kListLog);
  for (int i = 0; i < 100; ++i) view_.LogAdd("line " + std::to_string(i));
  // Not line by line: the lines of a pass are scrolled to together, in a later pass (within
  // the refresh's 100 ms).
  EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);
  const int64_t end = pump_.NowUs() + 1'000'000;
  while (SendMessageW(list, LB_GETTOPINDEX, 0, 0) == 0 && pump_.NowUs() < end) {
    pump_.PassUntil(pump_.NowUs() + 10'000);
  }
  const auto top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
  RECT client{}, last{};
  GetClientRect(list, &client);
  SendMessageW(list, LB_GETITEMRECT, 99, reinterpret_cast<LPARAM>(&last));
  EXPECT_GT(top, 0);
  EXPECT_GE(last.top, 0);
  EXPECT_LE(last.bottom, client.bottom);
}

// Text that is not UTF-8 is read in the ANSI code page, as the private-profile functions
// return it: 0x80 is the euro sign in Windows-1252 (and a control code in Latin-1).
TEST_F(Win32MainWindowTest, TextThatIsNotUtf8IsShownInTheAnsiCodePage) {
  if (GetACP() != 1252) GTEST_SKIP() << "SKIPPED: the ANSI code page is " << GetACP();
  view_.LogAdd("caf\xE9");
  view_.LogAdd("5 \x80");
  view_.SetLabel(StatusLabel::SerialPort, "\x80");
  EXPECT_EQ(ListLine(0), L"caf\u00E9");
  EXPECT_EQ(ListLine(1), L"5 \u20AC");
  EXPECT_EQ(Text(Item(Win32MainWindow::kLabelValues + 1)), L"\u20AC");
}

// The list the core keeps is the combo box the user sees, and the user's choice is read back.
TEST_F(Win32MainWindowTest, TheMessageListIsTheComboBoxShownAndTheChoiceIsReadBack) {
  for (const char* name : {"Next", "idle", "Volume"}) view_.ComboAdd(name);
  EXPECT_EQ(ComboLine(0), L"idle");
  EXPECT_EQ(ComboLine(1), L"Next");
  EXPECT_EQ(ComboLine(2), L"Volume");
  SendMessageW(Item(Win32MainWindow::kComboIds), CB_SETCURSEL, 1, 0);
  EXPECT_EQ(view_.ComboSelectedIndex(), 1);
}

TEST_F(Win32MainWindowTest, LabelsAndCaptionShowTheirTexts) {
  view_.SetLabel(StatusLabel::SerialPort, "COM3");
  view_.SetLabel(StatusLabel::ShutCountDown, "5 mn");
  EXPECT_EQ(Text(Item(Win32MainWindow::kLabelValues + 1)), L"COM3");
  EXPECT_EQ(Text(Item(Win32MainWindow::kLabelValues + 0)), L"5 mn");
  view_.SetCaption("Kelvane V1.0.16");
  EXPECT_EQ(Text(window_), L"Kelvane V1.0.16");
}

TEST_F(Win32MainWindowTest, ButtonsCallTheirHandlersAndClosingUnloadsOnce) {
  int simulate = 0, clear = 0, about = 0, exitClicks = 0, unload = 0;
  ViewHandlers handlers;
  handlers.onSimulate = [&] { ++simulate; };
  handlers.onClearLog = [&] { ++clear; };
  handlers.onAbout = [&] { ++about; };
  handlers.onExit = [&] { ++exitClicks; };
  handlers.onUnload = [&] { ++unload; };
  view_.SetHandlers(handlers);
  SendMessageW(Item(Win32MainWindow::kCmdTest), BM_CLICK, 0, 0);
  SendMessageW(Item(Win32MainWindow::kCmdClearLog), BM_CLICK, 0, 0);
  SendMessageW(Item(Win32MainWindow::kCmdAbout), BM_CLICK, 0, 0);
  SendMessageW(Item(Win32MainWindow::kCmdClose), BM_CLICK, 0, 0);
  EXPECT_EQ(simulate, 1);
  EXPECT_EQ(clear, 1);
  EXPECT_EQ(about, 1);
  EXPECT_EQ(exitClicks, 1);
  EXPECT_EQ(unload, 0);
  SendMessageW(window_, WM_CLOSE, 0, 0);
  SendMessageW(window_, WM_CLOSE, 0, 0);
  SendMessageW(window_, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(unload, 1);
}

TEST_F(Win32MainWindowTest, ShownCentredAndMinimisedAsAsked) {
  view_.SetMinimized(true);  // kept while hidden
  EXPECT_FALSE(IsWindowVisible(window_));
  view_.SetMinimized(false);
  view_.SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(window_));
  EXPECT_FALSE(IsIconic(window_));
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  RECT frame{};
  GetWindowRect(window_, &frame);
  EXPECT_NEAR((frame.left + frame.right) / 2, (area.left + area.right) / 2, 2);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, (area.top + area.bottom) / 2, 2);
  view_.SetMinimized(true);
  EXPECT_TRUE(IsIconic(window_));
  view_.SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(window_));
}

// Presses `button` of the message box with `caption` from inside its modal loop, through a
// posted callable: so the answer also shows that posted work runs while the box is up.
void PressInBox(Win32Pump& pump, const wchar_t* caption, int button) {
  pump.Post([&pump, caption, button] {
    HWND box = FindWindowW(nullptr, caption);
    if (box) {
      PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
      return;
    }
    std::thread([&pump, caption, button] {
      Sleep(20);
      PressInBox(pump, caption, button);
    }).detach();
  });
}

TEST_F(Win32MainWindowTest, MessageBoxesAnswerWithTheButtonPressed) {
  PressInBox(pump_, L"Kelvane", IDOK);
  EXPECT_EQ(
      view_.MessageBox("Error Opening COM port !", "Kelvane", MsgBoxIcon::None, MsgBoxButtons::Ok),
      MsgBoxAnswer::Ok);
  PressInBox(pump_, L"Kelvane", IDCANCEL);
  EXPECT_EQ(view_.MessageBox("Error when opening COM Port.", "Kelvane", MsgBoxIcon::Error,
                             MsgBoxButtons::OkCancel),
            MsgBoxAnswer::Cancel);
  Sleep(50);
  pump_.Pass();
}

}  // namespace
}  // namespace kelvane
