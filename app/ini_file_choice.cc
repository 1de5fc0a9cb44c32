// Choosing the INI file, on the real file system.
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
std::string InAnyCase(const std::string& place) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (fs::exists(place, error)) return place;
  const fs::path folder = fs::path(place).parent_path();
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  const std::string name = NameInAnyCase(names, fs::path(place).filename().string());
  return name.empty() ? place : (folder / name).string();
}

}  // namespace

IniChoice ChooseIniFile(const CommandLine& line) {
  const std::string named =
      line.iniPath.empty() ? std::string()
                           : std::filesystem::absolute(line.iniPath).lexically_normal().string();
  PosixProcess process;
  std::vector<std::string> places;
  for (const std::string& place :
       IniSearchPath(process.ProgramFolder(), Env("XDG_CONFIG_HOME"), Env("HOME"))) {
    places.push_back(InAnyCase(place));
  }
  return ChooseIniFile(
      named, places,
      [](const std::string& place) {
        std::error_code ignored;
        return std::filesystem::exists(place, ignored);
      },
      PosixFileSystem::ReadProblem);
}

}  // namespace kelvane
