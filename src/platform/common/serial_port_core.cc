// The part of the serial ports that every system shares.
#include "platform/common/serial_port_core.h"

namespace kelvane {

SerialPortCore::SerialPortCore(Pump& pump)
    : pump_(pump), delivery_(std::make_shared<PortDelivery>()) {}

SerialPortCore::~SerialPortCore() { EndOpening(); }

void SerialPortCore::Configure(const SerialSettings& settings) {
  settings_ = settings;
  configured_ = true;
}

bool SerialPortCore::IsConfigured() const { return configured_; }

const SerialSettings& SerialPortCore::Settings() const { return settings_; }

bool SerialPortCore::CheckOpen(const std::string& path, LineSettings* line,
                               std::string* error) const {
  return CheckOpenSettings(configured_, settings_, path, line, error);
}

void SerialPortCore::BeginOpening(ReadableHandle readable, std::function<void()> onReadable,
                                  std::unique_ptr<ModemLineDevice> lines) {
  deviceLost_ = false;
  const uint64_t session = ++delivery_->session;
  // A buffer of its own for each opening: drains still queued from an earlier one find theirs.
  received_ = std::make_shared<ReceiveBuffer>();
  watch_ = pump_.WatchReadable(readable, std::move(onReadable));
  lines_ = std::move(lines);
  // Line changes come with no handle the pump could wait on together with the reads, so the
  // modem-line watcher waits for them on a thread of its own.
  watcher_.Start(*lines_, [this, session](int16_t code) {
    PostPortEvent(pump_, delivery_, session, SerialEvent{code, {}});
  });
}

void SerialPortCore::EndOpening() {
  ++delivery_->session;
  if (watch_ != 0) pump_.UnwatchReadable(watch_);
  watch_ = 0;
  if (received_) received_->Clear();  // what the closed opening received is not delivered
  received_.reset();
  watcher_.Stop();
  lines_.reset();
  deviceLost_ = false;
}

bool SerialPortCore::Take(const char* data, size_t count) {
  std::string bytes;
  bytes.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (!(settings_.nullDiscard && data[i] == '\0')) bytes.push_back(data[i]);
  }
  return received_->Append(bytes);
}

void SerialPortCore::EndReadRound(const std::string& lost, bool drain) {
  kelvane::EndReadRound(pump_, lost, drain, &watch_, &deviceLost_, delivery_, received_);
}

bool SerialPortCore::DeviceLost() const { return deviceLost_; }

bool SerialPortCore::SetLine(ModemOutputLine line, bool high) {
  return lines_ != nullptr && lines_->SetLine(line, high);
}

bool SerialPortCore::WatchingModemLines() const { return watcher_.Watching(); }

void SerialPortCore::SetOnEvent(std::function<void(const SerialEvent&)> onEvent) {
  delivery_->onEvent = std::move(onEvent);
}

}  // namespace kelvane
