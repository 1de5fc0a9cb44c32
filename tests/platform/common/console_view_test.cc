// The console stand-in for the window: what each call writes to standard output and
// standard error, the in-memory log count and the sorted list.
#include "platform/common/console_view.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/contract/view_contract.h"

namespace kelvane {
namespace {

// Runs a series of calls on a console view that writes to string streams, then compares all that
// reached each stream. Log lines go to the output stream, labels and message boxes to the error
// stream. The view is also run through the shared view contract. The flush tests replace the
// string streams by recording buffers, because the order and number of writes cannot be seen in
// the final text.
struct ConsoleCase {
  // Also the suffix of the generated test name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; all they need
  // comes through the view.
  void (*calls)(View&);
  const char* out;
  const char* err;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleViewTest : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleViewTest, WritesExactlyThis) {
  std::ostringstream out, err;
  ConsoleView view(out, err);
  GetParam().calls(view);
  EXPECT_EQ(out.str(), GetParam().out);
  EXPECT_EQ(err.str(), GetParam().err);
}

// Control characters in a log line each become a question mark, so one call cannot produce two
// lines or a terminal sequence: line feed, carriage return, escape and zero byte are the four
// replaced in LogLineStaysOneLine.
INSTANTIATE_TEST_SUITE_P(
    Calls, ConsoleViewTest,
    testing::Values(
        ConsoleCase{"LogLines",
                    [](View& v) {
                      v.LogAdd("Process Msg Vol (up)");
                      v.LogAdd("");
                      v.LogAdd(std::string(75, '-'));
                    },
                    "Process Msg Vol (up)\n\n"
                    "---------------------------------------------------------------------------\n",
                    ""},
        ConsoleCase{"LogLineStaysOneLine",
                    [](View& v) { v.LogAdd(std::string("a\nb\r\x1b[2Jc\0d", 11)); },
                    "a?b??[2Jc?d\n", ""},
        ConsoleCase{"LogLatin1AndUtf8",
                    [](View& v) {
                      // The literal is split because the following e is a hex digit and would be
                      // read as part of the escape. The lone byte E9 is no valid UTF-8 and is
                      // converted from Latin-1 to C3 A9; the next line already holds C3 A9 and
                      // passes unchanged.
                      v.LogAdd("b\xE9" "ep");
                      v.LogAdd("caf\xC3\xA9");
                    },
                    "b\xC3\xA9" "ep\ncaf\xC3\xA9\n", ""},
        ConsoleCase{"LabelChanges",
                    [](View& v) {
                      v.SetLabel(StatusLabel::ContentionMgt, "");  // the initial text: silent
                      v.SetLabel(StatusLabel::SwitchedLine, "RTS HIGH");
                      v.SetLabel(StatusLabel::ShutCountDown, "5 mn");
                      v.SetLabel(StatusLabel::ShutCountDown, "5 mn");  // unchanged: silent
                      v.SetLabel(StatusLabel::ShutCountDown, "4 mn");
                      v.SetLabel(StatusLabel::SerialPort, "COM7");
                      v.SetLabel(StatusLabel::ContentionMgt, "Soft");
                    },
                    "",
                    "Switched Line: RTS HIGH\nShutdown: 5 mn\nShutdown: 4 mn\n"
                    "Serial Port: COM7\nContention: Soft\n"},
        ConsoleCase{"MessageBoxLines",
                    [](View& v) {
                      // Carriage returns are dropped from the printed text, and the call answers
                      // Ok at once although Cancel is offered.
                      MsgBoxAnswer a = v.MessageBox("    Kelvane\r\nby us\r\n   V 1.0 Rev 16",
                                                    "Kelvane", MsgBoxIcon::None,
                                                    MsgBoxButtons::OkCancel);
                      EXPECT_EQ(a, MsgBoxAnswer::Ok);
                      v.MessageBox("ERROR ! one\ntwo", "Kelvane", MsgBoxIcon::Error,
                                   MsgBoxButtons::Ok);
                    },
                    "", "    Kelvane\nby us\n   V 1.0 Rev 16\nERROR ! one\ntwo\n"},
        ConsoleCase{"QuietCalls",
                    [](View& v) {
                      v.SetVisible(true);
                      v.SetMinimized(true);
                      v.SetCaption("Kelvane V1.0.16");
                      v.ComboAdd("x");
                      v.LogClear();
                    },
                    "", ""}),
    [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.name; });

// The console view's state, kept for the core as every view keeps it.
struct ConsoleViewSubject {
  std::string Unavailable() const { return ""; }
  std::ostringstream out, err;
  // Members are built in the order declared, so the streams must stay above the view that receives
  // them.
  ConsoleView view{out, err};
};

INSTANTIATE_TYPED_TEST_SUITE_P(Console, ViewContract, ConsoleViewSubject);

// A stream buffer that holds what it is given until a flush, as a file's buffer does, and
// keeps each flush's bytes: one entry is one write to the device. Two recorders may share a
// list of writes, each entry marked with the stream's tag, to show the order across streams.
class FlushRecorder : public std::stringbuf {
 public:
  explicit FlushRecorder(std::vector<std::string>* shared = nullptr, std::string tag = "")
      : shared_(shared), tag_(std::move(tag)) {}
  std::vector<std::string> writes;

