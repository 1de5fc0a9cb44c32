// The INI file store. Every call reads the whole file anew and parses it into sections and
// entries the way the Windows profile functions see it; a write that changes something lays
// the whole file out again in their normalised form and replaces the old file atomically.
#include "config/ini_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kelvane {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Names match without regard to letter case; only ASCII letters have case here, since the
// store does not know the text's encoding.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// An argument as the C interface of the platform sees it: up to its first NUL.
std::string_view AsCString(std::string_view text) { return text.substr(0, text.find('\0')); }

struct Entry {
  std::string name;
  std::optional<std::string> value;  // none for a line without "="
};

struct Section {
  std::string name;  // empty only for the nameless section of keys before any header
  std::vector<Entry> entries;
};

// How the file's characters are stored. A UTF-16 file (known by its byte-order mark) is
// seen as 8-bit text, one byte per character from U+0000 to U+00FF.
enum class Encoding { kBytes, kUtf16Le, kUtf16Be };

struct Document {
  Encoding encoding = Encoding::kBytes;
  bool bom = false;       // a UTF-8 byte-order mark before the first line
  bool lossless = true;   // false when a UTF-16 character had no 8-bit form
  std::vector<Section> sections;  // [0] is always the nameless section
};

// Applies the platform's reading of one line to the document.
void ParseLine(std::string_view line, Document* doc) {
  line = Trim(AsCString(line));
  if (line.empty()) return;
  if (line.front() == '[') {
    size_t close = line.rfind(']');
    if (close != std::string_view::npos) {
      std::string_view name = Trim(line.substr(1, close - 1));
      // A header without a name is dropped; its keys stay with the section before it.
      if (!name.empty()) doc->sections.push_back(Section{std::string(name), {}});
      return;
    }
  }
  Entry entry;
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    entry.name = std::string(line);
  } else {
    entry.name = std::string(Trim(line.substr(0, equals)));
    entry.value = std::string(Trim(line.substr(equals + 1)));
  }
  std::vector<Entry>& entries = doc->sections.back().entries;
  // The platform drops an entry without a name that follows another entry without a name.
  if (entry.name.empty() && !entries.empty() && entries.back().name.empty()) return;
  entries.push_back(std::move(entry));
}

// The 8-bit text of a UTF-16 file; a character beyond U+00FF reads as "?", as the platform
// reads characters its code page lacks.
std::string DecodeUtf16(std::string_view bytes, bool bigEndian, bool* lossless) {
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    unsigned char first = static_cast<unsigned char>(bytes[i]);
    unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
    unsigned unit = bigEndian ? (first << 8 | second) : (second << 8 | first);
    if (unit > 0xFF) *lossless = false;
    text += unit > 0xFF ? '?' : static_cast<char>(unit);
  }
  return text;
}

std::string EncodeUtf16(std::string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : text) {
    if (bigEndian) bytes += '\0';
    bytes += c;
    if (!bigEndian) bytes += '\0';
  }
  return bytes;
}

Document Parse(std::string_view bytes) {
  Document doc;
  doc.sections.push_back(Section{});
  std::string decoded;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    bool bigEndian = bytes[0] == '\xFE';
    doc.encoding = bigEndian ? Encoding::kUtf16Be : Encoding::kUtf16Le;
    decoded = DecodeUtf16(bytes, bigEndian, &doc.lossless);
    bytes = decoded;
  } else if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    doc.bom = true;
    bytes.remove_prefix(kUtf8Bom.size());
  }
  while (!bytes.empty()) {
    size_t end = bytes.find_first_of("\r\n");
    if (end == std::string_view::npos) end = bytes.size();
    ParseLine(bytes.substr(0, end), &doc);
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
  return doc;
}

// The normalised layout the platform writes: CR LF line ends, no blank lines, names and
// values trimmed, the byte-order mark and the encoding kept.
std::string Serialise(const Document& doc) {
  std::string out;
  if (doc.bom) out += kUtf8Bom;
  for (size_t i = 0; i < doc.sections.size(); ++i) {
    const Section& section = doc.sections[i];
    if (i > 0) out += "[" + section.name + "]\r\n";
    for (const Entry& entry : section.entries) {
      out += entry.name;
      if (entry.value) out += "=" + *entry.value;
      out += "\r\n";
    }
  }
  if (doc.encoding != Encoding::kBytes) {
    return EncodeUtf16(out, doc.encoding == Encoding::kUtf16Be);
  }
  return out;
}

