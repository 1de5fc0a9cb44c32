// The Qt main window on the window-less platform: the controls as designed (texts, places,
// colours, fonts), the keyboard (focus order, access keys, default button), the sorted
// message list, the handlers, closing, message boxes, and the texts shown for byte strings.
#include "platform/qt/qt_main_window.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/contract/view_contract.h"
#include "platform/qt/log_list.h"
#include "platform/qt/qt_pump.h"

namespace kelvane {
namespace {

// Counts the calls of each handler, so that a test can tell which one an action reached and how
// often. Each test gets a new window, hidden until it shows it.
class QtMainWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    ViewHandlers handlers;
    handlers.onSimulate = [this] { ++simulate; };
    handlers.onClearLog = [this] { ++clearLog; };
    handlers.onAbout = [this] { ++about; };
    handlers.onExit = [this] { ++exit; };
    handlers.onUnload = [this] { ++unload; };
    view.SetHandlers(handlers);
  }

  // Looks through all levels of children by object name. The result is null when there is no such
  // child or it is not a T, so asking for a specific type checks the type as well.
  template <typename T = QWidget>
  T* Find(const char* name) {
    return view.Widget()->findChild<T*>(QString::fromLatin1(name));
  }

  // Shows the window and waits until it has the keyboard.
  void ShowActive() {
    view.SetVisible(true);
    view.Widget()->activateWindow();
    // Key presses go to the widget with the focus, which exists only once the window is active. A
    // failed ASSERT here returns from this helper only, and the test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.Widget()));
  }

  QtMainWindow view;

 public:
  // Clicks seen by each handler; public so that tables of cases can point at them.
  int simulate = 0, clearLog = 0, about = 0, exit = 0, unload = 0;
};

// The window's state, kept for the core as every view keeps it.
struct QtViewSubject {
  std::string Unavailable() const { return ""; }
  QtMainWindow view;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Qt, ViewContract, QtViewSubject);

// A control's object name, its place as x, y, width and height within the window, and its text. An
// empty text is checked to be empty, while nullptr skips the check.
struct ControlCase {
  const char* name;
  QRect place;
  const char* text;  // nullptr: the control has no text of its own
};

TEST_F(QtMainWindowTest, ControlsHaveTheirPlacesAndTexts) {
  // The log is 225 pixels high in a client area of 221, so its last 4 rows of pixels are cut off.
  // The tall button ends level with the exit button: 124 + 89 and 188 + 25 are both 213.
  const ControlCase cases[] = {
      {"ListLog", {0, 0, 353, 225}, nullptr},
      {"Label3", {368, 4, 57, 17}, "Shutdown"},
      {"lbShutCountDown", {464, 4, 81, 17}, ""},
      {"Label1", {368, 24, 65, 17}, "Serial Port"},
      {"lblSerialPort", {464, 24, 81, 17}, ""},
      {"Label4", {368, 44, 117, 13}, "Contention"},
      {"lbContentionMgt", {464, 44, 81, 17}, ""},
      {"Label2", {368, 64, 117, 13}, "Switched Line"},
      {"LblSwitchedLine", {464, 64, 81, 17}, ""},
      {"ComboIds", {368, 96, 177, 21}, nullptr},
      {"CmdTest", {368, 124, 81, 89}, "&Simulate Message"},
      {"CmdClearLog", {464, 124, 81, 25}, "&Clear Log"},
      {"CmdAbout", {464, 156, 81, 25}, "&About"},
      {"CmdClose", {464, 188, 81, 25}, "E&xit"},
  };
  view.SetVisible(true);  // places must hold once laid out and shown
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = Find(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.place);
    if (!c.text) continue;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(label->text(), QString::fromLatin1(c.text));
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
      // The & that marks the access key is part of the text a button returns, so it stands in the
      // table too.
      EXPECT_EQ(button->text(), QString::fromLatin1(c.text));
    } else {
      // Fails a row that gives a text for another kind of control, which would otherwise go
      // unchecked.
      ADD_FAILURE() << "unexpected kind of control";
    }
  }
}

