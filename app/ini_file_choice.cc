// Choosing the INI file, on the real file system.
#include "ini_file_choice.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_process.h"
#include "program/ini_search.h"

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
  IniChoice choice;
  if (!line.iniPath.empty()) {
    choice.path = std::filesystem::absolute(line.iniPath).lexically_normal().string();
    choice.problem = PosixFileSystem::ReadProblem(choice.path);
    return choice;
  }
  PosixProcess process;
  std::vector<std::string> places = IniSearchPath(process.ProgramFolder(), Env("XDG_CONFIG_HOME"), Env("HOME"));
  std::vector<std::string> found;
  for (const std::string& place : places) found.push_back(InAnyCase(place));
  choice.path = FindIniFile(found, [](const std::string& place) {
    std::error_code ignored;
    return std::filesystem::exists(place, ignored);
  });
  choice.problem = PosixFileSystem::ReadProblem(choice.path);
  if (choice.problem == std::strerror(ENOENT)) choice.problem = NotFoundReason(places, choice.problem);
  return choice;
}

}  // namespace kelvane
