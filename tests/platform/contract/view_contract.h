// What every view keeps for the core, whatever shows it (a Qt window, a Win32 window, the
// console, the simulated view): the log's count, the sorted message list with its item data,
// the labels' and the caption's texts. One suite run on each implementation; how each shows
// the texts (decoded, scrolled, printed) is its own and tested beside it. A platform supplies
// a subject, a plain struct holding the view as `view` and saying whether it can be made
// here; the view's read-backs (ComboCount, ComboItemText, Label, Caption) are its own. Each
// platform's test file instantiates the suite with its subject:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Console, ViewContract, ConsoleViewSubject);
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/view.h"

namespace kelvane {

template <typename Subject>
class ViewContract : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = subject_.Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
  }

  Subject subject_;
};

TYPED_TEST_SUITE_P(ViewContract);

TYPED_TEST_P(ViewContract, TheLogCountsItsLinesAndClears) {
  auto& view = this->subject_.view;
  view.LogClear();  // on an empty log: nothing happens
  EXPECT_EQ(view.LogCount(), 0);
  for (int i = 0; i < 1001; ++i) view.LogAdd("Process Msg Vol (up) " + std::to_string(i));
  EXPECT_EQ(view.LogCount(), 1001);
  view.LogClear();
  EXPECT_EQ(view.LogCount(), 0);
  view.LogAdd("again");
  EXPECT_EQ(view.LogCount(), 1);
}

// The list sorts without regard to case and puts equal names after those already listed;
// the data set on an item stays with it as later items move it.
TYPED_TEST_P(ViewContract, TheMessageListIsSortedWithoutCaseAndKeepsItsItemData) {
  auto& view = this->subject_.view;
  struct Definition {
    const char* name;
    int32_t id;
    int at;  // where the list puts it when it is added
  };
  const Definition defs[] = {{"Volume Up", 10, 0}, {"ANSWER", 3, 0}, {"idle", 1, 1},
                             {"answer", 4, 1},     {"Mode", 200, 3}, {"B", 7, 2}};
  for (const Definition& def : defs) {
    const int at = view.ComboAdd(def.name);
    EXPECT_EQ(at, def.at) << def.name;
    view.ComboSetItemData(at, def.id);
  }
  const std::pair<std::string, int32_t> expected[] = {
      {"ANSWER", 3}, {"answer", 4}, {"B", 7}, {"idle", 1}, {"Mode", 200}, {"Volume Up", 10}};
  ASSERT_EQ(view.ComboCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(view.ComboItemText(i), expected[i].first) << i;
    EXPECT_EQ(view.ComboItemData(i), expected[i].second) << i;
  }
  EXPECT_EQ(view.ComboSelectedIndex(), -1) << "nothing is selected until the user chooses";
  EXPECT_EQ(view.ComboItemData(6), 0);
  EXPECT_EQ(view.ComboItemText(6), "");
  EXPECT_EQ(view.ComboItemText(-1), "");
}

// The texts the core sets are kept as the bytes it gave, whatever they show as.
TYPED_TEST_P(ViewContract, LabelsAndCaptionKeepTheirTexts) {
  auto& view = this->subject_.view;
  EXPECT_EQ(view.Caption(), "Kelvane");
  const StatusLabel labels[] = {StatusLabel::ShutCountDown, StatusLabel::SerialPort,
                                StatusLabel::ContentionMgt, StatusLabel::SwitchedLine};
  for (StatusLabel label : labels) {
    EXPECT_EQ(view.Label(label), "") << "not set yet";
    const std::string text = "COM3 <b>5</b> \xB0" + std::to_string(static_cast<int>(label));
    view.SetLabel(label, text);
    EXPECT_EQ(view.Label(label), text);
  }
  view.SetLabel(StatusLabel::SerialPort, std::string("CO\0M", 4));
  EXPECT_EQ(view.Label(StatusLabel::SerialPort), std::string("CO\0M", 4));
  view.SetCaption("Kelvane V1.0.16");
  EXPECT_EQ(view.Caption(), "Kelvane V1.0.16");
}

REGISTER_TYPED_TEST_SUITE_P(ViewContract, TheLogCountsItsLinesAndClears,
                            TheMessageListIsSortedWithoutCaseAndKeepsItsItemData,
                            LabelsAndCaptionKeepTheirTexts);

}  // namespace kelvane
