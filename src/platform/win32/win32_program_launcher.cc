/*
 * Starts child programs and reports their end through the pump's timer. Start keeps each process
 * handle with its callback in children_ and switches the timer on; each tick calls Reap, which
 * polls the handles, removes the ended ones and stops the timer once none is left. A failed start
 * is reported by Start's return value alone, and its callback is never called.
 */
#include "platform/win32/win32_program_launcher.h"

#include "platform/common/windows_command_line.h"
#include "platform/pump.h"
#include "platform/timer.h"
#include "platform/win32/config_text.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// The system's message for a Windows error code, without its trailing line break.
std::string ErrorText(DWORD code) {
  // The system allocates the text and stores its address here, hence the cast below and the
  // LocalFree.
  char* buffer = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
  std::string text = length > 0 && buffer ? std::string(buffer, length) : std::string();
  if (buffer) LocalFree(buffer);
  // The final full stop goes too: "Access is denied.\r\n" becomes "Access is denied".
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? "error " + std::to_string(code) : text;
}

}  // namespace

Win32ProgramLauncher::Win32ProgramLauncher(Pump& pump)
    : timer_(pump.CreateTimer("ProgramReaper")) {
  timer_->SetInterval(kReapIntervalMs);
  timer_->SetOnTick([this] { Reap(); });
}

Win32ProgramLauncher::~Win32ProgramLauncher() {
  // Closing a handle does not end its program, which runs on without its callback being called.
  for (const Child& child : children_) CloseHandle(child.process);
}

std::string Win32ProgramLauncher::Start(const std::vector<std::string>& words, OnEnd onEnd) {
  std::wstring line = ConfigTextToWide(WindowsCommandLine(words));

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nullInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr);
  HANDLE errorOutput = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE output = nullptr;
  if (errorOutput && errorOutput != INVALID_HANDLE_VALUE) {
    // The child can only use handles it inherits, so it gets an inheritable duplicate and the
    // program's own handle stays as it was.
    DuplicateHandle(GetCurrentProcess(), errorOutput, GetCurrentProcess(), &output, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullInput != INVALID_HANDLE_VALUE ? nullInput : nullptr;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION info{};
  // CreateProcessW may modify the command line, so it needs a writable buffer.
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &info);
  // Read before the CloseHandle calls, which could overwrite the error code.
  const DWORD error = started ? 0 : GetLastError();
  if (nullInput != INVALID_HANDLE_VALUE) CloseHandle(nullInput);
  if (output) CloseHandle(output);
  if (!started) return ErrorText(error);

  CloseHandle(info.hThread);
  children_.push_back(Child{info.hProcess, std::move(onEnd)});
  if (!timer_->Enabled()) timer_->SetEnabled(true);
  return "";
}

std::string Win32ProgramLauncher::Locate(const std::string& program) {
  const std::wstring name = ConfigTextToWide(program);
  wchar_t found[MAX_PATH];
  const DWORD length = SearchPathW(nullptr, name.c_str(), L".exe", MAX_PATH, found, nullptr);
  // A path that does not fit returns the needed size, so it counts as not found.
  if (length == 0 || length >= MAX_PATH) return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, found, static_cast<int>(length), nullptr, 0,
                                       nullptr, nullptr);
  std::string path(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, found, static_cast<int>(length), path.data(), size, nullptr,
                      nullptr);
  return path;
}

void Win32ProgramLauncher::Reap() {
  std::vector<std::pair<OnEnd, DWORD>> ended;
  for (size_t i = 0; i < children_.size();) {
    if (WaitForSingleObject(children_[i].process, 0) != WAIT_OBJECT_0) {
      ++i;
      continue;
    }
    DWORD code = 0;
    GetExitCodeProcess(children_[i].process, &code);
    CloseHandle(children_[i].process);
    ended.emplace_back(std::move(children_[i].onEnd), code);
    // The next child moves into slot i, so i stays.
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (children_.empty()) timer_->SetEnabled(false);
  // Callbacks run last because one may call Start, which changes children_ and may switch the
  // timer on again.
  for (auto& [onEnd, code] : ended) {
    if (onEnd) onEnd(code == 0 ? "" : "exit " + std::to_string(code));
  }
}

}  // namespace kelvane
