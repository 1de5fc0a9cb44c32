// Modem-line events and output lines of a Windows serial port.
#include "platform/win32/win32_modem_line_device.h"

#include "platform/win32/windows_api.h"

namespace kelvane {

// The bits are tested independently, so one mask can raise several counters: EV_CTS | EV_RING adds
// one to cts and one to ring, and 0 adds nothing.
void AddModemTransitions(uint32_t eventMask, ModemCounters* counters) {
  if (eventMask & EV_CTS) ++counters->cts;
  if (eventMask & EV_DSR) ++counters->dsr;
  if (eventMask & EV_RLSD) ++counters->cd;
  if (eventMask & EV_RING) ++counters->ring;
}

Win32ModemLineDevice::Win32ModemLineDevice(void* port)
    : port_(port),
      waitDone_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      interrupt_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  // A refused mask does not stop construction; WaitForChange and ReadCounters check maskSet_ and
  // fail instead.
  maskSet_ = SetCommMask(port_, EV_CTS | EV_DSR | EV_RLSD | EV_RING) != FALSE;
}

Win32ModemLineDevice::~Win32ModemLineDevice() {
  if (waitDone_) CloseHandle(waitDone_);
  if (interrupt_) CloseHandle(interrupt_);
}

ModemWait Win32ModemLineDevice::WaitForChange() {
  if (!maskSet_ || !waitDone_ || !interrupt_) return ModemWait::kFailed;
  OVERLAPPED overlapped{};
  overlapped.hEvent = waitDone_;
  // A manual-reset event stays signalled after the wait it ended; left so, it could end this wait
  // before its own request has finished.
  ResetEvent(waitDone_);
  DWORD mask = 0;
  if (!WaitCommEvent(port_, &mask, &overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING) return ModemWait::kFailed;
    HANDLE handles[2] = {waitDone_, interrupt_};
    // With both events set, the lower index wins: the finished request is counted, and the
    // auto-reset interrupt_ stays set to end a later wait.
    const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    DWORD unused = 0;
    if (woken != WAIT_OBJECT_0) {
      // Interrupted (or the wait itself failed): the pending request must be gone before
      // `overlapped` and `mask` leave scope.
      CancelIoEx(port_, &overlapped);
      const BOOL completed = GetOverlappedResult(port_, &overlapped, &unused, TRUE);
      // The request may finish before the cancel reaches it; its mask is then valid and is
      // counted, though the caller still gets kInterrupted or kFailed.
      if (completed) AddModemTransitions(mask, &counters_);
      return woken == WAIT_OBJECT_0 + 1 ? ModemWait::kInterrupted : ModemWait::kFailed;
    }
    if (!GetOverlappedResult(port_, &overlapped, &unused, FALSE)) return ModemWait::kFailed;
  }
  AddModemTransitions(mask, &counters_);
  // A mask of 0 means the event mask was changed under the wait: nothing changed.
  return ModemWait::kChanged;
}

bool Win32ModemLineDevice::ReadCounters(ModemCounters* counters) {
  if (!maskSet_) return false;
  *counters = counters_;
  return true;
}

void Win32ModemLineDevice::Interrupt() {
  if (interrupt_) SetEvent(interrupt_);
}

bool Win32ModemLineDevice::SetLine(ModemOutputLine line, bool high) {
  DWORD function;
  if (line == ModemOutputLine::kRts) {
    function = high ? SETRTS : CLRRTS;
  } else {
    function = high ? SETDTR : CLRDTR;
  }
  return EscapeCommFunction(port_, function) != FALSE;
}

}  // namespace kelvane
