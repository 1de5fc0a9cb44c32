// The reboot through advapi32 and user32.
#include "platform/win32/win32_power.h"

#include <cstring>

#include "platform/win32/windows_api.h"

#include <powrprof.h>

namespace kelvane {
namespace {

// Forwards to the Windows functions; the leading :: reaches past the methods of the same name,
// which would otherwise hide them.
class RealCalls final : public Win32PowerCalls {
 public:
  int32_t GetVersionPlatformId(uint32_t size) override {
    OSVERSIONINFOA info;
    // Zeroed so that a failed call leaves platform id 0, which IsWinNT does not take for
    // VER_PLATFORM_WIN32_NT.
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = size;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&info);
#pragma GCC diagnostic pop
    return static_cast<int32_t>(info.dwPlatformId);
  }
  void* GetCurrentProcess() override { return ::GetCurrentProcess(); }
  bool OpenProcessToken(void* process, uint32_t access, void** token) override {
    HANDLE handle = nullptr;
    const bool ok = ::OpenProcessToken(process, access, &handle) != FALSE;
    *token = handle;
    return ok;
  }
  // The LUID is packed with its high part in the upper 32 bits: high 1 and low 0x14 give
  // 0x100000014, which EnableShutdownPrivilege splits again.
  bool LookupPrivilege(const char* system, const char* name, uint64_t* luid) override {
    LUID value{};
    const bool ok = ::LookupPrivilegeValueA(system, name, &value) != FALSE;
    *luid = (static_cast<uint64_t>(static_cast<uint32_t>(value.HighPart)) << 32) | value.LowPart;
    return ok;
  }
  bool AdjustTokenPrivileges(void* token, bool disableAll, const void* newState,
                             uint32_t bufferLength, void* previousState,
                             uint32_t* returnLength) override {
    // The length goes through a local DWORD, because uint32_t and DWORD are distinct types whose
    // pointers do not convert; returnLength may be null.
    DWORD length = 0;
    const bool ok =
        ::AdjustTokenPrivileges(
            token, disableAll ? TRUE : FALSE,
            const_cast<TOKEN_PRIVILEGES*>(static_cast<const TOKEN_PRIVILEGES*>(newState)),
            bufferLength, static_cast<TOKEN_PRIVILEGES*>(previousState), &length) != FALSE;
    if (returnLength) *returnLength = length;
    return ok;
  }
  bool CloseHandle(void* handle) override { return ::CloseHandle(handle) != FALSE; }
  bool ExitWindowsEx(uint32_t flags, uint32_t reason) override {
    return ::ExitWindowsEx(flags, reason) != FALSE;
  }
  bool SetSuspendState(bool hibernate, bool force, bool wakeupEventsDisabled) override {
    return ::SetSuspendState(hibernate ? TRUE : FALSE, force ? TRUE : FALSE,
                             wakeupEventsDisabled ? TRUE : FALSE) != FALSE;
  }
  uint32_t LastError() override { return ::GetLastError(); }
};

}  // namespace

Win32PowerCalls& RealWin32PowerCalls() {
  // Made on the first call and kept until the program ends, so a Win32Power can hold the
  // reference.
  static RealCalls calls;
  return calls;
}

bool Win32Power::IsWinNT() {
  // Five 4-byte fields and a 128-character string make 148 bytes.
  static_assert(sizeof(OSVERSIONINFOA) == 148, "the ANSI version record has 148 bytes");
  return calls_.GetVersionPlatformId(148) == VER_PLATFORM_WIN32_NT;
}

void Win32Power::EnableShutdownPrivilege() {
  void* token = nullptr;
  calls_.OpenProcessToken(calls_.GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                          &token);
  uint64_t luid = 0;
  calls_.LookupPrivilege("", SE_SHUTDOWN_NAME, &luid);
  TOKEN_PRIVILEGES newState{};
  newState.PrivilegeCount = 1;
  newState.Privileges[0].Luid.LowPart = static_cast<DWORD>(luid & 0xffffffffu);
  newState.Privileges[0].Luid.HighPart = static_cast<LONG>(luid >> 32);
  newState.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  static_assert(sizeof(TOKEN_PRIVILEGES) == 16, "one entry: 4 bytes of count and 12 of entry");
  TOKEN_PRIVILEGES previous{};
  uint32_t returned = 0;
  calls_.AdjustTokenPrivileges(token, false, &newState, sizeof previous, &previous, &returned);
  // The token is still null when the process token could not be opened, and there is then nothing
  // to close.
  if (token) calls_.CloseHandle(token);
}

bool Win32Power::Reboot(bool force) {
  const uint32_t flags = force ? (EWX_REBOOT | EWX_FORCE) : EWX_REBOOT;
  // The privilege has to be enabled before ExitWindowsEx is called; a failure to enable it shows
  // only in that call's result.
  if (IsWinNT()) EnableShutdownPrivilege();
  return calls_.ExitWindowsEx(flags, 0);
}

std::string Win32Power::RequestPowerAction(PowerAction action) {
  bool done = false;
  if (action == PowerAction::Suspend) {
    done = calls_.SetSuspendState(false, false, false);
  } else {
    EnableShutdownPrivilege();
    // A planned shutdown of the operating system's own kind, so the event log says why.
    constexpr uint32_t kReasonPlanned = SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_FLAG_PLANNED;
    // An action other than Suspend and Off ends up as a reboot, so a new PowerAction needs its own
    // branch before it is passed here.
    done = calls_.ExitWindowsEx(action == PowerAction::Off ? EWX_POWEROFF : EWX_REBOOT,
                                kReasonPlanned);
  }
  // An empty string means success. The error code is read before another Windows call can replace
  // it: code 5 gives "error 5".
  return done ? "" : "error " + std::to_string(calls_.LastError());
}

}  // namespace kelvane
