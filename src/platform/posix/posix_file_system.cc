// Reading and atomically replacing whole files with open/read/write/fsync/rename.
#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kelvane {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// What a file that is not a regular one is, for the user.
std::string NotRegular(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a regular file";
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

// The regular file at `path` opened for reading, or -1 with *problem. Non-blocking, so that
// a FIFO put there after the type was looked at cannot hang the open either.
int OpenRegular(const std::string& path, std::string* problem) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    *problem = std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    *problem = NotRegular(info.st_mode);
    return -1;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *problem = std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *problem = NotRegular(info.st_mode);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

PosixFileSystem::PosixFileSystem() : writer_(WriteAll) {}

PosixFileSystem::PosixFileSystem(ContentWriter writer) : writer_(std::move(writer)) {}

std::string PosixFileSystem::ReadProblem(const std::string& path) {
  std::string problem;
  int fd = OpenRegular(path, &problem);
  if (fd >= 0) ::close(fd);
  return problem;
}

std::optional<std::string> PosixFileSystem::ReadFile(const std::string& path) {
  std::string problem;
  int fd = OpenRegular(path, &problem);
  if (fd < 0) return std::nullopt;
  std::string content;
  char chunk[16384];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return content;
}

std::optional<FileStamp> PosixFileSystem::Stamp(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileStamp stamp;
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.modifiedNs = int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.identity = (static_cast<uint64_t>(info.st_dev) << 40) ^ static_cast<uint64_t>(info.st_ino);
  return stamp;
}

std::vector<std::string> PosixFileSystem::FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

bool PosixFileSystem::Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool PosixFileSystem::ReplaceFile(const std::string& path, std::string_view bytes) {
  std::string target = path;
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return false;
    target = resolved;
  }
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  bool replacing = ::stat(target.c_str(), &info) == 0;
  if (replacing && !S_ISREG(info.st_mode)) return false;

  // A name of our own beside the file; created new, so the file's folder and umask apply.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = folder + "." + base + "." + std::to_string(::getpid()) + "." +
           std::to_string(attempt) + ".new";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  if (replacing) {
    // The new file takes the old one's permissions and, where allowed, its owner.
    ok = ::fchmod(fd, info.st_mode & 07777) == 0;
    if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
      // Only the owner can be kept by a privileged process; the permissions still are.
    }
  }
  ok = ok && writer_(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

namespace {

class PosixOutputFile : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override { ::close(fd_); }

  bool Write(std::string_view bytes, std::string* error) override {
    while (!bytes.empty()) {
      ssize_t put = ::write(fd_, bytes.data(), bytes.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        *error = std::strerror(put < 0 ? errno : ENOSPC);
        return false;
      }
      bytes.remove_prefix(static_cast<size_t>(put));
    }
    return true;
  }

  bool Sync(std::string* error) override {
    // A device or a pipe (/dev/stdout) has nothing to put on a disk.
    if (::fdatasync(fd_) == 0 || errno == EINVAL || errno == EROFS) return true;
    *error = std::strerror(errno);
    return false;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<OutputFile> PosixFileSystem::CreateForWriting(const std::string& path,
                                                              std::string* error) {
  // Opened without blocking, so that a FIFO with no reader is an error rather than a hang;
  // written blocking, so that a slow reader of a pipe is waited for rather than a failure.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *error = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixOutputFile>(fd);
}

bool PosixFileSystem::SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace kelvane
