// The console stop requests: the console control handler.
#include "platform/win32/win32_stop_requests.h"

#include <atomic>
#include <mutex>

#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// The handler is given only the event type, so the pump and callable it needs sit in one
// process-wide slot; a null pump means nobody is listening.
struct Target {
  Pump* pump = nullptr;
  std::function<void()> onStop;
};

std::mutex gMutex;
Target gTarget;  // guarded by gMutex
std::atomic<bool> gStarted{false};

BOOL WINAPI OnControl(DWORD type) {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gTarget.pump == nullptr) return FALSE;
    // Posting under the lock means that once Stop has cleared the target, no later console event
    // reaches the pump.
    gTarget.pump->Post(gTarget.onStop);
  }
  // The lock is released by now, so Stop can take it while a close request sleeps here.
  switch (type) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Returning ends the process at once; the posted callable ends it in good order.
      Sleep(10000);
      return TRUE;
    default:
      return TRUE;
  }
}

}  // namespace

Win32StopRequests::~Win32StopRequests() { Stop(); }

bool Win32StopRequests::Start(Pump& pump, std::function<void()> onStop, std::string* error) {
  std::string unused;
  if (error == nullptr) error = &unused;
  bool expected = false;
  // One claim for the whole process; started_ tells whether this object or another holds it.
  if (!gStarted.compare_exchange_strong(expected, true)) {
    *error = started_ ? "the console stop watcher is already started"
                      : "another console stop watcher is started";
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Filled before the handler is installed, so the first event already finds a target.
    gTarget.pump = &pump;
    gTarget.onStop = std::move(onStop);
  }
  if (!SetConsoleCtrlHandler(OnControl, TRUE)) {
    *error = "cannot install the console control handler (" + std::to_string(GetLastError()) + ")";
    std::lock_guard<std::mutex> lock(gMutex);
    gTarget = Target{};
    gStarted = false;
    return false;
  }
  started_ = true;
  return true;
}

void Win32StopRequests::Stop() {
  if (!started_) return;
  SetConsoleCtrlHandler(OnControl, FALSE);
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gTarget = Target{};
  }
  started_ = false;
  // Released last: otherwise another object's Start could set its target just before the clearing
  // above wiped it.
  gStarted = false;
}

bool Win32StopRequests::Deliver(unsigned long type) {
  return OnControl(static_cast<DWORD>(type)) != FALSE;
}

}  // namespace kelvane
