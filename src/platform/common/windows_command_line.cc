/*
 * Quotes each word separately and joins the results; a run of backslashes is held back until what
 * follows it shows how many to write.
 */
#include "platform/common/windows_command_line.h"

namespace kelvane {
namespace {

void AppendQuoted(std::string& line, const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += word;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote becomes three: two stand for itself, the third escapes the
    // quote.
    if (c == '"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

std::string WindowsCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) line += ' ';
    AppendQuoted(line, words[i]);
  }
  return line;
}

}  // namespace kelvane
