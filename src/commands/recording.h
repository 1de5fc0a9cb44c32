// The monitor's recording (kelvane --monitor --record FILE): the replay text written through
// to the file as it comes, and made durable at least once a second, so that a car PC that
// loses its power keeps all but the last second of it. The first failure to write is kept
// with the file's name and the system's reason, and nothing more is written after it.
#pragma once
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "platform/file_system.h"

namespace kelvane {

class Recording {
 public:
  // The file at `path`, created or emptied; null with *error ("cannot write the recording
  // PATH: REASON") when it cannot be. A recording that would overwrite `iniPath` (the same
  // file, by any path or link) is refused before anything is touched.
  static std::unique_ptr<Recording> Create(FileSystem& files, const std::string& path,
                                           const std::string& iniPath, std::string* error);

  // Where the text goes; each flush of it writes to the file.
  std::ostream& Stream() { return stream_; }

  // Writes what the stream holds and puts what was written since the last sync on the disk.
  // False once anything failed.
  bool Sync();

  // The first failure, "cannot write the recording PATH: REASON"; empty while none.
  const std::string& Error() const { return buffer_.error; }

 private:
  Recording(std::unique_ptr<OutputFile> file, std::string path);

  // Hands each flush to the file; after a failure it takes nothing more.
  struct WriteThrough : std::streambuf {
    OutputFile* file = nullptr;
    std::string path;
    std::string pending;
    std::string error;
    bool unsynced = false;

    bool Fail(const std::string& reason);
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;
  };

  std::unique_ptr<OutputFile> file_;
  WriteThrough buffer_;
  std::ostream stream_{&buffer_};
};

}  // namespace kelvane
