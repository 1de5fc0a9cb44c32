// kelvane-demo-target: a window to send keystrokes to while trying a configuration; it
// shows each key press it receives.
#include <QApplication>
#include <QCommandLineParser>

#include "kelvane_demo_target/key_log_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kelvane-demo-target"));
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
  parser.process(app);

  kelvane::KeyLogWindow window(parser.value(title), parser.isSet(echo));
  window.show();
  return app.exec();
}
