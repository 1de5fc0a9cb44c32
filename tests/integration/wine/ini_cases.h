// The table of INI cases that the Windows probe and the portable store both run, and the one
// text form in which both print their results, so that the two outputs can be compared byte
// for byte. Header-only and free of any platform, because the probe is built with a Windows
// cross compiler and the comparison test with the host compiler.
//
// A case file holds one case per line; '#' starts a comment line. Fields are separated by
// spaces:
//   read  FIXTURE SECTION KEY DEFAULT SIZE
//   write FIXTURE SECTION KEY TEXT
//   expect RESULT
// An "expect" line right after a case gives the portable store's own result where it departs
// from the platform on purpose; the probe ignores it.
// FIXTURE names a file of the fixture folder, "~" for no file at all, or "~nodir" for a path
// inside a folder that does not exist. In the other fields "~" stands for none (a null
// argument), "\e" for the empty text, "\xNN" for any byte and "\\" for a backslash.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace kelvane::inicases {

struct Case {
  int line = 0;         // line number in the case file, to name the case in reports
  std::string text;     // the case line as written
  bool write = false;   // false: a read; true: a write
  std::string fixture;  // fixture file name, "~" or "~nodir"
  std::optional<std::string> section;
  std::optional<std::string> key;
  std::optional<std::string> text2;  // the default text of a read, the text of a write
  uint32_t size = 0;                 // buffer size of a read
  std::optional<std::string> expected;  // the portable result where it departs on purpose
};

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one field; false when an escape is malformed.
inline bool DecodeField(const std::string& field, std::optional<std::string>* out) {
  if (field == "~") {
    out->reset();
    return true;
  }
  std::string bytes;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      bytes += field[i];
      continue;
    }
    if (i + 1 >= field.size()) return false;
    char kind = field[++i];
    if (kind == '\\') {
      bytes += '\\';
    } else if (kind == 'e') {
      // The empty text: contributes nothing.
    } else if (kind == 'x' && i + 2 < field.size() && HexValue(field[i + 1]) >= 0 &&
               HexValue(field[i + 2]) >= 0) {
      bytes += static_cast<char>(HexValue(field[i + 1]) * 16 + HexValue(field[i + 2]));
      i += 2;
    } else {
      return false;
    }
  }
  *out = bytes;
  return true;
}

inline std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string current;
  bool inField = false;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (inField) fields.push_back(current);
      current.clear();
      inField = false;
    } else {
      current += c;
      inField = true;
    }
  }
  if (inField) fields.push_back(current);
  return fields;
}

// Reads a case file. On a malformed line returns false with *error naming it.
inline bool LoadCases(const std::string& path, std::vector<Case>* cases, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot open " + path;
    return false;
  }
  std::string content;
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, got);
  std::fclose(file);

  int lineNumber = 0;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    std::vector<std::string> fields = SplitFields(line);
    if (fields.empty() || fields[0][0] == '#') continue;
    if (fields[0] == "expect") {
      size_t at = line.find("expect") + 7;
      if (cases->empty() || cases->back().expected || at > line.size()) {
        *error = path + ":" + std::to_string(lineNumber) + ": stray expect line";
        return false;
      }
      std::string result = line.substr(at);
      while (!result.empty() && (result.back() == '\r' || result.back() == ' ')) {
        result.pop_back();
      }
      cases->back().expected = result;
      continue;
    }
    Case c;
    c.line = lineNumber;
    c.text = line;
    bool ok = false;
    if (fields[0] == "read" && fields.size() == 6) {
      c.write = false;
      std::optional<std::string> size;
      ok = DecodeField(fields[2], &c.section) && DecodeField(fields[3], &c.key) &&
           DecodeField(fields[4], &c.text2) && DecodeField(fields[5], &size) && size &&
           !size->empty() && size->find_first_not_of("0123456789") == std::string::npos;
      if (ok) c.size = static_cast<uint32_t>(std::stoul(*size));
    } else if (fields[0] == "write" && fields.size() == 5) {
      c.write = true;
      ok = DecodeField(fields[2], &c.section) && DecodeField(fields[3], &c.key) &&
           DecodeField(fields[4], &c.text2);
    }
    c.fixture = fields.size() > 1 ? fields[1] : "";
    if (!ok) {
      *error = path + ":" + std::to_string(lineNumber) + ": malformed case: " + line;
      return false;
    }
    cases->push_back(c);
  }
  return true;
}

// Bytes as printable text: visible ASCII stands for itself, everything else is \xNN.
inline std::string Escape(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c > 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// The byte every read buffer is filled with before the call, so that the printed buffer shows
// exactly which bytes the reader wrote.
constexpr unsigned char kMarker = 0xCC;

// A read's result: the count and the whole buffer, its untouched tail shown as a count of
// marker bytes.
inline std::string FormatRead(uint32_t count, const char* buffer, uint32_t size) {
  uint32_t used = size;
  while (used > 0 && static_cast<unsigned char>(buffer[used - 1]) == kMarker) --used;
  return "n=" + std::to_string(count) + " buf=" + Escape(std::string(buffer, used)) +
         " untouched=" + std::to_string(size - used);
}

// A write's result: success or failure, then the file's bytes afterwards (or its absence).
inline std::string FormatWrite(bool success, const std::optional<std::string>& fileBytes) {
  return std::string(success ? "ok" : "failed") +
         (fileBytes ? " file=" + Escape(*fileBytes) : std::string(" nofile"));
}

}  // namespace kelvane::inicases
