// How the demo target writes down a key press.
#include "kelvane_demo_target/key_description.h"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

// A table of key presses, each passed through DescribeKey and compared with the whole expected
// line, so spacing and order count as well as names. Each row is one press: key, modifiers held,
// text typed and whether it is an auto-repeat.
struct KeyCase {
  int key;
  Qt::KeyboardModifiers modifiers;
  // UTF-8; empty when the press types nothing, and the line then has no Text part.
  const char* text;
  bool autoRepeat;
  const char* line;
};

class DescribeKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(DescribeKeyTest, NamesKeyModifiersAndText) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(DescribeKey(c.key, c.modifiers, QString::fromUtf8(c.text), c.autoRepeat).toStdString(),
            c.line);
}

// A modifier pressed alone is named once, "Shift" and not "Shift+Shift". Return and Tab carry "\r"
// and "\t", which are left out like other control characters, while a space is kept and so ends
// its line. In "Shift++" the first plus joins and the second is the key.
INSTANTIATE_TEST_SUITE_P(
    Keys, DescribeKeyTest,
    testing::Values(
        KeyCase{Qt::Key_A, Qt::NoModifier, "a", false, "Key: A  Text: a"},
        KeyCase{Qt::Key_A, Qt::ShiftModifier, "A", false, "Key: Shift+A  Text: A"},
        // Ctrl+A types a control character, which is not shown.
        KeyCase{Qt::Key_A, Qt::ControlModifier, "\x01", false, "Key: Ctrl+A"},
        KeyCase{Qt::Key_Delete, Qt::ControlModifier | Qt::AltModifier, "", false,
                "Key: Ctrl+Alt+Del"},
        KeyCase{Qt::Key_F5, Qt::NoModifier, "", false, "Key: F5"},
        KeyCase{Qt::Key_Return, Qt::NoModifier, "\r", false, "Key: Return"},
        KeyCase{Qt::Key_Tab, Qt::NoModifier, "\t", false, "Key: Tab"},
        KeyCase{Qt::Key_Shift, Qt::ShiftModifier, "", false, "Key: Shift"},
        KeyCase{Qt::Key_Control, Qt::ControlModifier, "", false, "Key: Ctrl"},
        KeyCase{Qt::Key_Space, Qt::NoModifier, " ", false, "Key: Space  Text:  "},
        KeyCase{Qt::Key_Plus, Qt::ShiftModifier, "+", true, "Key: Shift++  Text: +  (repeat)"},
        KeyCase{Qt::Key_unknown, Qt::NoModifier, "", false, "Key: unknown key"}));

}  // namespace
}  // namespace kelvane
