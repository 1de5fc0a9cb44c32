// The simulated serial port.
#include "platform/sim/sim_serial_port.h"

#include "platform/sim/sim_journal.h"
#include "platform/sim/sim_pump.h"

namespace kelvane {

SimSerialPort::SimSerialPort(SimPump& pump, SimJournal* journal)
    : pump_(pump), journal_(journal) {}

// Only stores the settings: a port that is already open stays open, and its counts do not change.
void SimSerialPort::Configure(const SerialSettings& settings) {
  settings_ = settings;
  configured_ = true;
  if (journal_) journal_->Add("serial configure COM" + std::to_string(settings.commPort));
}

bool SimSerialPort::Open(std::string* error) {
  // The journal entry comes before the checks, so refused attempts are recorded too, while
  // OpenCount() counts just the successful ones.
  if (journal_) journal_->Add("serial open");
  if (openFails_ || !configured_) {
    if (error) *error = configured_ ? "simulated open failure" : "port not configured";
    return false;
  }
  open_ = true;
  // Opening again is what ends a device loss; Close leaves lost_ as it is.
  lost_ = false;
  ++openCount_;
  return true;
}

std::string SimSerialPort::DeviceNameFor(const SerialSettings& settings) const {
  // An explicit device name wins over the port number. Without one, commPort 3 gives "COM3", and
  // zero or less gives an empty name.
  if (!settings.device.empty()) return settings.device;
  return settings.commPort > 0 ? "COM" + std::to_string(settings.commPort) : std::string();
}

void SimSerialPort::LoseDevice(const std::string& reason) {
  if (journal_) journal_->Add("serial lost " + reason);
  // The handler runs before lost_ is set. open_ stays true afterwards, so IsOpen() still holds and
  // it is Write that refuses, until the port is opened again.
  Deliver(SerialEvent{kCommEvDeviceLost, reason});
  lost_ = true;
}

void SimSerialPort::Close() {
  if (journal_) journal_->Add("serial close");
  // Closing a port that is not open is journaled but not counted.
  if (open_) ++closeCount_;
  open_ = false;
}

bool SimSerialPort::Write(const std::string& bytes) {
  if (journal_) journal_->Add("serial write " + std::to_string(bytes.size()));
  // The journal shows the size of every attempt, whereas written_ holds only the bytes of accepted
  // writes.
  if (!open_ || lost_ || writeFails_) return false;
  written_.push_back(bytes);
  return true;
}

bool SimSerialPort::SetRts(bool high) {
  if (journal_) journal_->Add(std::string("serial rts ") + (high ? "high" : "low"));
  if (!open_) return false;
  rts_ = high;
  return true;
}

bool SimSerialPort::SetDtr(bool high) {
  if (journal_) journal_->Add(std::string("serial dtr ") + (high ? "high" : "low"));
  if (!open_) return false;
  dtr_ = high;
  return true;
}

void SimSerialPort::SetOnEvent(std::function<void(const SerialEvent&)> onEvent) {
  onEvent_ = std::move(onEvent);
}

void SimSerialPort::ScheduleBytes(int64_t atUs, const std::string& bytes) {
  for (char byte : bytes) {
    // Callables with the same due time run in the order they were scheduled, so "AB" arrives as A,
    // then B. Whether the port is open is checked at delivery, so bytes may be scheduled before
    // Open.
    pump_.ScheduleAt(atUs, [this, byte] {
      Deliver(SerialEvent{kCommEvReceive, std::string(1, byte)});
    });
  }
}

void SimSerialPort::ScheduleEvent(int64_t atUs, int16_t commEvent) {
  pump_.ScheduleAt(atUs, [this, commEvent] { Deliver(SerialEvent{commEvent, {}}); });
}

void SimSerialPort::RaiseNow(const SerialEvent& event) { Deliver(event); }

void SimSerialPort::Deliver(const SerialEvent& event) {
  // A closed port raises no events: what arrives while it is closed is lost, as on a device.
  if (open_ && onEvent_) onEvent_(event);
}

}  // namespace kelvane
