// The serial port's set-up, opening and closing.
#include "buslink/com_port.h"

#include "state/kelvane.h"

namespace kelvane {

void InitComPort(Kelvane& form, const int16_t& ComPort) {
  CloseComPort(form);
  if (ComPort >= 1 && ComPort <= 5) {
    SerialSettings settings;  // RThreshold 1 ... NullDiscard false: the defaults of the struct
    settings.commPort = ComPort;
    settings.device = form.sComDevice;
    form.platform.serial.Configure(settings);
    return;
  }
  form.Box("Error when opening COM Port. Please specify a valid COM Port in the IBUS setting.",
           MsgBoxIcon::Error, MsgBoxButtons::OkCancel);
}

void OpenComPort(Kelvane& form) {
  SerialPort& port = form.platform.serial;
  // A port that was never configured was already reported by InitComPort; opening some
  // other port in its place would not be the port the user asked for.
  if (port.IsOpen() || !port.IsConfigured()) return;
  std::string error;
  if (!port.Open(&error)) {
    form.Box("Error Opening COM port !", MsgBoxIcon::None, MsgBoxButtons::Ok);
  }
}

void CloseComPort(Kelvane& form) {
  if (form.platform.serial.IsOpen()) form.platform.serial.Close();
}

}  // namespace kelvane
