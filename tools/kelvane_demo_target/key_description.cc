// How the demo target writes down one key press.
#include "kelvane_demo_target/key_description.h"

#include <QKeySequence>

namespace kelvane {
namespace {

// The press of a modifier alone, named as in combinations ("Ctrl", not "Control"); empty for
// other keys.
QString ModifierKeyName(int key) {
  switch (key) {
    case Qt::Key_Shift: return QStringLiteral("Shift");
    case Qt::Key_Control: return QStringLiteral("Ctrl");
    case Qt::Key_Alt: return QStringLiteral("Alt");
    case Qt::Key_AltGr: return QStringLiteral("AltGr");
    case Qt::Key_Meta: return QStringLiteral("Meta");
    case Qt::Key_Super_L:
    case Qt::Key_Super_R: return QStringLiteral("Super");
    default: return QString();
  }
}

QString KeyName(int key, Qt::KeyboardModifiers modifiers) {
  if (key == 0 || key == Qt::Key_unknown) return QStringLiteral("unknown key");
  // The press of a modifier carries its own flag; "Shift+Shift" would say nothing more.
  QString modifierKey = ModifierKeyName(key);
  if (!modifierKey.isEmpty()) return modifierKey;
  Qt::KeyboardModifiers shown = modifiers & (Qt::ShiftModifier | Qt::ControlModifier |
                                             Qt::AltModifier | Qt::MetaModifier);
  return QKeySequence(QKeyCombination(shown, static_cast<Qt::Key>(key)))
      .toString(QKeySequence::PortableText);
}

bool Printable(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (!c.isPrint()) return false;
  }
  return true;
}

}  // namespace

QString DescribeKey(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                    bool autoRepeat) {
  QString line = QStringLiteral("Key: ") + KeyName(key, modifiers);
  if (Printable(text)) line += QStringLiteral("  Text: ") + text;
  if (autoRepeat) line += QStringLiteral("  (repeat)");
  return line;
}

}  // namespace kelvane
