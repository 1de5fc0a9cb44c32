// Reading and atomically replacing whole files with the Win32 file functions.
#include "platform/win32/win32_file_system.h"

#include <utility>

#include "platform/win32/win32_serial_port.h"
#include "platform/win32/windows_api.h"

namespace kelvane {
namespace {

// Reads, stamps, compares and writes files through Win32 handles that are closed on the way out,
// success or failure. Whole-file replacement fills a temporary neighbour through writer_, flushes
// and closes it, and then puts it under the target's name, so the target is not written in place.
// CreateForWriting instead hands its open handle to a Win32OutputFile, which writes straight into
// the target and closes it on destruction. Failure comes back as an empty optional, false or a
// null pointer, with text where the caller passes an error string.
bool WriteAll(void* file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so the size is capped at 1 MiB before it is narrowed.
    // 2,500,000 bytes go out as 1,048,576, 1,048,576 and 402,848.
    const DWORD chunk = bytes.size() > 1u << 20 ? 1u << 20 : static_cast<DWORD>(bytes.size());
    DWORD put = 0;
    // A write that succeeds but takes nothing would loop for ever, so it counts as failure. A
    // short write is fine: the rest goes in the next round.
    if (!WriteFile(file, bytes.data(), chunk, &put, nullptr) || put == 0) return false;
    bytes.remove_prefix(put);
  }
  return true;
}

}  // namespace

Win32FileSystem::Win32FileSystem() : writer_(WriteAll) {}

// The writer fills the temporary file of ReplaceFile. Files from CreateForWriting call WriteAll
// directly and do not see it.
Win32FileSystem::Win32FileSystem(ContentWriter writer) : writer_(std::move(writer)) {}

std::optional<std::string> Win32FileSystem::ReadFile(const std::string& path) {
  // Sharing for writing lets the open succeed while another handle, such as one from
  // CreateForWriting, is still writing the file.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  // CreateFileA also opens devices and pipes by name, where reading to the end could block, so
  // other handle types are turned away before the first read.
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(file);
    return std::nullopt;
  }
  std::string content;
  char chunk[16384];
  for (;;) {
    DWORD got = 0;
    // An error midway drops what was read so far; a caller never gets part of a file. An empty
    // file gives an empty string, not nullopt.
    if (!::ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      CloseHandle(file);
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(chunk, got);
  }
  CloseHandle(file);
  return content;
}

std::optional<FileStamp> Win32FileSystem::Stamp(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::nullopt;
  }
  FileStamp stamp;
  // Widened before the shift, since a 32-bit value cannot be shifted by 32. High 1 and low 5 give
  // 4,294,967,301.
  stamp.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  stamp.modifiedNs = static_cast<int64_t>(
      ((uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime) *
      100);
  return stamp;
}

// True for folders too, unlike Stamp, which gives nothing for them.
bool Win32FileSystem::Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Win32FileSystem::ReplaceFile(const std::string& path, std::string_view bytes) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
  if (replacing && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
    return false;
  }
  // A name of our own beside the file, created new.
  std::string temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
    // For process 1234 the first try for a.ini is a.ini.1234.0.new. CREATE_NEW refuses a name
    // already taken, and the next number is tried; another error, such as a missing folder, ends
    // the search at once.
    temp = path + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(attempt) +
           ".new";
    file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return false;
    }
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = writer_(file, bytes) && FlushFileBuffers(file);
  // CloseHandle stands first so that it runs even when writing failed. The handle shares nothing,
  // so it must be closed before the file can be moved.
  ok = CloseHandle(file) && ok;
  if (ok) {
    if (replacing) {
      ok = ::ReplaceFileA(path.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                          nullptr, nullptr) != FALSE;
      // ReplaceFileA keeps the attributes on Windows; Wine's does not, so they are set again.
      if (ok) SetFileAttributesA(path.c_str(), attributes);
    } else {
      // Without MOVEFILE_REPLACE_EXISTING the move fails if a file of that name has appeared since
      // the attributes were read.
      ok = MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
    }
  }
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
}

std::string Win32FileSystem::ReadProblem(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Win32ErrorText(GetLastError());
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder, not a regular file";
  // Opened with the same access and sharing as ReadFile, so a refusal here has the same cause. No
  // content is read.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Win32ErrorText(GetLastError());
  const bool disk = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return disk ? "" : "it is a device, not a regular file";
}

namespace {

class Win32OutputFile : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE file) : file_(file) {}
  // The close result is dropped, so a caller that must know the data reached the disk calls Sync
  // first.
  ~Win32OutputFile() override { CloseHandle(file_); }

  bool Write(std::string_view bytes, std::string* error) override {
    if (WriteAll(file_, bytes)) return true;
    *error = Win32ErrorText(GetLastError());
    return false;
  }

  bool Sync(std::string* error) override {
    // A device (NUL, a console) has nothing to put on a disk.
    if (GetFileType(file_) != FILE_TYPE_DISK || FlushFileBuffers(file_)) return true;
    *error = Win32ErrorText(GetLastError());
    return false;
  }

 private:
  HANDLE file_;
};

// The volume and index that tell a file from every other, or false.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
  // Asking for attributes alone and sharing everything opens files that others hold open; the
  // backup flag is what lets a folder be opened.
  HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(file, info) != FALSE;
  CloseHandle(file);
  return ok;
}

}  // namespace

std::unique_ptr<OutputFile> Win32FileSystem::CreateForWriting(const std::string& path,
                                                              std::string* error) {
  // CREATE_ALWAYS empties an existing file at once, so the old content is gone even if later
  // writes fail. Others may read meanwhile but not write.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = Win32ErrorText(GetLastError());
    return nullptr;
  }
  return std::make_unique<Win32OutputFile>(file);
}

// Two hard links to one file match although their paths differ. A path that cannot be opened
// matches nothing, not even itself.
bool Win32FileSystem::SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION first{}, second{};
  return FileIdentity(a, &first) && FileIdentity(b, &second) &&
         first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

}  // namespace kelvane
