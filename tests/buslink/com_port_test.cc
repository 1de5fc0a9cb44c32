// Setting up, opening and closing the serial port, with its two message boxes.
#include "buslink/com_port.h"

#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

using ComPortTest = KelvaneFixture;

TEST_F(ComPortTest, PortNumbersOneToFiveAreConfigured) {
  for (int16_t port : {1, 5}) {
    SimPlatform sim;
    Kelvane form(sim.Seams());
    ConnectHandlers(form);
    form.sComDevice = "/dev/ttyUSB0";
    InitComPort(form, port);
    EXPECT_TRUE(sim.serial.IsConfigured());
    EXPECT_EQ(sim.serial.Settings().commPort, port);
    EXPECT_EQ(sim.serial.Settings().device, "/dev/ttyUSB0");
    EXPECT_EQ(sim.serial.Settings().settings, "9600,E,8,1");
    EXPECT_EQ(sim.serial.Settings().handshaking, 0);
    EXPECT_FALSE(sim.serial.Settings().nullDiscard);
    EXPECT_TRUE(sim.serial.Settings().parityReplace.empty());
    EXPECT_FALSE(sim.serial.IsOpen());
    EXPECT_TRUE(sim.view.MessageBoxes().empty());
  }
}

TEST_F(ComPortTest, OtherNumbersAreReportedAndNeverOpened) {
  for (int16_t port : {0, 6, 7}) {
    SimPlatform sim;
    Kelvane form(sim.Seams());
    ConnectHandlers(form);
    sim.view.QueueAnswer(MsgBoxAnswer::Cancel);
    InitComPort(form, port);
    ASSERT_EQ(sim.view.MessageBoxes().size(), 1u);
    const SimMessageBox& box = sim.view.MessageBoxes()[0];
    EXPECT_EQ(box.text,
              "Error when opening COM Port. Please specify a valid COM Port in the IBUS setting.");
    EXPECT_EQ(box.caption, "Kelvane");
    EXPECT_EQ(box.icon, MsgBoxIcon::Error);
    EXPECT_EQ(box.buttons, MsgBoxButtons::OkCancel);
    OpenComPort(form);
    EXPECT_FALSE(sim.serial.IsOpen());
    EXPECT_EQ(sim.serial.OpenCount(), 0);
    EXPECT_EQ(sim.view.MessageBoxes().size(), 1u);  // the first box told the user already
  }
}

TEST_F(ComPortTest, OpenFailureIsReportedAndTheProgramGoesOn) {
  Kelvane& form = Form();
  InitComPort(form, 2);
  sim_.serial.SetOpenFails(true);
  OpenComPort(form);
  ASSERT_EQ(sim_.view.MessageBoxes().size(), 1u);
  EXPECT_EQ(sim_.view.MessageBoxes()[0].text, "Error Opening COM port !");
  EXPECT_EQ(sim_.view.MessageBoxes()[0].icon, MsgBoxIcon::None);
  EXPECT_EQ(sim_.view.MessageBoxes()[0].buttons, MsgBoxButtons::Ok);
  EXPECT_FALSE(sim_.serial.IsOpen());
}

TEST_F(ComPortTest, OpenAndCloseAreIdempotentAndInitClosesFirst) {
  Kelvane& form = Form();
  InitComPort(form, 3);
  OpenComPort(form);
  OpenComPort(form);
  EXPECT_EQ(sim_.serial.OpenCount(), 1);
  InitComPort(form, 3);
  EXPECT_FALSE(sim_.serial.IsOpen());
  CloseComPort(form);
  EXPECT_EQ(sim_.serial.CloseCount(), 1);
}

}  // namespace
}  // namespace kelvane
