// Reading one line of bus text.
#include "kelvane_bus/bus_line.h"

#include <cctype>
#include <vector>

#include "frames/bus_framer.h"

namespace kelvane {
namespace {

// Turns one line of bus text into a BusLine. ParseBusLine cuts off the comment, splits the rest
// into words, and lets the first word choose between a wait, an expect and a plain frame. The
// expect parser reuses the frame parser for its bytes and shares the time parser with wait. Faults
// come back as a BusLine of kind kError, so a caller must look at the kind before using the other
// fields. The words are views into the caller's text, but the result holds its own copies.
std::vector<std::string_view> SplitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    size_t end = pos;
    while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    // With trailing white space, such as the carriage return of a CRLF line, pos is already at the
    // end here, and without this check an empty word would be added.
    if (end > pos) words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

BusLine Error(std::string text) {
  BusLine line;
  line.kind = BusLine::Kind::kError;
  line.error = std::move(text);
  return line;
}

// A time in milliseconds, at most kLongestWait; what is wrong goes to *error, named `what`.
bool ParseMilliseconds(std::string_view number, const std::string& what,
                       std::chrono::milliseconds* value, std::string* error) {
  long long ms = 0;
  for (char c : number) {
    if (c < '0' || c > '9') {
      *error = what + " \"" + std::string(number) + "\" is not a whole number of milliseconds";
      return false;
    }
    // The limit itself is accepted: 3600000 passes and 3600001 does not.
    ms = ms * 10 + (c - '0');
    // Stop early so a long run of digits cannot overflow.
    if (ms > kLongestWait.count()) {
      *error = what + " " + std::string(number) + " ms is longer than one hour";
      return false;
    }
  }
  *value = std::chrono::milliseconds(ms);
  return true;
}

BusLine ParseWait(const std::vector<std::string_view>& words) {
  if (words.size() != 2) return Error("wait takes one number of milliseconds, as in \"wait 250\"");
  BusLine line;
  line.kind = BusLine::Kind::kWait;
  std::string error;
  if (!ParseMilliseconds(words[1], "wait time", &line.wait, &error)) return Error(error);
  return line;
}

BusLine ParseFrame(const std::vector<std::string_view>& words) {
  BusLine line;
  line.kind = BusLine::Kind::kFrame;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (EqualsIgnoringCase(word, "CK")) {
      if (i + 1 != words.size()) return Error("CK must be the last item of a frame");
      if (line.bytes.empty()) return Error("CK needs at least one byte before it");
      // For 50 04 68 32 11 the XOR runs 54, 3C, 0E, 1F, so 1F is appended.
      line.bytes += static_cast<char>(XorChecksum(line.bytes));
      continue;
    }
    // A word of any other length, such as "5" or "0x50", gets -1 and ends in the same error as a
    // bad digit.
    int high = word.size() == 2 ? HexDigit(word[0]) : -1;
    int low = word.size() == 2 ? HexDigit(word[1]) : -1;
    if (high < 0 || low < 0) {
      return Error("\"" + std::string(word) +
                   "\" is not a hex byte (write each byte as two hex digits, separated by spaces)");
    }
    line.bytes += static_cast<char>(high * 16 + low);
  }
  return line;
}

// expect BYTES... within MS
BusLine ParseExpect(const std::vector<std::string_view>& words) {
  const char* form = "expect takes a frame and a time, as in \"expect 18 04 FF 02 01 E0 within 1000\"";
  // Four words are the least: expect, one byte, within, time. The size is tested first because
  // size() - 2 would wrap around for a lone "expect".
  if (words.size() < 4 || !EqualsIgnoringCase(words[words.size() - 2], "within")) {
    return Error(form);
  }
  const std::vector<std::string_view> frame(words.begin() + 1, words.end() - 2);
  BusLine line = ParseFrame(frame);
  if (line.kind == BusLine::Kind::kError) return line;
  line.kind = BusLine::Kind::kExpect;
  std::string error;
  if (!ParseMilliseconds(words.back(), "expect time", &line.wait, &error)) return Error(error);
  return line;
}

}  // namespace

BusLine ParseBusLine(std::string_view text) {
  size_t hash = text.find('#');
  if (hash != std::string_view::npos) text = text.substr(0, hash);
  std::vector<std::string_view> words = SplitWords(text);
  if (words.empty()) return {};
  if (EqualsIgnoringCase(words[0], "wait")) return ParseWait(words);
  if (EqualsIgnoringCase(words[0], "expect")) return ParseExpect(words);
  // Anything else counts as a frame, so a misspelt "wiat 250" is reported as a bad hex byte.
  return ParseFrame(words);
}

}  // namespace kelvane
