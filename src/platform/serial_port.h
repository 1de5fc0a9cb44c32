// The serial port that reaches the bus. It is configured while closed, opened, written and
// closed on the user-interface thread; its events (one per received byte, one per counted
// modem-line change, one per gap where received bytes were lost, one when the device goes
// away) are delivered through the pump, one at a time and in arrival order. A port whose
// device went away stays open, writing nothing, until it is closed; it can then be opened
// again once the device is back.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace kelvane {

// Event codes, as the receive handler reads them.
enum CommEventCode : int16_t {
  kCommEvReceive = 2,  // one byte received
  kCommEvCts = 3,      // the CTS line changed
  kCommEvDsr = 4,      // the DSR line changed
  kCommEvCd = 5,       // the CD line changed
  kCommEvRing = 6,     // ring indicator
  kCommEvRxOver = 1006,  // received bytes were lost: the receive buffer overflowed
  kCommEvDeviceLost = 1010,  // the open device went away (an adapter unplugged); `input` says why
};

struct SerialEvent {
  int16_t commEvent = 0;
  std::string input;  // the received byte for kCommEvReceive, empty otherwise
  // kCommEvRxOver: how many bytes were lost just before the next byte (0 for none); and, on
  // the event that ends an overflow episode (the receive buffer has caught up), how many
  // were lost in the whole episode (0 on every other event).
  uint64_t lost = 0;
  uint64_t episodeLost = 0;
};

// The port's configuration, written once while the port is closed.
struct SerialSettings {
  int16_t commPort = 0;           // n of COMn
  std::string device;             // device path to open instead of the default for commPort
  int16_t rThreshold = 1;         // an event per received byte
  int16_t sThreshold = 0;         // no event when the transmit buffer empties
  int16_t inBufferSize = 512;     // bytes; a floor, nothing received is ever dropped
  int16_t outBufferSize = 256;    // bytes
  std::string settings = "9600,E,8,1";
  std::string parityReplace;      // empty: a byte with a parity error is delivered as received
  int16_t inputLen = 1;           // one byte per read
  int16_t handshaking = 0;        // no flow control
  int16_t inputMode = 0;          // bytes as characters
  bool nullDiscard = false;       // NUL bytes are delivered
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Stores the configuration; the port must be closed.
  virtual void Configure(const SerialSettings& settings) = 0;
  virtual bool IsConfigured() const = 0;

  // Opens the configured port. On failure returns false and sets *error to a description
  // that names the device, says why, and, where there is one, what fixes it.
  virtual bool Open(std::string* error) = 0;
  // What stands in the way of opening the device `settings` name, found without opening it
  // (it does not exist, is not a serial device, or this user may not read and write it),
  // with what fixes it; empty when none of these does. The port itself is not touched.
  virtual std::string DeviceProblem(const SerialSettings& settings) const = 0;

  // The device the configuration stands for, as messages name it (a device path, \\.\COMn);
  // empty when there is none.
  virtual std::string DeviceName() const = 0;
  // The same for `settings`, whether or not the port is configured with them.
  virtual std::string DeviceNameFor(const SerialSettings& settings) const = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Queues the bytes for transmission, every byte of them. False when the port is not open
  // or the write failed.
  virtual bool Write(const std::string& bytes) = 0;

  // Drive the RTS or DTR output line high (true) or low (false). False when it failed.
  virtual bool SetRts(bool high) = 0;
  virtual bool SetDtr(bool high) = 0;

  // The handler for the port's events, run on the user-interface thread.
  virtual void SetOnEvent(std::function<void(const SerialEvent&)> onEvent) = 0;
};

}  // namespace kelvane