TEST_F(QtMainWindowTest, WindowHasItsClientAreaCaptionAndFrameButtons) {
  QWidget* window = view.Widget();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvane"));
  EXPECT_EQ(window->size(), QSize(555, 221));
  // The frame is sizable, and nothing moves or resizes with it.
  QWidget* log = window->findChild<QWidget*>(QStringLiteral("ListLog"));
  QWidget* exitButton = window->findChild<QWidget*>(QStringLiteral("CmdClose"));
  // Stops here if a control is missing, since both pointers are used below.
  ASSERT_TRUE(log && exitButton);
  // Larger than designed, to show that the window accepts a new size while the controls keep their
  // places.
  window->resize(800, 400);
  EXPECT_EQ(window->size(), QSize(800, 400));
  EXPECT_EQ(log->geometry(), QRect(0, 0, 353, 225));
  EXPECT_EQ(exitButton->geometry(), QRect(464, 188, 81, 25));
  window->resize(555, 221);
  Qt::WindowFlags flags = window->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(window->isVisible());  // hidden until the start-up says otherwise
}

TEST_F(QtMainWindowTest, ShownWindowIsCentredOnTheScreen) {
  view.SetVisible(true);
  // The available area leaves out panels and task bars, so the centre is that of the usable part
  // of the screen. The window is measured with its frame.
  QRect screen = view.Widget()->screen()->availableGeometry();
  QPoint offset = view.Widget()->frameGeometry().center() - screen.center();
  // The sum of the offsets in x and y. Centres are whole pixels, so rounding can shift each
  // direction by one.
  EXPECT_LE(offset.manhattanLength(), 2);
}

// One colour of one control. A control has a row for each role that is checked, such as Window for
// its background and WindowText for its text.
struct ColourCase {
  const char* name;
  QPalette::ColorRole role;
  QColor colour;
  bool ownBackground;  // fills its background itself (not transparent)
};

TEST_F(QtMainWindowTest, ControlsHaveTheirColours) {
  // The countdown's text has the system's button text colour, which depends on the style, so it is
  // read from the application and not written as a number.
  const QColor buttonText = QApplication::palette().color(QPalette::ButtonText);
  const ColourCase cases[] = {
      {"ListLog", QPalette::Base, QColor(192, 192, 255), true},
      {"Label3", QPalette::WindowText, Qt::white, false},
      {"Label1", QPalette::WindowText, Qt::white, false},
      {"Label4", QPalette::WindowText, Qt::white, false},
      {"Label2", QPalette::WindowText, Qt::white, false},
      {"lbShutCountDown", QPalette::Window, QColor(128, 128, 255), true},
      {"lbShutCountDown", QPalette::WindowText, buttonText, true},
      {"lblSerialPort", QPalette::Window, QColor(128, 128, 255), true},
      {"lblSerialPort", QPalette::WindowText, Qt::black, true},
      {"lbContentionMgt", QPalette::Window, QColor(128, 128, 255), true},
      {"lbContentionMgt", QPalette::WindowText, Qt::black, true},
      {"LblSwitchedLine", QPalette::Window, QColor(128, 128, 255), true},
      {"LblSwitchedLine", QPalette::WindowText, Qt::black, true},
  };
  QWidget* window = view.Widget();
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(98, 97, 156));
  EXPECT_TRUE(window->autoFillBackground());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = Find(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->palette().color(c.role), c.colour);
    // A label paints its Window colour only when it fills its background. Without this check a
    // label could hold the right colour and still show the window's. The list is not a label, so
    // its ownBackground is not looked at.
    if (qobject_cast<QLabel*>(widget)) {
      EXPECT_EQ(widget->autoFillBackground(), c.ownBackground);
    }
  }
}

// The size is a fraction of points, so it is read with pointSizeF; the whole-number size would
// lose the .25 and .75.
struct FontCase {
  const char* name;
  double points;
  bool bold;
};

TEST_F(QtMainWindowTest, ControlsHaveTheirFonts) {
  const FontCase cases[] = {
      {"ListLog", 8.25, true},          {"Label3", 8.25, true},
      {"Label1", 8.25, true},           {"Label4", 8.25, true},
      {"Label2", 8.25, true},           {"lbShutCountDown", 9.75, true},
      {"lblSerialPort", 9.75, true},    {"lbContentionMgt", 9.75, true},
      {"LblSwitchedLine", 9.75, true},  {"ComboIds", 8.25, false},
      {"CmdTest", 8.25, false},         {"CmdClearLog", 8.25, false},
      {"CmdAbout", 8.25, false},        {"CmdClose", 8.25, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = Find(c.name);
    ASSERT_NE(widget, nullptr);
    QFont font = widget->font();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), c.points);
    EXPECT_EQ(font.bold(), c.bold);
    // What the system really gives: the same size and weight, and a sans-serif face.
    QFontInfo info(font);
    // The system may match a font of a slightly different size, so half a point is allowed here,
    // while the size asked for above must be exact.
    EXPECT_NEAR(info.pointSizeF(), c.points, 0.5);
    EXPECT_EQ(info.bold(), c.bold);
    EXPECT_EQ(info.styleHint(), QFont::SansSerif) << info.family().toStdString();
  }
  // family() gives the name that was asked for, also when the system has no such font and uses
  // another in its place.
  EXPECT_EQ(Find("Label3")->font().family(), QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(Find("lblSerialPort")->font().family(), QStringLiteral("MS SystemEx"));
}