 protected:
  // Called when the stream is flushed. Emptying the buffer afterwards keeps the next entry from
  // repeating these bytes, and a flush with nothing new adds no entry. A result of 0 reports
  // success; -1 would put the stream in a failed state.
  int sync() override {
    if (!str().empty()) {
      writes.push_back(str());
      if (shared_) shared_->push_back(tag_ + str());
    }
    str("");
    return 0;
  }

 private:
  // Not owned, and may be null; the list must outlive the recorder's last flush.
  std::vector<std::string>* shared_;
  std::string tag_;
};

TEST(ConsoleViewFlush, LinesWaitForTheOwnersFlushAndLeaveInOneWrite) {
  FlushRecorder outBuffer, errBuffer;
  std::ostream out(&outBuffer), err(&errBuffer);
  // With false the view leaves flushing to its owner; without the argument, as in the last test,
  // it flushes after each line.
  ConsoleView view(out, err, false);
  view.LogAdd("Process Msg Keys (Keys)");
  view.LogAdd("Keystrokes were {RIGHT}");
  EXPECT_TRUE(outBuffer.writes.empty()) << "nothing before the flush";
  view.Flush();
  view.Flush();  // nothing new: no empty write
  ASSERT_EQ(outBuffer.writes.size(), 1u);
  EXPECT_EQ(outBuffer.writes[0], "Process Msg Keys (Keys)\nKeystrokes were {RIGHT}\n");
}

TEST(ConsoleViewFlush, WaitingLinesLeaveBeforeAnythingOnTheErrorStream) {
  const std::pair<const char*, void (*)(View&)> cases[] = {
      {"notice", [](View& v) { v.Notice("Receive buffer overflow"); }},
      {"label", [](View& v) { v.SetLabel(StatusLabel::SerialPort, "COM1"); }},
      {"message box",
       [](View& v) { v.MessageBox("Error", "Kelvane", MsgBoxIcon::Error, MsgBoxButtons::Ok); }},
  };
  for (const auto& [name, call] : cases) {
    std::vector<std::string> order;
    FlushRecorder outBuffer(&order, "out: "), errBuffer(&order, "err: ");
    std::ostream out(&outBuffer), err(&errBuffer);
    ConsoleView view(out, err, false);
    view.LogAdd("Process Msg Keys (Keys)");
    // The test never flushes, so the call itself must send out the waiting line first and then its
    // own text. Exactly two entries are expected, one from each stream.
    call(view);
    ASSERT_EQ(order.size(), 2u) << name;
    EXPECT_EQ(order[0], "out: Process Msg Keys (Keys)\n") << name;
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(order[1].rfind("err: ", 0), 0u) << name;
  }
}

TEST(ConsoleViewFlush, EachLineIsFlushedWhenTheViewFlushesItself) {
  FlushRecorder outBuffer, errBuffer;
  std::ostream out(&outBuffer), err(&errBuffer);
  ConsoleView view(out, err);
  view.LogAdd("one");
  view.LogAdd("two");
  EXPECT_EQ(outBuffer.writes, (std::vector<std::string>{"one\n", "two\n"}));
}

}  // namespace
}  // namespace kelvane
