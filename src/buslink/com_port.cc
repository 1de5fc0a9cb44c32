// The serial port's set-up, opening and closing.
#include "buslink/com_port.h"

#include <algorithm>

#include "buslink/contention.h"
#include "messages/matcher.h"
#include "state/kelvane.h"

namespace kelvane {

SerialSettings ComPortSettings(const Kelvane& form) {
  SerialSettings settings;  // RThreshold 1 ... NullDiscard false: the defaults of the struct
  settings.commPort = form.iComPort;
  settings.device = form.sComDevice;
  return settings;
}

void InitComPort(Kelvane& form, const int16_t& ComPort) {
  CloseComPort(form);
  if (IsComPortNumber(ComPort)) {
    SerialSettings settings = ComPortSettings(form);
    settings.commPort = ComPort;
    form.platform.serial.Configure(settings);
    return;
  }
  form.Box("Error when opening COM Port. Please specify a valid COM Port in the IBUS setting.",
           MsgBoxIcon::Error, MsgBoxButtons::OkCancel);
}

namespace {

void StartReconnecting(Kelvane& form) {
  form.bPortLost = true;
  form.iReconnectMs = kReconnectFirstMs;
  form.TmrReconnect->SetEnabled(false);
  form.TmrReconnect->SetInterval(form.iReconnectMs);
  form.TmrReconnect->SetEnabled(true);
}

}  // namespace

std::string ComPortLabel(const Kelvane& form) {
  return "COM" + std::to_string(form.iComPort) + (form.bPortLost ? " lost" : "");
}

std::string ComPortServiceStatus(const Kelvane& form) {
  const SerialPort& port = form.platform.serial;
  const std::string device = port.DeviceName().empty() ? "no device" : port.DeviceName();
  if (port.IsOpen()) return "STATUS=COM" + std::to_string(form.iComPort) + " open (" + device + ")";
  if (form.bPortLost) {
    return "STATUS=COM" + std::to_string(form.iComPort) + " lost (" + device +
           "), waiting for it to come back";
  }
  return "STATUS=no serial port";
}

void OpenComPort(Kelvane& form) {
  SerialPort& port = form.platform.serial;
  // A port that was never configured was already reported by InitComPort; opening some
  // other port in its place would not be the port the user asked for.
  if (port.IsOpen() || !port.IsConfigured()) return;
  std::string error;
  if (!port.Open(&error)) {
    form.Box("Error Opening COM port !\r\n" + error, MsgBoxIcon::None, MsgBoxButtons::Ok);
    StartReconnecting(form);
  }
}

void OnComPortLost(Kelvane& form, const std::string& reason) {
  SerialPort& port = form.platform.serial;
  CloseComPort(form);
  ResetAllMatches(form);  // a frame cut by the loss is garbage
  StartReconnecting(form);
  form.platform.view.SetLabel(StatusLabel::SerialPort, ComPortLabel(form));
  form.platform.view.Notice("serial device " + port.DeviceName() + " lost (" + reason +
                            "); opening it again as soon as it is back");
  form.platform.process.NotifyService(ComPortServiceStatus(form));
}

void OnTmrReconnect(Kelvane& form) {
  SerialPort& port = form.platform.serial;
  form.TmrReconnect->SetEnabled(false);
  if (!form.bPortLost || port.IsOpen()) return;
  std::string error;
  if (!port.Open(&error)) {
    form.iReconnectMs = std::min(form.iReconnectMs * 2, kReconnectMaxMs);
    form.TmrReconnect->SetInterval(form.iReconnectMs);
    form.TmrReconnect->SetEnabled(true);
    return;
  }
  form.bPortLost = false;
  ResetAllMatches(form);
  SetSwitchedLine(form, form.bSwitchedLineHigh);
  form.platform.view.SetLabel(StatusLabel::SerialPort, ComPortLabel(form));
  form.platform.view.Notice("serial device " + port.DeviceName() + " is back");
  form.platform.process.NotifyService(ComPortServiceStatus(form));
  if (form.onPortBack) form.onPortBack();
}

void CloseComPort(Kelvane& form) {
  if (form.platform.serial.IsOpen()) form.platform.serial.Close();
}

}  // namespace kelvane
