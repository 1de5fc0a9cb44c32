// Reading the line framing text.
#include "platform/common/line_settings.h"

#include "platform/serial_port.h"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

namespace kelvane {
namespace {

// Checks a serial port's settings before it is opened and turns the framing text into numbers.
// ParseLineSettings splits the text at commas, trims the fields and tests them in turn, gathering
// the values in a local so that a failure leaves the caller's LineSettings untouched.
// CheckOpenSettings calls it after its checks of configuration and path, and the first check that
// fails decides the error text.
std::string Trim(const std::string& text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// A whole decimal number made of digits only, within [low, high].
bool ReadWhole(const std::string& text, int low, int high, int* value) {
  // Seven digits give at most 9999999, so the sum below cannot overflow an int.
  if (text.empty() || text.size() > 7) return false;
  int result = 0;
  for (char c : text) {
    // Signs, points and inner spaces fail here, so "1.5" stop bits are refused.
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  if (result < low || result > high) return false;
  *value = result;
  return true;
}

// The speeds that every serial layer offers (termios constants, Win32 CBR_ values).
constexpr int kStandardSpeeds[] = {50,   75,   110,   134,   150,   200,    300,    600,   1200,
                                   1800, 2400, 4800,  9600,  19200, 38400,  57600,  115200,
                                   230400};

bool IsStandardSpeed(int baud) {
  return std::find(std::begin(kStandardSpeeds), std::end(kStandardSpeeds), baud) !=
         std::end(kStandardSpeeds);
}

}  // namespace

bool ParseLineSettings(const std::string& text, LineSettings* line) {
  std::vector<std::string> fields;
  std::stringstream stream(text);
  std::string field;
  while (std::getline(stream, field, ',')) fields.push_back(Trim(field));
  // getline gives no empty field after a final comma, so "9600,E,8,1," also yields four fields and
  // needs the test of the last character.
  if (fields.size() != 4 || text.empty() || text.back() == ',') return false;

  LineSettings parsed;
  // The range alone would let 9601 through; the list of speeds refuses it.
  if (!ReadWhole(fields[0], 1, 4000000, &parsed.baud) || !IsStandardSpeed(parsed.baud)) {
    return false;
  }
  if (fields[1].size() != 1) return false;
  // The cast matters because toupper is undefined for negative char values other than EOF.
  parsed.parity = static_cast<char>(std::toupper(static_cast<unsigned char>(fields[1][0])));
  if (std::strchr("NEOMS", parsed.parity) == nullptr) return false;
  if (!ReadWhole(fields[2], 5, 8, &parsed.dataBits)) return false;
  if (!ReadWhole(fields[3], 1, 2, &parsed.stopBits)) return false;
  *line = parsed;
  return true;
}

std::string NoSerialDeviceText(int commPort) {
  return "there is no serial device for COM" + std::to_string(commPort);
}

bool CheckOpenSettings(bool configured, const SerialSettings& settings, const std::string& path,
                       LineSettings* line, std::string* error) {
  if (!configured) {
    *error = "the serial port is not configured";
    return false;
  }
  if (path.empty()) {
    *error = NoSerialDeviceText(settings.commPort);
    return false;
  }
  if (!ParseLineSettings(settings.settings, line)) {
    *error = "unsupported line settings \"" + settings.settings + "\"";
    return false;
  }
  // Checked after the parse, so *line already holds the framing when this fails.
  if (!settings.parityReplace.empty()) {
    *error = "replacing bytes with a parity error is not supported";
    return false;
  }
  return true;
}

}  // namespace kelvane
