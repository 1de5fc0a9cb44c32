// The main window as the core sees it: the log list, the sorted message list with item
// data and its selection, the four status labels, caption, visibility, minimised state and
// modal message boxes. The window itself (or a console stand-in) implements it; the core
// never knows which. The core only writes what is shown; it reads back the log's length and
// the selected item's data, nothing else. Texts are byte strings; the view decodes them for
// display: UTF-8, else Latin-1 (the Windows window: else the ANSI code page, as the
// configuration's text is read there).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace kelvane {

enum class StatusLabel { ShutCountDown, SerialPort, ContentionMgt, SwitchedLine };

enum class MsgBoxIcon { None, Error };
enum class MsgBoxButtons { Ok, OkCancel };
enum class MsgBoxAnswer { Ok, Cancel };

// What the user can do in the window. The view calls these on the user-interface thread.
struct ViewHandlers {
  std::function<void()> onSimulate;  // CmdTest clicked
  std::function<void()> onClearLog;  // CmdClearLog clicked
  std::function<void()> onAbout;     // CmdAbout clicked
  std::function<void()> onExit;      // CmdClose clicked
  std::function<void()> onUnload;    // the window is being closed (close box, Alt+F4, session end)
};

class View {
 public:
  virtual ~View() = default;

  virtual void SetHandlers(ViewHandlers handlers) = 0;

  // ListLog: lines in the order added.
  virtual int LogCount() const = 0;
  virtual void LogClear() = 0;
  virtual void LogAdd(const std::string& line) = 0;

  // ComboIds: a sorted list. ComboAdd returns the position the sorting gave the new item.
  virtual int ComboAdd(const std::string& text) = 0;
  virtual void ComboSetItemData(int index, int32_t data) = 0;
  virtual int32_t ComboItemData(int index) const = 0;
  // Position of the selected item, -1 when none is selected.
  virtual int ComboSelectedIndex() const = 0;

  virtual void SetLabel(StatusLabel label, const std::string& text) = 0;

  virtual void SetCaption(const std::string& caption) = 0;

  virtual void SetVisible(bool visible) = 0;
  virtual void SetMinimized(bool minimized) = 0;

  // A line for the person running the program that belongs neither in the log nor in a box
  // (received bytes lost, a serial device gone, a wait that may be long). Every real view
  // writes it to standard error (the simulated one keeps it); none blocks.
  virtual void Notice(const std::string& text) = 0;

  // Shows a modal message box and returns the button pressed. While it is shown the pump
  // keeps running (timer and serial handlers may run), as a modal loop does.
  virtual MsgBoxAnswer MessageBox(const std::string& text, const std::string& caption,
                                  MsgBoxIcon icon, MsgBoxButtons buttons) = 0;
};

}  // namespace kelvane
