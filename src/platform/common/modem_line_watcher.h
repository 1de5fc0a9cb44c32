// Turns changes of the serial port's modem-status inputs (CTS, DSR, CD, RI) into port events
// without losing short pulses: a thread waits for any change, then reads the driver's
// transition counters, and every transition counted since the last reading becomes one event.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/common/modem_line_device.h"

namespace kelvane {

class ModemLineWatcher {
 public:
  // Receives one port event code (kCommEvCts, kCommEvDsr, kCommEvCd, kCommEvRing), on the
  // watcher's thread.
  using OnLineEvent = std::function<void(int16_t commEvent)>;

  ModemLineWatcher() = default;
  ModemLineWatcher(const ModemLineWatcher&) = delete;
  ModemLineWatcher& operator=(const ModemLineWatcher&) = delete;
  ~ModemLineWatcher();

  // Starts watching device, which must outlive Stop. When the device keeps no counters or
  // cannot wait for a change, the thread ends quietly at once. Transitions of one reading are
  // reported line by line in the order CTS, DSR, CD, RI. Does nothing if already started.
  void Start(ModemLineDevice& device, OnLineEvent onEvent);

  // Ends the watching and joins the thread. Returns promptly even while the thread is
  // blocked waiting for a change: it interrupts the wait, repeating the interrupt until the
  // thread has gone, since one that lands before the wait blocks is lost.
  void Stop();

  // Whether the thread is still watching (false before Start, after Stop, and once it ended
  // on its own because the device has no modem lines or vanished).
  bool Watching() const;

  // Waits up to timeout for the thread to end on its own; true when it has ended (or was
  // never started). For callers that need to know the device offers no line changes.
  bool WaitUntilEnded(std::chrono::milliseconds timeout);

 private:
  void Run();
  void Report(const ModemCounters& before, const ModemCounters& after);

  ModemLineDevice* device_ = nullptr;
  OnLineEvent onEvent_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool running_ = false;
};

}  // namespace kelvane
