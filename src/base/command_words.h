// The words of a `Command=` value: split as a POSIX shell splits a simple command's words,
// and nothing more. Quotes and backslashes only group and escape; no expansion, no
// redirection, no command separators: "$HOME", ">" and ";" are plain text.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace kelvane {

// The words of `text`: blanks (space, tab) separate them; '...' keeps everything literally;
// "..." keeps everything but a backslash before $ ` " \ or a newline, which stands for that
// character; outside quotes a backslash stands for the next character. "" or '' make an empty
// word. Empty (no value) when a quote is not closed or the text ends in a lone backslash.
std::optional<std::vector<std::string>> SplitCommandWords(const std::string& text);

}  // namespace kelvane