Section* FindSection(Document& doc, std::string_view name) {
  for (Section& section : doc.sections) {
    if (SameName(section.name, name)) return &section;
  }
  return nullptr;
}

std::vector<Entry>::iterator FindEntry(Section& section, std::string_view name) {
  return std::find_if(section.entries.begin(), section.entries.end(),
                      [name](const Entry& entry) { return SameName(entry.name, name); });
}

// What a read puts in the caller's buffer: the bytes written (NULs included) and the count.
struct ReadResult {
  std::string written;
  uint32_t count = 0;
};

// Copies a value (or a default) as the platform does: cut to size - 1 characters, and a
// value enclosed in matching quotes loses them. The platform's way of dropping the closing
// quote also drops the last character of the text when the text without its quotes exactly
// fills size - 1 characters; that is kept, since it is how such a file reads there.
ReadResult CopyValue(std::string_view value, uint32_t size) {
  ReadResult result;
  if (size == 0) return result;
  bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front();
  std::string_view source = quoted ? value.substr(1) : value;
  std::string out(source.substr(0, std::min<size_t>(source.size(), size - 1)));
  if (quoted && size >= source.size() && !out.empty()) out.pop_back();
  result.count = static_cast<uint32_t>(out.size());
  result.written = out + '\0';
  return result;
}

// The default text loses its trailing spaces, down to its first character.
ReadResult CopyDefault(std::string_view defaultText, uint32_t size) {
  while (defaultText.size() > 1 && defaultText.back() == ' ') defaultText.remove_suffix(1);
  return CopyValue(defaultText, size);
}

// A list of names, each followed by a NUL, with one more NUL after the last. A list that
// does not fit (the platform wants one spare character) is cut to size - 2 characters and
// ends with a single NUL.
ReadResult CopyList(const std::string& list, uint32_t size) {
  ReadResult result;
  if (size == 0) return result;
  if (list.size() + 2 <= size) {
    result.written = list + '\0';
    result.count = static_cast<uint32_t>(list.size());
  } else if (size == 1) {
    result.written = std::string(1, '\0');
  } else {
    result.written = list.substr(0, size - 2) + '\0';
    result.count = size - 2;
  }
  return result;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string content;
  char chunk[16384];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    content.append(chunk, static_cast<size_t>(got));
  }
  ::close(fd);
  return content;
}

