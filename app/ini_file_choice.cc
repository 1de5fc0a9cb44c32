// Choosing the INI file, through the POSIX file system.
#include "ini_file_choice.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process.h"
#include "commands/ini_search.h"

namespace kelvane {
namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The file at `place` with its name in any letter case (kelvane.ini, Kelvane.ini); `place`
// itself when there is none.
std::string InAnyCase(PosixFileSystem& files, const std::string& place) {
  if (files.Exists(place)) return place;
  const std::filesystem::path folder = std::filesystem::path(place).parent_path();
  const std::string name = NameInAnyCase(PosixFileSystem::FolderNames(folder.string()),
                                         std::filesystem::path(place).filename().string());
  return name.empty() ? place : (folder / name).string();
}

}  // namespace

IniChoice ChooseIniFile(const CommandLine& line) {
  const std::string named =
      line.iniPath.empty() ? std::string()
                           : std::filesystem::absolute(line.iniPath).lexically_normal().string();
  PosixProcess process;
  PosixFileSystem files;
  std::vector<std::string> places;
  for (const std::string& place :
       IniSearchPath(process.ProgramFolder(), Env("XDG_CONFIG_HOME"), Env("HOME"))) {
    places.push_back(InAnyCase(files, place));
  }
  return ChooseIniFile(
      named, places, [&files](const std::string& place) { return files.Exists(place); },
      PosixFileSystem::ReadProblem);
}

}  // namespace kelvane
