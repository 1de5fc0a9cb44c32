// The real main window on a real X server (Xvfb started for the test). The window is filled
// as at run time, grabbed from the server, saved as artefacts/main_window.png in the build
// directory, and its colours are read back from the picture; and a close request from
// another client runs the unload handler. Skipped when no X server can be started.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/qt/qt_main_window.h"

// Xlib last: its macros (None, Bool, Status...) would clash with the headers above.
#include <X11/Xlib.h>

namespace kelvane {
namespace {

// An Xvfb of our own on a display number the server picks itself (-displayfd), so tests
// running side by side never collide.
class XvfbServer {
 public:
  bool Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(fds[0]);
      int devNull = open("/dev/null", O_WRONLY);
      if (devNull >= 0) {
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
      }
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The server writes its display number and a newline once it accepts clients.
    while (number.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
      char buffer[16];
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      Stop();
      return false;
    }
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  ~XvfbServer() { Stop(); }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

bool gHaveDisplay = false;

TEST(MainWindowScreenshot, ShowsTheDesignedColours) {
  if (!gHaveDisplay) GTEST_SKIP() << "no X server could be started (Xvfb)";
  QtMainWindow view;
  view.SetCaption("Kelvane V1.0.16");
  view.SetLabel(StatusLabel::ShutCountDown, "5 mn");
  view.SetLabel(StatusLabel::SerialPort, "COM1");
  view.SetLabel(StatusLabel::ContentionMgt, "Soft");
  view.SetLabel(StatusLabel::SwitchedLine, "RTS LOW");
  for (const char* name : {"Volume Up", "Idle", "Next Track", "Mode"}) view.ComboAdd(name);
  view.LogAdd("Process Msg Volume Up (Steering wheel +)");
  view.LogAdd("Keystrokes were {UP}");
  view.LogAdd(std::string(75, '-'));
  view.SetVisible(true);
  QWidget* window = view.Widget();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QTest::qWait(200);  // let the server finish drawing before the picture is taken

  QImage shot = window->screen()->grabWindow(window->winId()).toImage();
  ASSERT_EQ(shot.size(), QSize(555, 221));
  QDir().mkpath(QStringLiteral(KELVANE_ARTEFACT_DIR));
  const QString path = QStringLiteral(KELVANE_ARTEFACT_DIR "/main_window.png");
  EXPECT_TRUE(shot.save(path)) << path.toStdString();

  struct Point {
    const char* what;
    QPoint at;
    QColor colour;
  };
  const Point points[] = {
      {"window background between log and labels", {360, 100}, QColor(98, 97, 156)},
      {"window background under the buttons", {455, 218}, QColor(98, 97, 156)},
      {"window background right of the labels", {550, 50}, QColor(98, 97, 156)},
      {"log background below its lines", {200, 180}, QColor(192, 192, 255)},
      {"log background right of its lines", {340, 8}, QColor(192, 192, 255)},
      {"countdown label background", {466, 19}, QColor(128, 128, 255)},
      {"serial port label background", {466, 39}, QColor(128, 128, 255)},
      {"switched line label background", {543, 79}, QColor(128, 128, 255)},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(QColor(shot.pixel(p.at)), p.colour) << p.at.x() << "," << p.at.y();
  }
  // The caption labels are white text on the window's own colour: some white is drawn there.
  bool white = false;
  for (int x = 368; x < 425 && !white; ++x)
    for (int y = 4; y < 21 && !white; ++y) white = QColor(shot.pixel(x, y)) == QColor(Qt::white);
  EXPECT_TRUE(white) << "no white text in Label3";
}

// The close box as a window manager works it: a WM_DELETE_WINDOW request from another
// client. The window runs the unload handler once and closes.
TEST(MainWindowOnX11, CloseRequestRunsUnloadAndCloses) {
  if (!gHaveDisplay) GTEST_SKIP() << "no X server could be started (Xvfb)";
  QtMainWindow view;
  int unload = 0, exit = 0;
  ViewHandlers handlers;
  handlers.onUnload = [&] { ++unload; };
  handlers.onExit = [&] { ++exit; };
  view.SetHandlers(handlers);
  view.SetVisible(true);
  QWidget* window = view.Widget();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

  ::Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = static_cast<::Window>(window->winId());
  request.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
  request.xclient.format = 32;
  request.xclient.data.l[0] = static_cast<long>(XInternAtom(other, "WM_DELETE_WINDOW", False));
  request.xclient.data.l[1] = CurrentTime;
  XSendEvent(other, request.xclient.window, False, NoEventMask, &request);
  XFlush(other);
  XCloseDisplay(other);

  EXPECT_TRUE(QTest::qWaitFor([&] { return unload == 1 && !window->isVisible(); }, 5000));
  EXPECT_EQ(unload, 1);
  EXPECT_EQ(exit, 0);
}

}  // namespace
}  // namespace kelvane

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  kelvane::XvfbServer server;
  std::unique_ptr<QApplication> app;
  if (server.Start()) {
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    app = std::make_unique<QApplication>(argc, argv);
    kelvane::gHaveDisplay = true;
  }
  int result = RUN_ALL_TESTS();
  app.reset();
  server.Stop();
  return result;
}
