// The control channel's named pipe: the waiting thread, the clients' threads and the asking
// side.
#include "platform/win32/win32_control_pipe.h"

#include "platform/win32/windows_api.h"

#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/common/control_lines.h"

namespace kelvane {
namespace {

std::string SystemMessage(const std::string& what, DWORD code) {
  return what + " (Windows error " + std::to_string(code) + ")";
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The user a process runs as, from its token; empty when it cannot be read.
std::vector<BYTE> TokenUserOf(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  std::vector<BYTE> sid;
  if (size > 0 && GetTokenInformation(token, TokenUser, info.data(), size, &size)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
    sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + GetLengthSid(user));
  }
  CloseHandle(token);
  return sid;
}

// An event for one overlapped operation, closed with it.
struct Overlapped {
  Overlapped() { io.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
  ~Overlapped() { CloseHandle(io.hEvent); }
  Overlapped(const Overlapped&) = delete;
  Overlapped& operator=(const Overlapped&) = delete;
  OVERLAPPED io{};
};

// Waits for an overlapped operation on `handle` that `started` (its call's result) began.
// True with *bytes once it has completed; false when it failed, `stop` was set or
// `timeoutMs` passed, and then nothing of it is still running.
bool Finish(HANDLE handle, Overlapped& op, BOOL started, HANDLE stop, DWORD timeoutMs,
            DWORD* bytes) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  HANDLE waits[2] = {op.io.hEvent, stop};
  const DWORD woke = WaitForMultipleObjects(stop != nullptr ? 2 : 1, waits, FALSE, timeoutMs);
  if (woke != WAIT_OBJECT_0) {
    CancelIo(handle);
    GetOverlappedResult(handle, &op.io, bytes, TRUE);
    return false;
  }
  return GetOverlappedResult(handle, &op.io, bytes, FALSE) != 0;
}

bool WriteAll(HANDLE pipe, const std::string& text, HANDLE stop, DWORD timeoutMs) {
  size_t written = 0;
  while (written < text.size()) {
    Overlapped op;
    DWORD n = 0;
    BOOL started = WriteFile(pipe, text.data() + written, static_cast<DWORD>(text.size() - written),
                             nullptr, &op.io);
    if (!Finish(pipe, op, started, stop, timeoutMs, &n) || n == 0) return false;
    written += n;
  }
  return true;
}

// One answer to come from the user-interface thread.
struct AnswerSlot {
  AnswerSlot() : ready(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~AnswerSlot() { CloseHandle(ready); }
  AnswerSlot(const AnswerSlot&) = delete;
  AnswerSlot& operator=(const AnswerSlot&) = delete;
  std::mutex mutex;
  std::string text;
  HANDLE ready;
};

// How long an answer may take to be written to a client that does not read it.
constexpr DWORD kWriteMs = 5'000;

}  // namespace

struct Win32ControlPipe::Shared {
  HANDLE stop = nullptr;                 // set by Stop
  std::vector<BYTE> self;                // this program's user
  PSECURITY_DESCRIPTOR security = nullptr;
  struct ClientThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<ClientThread> clients;     // the acceptor's alone

  ~Shared() {
    if (stop != nullptr) CloseHandle(stop);
    if (security != nullptr) LocalFree(security);
  }

  // A new instance of the pipe, or INVALID_HANDLE_VALUE with GetLastError.
  HANDLE MakeInstance(const std::string& name, bool first) const {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security, FALSE};
    DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
    if (first) openMode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
    return CreateNamedPipeA(name.c_str(), openMode,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, &attributes);
  }

