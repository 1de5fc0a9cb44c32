// The reboot's Windows calls: their exact arguments through a recording table, and the real
// version and privilege calls (Wine's, under Wine). ExitWindowsEx itself is never really
// called here.
#include "platform/win32/win32_power.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/mod_shut_down.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

class RecordingCalls final : public Win32PowerCalls {
 public:
  int32_t GetVersionPlatformId(uint32_t size) override {
    log.push_back("GetVersionExA size=" + std::to_string(size));
    return platformId;
  }
  void* GetCurrentProcess() override {
    log.push_back("GetCurrentProcess");
    return process;
  }
  bool OpenProcessToken(void* processHandle, uint32_t access, void** token) override {
    log.push_back(std::string("OpenProcessToken own=") + (processHandle == process ? "yes" : "no") +
                  " access=" + std::to_string(access));
    *token = this->token;
    return true;
  }
  // A null system name is logged as (null), so it can be told from an empty string. The LUID has
  // different halves, high 7 and low 0x13, so the later log line "7:19" shows that both were
  // carried over in the right order.
  bool LookupPrivilege(const char* system, const char* name, uint64_t* luid) override {
    log.push_back(std::string("LookupPrivilegeValueA system=\"") + (system ? system : "(null)") +
                  "\" name=" + name);
    *luid = 0x0000000700000013ull;
    return true;
  }
  bool AdjustTokenPrivileges(void* tokenHandle, bool disableAll, const void* newState,
                             uint32_t bufferLength, void* previousState,
                             uint32_t* returnLength) override {
    // The caller's structure is read during the call, since the pointer need not be valid
    // afterwards. Only Privileges[0] is logged; the count beside it shows whether there were more.
    const auto* state = static_cast<const TOKEN_PRIVILEGES*>(newState);
    log.push_back(
        "AdjustTokenPrivileges token=" + std::string(tokenHandle == token ? "ours" : "other") +
        " disableAll=" + (disableAll ? "1" : "0") +
        " count=" + std::to_string(state->PrivilegeCount) +
        " luid=" + std::to_string(state->Privileges[0].Luid.HighPart) + ":" +
        std::to_string(state->Privileges[0].Luid.LowPart) +
        " attributes=" + std::to_string(state->Privileges[0].Attributes) +
        " length=" + std::to_string(bufferLength) + " previous=" + (previousState ? "yes" : "no") +
        " returnLength=" + (returnLength ? "yes" : "no"));
    return true;
  }
  bool CloseHandle(void* handle) override {
    log.push_back(std::string("CloseHandle ") + (handle == token ? "token" : "other"));
    return true;
  }
  bool ExitWindowsEx(uint32_t flags, uint32_t reason) override {
    log.push_back("ExitWindowsEx flags=" + std::to_string(flags) +
                  " reserved=" + std::to_string(reason));
    return exitAccepted;
  }
  bool SetSuspendState(bool hibernate, bool force, bool wakeupEventsDisabled) override {
    log.push_back(std::string("SetSuspendState hibernate=") + (hibernate ? "1" : "0") +
                  " force=" + (force ? "1" : "0") + " wakeupDisabled=" +
                  (wakeupEventsDisabled ? "1" : "0"));
    return true;
  }
  // A fixed code, so that a refused call has a known error text.
  uint32_t LastError() override { return 5; }

  // Set to false to play a system that refuses the shutdown.
  bool exitAccepted = true;
  // 2 is VER_PLATFORM_WIN32_NT; a test sets 1 for the Windows 95 family, which has no privileges
  // to enable.
  int32_t platformId = 2;
  // Made-up handles that are only compared, never used. They differ, so a mix-up of process and
  // token shows in the log as "no" or "other".
  void* process = reinterpret_cast<void*>(0x111);
  void* token = reinterpret_cast<void*>(0x222);
  std::vector<std::string> log;
};

