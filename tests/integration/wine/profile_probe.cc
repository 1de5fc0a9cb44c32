// A small Windows program that runs the INI case table against the real private-profile
// functions and prints each result in the shared text form. Run under Wine, it is the
// reference that the portable INI store is compared with.
//
// Usage: profile_probe CASES FIXTURE_FOLDER SCRATCH_FOLDER (Windows paths). Prints one line
// per case: the case's line number, a space, the result.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ini_cases.h"

namespace {

using kelvane::inicases::Case;

std::optional<std::string> ReadFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::string content;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
  std::fclose(file);
  return content;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

const char* Arg(const std::optional<std::string>& field) {
  return field ? field->c_str() : nullptr;
}

std::string RunCase(const Case& c, const std::string& fixtures, const std::string& scratch) {
  std::string path = scratch + "\\case_" + std::to_string(c.line) + ".ini";
  if (c.fixture == "~nodir") {
    path = scratch + "\\missing_folder\\case_" + std::to_string(c.line) + ".ini";
  } else if (c.fixture != "~") {
    auto bytes = ReadFile(fixtures + "\\" + c.fixture);
    if (!bytes) return "error: no fixture " + c.fixture;
    if (!WriteFile(path, *bytes)) return "error: cannot copy fixture";
  }

  if (!c.write) {
    // Guard bytes after the buffer reveal a reader that writes past the size it was given.
    const uint32_t guard = 16;
    std::vector<char> buffer(c.size + guard, static_cast<char>(kelvane::inicases::kMarker));
    DWORD count = GetPrivateProfileStringA(Arg(c.section), Arg(c.key), Arg(c.text2),
                                           buffer.data(), c.size, path.c_str());
    for (uint32_t i = c.size; i < c.size + guard; ++i) {
      if (static_cast<unsigned char>(buffer[i]) != kelvane::inicases::kMarker) {
        return "error: wrote past the buffer";
      }
    }
    return kelvane::inicases::FormatRead(count, buffer.data(), c.size);
  }

  BOOL ok = WritePrivateProfileStringA(c.section ? c.section->c_str() : nullptr, Arg(c.key),
                                       Arg(c.text2), path.c_str());
  // Flushes any cached profile to disk before the file is read back.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
  return kelvane::inicases::FormatWrite(ok != FALSE, ReadFile(path));
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 4) {
    std::fprintf(stderr, "usage: profile_probe CASES FIXTURE_FOLDER SCRATCH_FOLDER\n");
    return 2;
  }
  std::vector<Case> cases;
  std::string error;
  if (!kelvane::inicases::LoadCases(argv[1], &cases, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  for (const Case& c : cases) {
    std::string result = RunCase(c, argv[2], argv[3]);
    std::printf("%d %s\n", c.line, result.c_str());
  }
  return 0;
}
