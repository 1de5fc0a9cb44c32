// The reboot and the clean power requests on Windows: GetVersionExA for the platform id,
// OpenProcessToken, LookupPrivilegeValueA and AdjustTokenPrivileges for the shutdown
// privilege, ExitWindowsEx, and SetSuspendState. The calls go through a table that tests
// replace, to see the exact arguments without rebooting anything.
#pragma once
#include <cstdint>

#include "platform/power.h"

namespace kelvane {

// The Windows calls of the reboot, in their own types reduced to plain ones: handles are
// void*, a LUID is 64 bits (low part, then high part), TOKEN_PRIVILEGES are passed as raw
// bytes of the given length.
class Win32PowerCalls {
 public:
  virtual ~Win32PowerCalls() = default;
  // GetVersionExA on an OSVERSIONINFOA of `size` bytes whose first field holds `size`; the
  // record's platform id field afterwards.
  virtual int32_t GetVersionPlatformId(uint32_t size) = 0;
  virtual void* GetCurrentProcess() = 0;
  virtual bool OpenProcessToken(void* process, uint32_t access, void** token) = 0;
  virtual bool LookupPrivilege(const char* system, const char* name, uint64_t* luid) = 0;
  // newState and previousState point to TOKEN_PRIVILEGES records.
  virtual bool AdjustTokenPrivileges(void* token, bool disableAll, const void* newState,
                                     uint32_t bufferLength, void* previousState,
                                     uint32_t* returnLength) = 0;
  virtual bool CloseHandle(void* handle) = 0;
  virtual bool ExitWindowsEx(uint32_t flags, uint32_t reason) = 0;
  // powrprof's SetSuspendState(hibernate, force, wakeupEventsDisabled).
  virtual bool SetSuspendState(bool hibernate, bool force, bool wakeupEventsDisabled) = 0;
  // GetLastError, right after a call that failed.
  virtual uint32_t LastError() = 0;
};

// The real calls.
Win32PowerCalls& RealWin32PowerCalls();

class Win32Power final : public Power {
 public:
  explicit Win32Power(Win32PowerCalls& calls = RealWin32PowerCalls()) : calls_(calls) {}

  // EWX_REBOOT (2), with EWX_FORCE (6 in all) when `force`, and reason 0. On an NT-family
  // system the shutdown privilege is enabled first, as such a system requires. The result
  // of ExitWindowsEx.
  bool Reboot(bool force) override;
  // Off: the shutdown privilege, then ExitWindowsEx(EWX_POWEROFF); Reboot: the same with
  // EWX_REBOOT; never EWX_FORCE, so programs may still object. Suspend:
  // SetSuspendState(false, false, false). The reason of a failure is "error N" with the
  // Windows error code.
  std::string RequestPowerAction(PowerAction action) override;

  // True on an NT-family system: GetVersionExA with the 148-byte ANSI record gives the
  // platform id VER_PLATFORM_WIN32_NT (2); false when the call fails.
  bool IsWinNT();
  // Opens the own token for TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY (0x28), looks up
  // "SeShutdownPrivilege" on the local system, and enables it with a new state of one entry
  // (attribute 2) and a 16-byte buffer for the previous state. Every result is ignored; the
  // token is closed again.
  void EnableShutdownPrivilege();

 private:
  Win32PowerCalls& calls_;
};

}  // namespace kelvane
