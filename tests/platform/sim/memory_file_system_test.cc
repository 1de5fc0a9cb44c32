// The files held in memory keep the rules of every file system, so that what the core's
// tests see of them is what a disk would do.
#include "platform/sim/memory_file_system.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/contract/file_system_contract.h"

namespace kelvane {
namespace {

class MemoryFolder : public FileSystemFolder {
 public:
  MemoryFolder() { files_.AddFolder(kFolder); }

  FileSystem& files() override { return files_; }
  void FailWritesHalfway(bool fail) override { files_.FailReplacements(fail); }
  std::string Folder() const override { return kFolder; }
  char Separator() const override { return '/'; }
  void Put(const std::string& path, const std::string& bytes) override { files_.Put(path, bytes); }
  void ReplaceFromOutside(const std::string& path, const std::string& bytes) override {
    files_.Put(path, bytes);
  }
  void MakeFolder(const std::string& path) override {
    files_.AddFolder(path);
    folders_.push_back(path);
  }
  // The files and the folders made in the folder, as a listing of it would show them.
  std::vector<std::string> Names() const override {
    std::vector<std::string> names;
    for (const std::string& path : files_.Paths()) names.push_back(path.substr(kFolder.size() + 1));
    for (const std::string& path : folders_) names.push_back(path.substr(kFolder.size() + 1));
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string NoFolderError() const override { return "No such file or directory"; }

 private:
  const std::string kFolder = "/car";
  MemoryFileSystem files_;
  std::vector<std::string> folders_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Memory, FileSystemContract, MemoryFolder);

}  // namespace
}  // namespace kelvane
