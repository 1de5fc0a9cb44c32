// The Simulate Message button: the selected definition's bytes fed to the matcher with
// logging on for the duration, also nested inside a dispatch's wait.
#include "program/simulate.h"

#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

class SimulateTest : public KelvaneFixture {
 protected:
  SimulateTest() { Form().run.bLogMode = true; }
};

TEST_F(SimulateTest, SimulateFeedsTheSelectedDefinitionWithLoggingOn) {
  Kelvane& form = Form();
  form.run.bLogMode = false;
  AddDef(ParsedDef(1, "Volume", "680432"));
  AddDef(ParsedDef(2, "Wild", "69XX"));
  AddDef(ParsedDef(3, "Empty", ""));
  for (const IBusMsgDef& def : form.table.IBusMsgs) {
    sim_.view.ComboSetItemData(sim_.view.ComboAdd(def.sName), def.iId);
  }
  sim_.view.Select(-1);
  SimulateMessage(form);
  EXPECT_TRUE(Log().empty());

  // "Empty", "Volume", "Wild" after sorting: an empty byte form feeds nothing.
  sim_.view.Select(0);
  SimulateMessage(form);
  EXPECT_TRUE(Log().empty());

  sim_.view.Select(1);
  SimulateMessage(form);
  EXPECT_EQ(Dispatched(), std::vector<std::string>{"Volume"});
  EXPECT_FALSE(form.run.bLogMode);

  // A template with XX has no byte form either.
  sim_.view.Select(2);
  SimulateMessage(form);
  EXPECT_EQ(Dispatched().size(), 1u);
}

TEST_F(SimulateTest, SimulateContinuesAPartialMatchFromTheBus) {
  Kelvane& form = Form();
  AddDef(ParsedDef(1, "Long", "0A0B0C"));
  AddDef(ParsedDef(2, "Tail", "0B0C"));
  sim_.view.ComboSetItemData(sim_.view.ComboAdd("Tail"), 2);
  Feed(Bytes({0x0A}));
  sim_.view.Select(0);
  SimulateMessage(form);
  // Long was within a match and completes first: the first by index wins.
  EXPECT_EQ(Dispatched(), std::vector<std::string>{"Long"});
}

TEST_F(SimulateTest, NestedSimulationRestoresLogModeFromBeforeTheOutermost) {
  Kelvane& form = Form();
  form.run.bLogMode = false;
  form.run.bProcessEvents = true;
  form.settings.iContention = 1;
  OpenPort();
  IBusMsgDef waits = ParsedDef(1, "Waits", "01");
  waits.iReplyId = 2;
  AddDef(waits);
  AddDef(ParsedDef(2, "Other", "02"));
  sim_.view.ComboSetItemData(sim_.view.ComboAdd("Other"), 2);
  sim_.view.ComboSetItemData(sim_.view.ComboAdd("Waits"), 1);
  bool nested = false;
  sim_.pump.SetOnPass([&] {
    if (!nested) {
      nested = true;
      sim_.view.Select(0);
      SimulateMessage(form);  // clicked while the outer simulation waits for the bus
      EXPECT_TRUE(form.run.bLogMode);
    }
  });
  sim_.view.Select(1);
  SimulateMessage(form);
  sim_.pump.SetOnPass(nullptr);
  EXPECT_FALSE(form.run.bLogMode);
  EXPECT_EQ(Dispatched(), (std::vector<std::string>{"Waits", "Other"}));
}

}  // namespace
}  // namespace kelvane
