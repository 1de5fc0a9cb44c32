// kelvane-demo-target: a window to send keystrokes to while trying a configuration; it
// shows each key press it receives.
#include <QApplication>
#include <QCommandLineParser>

#include <cstring>
#include <memory>

#include "kelvane_demo_target/key_log_window.h"

namespace {

// Whether the command line asks only for the usage, which needs no display.
bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
        std::strcmp(argv[i], "-?") == 0 || std::strcmp(argv[i], "--help-all") == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The usage is printed without connecting to a display, so that --help works on a console.
  std::unique_ptr<QCoreApplication> app =
      AsksForHelp(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv)
                              : std::make_unique<QApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("kelvane-demo-target"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "A window that lists the key presses it receives. Set \"AppCaptionSendEventTo\" to its "
      "title to have Kelvane send keystrokes to it."));
  parser.addHelpOption();
  QCommandLineOption title(QStringLiteral("title"),
                           QStringLiteral("The window title (default \"Kelvane Demo Target\")."),
                           QStringLiteral("TITLE"), QStringLiteral("Kelvane Demo Target"));
  QCommandLineOption echo(QStringLiteral("echo"),
                          QStringLiteral("Also print each key press on standard output."));
  parser.addOption(title);
  parser.addOption(echo);
  parser.process(*app);

  kelvane::KeyLogWindow window(parser.value(title), parser.isSet(echo));
  window.show();
  return QCoreApplication::exec();
}