  // Joins the client threads that have ended; how many still run.
  size_t Reap() {
    for (auto it = clients.begin(); it != clients.end();) {
      if (*it->done) {
        it->thread.join();
        it = clients.erase(it);
      } else {
        ++it;
      }
    }
    return clients.size();
  }
};

namespace {

// Whether the process at the other end of `pipe` runs as `self`.
bool SameUser(HANDLE pipe, const std::vector<BYTE>& self) {
  ULONG pid = 0;
  if (!GetNamedPipeClientProcessId(pipe, &pid)) return false;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return false;
  std::vector<BYTE> user = TokenUserOf(process);
  CloseHandle(process);
  return !user.empty() && user.size() == self.size() &&
         EqualSid(const_cast<BYTE*>(user.data()), const_cast<BYTE*>(self.data()));
}

// Serves one connected client until it goes, falls silent too long or the channel stops.
void ServeClient(HANDLE pipe, const std::shared_ptr<Win32ControlPipe::Shared>& shared, Pump& pump,
                 const ControlRequestHandler& onRequest) {
  const HANDLE stop = shared->stop;
  if (!SameUser(pipe, shared->self)) {
    WriteAll(pipe, "error permission denied: this Kelvane takes requests from its own user only\n",
             stop, kWriteMs);
    return;
  }
  ControlLines lines;
  for (;;) {
    std::optional<std::string> request = lines.Next();
    if (lines.TooLong()) {
      WriteAll(pipe, ControlTooLongAnswer() + "\n", stop, kWriteMs);
      return;
    }
    if (request) {
      auto slot = std::make_shared<AnswerSlot>();
      ControlAnswer answer = [slot](const std::string& text) {
        std::lock_guard<std::mutex> lock(slot->mutex);
        slot->text = text;
        SetEvent(slot->ready);
      };
      pump.Post([onRequest, text = std::move(*request), answer] { onRequest(text, answer); });
      HANDLE waits[2] = {slot->ready, stop};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
      std::string text;
      {
        std::lock_guard<std::mutex> lock(slot->mutex);
        text = slot->text;
      }
      if (!WriteAll(pipe, text + "\n", stop, kWriteMs)) return;
      continue;
    }
    char buffer[4096];
    Overlapped op;
    DWORD n = 0;
    BOOL started = ReadFile(pipe, buffer, sizeof buffer, nullptr, &op.io);
    // Gone, silent too long, or stopping: a request cut short is dropped.
    if (!Finish(pipe, op, started, stop, kControlIdleMs, &n) || n == 0) return;
    lines.Add(buffer, n);
  }
}

void Accept(HANDLE first, const std::string& name,
            const std::shared_ptr<Win32ControlPipe::Shared>& shared, Pump& pump,
            const ControlRequestHandler& onRequest) {
  HANDLE pipe = first;
  while (pipe != INVALID_HANDLE_VALUE) {
    Overlapped op;
    DWORD unused = 0;
    BOOL connected = ConnectNamedPipe(pipe, &op.io);
    if (!connected && GetLastError() == ERROR_PIPE_CONNECTED) {
      connected = TRUE;  // the client came between making the instance and this call
    } else {
      connected = Finish(pipe, op, connected, shared->stop, INFINITE, &unused);
    }
    if (WaitForSingleObject(shared->stop, 0) == WAIT_OBJECT_0) {
      CloseHandle(pipe);
      break;
    }
    // The next instance first, so that a client always finds one waiting or busy.
    HANDLE next = shared->MakeInstance(name, false);
    if (!connected) {
      CloseHandle(pipe);
    } else if (shared->Reap() >= static_cast<size_t>(kControlMaxClients)) {
      WriteAll(pipe, "error busy: " + std::to_string(kControlMaxClients) +
                         " clients are connected already\n", shared->stop, kWriteMs);
      CloseHandle(pipe);
    } else {
      auto done = std::make_shared<std::atomic<bool>>(false);
      std::thread thread([pipe, shared, &pump, onRequest, done] {
        ServeClient(pipe, shared, pump, onRequest);
        CloseHandle(pipe);  // unread answers stay readable until the client closes its end
        *done = true;
      });
      shared->clients.push_back({std::move(thread), done});
    }
    // Out of instances for a moment (out of memory): try again shortly.
    while (next == INVALID_HANDLE_VALUE &&
           WaitForSingleObject(shared->stop, 100) == WAIT_TIMEOUT) {
      next = shared->MakeInstance(name, false);
    }
    pipe = next;
  }
  for (auto& client : shared->clients) client.thread.join();
  shared->clients.clear();
}

}  // namespace

std::string ControlPipeName(std::string* error) {
  char user[257];
  DWORD size = sizeof user;
  if (!GetUserNameA(user, &size)) {
    *error = SystemMessage("cannot read this user's name for the control pipe", GetLastError());
    return "";
  }
  return std::string("\\\\.\\pipe\\kelvane-") + user;
}

Win32ControlPipe::Win32ControlPipe(Pump& pump, std::string name)
    : pump_(pump), name_(std::move(name)) {}

Win32ControlPipe::~Win32ControlPipe() { Stop(); }

bool Win32ControlPipe::Start(ControlRequestHandler onRequest, std::string* error) {
  std::string unused;
  if (error == nullptr) error = &unused;
  if (acceptor_.joinable()) {
    *error = "the control channel is already served";
    return false;
  }
  auto shared = std::make_shared<Shared>();
  shared->self = TokenUserOf(GetCurrentProcess());
  char* sid = nullptr;
  if (shared->self.empty() || !ConvertSidToStringSidA(shared->self.data(), &sid)) {
    *error = SystemMessage("cannot read this program's user for the control pipe", GetLastError());
    return false;
  }
  // Protected from inherited entries: this user alone may open the pipe, for anything.
  const std::string descriptor = std::string("D:P(A;;GA;;;") + sid + ")";
  LocalFree(sid);
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(descriptor.c_str(), SDDL_REVISION_1,
                                                            &shared->security, nullptr)) {
    *error = SystemMessage("cannot make the control pipe's security", GetLastError());
    return false;
  }
  // Someone serves the name already when it can be opened, or when all its instances are
  // taken. The first-instance flag below says the same, where the system enforces it.
  HANDLE probe = CreateFileA(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  const DWORD probed = probe == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  if (probe != INVALID_HANDLE_VALUE) CloseHandle(probe);
  if (probed == ERROR_SUCCESS || probed == ERROR_PIPE_BUSY) {
    *error = "another Kelvane of this user serves " + name_ + " already";
    return false;
  }
  if (probed != ERROR_FILE_NOT_FOUND) {
    *error = SystemMessage(name_ + " is held by a program that this user may not reach", probed);
    return false;
  }
  shared->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (shared->stop == nullptr) {
    *error = SystemMessage("cannot make the control pipe's stop event", GetLastError());
    return false;
  }
  HANDLE first = shared->MakeInstance(name_, true);
  if (first == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    *error = code == ERROR_ACCESS_DENIED || code == ERROR_PIPE_BUSY
                 ? "another Kelvane of this user serves " + name_ + " already"
                 : SystemMessage("cannot serve the control pipe " + name_, code);
    return false;
  }
  shared_ = shared;
  Pump& pump = pump_;
  acceptor_ = std::thread([first, name = name_, shared, &pump, onRequest = std::move(onRequest)] {
    Accept(first, name, shared, pump, onRequest);
  });
  return true;
}

void Win32ControlPipe::Stop() {
  if (!acceptor_.joinable()) return;
  SetEvent(shared_->stop);
  acceptor_.join();
  shared_.reset();
}

ControlReply Win32ControlClient::Ask(const std::string& request) {
  ControlReply reply;
  const int64_t deadline = NowMs() + timeoutMs_;
  auto left = [deadline] { return static_cast<DWORD>(std::max<int64_t>(deadline - NowMs(), 0)); };
  HANDLE pipe = INVALID_HANDLE_VALUE;
  for (;;) {
    pipe = CreateFileA(name_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) break;
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) {
      reply.kind = ControlReply::Kind::kNoKelvane;
      reply.text = "no Kelvane is running for this user (nothing serves " + name_ + ")";
      return reply;
    }
    if (code != ERROR_PIPE_BUSY || left() == 0) {
      reply.text = SystemMessage("cannot reach the running Kelvane at " + name_, code);
      return reply;
    }
    // Every instance is taken for the moment: wait for one, then try again.
    WaitNamedPipeA(name_.c_str(), std::min<DWORD>(left(), 1000));
  }
  std::string answer;
  if (!WriteAll(pipe, request + "\n", nullptr, left())) {
    reply.text = "cannot send the request to " + name_;
    CloseHandle(pipe);
    return reply;
  }
  while (answer.find('\n') == std::string::npos && answer.size() <= 64 * 1024) {
    char buffer[512];
    Overlapped op;
    DWORD n = 0;
    BOOL started = ReadFile(pipe, buffer, sizeof buffer, nullptr, &op.io);
    if (!Finish(pipe, op, started, nullptr, left(), &n) || n == 0) {
      reply.text = left() == 0 ? "no answer from the running Kelvane within " +
                                     std::to_string(timeoutMs_ / 1000) + " s"
                               : "the running Kelvane closed the connection without an answer";
      CloseHandle(pipe);
      return reply;
    }
    answer.append(buffer, n);
  }
  CloseHandle(pipe);
  reply.kind = ControlReply::Kind::kAnswered;
  reply.text = answer.substr(0, answer.find('\n'));
  return reply;
}

}  // namespace kelvane
