// The serial port's set-up, opening and closing.
#include "buslink/com_port.h"

#include <algorithm>

#include "buslink/contention.h"
#include "messages/matcher.h"
#include "state/kelvane.h"

namespace kelvane {

// Takes the serial port through its life: configured, opened, closed on a loss and retried by a
// timer until its device returns. InitComPort has to come before OpenComPort, which does nothing
// on an unconfigured port. A failed open and a loss both go through StartReconnecting, which sets
// bPortLost and starts TmrReconnect; OnTmrReconnect clears the flag once the port opens. The label
// and the service status are built from that flag, so it has to change before they are.
SerialSettings ComPortSettings(const Settings& settings) {
  SerialSettings line;  // RThreshold 1 ... NullDiscard false: the defaults of the struct
  line.commPort = settings.iComPort;
  line.device = settings.sComDevice;
  return line;
}

void InitComPort(const Settings& settings, const Platform& platform, const int16_t& ComPort) {
  // Closed before the number is checked, so that a refused number does not leave an earlier port
  // open.
  CloseComPort(platform.serial);
  if (IsComPortNumber(ComPort)) {
    SerialSettings line = ComPortSettings(settings);
    line.commPort = ComPort;
    platform.serial.Configure(line);
    return;
  }
  ShowBox(platform.view,
          "Error when opening COM Port. Please specify a valid COM Port in the IBUS setting.",
          MsgBoxIcon::Error, MsgBoxButtons::OkCancel);
}

namespace {

void StartReconnecting(BusLink& link) {
  link.bPortLost = true;
  link.iReconnectMs = kReconnectFirstMs;
  // Off and on around the new interval, so that the wait counts from now even if the timer was
  // already running.
  link.TmrReconnect->SetEnabled(false);
  link.TmrReconnect->SetInterval(link.iReconnectMs);
  link.TmrReconnect->SetEnabled(true);
}

}  // namespace

std::string ComPortLabel(const Settings& settings, const BusLink& link) {
  return "COM" + std::to_string(settings.iComPort) + (link.bPortLost ? " lost" : "");
}

std::string ComPortServiceStatus(const Settings& settings, const BusLink& link,
                                 const SerialPort& port) {
  const std::string device = port.DeviceName().empty() ? "no device" : port.DeviceName();
  if (port.IsOpen()) return "STATUS=COM" + std::to_string(settings.iComPort) + " open (" + device + ")";
  if (link.bPortLost) {
    return "STATUS=COM" + std::to_string(settings.iComPort) + " lost (" + device +
           "), waiting for it to come back";
  }
  return "STATUS=no serial port";
}

void OpenComPort(BusLink& link, const Platform& platform) {
  SerialPort& port = platform.serial;
  // A port that was never configured was already reported by InitComPort; opening some
  // other port in its place would not be the port the user asked for.
  if (port.IsOpen() || !port.IsConfigured()) return;
  std::string error;
  if (!port.Open(&error)) {
    ShowBox(platform.view, "Error Opening COM port !\r\n" + error, MsgBoxIcon::None,
            MsgBoxButtons::Ok);
    // A device missing at the first open is treated like a lost one, so the label and the status
    // say "lost" here too.
    StartReconnecting(link);
  }
}

void OnComPortLost(Kelvane& form, const std::string& reason) {
  SerialPort& port = form.platform.serial;
  // The port has to be closed before the retries: OnTmrReconnect returns without arming the timer
  // again while the port is open.
  CloseComPort(port);
  ResetAllMatches(form.table);  // a frame cut by the loss is garbage
  StartReconnecting(form.link);
  form.platform.view.SetLabel(StatusLabel::SerialPort, ComPortLabel(form.settings, form.link));
  form.platform.view.Notice("serial device " + port.DeviceName() + " lost (" + reason +
                            "); opening it again as soon as it is back");
  form.platform.process.NotifyService(ComPortServiceStatus(form.settings, form.link, port));
}

void OnTmrReconnect(Kelvane& form) {
  SerialPort& port = form.platform.serial;
  // Each tick is a single shot; only a failed attempt turns the timer on again.
  form.link.TmrReconnect->SetEnabled(false);
  if (!form.link.bPortLost || port.IsOpen()) return;
  std::string error;
  if (!port.Open(&error)) {
    // From 250 ms the waits grow to 500 and then 1000, where they stay.
    form.link.iReconnectMs = std::min(form.link.iReconnectMs * 2, kReconnectMaxMs);
    form.link.TmrReconnect->SetInterval(form.link.iReconnectMs);
    form.link.TmrReconnect->SetEnabled(true);
    return;
  }
  form.link.bPortLost = false;
  ResetAllMatches(form.table);
  SetSwitchedLine(form.settings, form.link, form.platform, form.link.bSwitchedLineHigh);
  form.platform.view.SetLabel(StatusLabel::SerialPort, ComPortLabel(form.settings, form.link));
  form.platform.view.Notice("serial device " + port.DeviceName() + " is back");
  form.platform.process.NotifyService(ComPortServiceStatus(form.settings, form.link, port));
  // Run last, when the flag, the matches, the switched line and the displays are all up to date.
  if (form.onPortBack) form.onPortBack();
}

void CloseComPort(SerialPort& port) {
  if (port.IsOpen()) port.Close();
}

}  // namespace kelvane
