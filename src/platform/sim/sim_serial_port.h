// A simulated serial port. A test schedules bytes and modem-line events at virtual times;
// they reach the event handler through the pump, one event per byte, while the port is open.
// Writes and line changes are recorded.
#pragma once
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace kelvane {

class SimPump;
struct SimJournal;

class SimSerialPort : public SerialPort {
 public:
  explicit SimSerialPort(SimPump& pump, SimJournal* journal = nullptr);

  void Configure(const SerialSettings& settings) override;
  bool IsConfigured() const override { return configured_; }
  bool Open(std::string* error) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  std::string DeviceName() const override { return DeviceNameFor(settings_); }
  std::string DeviceNameFor(const SerialSettings& settings) const override;
  std::string DeviceProblem(const SerialSettings&) const override { return deviceProblem_; }
  void SetDeviceProblem(std::string problem) { deviceProblem_ = std::move(problem); }
  bool Write(const std::string& bytes) override;
  bool SetRts(bool high) override;
  bool SetDtr(bool high) override;
  void SetOnEvent(std::function<void(const SerialEvent&)> onEvent) override;

  // Each byte of `bytes` as its own receive event, all due at atUs, in order.
  void ScheduleBytes(int64_t atUs, const std::string& bytes);
  // One event of the given code (kCommEvCts, ...) due at atUs.
  void ScheduleEvent(int64_t atUs, int16_t commEvent);
  // Delivers an event now, as if the port raised it inside the current pass.
  void RaiseNow(const SerialEvent& event);

  // Test controls.
  void SetOpenFails(bool fails) { openFails_ = fails; }
  // The device goes away: the lost event with the reason, and writes fail until reopened.
  void LoseDevice(const std::string& reason);
  void SetWriteFails(bool fails) { writeFails_ = fails; }

  const SerialSettings& Settings() const { return settings_; }
  const std::vector<std::string>& Written() const { return written_; }
  bool Rts() const { return rts_; }
  bool Dtr() const { return dtr_; }
  int OpenCount() const { return openCount_; }
  int CloseCount() const { return closeCount_; }

 private:
  void Deliver(const SerialEvent& event);

  SimPump& pump_;
  SimJournal* journal_;
  SerialSettings settings_;
  bool configured_ = false;
  bool open_ = false;
  bool lost_ = false;
  std::string deviceProblem_;
  bool openFails_ = false;
  bool writeFails_ = false;
  bool rts_ = false;
  bool dtr_ = false;
  int openCount_ = 0;
  int closeCount_ = 0;
  std::vector<std::string> written_;
  std::function<void(const SerialEvent&)> onEvent_;
};

}  // namespace kelvane
