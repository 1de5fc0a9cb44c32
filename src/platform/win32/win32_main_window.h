// The main window as a View over plain Win32 controls, laid out as the window's design has
// it (pixels at 15 twips per pixel, that is at 96 dots per inch, scaled to the DPI of the
// window's monitor and laid out again when that changes): the log list, the four status labels with
// their captions, the sorted message list, Simulate Message (the default button), Clear Log,
// About and Exit; the colours and fonts of the design. Texts are shown decoded (UTF-8, else
// the system's ANSI code page) through the wide-character functions. Message boxes are MessageBoxW; posted
// events and timers keep running inside them through the pump's message window.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/view.h"

namespace kelvane {

class Win32MainWindow final : public View {
 public:
  // Control identifiers, for the wiring and for tests.
  enum ControlId : int {
    kListLog = 101,
    kComboIds = 102,
    kCmdTest = 110,
    kCmdClearLog = 111,
    kCmdAbout = 112,
    kCmdClose = 113,
    kLabelCaptions = 120,  // 120 to 123: "Shutdown", "Serial Port", "Contention", "Switched Line"
    kLabelValues = 130,    // 130 to 133, in StatusLabel order
  };

  // Made on the user-interface thread; the window starts hidden. Created() tells whether the
  // window could be made (Wine without a display makes none).
  Win32MainWindow();
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;
  ~Win32MainWindow() override;

  bool Created() const { return window_ != nullptr; }
  // The dots per inch the window is laid out for (96 is the layout's own).
  unsigned Dpi() const { return dpi_; }
  // The top-level window (an HWND), for the pump's dialog-key handling and for tests.
  void* Handle() const { return window_; }

  void SetHandlers(ViewHandlers handlers) override { handlers_ = std::move(handlers); }

  int LogCount() const override;
  void LogClear() override;
  // Adds the line and keeps the newest line in view.
  void LogAdd(const std::string& line) override;

  int ComboAdd(const std::string& text) override;
  void ComboSetItemData(int index, int32_t data) override;
  int32_t ComboItemData(int index) const override;
  int ComboSelectedIndex() const override;

  void SetLabel(StatusLabel label, const std::string& text) override;

  void SetCaption(const std::string& caption) override;

  // The first time the window is shown it is placed in the middle of the screen's work area,
  // with the keyboard focus on Simulate Message.
  void SetVisible(bool visible) override;
  // On a hidden window the state is kept and takes effect when the window is shown.
  void SetMinimized(bool minimized) override;

  // Written to standard error (a console program has one), as the window has no place for it.
  void Notice(const std::string& text) override;

  MsgBoxAnswer MessageBox(const std::string& text, const std::string& caption, MsgBoxIcon icon,
                          MsgBoxButtons buttons) override;
  // How a message box's own modal loop is run: through the pump (Win32Pump::RunForeignLoop),
  // so that posted work and timers go on inside it. Without one the box is shown directly.
  void SetModalLoopRunner(std::function<void(const std::function<void()>&)> run) {
    runModalLoop_ = std::move(run);
  }

  // The window procedure's work (internal).
  long long OnMessage(unsigned message, unsigned long long wParam, long long lParam, bool* handled);

  // What is shown, read back for the tests: the core never reads it.
  std::string ComboItemText(int index) const;
  int ComboCount() const { return static_cast<int>(comboItems_.size()); }
  std::string Label(StatusLabel label) const;
  std::string Caption() const { return caption_; }

 private:
  // The controls, at their places at `dpi`.
  void CreateControls(unsigned dpi);
  // Sizes the frame, places the controls and makes the fonts for `dpi`, from the 96-dpi layout.
  void LayOut(unsigned dpi);
  void DeleteFonts();
  void Unload();
  // Paints the log lines added since the last refresh (see LogAdd).
  void RefreshLog();

  void* window_ = nullptr;
  std::array<void*, 4> valueLabels_{};
  void* list_ = nullptr;
  void* combo_ = nullptr;
  void* fontPlain_ = nullptr;
  void* fontBold_ = nullptr;
  void* fontValues_ = nullptr;
  void* brushWindow_ = nullptr;
  void* brushList_ = nullptr;
  void* brushValues_ = nullptr;
  ViewHandlers handlers_;
  std::function<void(const std::function<void()>&)> runModalLoop_;
  std::vector<std::string> comboItems_;  // the byte strings, in the list's order
  std::array<std::string, 4> labels_;
  std::string caption_ = "Kelvane";
  unsigned dpi_ = 96;
  bool shownOnce_ = false;
  bool minimized_ = false;
  bool unloaded_ = false;
  bool logRefreshPending_ = false;     // lines were added with the list's redrawing off
  unsigned long long lastLogRefreshMs_ = 0;  // GetTickCount64 at the last refresh
};

}  // namespace kelvane
