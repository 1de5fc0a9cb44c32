// The monitor's recording over an OutputFile.
#include "commands/recording.h"

#include <utility>

namespace kelvane {

// Text put into the stream gathers in memory until a flush hands it to the file in one write, and
// Sync flushes before it asks the file to sync. A failed write or sync leaves its reason in the
// buffer, and from then on the buffer takes no text and Sync returns false.
std::unique_ptr<Recording> Recording::Create(FileSystem& files, const std::string& path,
                                             const std::string& iniPath, std::string* error) {
  if (!iniPath.empty() && files.SameFile(path, iniPath)) {
    *error = "cannot write the recording " + path + ": it is the INI file " + iniPath +
             "; name another file";
    return nullptr;
  }
  std::string reason;
  std::unique_ptr<OutputFile> file = files.CreateForWriting(path, &reason);
  if (!file) {
    *error = "cannot write the recording " + path + ": " + reason;
    return nullptr;
  }
  return std::unique_ptr<Recording>(new Recording(std::move(file), path));
}

Recording::Recording(std::unique_ptr<OutputFile> file, std::string path)
    : file_(std::move(file)) {
  // The buffer only borrows the file; file_ keeps it alive as long as the Recording.
  buffer_.file = file_.get();
  buffer_.path = std::move(path);
}

bool Recording::Sync() {
  stream_.flush();
  if (!buffer_.error.empty()) return false;
  // With nothing written since the last successful sync, the disk is left alone.
  if (!buffer_.unsynced) return true;
  std::string reason;
  if (!file_->Sync(&reason)) return buffer_.Fail(reason);
  buffer_.unsynced = false;
  return true;
}

bool Recording::WriteThrough::Fail(const std::string& reason) {
  // A later failure must not replace the first reason.
  if (error.empty()) error = "cannot write the recording " + path + ": " + reason;
  pending.clear();
  return false;
}

int Recording::WriteThrough::overflow(int c) {
  if (!error.empty()) return traits_type::eof();
  // No put area is ever set, so single characters arrive here one by one and join the same pending
  // text.
  if (c != traits_type::eof()) pending.push_back(static_cast<char>(c));
  return traits_type::not_eof(c);
}

std::streamsize Recording::WriteThrough::xsputn(const char* text, std::streamsize count) {
  if (!error.empty()) return 0;
  pending.append(text, static_cast<size_t>(count));
  return count;
}

int Recording::WriteThrough::sync() {
  if (!error.empty()) return -1;
  if (pending.empty()) return 0;
  std::string reason;
  unsynced = true;
  if (!file->Write(pending, &reason)) {
    Fail(reason);
    return -1;
  }
  pending.clear();
  return 0;
}

}  // namespace kelvane