TEST_F(QtMainWindowTest, FocusOrderStartsAtSimulateMessage) {
  ShowActive();
  EXPECT_EQ(QApplication::focusWidget(), Find("CmdTest"));
  // Starts after the simulate button and ends on it again, so the list covers one full round.
  const char* order[] = {"ListLog", "CmdAbout", "CmdClose", "ComboIds", "CmdClearLog", "CmdTest"};
  QWidget* widget = Find("CmdTest");
  for (const char* name : order) {
    // The chain also holds labels and other widgets that Tab does not stop at, and they are
    // stepped over. It is a ring, so the guard ends the search when nothing in it takes Tab.
    for (int guard = 0; guard < 100; ++guard) {
      widget = widget->nextInFocusChain();
      if (widget != view.Widget() && (widget->focusPolicy() & Qt::TabFocus)) break;
    }
    EXPECT_EQ(widget->objectName().toStdString(), name);
  }
  // And the Tab key follows that chain.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Find("ListLog"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Find("CmdAbout"));
}

// The counter is a pointer to a member of the fixture, read with this->*, so a row can name the
// handler its key must reach.
struct KeyCase {
  Qt::Key key;
  int QtMainWindowTest::*counter;
};

TEST_F(QtMainWindowTest, AccessKeysPressTheirButtons) {
  ShowActive();
  // The letters follow the & marks in the button texts: the exit button is "E&xit", so its key is
  // X and not E.
  const KeyCase cases[] = {{Qt::Key_S, &QtMainWindowTest::simulate},
                           {Qt::Key_C, &QtMainWindowTest::clearLog},
                           {Qt::Key_A, &QtMainWindowTest::about},
                           {Qt::Key_X, &QtMainWindowTest::exit}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
    // Counters are not reset between rows, so each row compares with the value just before its
    // key.
    int before = this->*c.counter;
    int total = simulate + clearLog + about + exit;
    QTest::keyClick(QApplication::focusWidget(), c.key, Qt::AltModifier);
    // An access key presses the button visibly, so the click comes a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return this->*c.counter == before + 1; }, 2000));
    // The sum shows that no second handler ran: if Alt+S also cleared the log, simulate would be
    // right and the total one too high.
    EXPECT_EQ(simulate + clearLog + about + exit, total + 1);
  }
}

// The control that has the focus when Enter is pressed, and the counter that must go up.
struct EnterCase {
  const char* focus;
  int QtMainWindowTest::*counter;
};

TEST_F(QtMainWindowTest, EnterPressesTheDefaultButtonUnlessAnotherButtonHasTheFocus) {
  ShowActive();
  EXPECT_TRUE(Find<QPushButton>("CmdTest")->isDefault());
  // Enter on the list or the combo box goes to the default button, while the about and clear
  // buttons take it for themselves.
  const EnterCase cases[] = {{"CmdTest", &QtMainWindowTest::simulate},
                             {"ListLog", &QtMainWindowTest::simulate},
                             {"ComboIds", &QtMainWindowTest::simulate},
                             {"CmdAbout", &QtMainWindowTest::about},
                             {"CmdClearLog", &QtMainWindowTest::clearLog}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.focus);
    Find(c.focus)->setFocus();
    // Without this a control that refused the focus would leave Enter to the control of the row
    // before, and the wrong button would be tested.
    ASSERT_EQ(QApplication::focusWidget(), Find(c.focus));
    int before = this->*c.counter;
    int total = simulate + clearLog + about + exit;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Checked without waiting, unlike the access keys: Enter must have clicked by the time
    // keyClick returns.
    EXPECT_EQ(this->*c.counter, before + 1);
    EXPECT_EQ(simulate + clearLog + about + exit, total + 1);
  }
}

