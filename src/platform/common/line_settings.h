// The framing of the serial line, "9600,E,8,1": speed, parity, data bits, stop bits. Every
// serial port implementation reads the configured text through this one parser.
#pragma once
#include <string>

namespace kelvane {

struct LineSettings {
  int baud = 9600;
  char parity = 'E';  // one of N, E, O, M (mark), S (space)
  int dataBits = 8;   // 5 to 8
  int stopBits = 1;   // 1 or 2
};

// Reads "baud,parity,data,stop" (parity letter in either case, spaces around the fields
// allowed). False for anything else, for a speed that is not standard, and for 1.5 stop
// bits, which not every serial layer can produce.
bool ParseLineSettings(const std::string& text, LineSettings* line);

struct SerialSettings;

// What every port checks before it opens a device: that it is configured (`configured`), that
// the settings name a device (`path`, as the platform names it), that the framing parses and
// that no parity replacement is asked for, which no port offers. False with *error set
// otherwise; *line receives the framing.
// The reason given when the settings name no device: "there is no serial device for COMn".
std::string NoSerialDeviceText(int commPort);

bool CheckOpenSettings(bool configured, const SerialSettings& settings, const std::string& path,
                       LineSettings* line, std::string* error);

}  // namespace kelvane
