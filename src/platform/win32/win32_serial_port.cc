// The Windows serial port: opening and configuring the COM device, reading it on the
// user-interface thread, writes and the output lines.
#include "platform/win32/win32_serial_port.h"

#include <algorithm>
#include <chrono>

#include "platform/win32/serial_device_name.h"
#include "platform/win32/win32_modem_line_device.h"
#include "platform/win32/windows_api.h"

namespace kelvane {

std::string Win32ErrorText(unsigned long code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string result = length && text ? std::string(text, length) : std::string();
  if (text) LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  if (result.empty()) result = "error";
  return result + " (" + std::to_string(code) + ")";
}

bool MakeWin32LineMode(const LineSettings& line, int handshaking, Win32LineMode* mode,
                       std::string* error) {
  if (handshaking < 0 || handshaking > 3) {
    *error = "unsupported handshaking " + std::to_string(handshaking);
    return false;
  }
  Win32LineMode result;
  result.baudRate = static_cast<uint32_t>(line.baud);
  result.byteSize = static_cast<uint8_t>(line.dataBits);
  switch (line.parity) {
    case 'E':
      result.parity = EVENPARITY;
      break;
    case 'O':
      result.parity = ODDPARITY;
      break;
    case 'M':
      result.parity = MARKPARITY;
      break;
    case 'S':
      result.parity = SPACEPARITY;
      break;
    default:
      result.parity = NOPARITY;
      break;
  }
  result.stopBits = line.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  result.xonXoff = handshaking == 1 || handshaking == 3;
  result.outxCtsFlow = handshaking == 2 || handshaking == 3;
  result.rtsHandshake = result.outxCtsFlow;
  *mode = result;
  return true;
}

namespace {

bool ApplyLineMode(HANDLE port, const Win32LineMode& mode, std::string* error) {
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(port, &dcb)) {
    *error = "cannot read the line settings: " + Win32ErrorText(GetLastError());
    return false;
  }
  dcb.BaudRate = mode.baudRate;
  dcb.ByteSize = mode.byteSize;
  dcb.Parity = mode.parity;
  dcb.StopBits = mode.stopBits;
  dcb.fBinary = TRUE;
  // Parity is generated on output but not checked on input: a byte with a parity error is
  // delivered as received, and no error character replaces it.
  dcb.fParity = FALSE;
  dcb.fErrorChar = FALSE;
  // NUL bytes are dropped by the reader when asked, not by the driver: not every serial
  // layer (Wine's among them) honours fNull.
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;  // a line error must not stall reads and writes
  dcb.fOutxCtsFlow = mode.outxCtsFlow ? TRUE : FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = mode.rtsHandshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.fOutX = mode.xonXoff ? TRUE : FALSE;
  dcb.fInX = mode.xonXoff ? TRUE : FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  if (!SetCommState(port, &dcb)) {
    *error = "the device does not accept the line settings: " + Win32ErrorText(GetLastError());
    return false;
  }
  return true;
}

// Reads block until the first byte and return once the line has been quiet for a
// millisecond (or the buffer is full): no polling while the bus is silent, little delay after
// a byte. (The "return at once with what is there" setting, MAXDWORD with zero totals, would
// make an overlapped reader spin on Windows.) Writes are bounded by the port as well.
bool ApplyTimeouts(HANDLE port, std::string* error) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = 1;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  timeouts.WriteTotalTimeoutMultiplier = 2;
  timeouts.WriteTotalTimeoutConstant = 1000;
  if (!SetCommTimeouts(port, &timeouts)) {
    *error = "cannot set the timeouts: " + Win32ErrorText(GetLastError());
    return false;
  }
  return true;
}

}  // namespace

// One overlapped read: the OVERLAPPED and the buffer must stay where they are until the read
// has completed or been cancelled.
struct Win32SerialPort::PendingRead {
  OVERLAPPED overlapped{};
  HANDLE done = nullptr;  // manual-reset; ReadFile resets it, its completion sets it
  char buffer[4096];
};

Win32SerialPort::Win32SerialPort(Pump& pump) : core_(pump) {}

Win32SerialPort::~Win32SerialPort() { Close(); }

void Win32SerialPort::Configure(const SerialSettings& settings) { core_.Configure(settings); }

bool Win32SerialPort::IsConfigured() const { return core_.IsConfigured(); }

bool Win32SerialPort::IsOpen() const { return port_ != nullptr; }

bool Win32SerialPort::WatchingModemLines() const { return core_.WatchingModemLines(); }