ReadResult Read(const std::optional<std::string>& section, const std::optional<std::string>& key,
                std::string_view defaultText, uint32_t size, const std::string& path) {
  std::optional<std::string> bytes = ReadWholeFile(path);
  Document doc = Parse(bytes ? std::string_view(*bytes) : std::string_view());

  if (!section) {
    // The names of the named sections, duplicates included; the key is not looked at.
    std::string list;
    for (size_t i = 1; i < doc.sections.size(); ++i) list += doc.sections[i].name + '\0';
    return CopyList(list, size);
  }

  Section* found = FindSection(doc, Trim(AsCString(*section)));
  if (!key) {
    // Key names that carry a value; names beginning with ";" are comments to the lister.
    if (found) {
      std::string list;
      for (const Entry& entry : found->entries) {
        if (entry.value && (entry.name.empty() || entry.name.front() != ';')) {
          list += entry.name + '\0';
        }
      }
      ReadResult result = CopyList(list, size);
      // The platform takes a list that comes out empty (or starts with an empty name) for a
      // missing section and gives the default instead.
      if (!result.written.empty() && result.written.front() != '\0') return result;
    }
    return CopyDefault(defaultText, size);
  }

  if (found) {
    auto entry = FindEntry(*found, Trim(AsCString(*key)));
    if (entry != found->entries.end() && entry->value) return CopyValue(*entry->value, size);
  }
  return CopyDefault(defaultText, size);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

// Replaces the file at `path` by one holding `bytes`: the new content goes to a new file in
// the same folder, is flushed to disk, and is then renamed over the old one, so that the old
// file stays whole until the new one is complete. A symbolic link keeps pointing at the file.
bool ReplaceFile(const std::string& path, const std::string& bytes,
                 const IniFileStore::ContentWriter& writer) {
  std::string target = path;
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return false;
    target = resolved;
  }
  size_t slash = target.rfind('/');
  std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  bool replacing = ::stat(target.c_str(), &info) == 0;
  if (replacing && !S_ISREG(info.st_mode)) return false;

  // A name of our own beside the file; created new, so the file's folder and umask apply.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = folder + "." + base + "." + std::to_string(::getpid()) + "." +
           std::to_string(attempt) + ".new";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  if (replacing) {
    // The new file takes the old one's permissions and, where allowed, its owner.
    ok = ::fchmod(fd, info.st_mode & 07777) == 0;
    if (::fchown(fd, info.st_uid, info.st_gid) != 0) {
      // Only the owner can be kept by a privileged process; the permissions still are.
    }
  }
  ok = ok && writer(fd, bytes) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder's entry.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

// Text the file cannot hold so that it reads back the same: a line break or NUL would split
// or cut the line, "=" in a key would move the split, and a key of the form "[...]" would
// read back as a section header.
bool Storable(std::string_view section, const std::optional<std::string>& key,
              const std::optional<std::string>& text) {
  auto breaks = [](std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  if (breaks(section)) return false;
  if (key) {
    std::string_view name = Trim(*key);
    if (breaks(*key) || name.find('=') != std::string_view::npos) return false;
    if (!name.empty() && name.front() == '[' && name.find(']') != std::string_view::npos) {
      return false;
    }
  }
  return !(text && breaks(*text));
}

}  // namespace

IniFileStore::IniFileStore() : writer_(WriteAll) {}

IniFileStore::IniFileStore(ContentWriter writer) : writer_(std::move(writer)) {}

uint32_t IniFileStore::GetString(const std::optional<std::string>& section,
                                 const std::optional<std::string>& key,
                                 const std::string& defaultText, std::string* buffer,
                                 uint32_t bufferSize, const std::string& path) {
  ReadResult result = Read(section, key, AsCString(defaultText), bufferSize, path);
  if (buffer) buffer->assign(result.written, 0, result.count);
  return result.count;
}

uint32_t IniFileStore::GetStringInto(const std::optional<std::string>& section,
                                     const std::optional<std::string>& key,
                                     const std::optional<std::string>& defaultText,
                                     char* buffer, uint32_t bufferSize,
                                     const std::string& path) {
  ReadResult result = Read(section, key, defaultText ? AsCString(*defaultText) : "",
                           bufferSize, path);
  std::copy(result.written.begin(), result.written.end(), buffer);
  return result.count;
}

int32_t IniFileStore::WriteString(const std::string& section,
                                  const std::optional<std::string>& key,
                                  const std::optional<std::string>& text,
                                  const std::string& path) {
  if (!Storable(section, key, text)) return 0;
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) {
    struct stat info;
    // Something that exists but cannot be read as a file is not replaced.
    if (::stat(path.c_str(), &info) == 0) return 0;
    // Removing from a file that does not exist succeeds without creating it.
    if (!key || !text) return 1;
  }
  Document doc = Parse(bytes ? std::string_view(*bytes) : std::string_view());
  // A UTF-16 file holding characters without an 8-bit form would lose them if laid out anew.
  if (!doc.lossless) return 0;
  std::string_view sectionName = Trim(section);
  Section* found = FindSection(doc, sectionName);

  if (!key) {
    if (!found) return 1;
    doc.sections.erase(doc.sections.begin() + (found - doc.sections.data()));
    if (doc.sections.empty() || !doc.sections.front().name.empty()) {
      doc.sections.insert(doc.sections.begin(), Section{});
    }
  } else if (!text) {
    if (!found) return 1;
    auto entry = FindEntry(*found, Trim(*key));
    if (entry == found->entries.end()) return 1;
    found->entries.erase(entry);
  } else {
    std::string keyName(Trim(*key));
    // The platform stores the text without its leading blanks; trailing ones stay.
    std::string_view rest = *text;
    while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
    std::string value(rest);
    if (!found) {
      doc.sections.push_back(Section{std::string(sectionName), {}});
      found = &doc.sections.back();
    }
    auto entry = FindEntry(*found, keyName);
    if (entry == found->entries.end()) {
      found->entries.push_back(Entry{keyName, value});
    } else if (entry->value == value) {
      return 1;  // nothing changes, so the file is left as it is
    } else {
      entry->value = value;
    }
  }
  return ReplaceFile(path, Serialise(doc), writer_) ? 1 : 0;
}

}  // namespace kelvane
