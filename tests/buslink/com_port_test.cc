// Setting up, opening and closing the serial port, with its two message boxes.
#include "buslink/com_port.h"

#include "buslink/contention.h"

#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

using ComPortTest = KelvaneFixture;

TEST_F(ComPortTest, PortNumbersOneToFiveAreConfigured) {
  for (int16_t port : {1, 5}) {
    SimPlatform sim;
    Kelvane form(sim.Seams());
    ConnectHandlers(form);
    form.settings.sComDevice = "/dev/ttyUSB0";
    InitComPort(form.settings, form.platform, port);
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
    InitComPort(form.settings, form.platform, port);
    ASSERT_EQ(sim.view.MessageBoxes().size(), 1u);
    const SimMessageBox& box = sim.view.MessageBoxes()[0];
    EXPECT_EQ(box.text,
              "Error when opening COM Port. Please specify a valid COM Port in the IBUS setting.");
    EXPECT_EQ(box.caption, "Kelvane");
    EXPECT_EQ(box.icon, MsgBoxIcon::Error);
    EXPECT_EQ(box.buttons, MsgBoxButtons::OkCancel);
    OpenComPort(form.link, form.platform);
    EXPECT_FALSE(sim.serial.IsOpen());
    EXPECT_EQ(sim.serial.OpenCount(), 0);
    EXPECT_EQ(sim.view.MessageBoxes().size(), 1u);  // the first box told the user already
  }
}

TEST_F(ComPortTest, OpenFailureIsReportedAndTheProgramGoesOn) {
  Kelvane& form = Form();
  form.settings.iComPort = 2;
  InitComPort(form.settings, form.platform, 2);
  sim_.serial.SetOpenFails(true);
  OpenComPort(form.link, form.platform);
  ASSERT_EQ(sim_.view.MessageBoxes().size(), 1u);
  // The first line as it always was; the port's own reason after it.
  EXPECT_EQ(sim_.view.MessageBoxes()[0].text, "Error Opening COM port !\r\nsimulated open failure");
  EXPECT_EQ(sim_.view.MessageBoxes()[0].icon, MsgBoxIcon::None);
  EXPECT_EQ(sim_.view.MessageBoxes()[0].buttons, MsgBoxButtons::Ok);
  EXPECT_FALSE(sim_.serial.IsOpen());
  EXPECT_EQ(ComPortLabel(form.settings, form.link), "COM2 lost");

  // The device plugged in later is taken by the retries, without another box.
  sim_.pump.RunFor(3'000'000);
  EXPECT_FALSE(sim_.serial.IsOpen());
  sim_.serial.SetOpenFails(false);
  sim_.pump.RunFor(1'100'000);  // the retries have slowed to one a second
  EXPECT_TRUE(sim_.serial.IsOpen());
  EXPECT_EQ(sim_.view.MessageBoxes().size(), 1u);
  EXPECT_EQ(sim_.view.Label(StatusLabel::SerialPort), "COM2");
  EXPECT_EQ(sim_.view.Notices().back(), "serial device COM2 is back");
}

// The adapter is unplugged while a frame comes in and plugged in again: the loss is shown
// without a box, the port is opened again with the switched line as it was, the cut frame is
// forgotten, and the next frame is recognised.
TEST_F(ComPortTest, ALostDeviceIsReportedAndOpenedAgainWhenItIsBack) {
  Kelvane& form = Form();
  form.settings.iComPort = 1;
  form.settings.iSwitchedLine = kSwitchedDtr;
  form.run.bLogMode = true;
  form.run.bProcessEvents = true;
  AddDef(ParsedDef(1, "Frame", "500468"));
  InitComPort(form.settings, form.platform, 1);
  OpenComPort(form.link, form.platform);
  SetSwitchedLine(form.settings, form.link, form.platform, true);
  Feed(Bytes({0x50, 0x04}));
  ASSERT_EQ(form.table.IBusMsgs[0].iMatchPos, 5);

  sim_.serial.SetOpenFails(true);  // unplugged: opening fails until it is back
  sim_.serial.LoseDevice("hang-up");
  EXPECT_FALSE(sim_.serial.IsOpen());
  EXPECT_EQ(form.table.IBusMsgs[0].iMatchPos, 1);
  EXPECT_EQ(sim_.view.Label(StatusLabel::SerialPort), "COM1 lost");
  ASSERT_EQ(sim_.view.Notices().size(), 1u);
  EXPECT_EQ(sim_.view.Notices()[0],
            "serial device COM1 lost (hang-up); opening it again as soon as it is back");
  EXPECT_TRUE(sim_.view.MessageBoxes().empty());

  const int64_t back = sim_.pump.NowUs() + 2'000'000;
  sim_.pump.RunUntil(back);
  sim_.serial.SetOpenFails(false);
  sim_.pump.RunFor(kReconnectMaxMs * 1000 + 1000);
  ASSERT_TRUE(sim_.serial.IsOpen());
  EXPECT_TRUE(sim_.serial.Dtr());  // driven as it was before the loss
  EXPECT_EQ(sim_.view.Label(StatusLabel::SerialPort), "COM1");
  EXPECT_EQ(sim_.view.Label(StatusLabel::SwitchedLine), "DTR HIGH");
  EXPECT_EQ(sim_.view.Notices().back(), "serial device COM1 is back");

  sim_.serial.ScheduleBytes(sim_.pump.NowUs() + 1000, Bytes({0x68, 0x50, 0x04, 0x68}));
  sim_.pump.RunFor(10'000);
  EXPECT_EQ(Dispatched(), std::vector<std::string>{"Frame"});
}

TEST_F(ComPortTest, OpenAndCloseAreIdempotentAndInitClosesFirst) {
  Kelvane& form = Form();
  InitComPort(form.settings, form.platform, 3);
  OpenComPort(form.link, form.platform);
  OpenComPort(form.link, form.platform);
  EXPECT_EQ(sim_.serial.OpenCount(), 1);
  InitComPort(form.settings, form.platform, 3);
  EXPECT_FALSE(sim_.serial.IsOpen());
  CloseComPort(form.platform.serial);
  EXPECT_EQ(sim_.serial.CloseCount(), 1);
}

}  // namespace
}  // namespace kelvane