TEST(Win32PowerTest, AForcedRebootOnNtEnablesThePrivilegeWithTheSpecifiedArguments) {
  RecordingCalls calls;
  Win32Power power(calls);
  modShutDown::RebootSystem(power, true);
  // The numbers follow from the Windows headers: 148 is the size of OSVERSIONINFOA, access 40 is
  // TOKEN_ADJUST_PRIVILEGES (32) plus TOKEN_QUERY (8), attributes 2 is SE_PRIVILEGE_ENABLED,
  // length 16 is one TOKEN_PRIVILEGES, and flags 6 is EWX_REBOOT (2) plus EWX_FORCE (4). Comparing
  // the whole log also fixes the order: the privilege comes before the exit call.
  EXPECT_EQ(calls.log, (std::vector<std::string>{
                           "GetVersionExA size=148",
                           "GetCurrentProcess",
                           "OpenProcessToken own=yes access=40",
                           "LookupPrivilegeValueA system=\"\" name=SeShutdownPrivilege",
                           "AdjustTokenPrivileges token=ours disableAll=0 count=1 luid=7:19 "
                           "attributes=2 length=16 previous=yes returnLength=yes",
                           "CloseHandle token",
                           "ExitWindowsEx flags=6 reserved=0",
                       }));
}

TEST(Win32PowerTest, OffNtTheRebootIsAskedDirectlyAndUnforcedUsesFlags2) {
  RecordingCalls calls;
  calls.platformId = 1;
  Win32Power power(calls);
  modShutDown::RebootSystem(power, true);
  EXPECT_EQ(calls.log, (std::vector<std::string>{"GetVersionExA size=148",
                                                 "ExitWindowsEx flags=6 reserved=0"}));
  // Without this the entries of the forced reboot would stay in the log. From here just the last
  // entry is checked, as the privilege steps are covered by the test above.
  calls.log.clear();
  calls.platformId = 2;
  modShutDown::RebootSystem(power, false);
  EXPECT_EQ(calls.log.back(), "ExitWindowsEx flags=2 reserved=0");
}

// The clean requests never carry EWX_FORCE (4); off and reboot enable the privilege first
// and give a planned reason; suspend neither hibernates nor forces.
TEST(Win32PowerTest, CleanPowerRequestsAreUnforced) {
  // The sum is 0x80000000, logged as the unsigned decimal 2147483648.
  const std::string reason = std::to_string(SHTDN_REASON_MAJOR_OTHER | SHTDN_REASON_FLAG_PLANNED);
  const struct {
    PowerAction action;
    std::string lastCall;
  } cases[] = {
      {PowerAction::Off, "ExitWindowsEx flags=8 reserved=" + reason},
      {PowerAction::Reboot, "ExitWindowsEx flags=2 reserved=" + reason},
      {PowerAction::Suspend, "SetSuspendState hibernate=0 force=0 wakeupDisabled=0"},
  };
  for (const auto& c : cases) {
    RecordingCalls calls;
    Win32Power power(calls);
    EXPECT_EQ(power.RequestPowerAction(c.action), "");
    // Stops the test here on an empty log, because back() on an empty vector is undefined.
    ASSERT_FALSE(calls.log.empty());
    EXPECT_EQ(calls.log.back(), c.lastCall);
    const bool privileged = c.action != PowerAction::Suspend;
    // Closing the token ends the privilege steps, so it must stand directly before the exit call.
    // The size test comes first because size() - 2 would wrap around for the single entry that
    // suspend leaves.
    EXPECT_EQ(calls.log.size() > 1 && calls.log[calls.log.size() - 2] == "CloseHandle token",
              privileged)
        << c.lastCall;
  }
}

TEST(Win32PowerTest, ARefusedPowerOffGivesTheErrorCode) {
  RecordingCalls calls;
  calls.exitAccepted = false;
  Win32Power power(calls);
  EXPECT_EQ(power.RequestPowerAction(PowerAction::Off), "error 5");
}

TEST(Win32PowerTest, TheRealSystemIsNtAndGrantsTheShutdownPrivilege) {
  // Built without a recorder, so this one reaches the real Windows calls. It changes the
  // privileges of the test process but asks for no shutdown.
  Win32Power power;
  EXPECT_TRUE(power.IsWinNT());
  power.EnableShutdownPrivilege();
  // The privilege is now enabled in the own token.
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  PRIVILEGE_SET required{};
  required.PrivilegeCount = 1;
  required.Control = PRIVILEGE_SET_ALL_NECESSARY;
  ASSERT_TRUE(LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &required.Privilege[0].Luid));
  BOOL held = FALSE;
  ASSERT_TRUE(PrivilegeCheck(token, &required, &held));
  // PrivilegeCheck wants the privilege enabled, not merely present in the token, so this fails if
  // the enabling step did nothing.
  EXPECT_TRUE(held);
  CloseHandle(token);
}

}  // namespace
}  // namespace kelvane
