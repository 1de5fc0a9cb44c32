// The bus monitor.
#include "commands/bus_monitor.h"

#include <vector>

#include "base/hex_text.h"
#include "buslink/com_port.h"
#include "messages/bus_addresses.h"
#include "messages/matcher.h"
#include "messages/message_table.h"
#include "platform/timer.h"
#include "state/config_values.h"
#include "state/kelvane.h"

namespace kelvane {
namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// "50 steering wheel", padded so that the columns line up; the hex alone without a name.
std::string AddressText(uint8_t address) {
  std::string text = HexByte(address);
  std::string name = BusAddressName(address);
  if (!name.empty()) text += " " + name;
  if (text.size() < 21) text.resize(21, ' ');
  return text;
}

// The milliseconds, right-aligned in 8 columns, and "ms".
std::string TimeText(int64_t ms) {
  std::string number = std::to_string(ms);
  if (number.size() < 8) number.insert(0, 8 - number.size(), ' ');
  return number + " ms";
}

}  // namespace

void LoadListenConfiguration(Kelvane& form) {
  cInifile& ini = form.oIniFile;
  ini.SetSection("Settings");
  form.settings.iComPort = ReadInt16(form, "ComPort", "-1");
  form.settings.sComDevice = ReadText(form.oIniFile, "ComDevice", "");

  ini.SetSection("IBusIdsDefine");
  std::vector<std::string> names;
  int32_t count = 0;
  ini.EnumerateCurrentSection(names, count);
  if (count > 0) LoadIBusIds(form);
}

bool OpenListenPort(const Settings& settings, SerialPort& port, const std::string& device,
                    std::string* error) {
  SerialSettings line = ComPortSettings(settings);
  const bool numbered = IsComPortNumber(settings.iComPort);
  if (!numbered) line.commPort = 1;
  if (!device.empty()) line.device = device;
  if (line.device.empty() && !numbered) {
    *error = "no device: give --device PATH, or set ComDevice or a ComPort from 1 to 5 in [Settings]";
    return false;
  }
  port.Configure(line);
  return port.Open(error);
}

std::string MatchingDefinition(MsgTable& table, std::string_view frame) {
  ResetAllMatches(table);
  const IBusMsgDef* matched = nullptr;
  const DispatchFn record = [&matched](IBusMsgDef& def) {
    if (!matched) matched = &def;
  };
  for (char byte : frame) {
    MatchIncoming(table, std::string(1, byte), record);
    if (matched) break;
  }
  ResetAllMatches(table);
  return matched ? matched->sName : "-";
}

std::string MonitorLine(const BusPiece& piece, int64_t ms, const std::string& definition) {
  std::string line = TimeText(ms) + "  ";
  std::string_view bytes = piece.bytes;
  switch (piece.kind) {
    case BusPiece::Kind::kFrame: {
      line += AddressText(static_cast<uint8_t>(bytes[0])) + " -> " +
              AddressText(static_cast<uint8_t>(bytes[2])) + "  ";
      std::string data = HexBytes(bytes.substr(3, bytes.size() - 4));
      line += data.empty() ? "(no data)" : data;
      line += piece.checksumOk ? "  ok" : "  BAD CHECKSUM (" + HexByte(static_cast<uint8_t>(bytes.back())) +
                                              ", expected " + HexByte(piece.expected) + ")";
      line += "  " + definition;
      break;
    }
    case BusPiece::Kind::kNotAFrame:
      line += "not a frame: " + HexBytes(bytes);
      break;
    case BusPiece::Kind::kIncomplete:
      line += "incomplete (" + std::to_string(bytes.size()) +
              (piece.frameSize > 0 ? " of " + std::to_string(piece.frameSize) + " bytes" : " byte, no length") +
              "): " + HexBytes(bytes);
      break;
  }
  return line;
}

BusMonitor::BusMonitor(MsgTable& table, const Platform& platform, std::ostream& out,
                       std::ostream* record,
                       std::function<BusTime()> clock)
    : table_(table), platform_(platform), out_(out), record_(record), clock_(std::move(clock)) {}

BusMonitor::~BusMonitor() = default;

void BusMonitor::Start() {
  start_ = clock_();
  started_ = true;
  if (record_) *record_ << "# Bus traffic recorded by kelvane --monitor; replay it with kelvane-bus --replay FILE\n";
  platform_.serial.SetOnEvent([this](const SerialEvent& event) {
    if (event.commEvent == kCommEvReceive) Take(event.input, clock_());
  });
  tick_ = platform_.pump.CreateTimer("MonitorTick");
  tick_->SetOnTick([this] { Tick(clock_()); });
  tick_->SetInterval(10);
  tick_->SetEnabled(true);
}

void BusMonitor::Take(std::string_view bytes, BusTime now) {
  if (!started_) {
    start_ = now;
    started_ = true;
  }
  // Feed reports first what the silence before these bytes ended, at its own times, which
  // lie before these bytes' in times_.
  times_.insert(times_.end(), bytes.size(), now);
  Report(framer_.Feed(bytes, now));
}

void BusMonitor::Tick(BusTime now) { Report(framer_.Expire(now)); }

void BusMonitor::Finish() {
  Report(framer_.Flush());
  if (record_) EndRecordLine();
  if (tick_) tick_->SetEnabled(false);
}

void BusMonitor::Report(std::vector<BusPiece> pieces) {
  for (const BusPiece& piece : pieces) {
    BusTime first = times_.front();
    BusTime last = times_[piece.bytes.size() - 1];
    times_.erase(times_.begin(), times_.begin() + static_cast<std::ptrdiff_t>(piece.bytes.size()));
    std::string definition =
        piece.kind == BusPiece::Kind::kFrame ? MatchingDefinition(table_, piece.bytes) : "-";
    out_ << MonitorLine(piece, duration_cast<milliseconds>(first - start_).count(), definition)
         << std::endl;
    if (record_) Record(piece, first, last);
  }
}

// Each piece on a line of its own, after the silence before it, except that bytes which are
// not a frame share the line of what followed them without a silence: on the line of their
// own that a replay gives them, the silence after them would change what they are read as.
void BusMonitor::Record(const BusPiece& piece, BusTime first, BusTime last) {
  const bool join = lineOpen_ && joinNext_ && first - lastReported_ <= kMonitorSilence;
  if (!join) {
    EndRecordLine();
    // The silence between the end of the last byte recorded and the start of this piece's
    // first byte, which itself took a byte time to arrive.
    int64_t gap = duration_cast<milliseconds>(first - lastReported_).count() - 1;
    if (reportedAny_ && gap > 0) *record_ << "wait " << gap << "\n";
  }
  *record_ << (join ? " " : "") << HexBytes(piece.bytes);
  if (piece.kind == BusPiece::Kind::kNotAFrame) lineNote_ += ", not a frame: " + HexBytes(piece.bytes);
  if (piece.kind == BusPiece::Kind::kIncomplete) lineNote_ += ", incomplete";
  if (piece.kind == BusPiece::Kind::kFrame && !piece.checksumOk) lineNote_ += ", bad checksum";
  *record_ << std::flush;
  lineOpen_ = true;
  joinNext_ = piece.kind == BusPiece::Kind::kNotAFrame;
  lastReported_ = last;
  reportedAny_ = true;
}

void BusMonitor::EndRecordLine() {
  if (!lineOpen_) return;
  if (!lineNote_.empty()) *record_ << "  # " << lineNote_.substr(2);
  *record_ << std::endl;
  lineNote_.clear();
  lineOpen_ = false;
}

}  // namespace kelvane