TEST_F(QtMainWindowTest, ClicksReachTheirHandlers) {
  const std::pair<const char*, int QtMainWindowTest::*> cases[] = {
      {"CmdTest", &QtMainWindowTest::simulate},
      {"CmdClearLog", &QtMainWindowTest::clearLog},
      {"CmdAbout", &QtMainWindowTest::about},
      {"CmdClose", &QtMainWindowTest::exit}};
  ShowActive();
  for (const auto& [name, counter] : cases) {
    SCOPED_TRACE(name);
    int total = simulate + clearLog + about + exit;
    QTest::mouseClick(Find(name), Qt::LeftButton);
    // Each button appears in one row only, so its counter is exactly 1 after its click.
    EXPECT_EQ(this->*counter, 1);
    EXPECT_EQ(simulate + clearLog + about + exit, total + 1);
  }
  // The exit button reaches onExit alone. The unload handler belongs to closing the window, and
  // none of these clicks closes it.
  EXPECT_EQ(unload, 0);
}

TEST_F(QtMainWindowTest, ClosingRunsTheUnloadHandlerOnceAndCloses) {
  ShowActive();
  EXPECT_TRUE(view.Widget()->close());
  EXPECT_FALSE(view.Widget()->isVisible());
  EXPECT_EQ(unload, 1);
  // Shown and closed a second time, the same window must not run the handler again: once holds for
  // its whole life, not for each closing.
  view.SetVisible(true);
  view.Widget()->close();
  EXPECT_EQ(unload, 1);
  EXPECT_EQ(exit, 0);
}

// The list the core keeps (sorted, item data) is the combo box the user sees, not editable.
TEST_F(QtMainWindowTest, SortedListIsTheComboBoxShownAndTheUsersChoiceIsReadBack) {
  // Mixed case on purpose. Sorted by bytes, "Mode" and "Volume Up" would come before "answer" and
  // "idle"; the expected order ignores case, and the two spellings of answer stand in the order
  // they were added.
  const std::pair<std::string, int32_t> defs[] = {
      {"Volume Up", 10}, {"ANSWER", 3}, {"idle", 1}, {"answer", 4}, {"Mode", 200}, {"B", 7}};
  // ComboAdd returns the row where the name was sorted in, and the data must be set right away,
  // since later names can move it: "Volume Up" is added at row 0 and ends at row 5.
  for (const auto& [name, id] : defs) view.ComboSetItemData(view.ComboAdd(name), id);
  const std::pair<std::string, int32_t> expected[] = {
      {"ANSWER", 3}, {"answer", 4}, {"B", 7}, {"idle", 1}, {"Mode", 200}, {"Volume Up", 10}};
  auto* combo = Find<QComboBox>("ComboIds");
  ASSERT_EQ(combo->count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(combo->itemText(i).toStdString(), expected[i].first);
    EXPECT_EQ(combo->itemData(i).toInt(), expected[i].second);
  }
  // Nothing is selected until the user chooses, although a QComboBox by itself selects the first
  // item put into an empty list.
  EXPECT_EQ(combo->currentIndex(), -1);
  EXPECT_FALSE(combo->isEditable());

  // A choice of the user is what the core reads back.
  combo->setCurrentIndex(4);
  EXPECT_EQ(view.ComboSelectedIndex(), 4);
  EXPECT_EQ(view.ComboItemData(view.ComboSelectedIndex()), 200);
}

// True when the row lies from the first row in view up to, but not including, the first one below:
// with first 50 and 10 rows, 50 to 59.
bool RowInView(const LogList& list, int row) {
  return row >= list.FirstRowInView() && row < list.FirstRowInView() + list.RowsInView();
}

TEST_F(QtMainWindowTest, LogFollowsItsNewestLineUnlessScrolledUp) {
  ShowActive();
  auto* list = Find<LogList>("ListLog");
  QScrollBar* bar = list->verticalScrollBar();
  for (int i = 0; i < 60; ++i) view.LogAdd("line " + std::to_string(i));
  // LogAdd leaves the scrolling to the event loop, so the bar is up to date only after events have
  // run.
  QApplication::processEvents();
  ASSERT_GT(bar->maximum(), 0);  // more lines than the list shows
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_TRUE(RowInView(*list, 59));
  // Scrolled up by the user: new lines do not pull the list down.
  bar->setValue(0);
  view.LogAdd("line 60");
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 0);
  // Back at the end, it follows again (lines that come close together are shown together,
  // a moment later).
  bar->setValue(bar->maximum());
  view.LogAdd("line 61");
  // The lines may be shown only a moment later, so one round of events is not enough here and they
  // are run for 200 ms.
  QElapsedTimer wait;
  wait.start();
  while (wait.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_TRUE(RowInView(*list, 61));
}

