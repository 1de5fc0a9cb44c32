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
  choice.path = FindIniFile(places, [](const std::string& place) {
    std::error_code ignored;
    return std::filesystem::exists(place, ignored);
  });
  choice.problem = PosixFileSystem::ReadProblem(choice.path);
  if (choice.problem == std::strerror(ENOENT)) {
    choice.problem += "; nor is there one in";
    for (size_t i = 1; i < places.size(); ++i) choice.problem += (i > 1 ? " or " : " ") + places[i];
  }
  return choice;
}

}  // namespace kelvane
