// How the demo target writes down one key press: the key with its modifiers, and the text it
// typed when that text can be shown, e.g. "Key: Ctrl+A", "Key: Shift+A  Text: A".
#pragma once
#include <QString>
#include <Qt>

namespace kelvane {

// `key` is a Qt key code, `text` the text the press produced.
QString DescribeKey(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                    bool autoRepeat);

}  // namespace kelvane
