// The Qt window's log list: what it shows, its selection and its scrolling.
#include "platform/qt/log_list.h"

#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace kelvane {
namespace {

// A list 200 pixels high holding `lines` shown lines, "line 0" first.
struct ShownList {
  // The lines are appended before the list is shown, and ShowNewLines(true) then takes them in and
  // scrolls to the end. At 200 pixels high, 100 lines do not fit.
  explicit ShownList(int lines) {
    list.resize(300, 200);
    for (int i = 0; i < lines; ++i) list.Append(QStringLiteral("line %1").arg(i));
    list.ShowNewLines(true);
    list.show();
  }
  LogList list;
};

TEST(LogListTest, AppendedLinesWaitForShowNewLinesAndThenTheNewestIsInView) {
  ShownList shown(0);
  LogList& list = shown.list;
  for (int i = 0; i < 100; ++i) list.Append(QStringLiteral("line %1").arg(i));
  EXPECT_EQ(list.Count(), 100);
  // Append counts a line at once, but the scroll range grows only with ShowNewLines.
  EXPECT_EQ(list.verticalScrollBar()->maximum(), 0) << "the scroll bar took in lines not shown";
  list.ShowNewLines(true);
  // The bar counts rows, and its maximum is the first row in view at the end: with 10 rows in view
  // it would be 90.
  EXPECT_EQ(list.verticalScrollBar()->maximum(), 100 - list.RowsInView());
  EXPECT_TRUE(list.AtEnd());
  EXPECT_EQ(list.FirstRowInView() + list.RowsInView(), 100);
  // Not following: the view stays where it is.
  list.verticalScrollBar()->setValue(10);
  list.Append(QStringLiteral("line 100"));
  // With false the line is taken in without scrolling; rows count from 0, so it is row 100.
  list.ShowNewLines(false);
  EXPECT_EQ(list.FirstRowInView(), 10);
  EXPECT_EQ(list.Line(100), QStringLiteral("line 100"));
}

TEST(LogListTest, AClickSelectsTheRowUnderItAndClearForgetsIt) {
  ShownList shown(100);
  LogList& list = shown.list;
  const int first = list.FirstRowInView();
  // Two and a half row heights down is the middle of the third row in view, hence first + 2.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    QPoint(20, 2 * list.RowHeight() + list.RowHeight() / 2));
  EXPECT_EQ(list.CurrentRow(), first + 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.CurrentRow(), -1);
  EXPECT_EQ(list.verticalScrollBar()->maximum(), 0);
}

// The selection starts at row from, and one press of key must bring it to expected.
struct KeyCase {
  Qt::Key key;
  int from;
  int expected;
};

TEST(LogListTest, KeysMoveTheSelectionWithinTheLinesAndKeepItInView) {
  ShownList shown(100);
  LogList& list = shown.list;
  const int page = list.RowsInView();
  // Moves past either end stop at row 0 or 99. A page is as many rows as are in view, so PageDown
  // from 95 is cut to 99.
  const KeyCase cases[] = {{Qt::Key_Up, 50, 49},        {Qt::Key_Down, 50, 51},
                           {Qt::Key_Up, 0, 0},          {Qt::Key_Down, 99, 99},
                           {Qt::Key_PageUp, 50, 50 - page}, {Qt::Key_PageDown, 95, 99},
                           {Qt::Key_Home, 50, 0},       {Qt::Key_End, 3, 99}};
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.from);
    // Home and then Down presses reach the starting row from wherever the case before left the
    // selection.
    QTest::keyClick(&list, Qt::Key_Home);
    for (int i = 0; i < c.from; ++i) QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(list.CurrentRow(), c.from);
    QTest::keyClick(&list, c.key);
    EXPECT_EQ(list.CurrentRow(), c.expected);
    EXPECT_GE(c.expected, list.FirstRowInView());
    EXPECT_LT(c.expected, list.FirstRowInView() + page);
  }
}

}  // namespace
}  // namespace kelvane