TEST_F(QtMainWindowTest, TheLinesOfOnePassAreShownByOneScroll) {
  ShowActive();
  auto* list = Find<LogList>("ListLog");
  QScrollBar* bar = list->verticalScrollBar();
  int moves = 0;
  // Connected before the lines are added, so every move of the bar counts. Scrolling line by line
  // would move it once for nearly every line, where a single jump to the end moves it once.
  QObject::connect(bar, &QScrollBar::valueChanged, [&] { ++moves; });
  for (int i = 0; i < 200; ++i) view.LogAdd("line " + std::to_string(i));
  QApplication::processEvents();
  EXPECT_EQ(moves, 1) << "the list scrolled for every line";
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_TRUE(RowInView(*list, 199));
}

TEST_F(QtMainWindowTest, LogKeepsLinesInOrderAndClears) {
  auto* list = Find<LogList>("ListLog");
  view.LogClear();  // on an empty list: nothing happens
  EXPECT_EQ(view.LogCount(), 0);
  view.LogAdd("Process Msg Vol (up)");
  // The literal is split because a hex escape takes every hex digit that follows, and e is one.
  // Byte E9 followed by a plain letter is not valid UTF-8, so it is read as Latin-1, which is C3
  // A9 in UTF-8 as expected below.
  view.LogAdd("b\xE9" "ep");  // not UTF-8: shown as Latin-1
  view.LogAdd("caf\xC3\xA9");        // UTF-8
  // The lines are read by index next, so a missing one must stop the test here.
  ASSERT_EQ(view.LogCount(), 3);
  EXPECT_EQ(list->Line(0), QStringLiteral("Process Msg Vol (up)"));
  EXPECT_EQ(list->Line(1), QString::fromUtf8("b\xC3\xA9" "ep"));
  EXPECT_EQ(list->Line(2), QString::fromUtf8("caf\xC3\xA9"));
  view.LogClear();
  EXPECT_EQ(view.LogCount(), 0);
  EXPECT_EQ(list->Count(), 0);
}

TEST_F(QtMainWindowTest, LabelsAndCaptionShowTheirTexts) {
  const std::pair<StatusLabel, const char*> cases[] = {
      {StatusLabel::ShutCountDown, "lbShutCountDown"},
      {StatusLabel::SerialPort, "lblSerialPort"},
      {StatusLabel::ContentionMgt, "lbContentionMgt"},
      {StatusLabel::SwitchedLine, "LblSwitchedLine"}};
  for (const auto& [label, name] : cases) {
    SCOPED_TRACE(name);
    // A lone B0 cannot start a UTF-8 character, so the text is taken as Latin-1 and its last byte
    // becomes C2 B0.
    std::string text = std::string(name) + " <b>5</b> \xB0";  // markup stays text; Latin-1
    view.SetLabel(label, text);
    auto* widget = Find<QLabel>(name);
    EXPECT_EQ(widget->text(), QString::fromUtf8((std::string(name) + " <b>5</b> \xC2\xB0").c_str()));
    // By default a QLabel guesses whether its text is markup, and would then show the 5 in bold
    // instead of the tags.
    EXPECT_EQ(widget->textFormat(), Qt::PlainText);
    EXPECT_TRUE(widget->alignment() & Qt::AlignHCenter);
  }
  view.SetCaption("Kelvane V1.0.16");
  EXPECT_EQ(view.Widget()->windowTitle(), QStringLiteral("Kelvane V1.0.16"));
}

TEST_F(QtMainWindowTest, HiddenWindowMinimisedOpensMinimised) {
  view.SetVisible(false);
  // Minimising a hidden window must only be remembered. It may not bring the window up, and it
  // takes effect when the window is next shown.
  view.SetMinimized(true);
  EXPECT_FALSE(view.Widget()->isVisible());
  view.SetVisible(true);
  EXPECT_TRUE(view.Widget()->isVisible());
  EXPECT_TRUE(view.Widget()->isMinimized());
  view.SetMinimized(false);
  EXPECT_FALSE(view.Widget()->isMinimized());
  view.SetVisible(false);
  EXPECT_FALSE(view.Widget()->isVisible());
}