bool Win32SerialPort::Open(std::string* error) {
  std::string unused;
  if (error == nullptr) error = &unused;
  if (IsOpen()) return true;
  const std::string path = DeviceName();
  LineSettings line;
  if (!core_.CheckOpen(path, &line, error)) return false;
  const SerialSettings& settings = core_.Settings();
  Win32LineMode mode;
  if (!MakeWin32LineMode(line, settings.handshaking, &mode, error)) return false;

  // The lock first: a second Kelvane must not disturb the settings of the first one's port.
  SetLastError(ERROR_SUCCESS);
  HANDLE lock = CreateMutexA(nullptr, FALSE, Win32SerialLockName(path).c_str());
  if (lock == nullptr) {
    *error = path + ": " + Win32ErrorText(GetLastError());
    return false;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(lock);
    *error = path + ": the port is in use";
    return false;
  }
  HANDLE port = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    CloseHandle(lock);
    *error = path + ": " +
             (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION
                  ? std::string("the port is in use")
                  : Win32ErrorText(code));
    return false;
  }
  auto fail = [&](const std::string& message) {
    *error = path + ": " + message;
    CloseHandle(port);
    CloseHandle(lock);
    return false;
  };
  if (GetFileType(port) != FILE_TYPE_CHAR) return fail("not a serial device");
  // The input queue is a floor: the port is read on the user-interface thread, so the
  // driver keeps what comes while that thread is held up (a message box's own loop).
  SetupComm(port, static_cast<DWORD>(std::max<int>(settings.inBufferSize, 65536)),
            static_cast<DWORD>(settings.outBufferSize > 0 ? settings.outBufferSize : 256));
  std::string lineError;
  if (!ApplyLineMode(port, mode, &lineError)) return fail(lineError);
  if (!ApplyTimeouts(port, &lineError)) return fail(lineError);
  // Bytes from before this opening are not part of its stream.
  PurgeComm(port, PURGE_RXCLEAR | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_TXABORT);

  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (done == nullptr) return fail(Win32ErrorText(GetLastError()));

  port_ = port;
  lock_ = lock;
  read_ = std::make_unique<PendingRead>();
  read_->done = done;
  std::string reason;
  if (!StartRead(&reason)) {
    Close();
    *error = path + ": " + reason;
    return false;
  }
  // WaitCommEvent needs an overlapped wait of its own, with no event the pump could share
  // with the read's.
  core_.BeginOpening(reinterpret_cast<ReadableHandle>(done), [this] { OnReadDone(); },
                     std::make_unique<Win32ModemLineDevice>(port));
  return true;
}

void Win32SerialPort::Close() {
  if (!IsOpen()) return;
  core_.EndOpening();
  // The read must be gone before its buffer is.
  DWORD count = 0;
  if (CancelIoEx(port_, &read_->overlapped) || GetLastError() != ERROR_NOT_FOUND) {
    GetOverlappedResult(port_, &read_->overlapped, &count, TRUE);
  }
  CloseHandle(read_->done);
  read_.reset();
  CloseHandle(port_);
  CloseHandle(lock_);
  port_ = lock_ = nullptr;
}

bool Win32SerialPort::StartRead(std::string* reason) {
  read_->overlapped = OVERLAPPED{};
  read_->overlapped.hEvent = read_->done;
  // Completed at once or pending, the completion sets the event and OnReadDone collects it.
  if (ReadFile(port_, read_->buffer, sizeof read_->buffer, nullptr, &read_->overlapped) ||
      GetLastError() == ERROR_IO_PENDING) {
    return true;
  }
  *reason = Win32ErrorText(GetLastError());
  return false;
}

void Win32SerialPort::OnReadDone() {
  // Every read that has completed, each started again at once, then one drain for them all.
  // A handler that closes or reopens the port does so after the reads.
  bool drain = false;
  std::string lost;
  // A device that never runs dry (a flood) is read in rounds; the event stays signalled, so
  // the next pass goes on with it.
  for (int reads = 0; reads < kReadsPerWake; ++reads) {
    DWORD count = 0;
    if (!GetOverlappedResult(port_, &read_->overlapped, &count, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) break;  // still under way
      lost = Win32ErrorText(GetLastError());
      break;
    }
    if (core_.Take(read_->buffer, count)) drain = true;
    if (!StartRead(&lost)) break;
    if (WaitForSingleObject(read_->done, 0) != WAIT_OBJECT_0) break;  // pending
  }
  core_.EndReadRound(lost, drain);
}

std::string Win32SerialPort::DeviceName() const {
  return core_.IsConfigured() ? DeviceNameFor(core_.Settings()) : std::string();
}

std::string Win32SerialPort::DeviceNameFor(const SerialSettings& settings) const {
  return Win32SerialDeviceName(settings);
}

std::string Win32SerialPort::DeviceProblem(const SerialSettings& settings) const {
  // A COM port cannot be judged without opening it: Windows keeps no file for it.
  if (Win32SerialDeviceName(settings).empty()) {
    return NoSerialDeviceText(settings.commPort);
  }
  return {};
}

bool Win32SerialPort::Write(const std::string& bytes) {
  if (!IsOpen() || core_.DeviceLost()) return false;
  if (bytes.empty()) return true;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (done == nullptr) return false;
  OVERLAPPED overlapped{};
  overlapped.hEvent = done;
  DWORD written = 0;
  BOOL ok = WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, &overlapped);
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    // Enough for the bytes to drain several times over at the line's speed, but bounded: a
    // stalled line must not hang the user-interface thread.
    const DWORD bound = static_cast<DWORD>(1000 + 2 * bytes.size());
    if (WaitForSingleObject(done, bound) != WAIT_OBJECT_0) CancelIoEx(port_, &overlapped);
    ok = GetOverlappedResult(port_, &overlapped, &written, TRUE);
  }
  CloseHandle(done);
  return ok && written == bytes.size();
}

bool Win32SerialPort::SetRts(bool high) { return core_.SetLine(ModemOutputLine::kRts, high); }

bool Win32SerialPort::SetDtr(bool high) { return core_.SetLine(ModemOutputLine::kDtr, high); }

void Win32SerialPort::SetOnEvent(std::function<void(const SerialEvent&)> onEvent) {
  core_.SetOnEvent(std::move(onEvent));
}

}  // namespace kelvane