// What the caller asks for, what the Qt box must then show, and how it is closed with the answer
// that must come back.
struct BoxCase {
  const char* name;
  MsgBoxIcon icon;
  MsgBoxButtons buttons;
  QMessageBox::Icon shownIcon;
  QMessageBox::StandardButtons shownButtons;
  QMessageBox::StandardButton press;  // NoButton: close the box with Escape
  MsgBoxAnswer answer;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

// Adds the parameter to the window fixture, so that these tests use the same view and handlers as
// the others.
class QtMessageBoxTest : public QtMainWindowTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(QtMessageBoxTest, ShowsIconButtonsAndTextAndReturnsTheAnswer) {
  const BoxCase& c = GetParam();
  QtPump pump;
  bool postedRan = false;
  bool checked = false;
  // The box's own loop keeps the pump going: a posted callable runs while it is open.
  pump.Post([&] { postedRan = true; });
  // Looks for the box every few milliseconds from inside its own modal loop.
  QTimer poll;
  // MessageBox does not return until the box is closed, so the checks and the press have to come
  // from a timer that fires while it is open.
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Waits until the posted callable has run, so the box cannot be closed before the pump has
    // worked inside its loop. checked keeps a later tick from pressing again.
    if (!box || !postedRan || checked) return;
    checked = true;
    EXPECT_EQ(box->icon(), c.shownIcon);
    EXPECT_EQ(box->standardButtons(), c.shownButtons);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Kelvane"));
    // The CR LF of the caller is shown as a single line feed, and <Port> stays as it is because
    // the box shows plain text.
    EXPECT_EQ(box->text(), QStringLiteral("ERROR ! <Port> in\nC:/x/KELVANE.INI"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // By the cases below, Escape counts as Ok in a box with only that button, and as Cancel where
    // there is one.
    if (c.press == QMessageBox::NoButton) {
      QTest::keyClick(box, Qt::Key_Escape);
    } else {
      box->button(c.press)->click();
    }
  });
  poll.start();
  MsgBoxAnswer answer =
      view.MessageBox("ERROR ! <Port> in\r\nC:/x/KELVANE.INI", "Kelvane", c.icon, c.buttons);
  // Fails if the box went away before the timer looked at it, when none of the checks above would
  // have run.
  EXPECT_TRUE(checked);
  EXPECT_EQ(answer, c.answer);
}

// A box belongs to the window while it is shown; while it is hidden the box stands alone, so
// that it opens in the middle of the screen rather than over an unseen window.
TEST_F(QtMainWindowTest, MessageBoxSitsOverTheWindowOnlyWhenItIsShown) {
  for (bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    view.SetVisible(shown);
    bool seen = false;
    QWidget* parent = nullptr;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen = true;
      parent = box->parentWidget();
      box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    view.MessageBox("Error Opening COM port !", "Kelvane", MsgBoxIcon::Error, MsgBoxButtons::Ok);
    // parent starts as null, which is also what the hidden case expects, so only seen proves that
    // a box was really there.
    ASSERT_TRUE(seen);
    EXPECT_EQ(parent, shown ? view.Widget() : nullptr);
  }
}

// Covers both icons, both sets of buttons and each way to close a box. The last argument names the
// tests after the cases, so the names must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Kinds, QtMessageBoxTest,
    testing::Values(
        BoxCase{"ErrorOk", MsgBoxIcon::Error, MsgBoxButtons::Ok, QMessageBox::Critical,
                QMessageBox::Ok, QMessageBox::Ok, MsgBoxAnswer::Ok},
        BoxCase{"PlainOkEscape", MsgBoxIcon::None, MsgBoxButtons::Ok, QMessageBox::NoIcon,
                QMessageBox::Ok, QMessageBox::NoButton, MsgBoxAnswer::Ok},
        BoxCase{"OkCancelOk", MsgBoxIcon::None, MsgBoxButtons::OkCancel, QMessageBox::NoIcon,
                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, MsgBoxAnswer::Ok},
        BoxCase{"OkCancelCancel", MsgBoxIcon::Error, MsgBoxButtons::OkCancel,
                QMessageBox::Critical, QMessageBox::Ok | QMessageBox::Cancel,
                QMessageBox::Cancel, MsgBoxAnswer::Cancel},
        BoxCase{"OkCancelEscape", MsgBoxIcon::None, MsgBoxButtons::OkCancel,
                QMessageBox::NoIcon, QMessageBox::Ok | QMessageBox::Cancel,
                QMessageBox::NoButton, MsgBoxAnswer::Cancel}),
    [](const testing::TestParamInfo<BoxCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvane
