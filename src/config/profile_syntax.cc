// The Windows profile syntax: how the private-profile functions read a file's bytes into
// sections and entries, what they put in a caller's buffer, and how they lay a changed file
// out again. Pure functions over bytes; the store puts them over a file system.
#include "config/profile_syntax.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/text_decoding.h"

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

}  // namespace

std::string_view AsCString(std::string_view text) { return text.substr(0, text.find('\0')); }

namespace {

// Applies the platform's reading of one line to the document.
void ParseLine(std::string_view line, ProfileDocument* doc) {
  line = Trim(AsCString(line));
  if (line.empty()) return;
  if (line.front() == '[') {
    size_t close = line.rfind(']');
    if (close != std::string_view::npos) {
      std::string_view name = Trim(line.substr(1, close - 1));
      // A header without a name is dropped; its keys stay with the section before it.
      if (!name.empty()) doc->sections.push_back(ProfileSection{std::string(name), {}, {}});
      return;
    }
  }
  ProfileEntry entry;
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    entry.name = std::string(line);
  } else {
    entry.name = std::string(Trim(line.substr(0, equals)));
    entry.value = std::string(Trim(line.substr(equals + 1)));
  }
  std::vector<ProfileEntry>& entries = doc->sections.back().entries;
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

// The UTF-8 text of a UTF-16 file; a lone surrogate reads as U+FFFD.
std::string DecodeUtf16ToUtf8(std::string_view bytes, bool bigEndian, bool* lossless) {
  std::string text;
  auto unitAt = [&](size_t i) -> char32_t {
    unsigned char first = static_cast<unsigned char>(bytes[i]);
    unsigned char second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
  };
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size() && unitAt(i + 2) >= 0xDC00 &&
        unitAt(i + 2) <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
      i += 2;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      unit = 0xFFFD;
      *lossless = false;
    }
    AppendUtf8(unit, text);
  }
  return text;
}

void AppendUnit(char32_t unit, bool bigEndian, std::string& bytes) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  bytes += bigEndian ? high : low;
  bytes += bigEndian ? low : high;
}

// The file's bytes for its 8-bit text (one unit per byte) or its UTF-8 text.
std::string EncodeUtf16(std::string_view text, bool bigEndian, bool utf8) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  if (!utf8) {
    for (char c : text) AppendUnit(static_cast<unsigned char>(c), bigEndian, bytes);
    return bytes;
  }
  for (char32_t c : DecodeUtf8OrLatin1(text)) {
    if (c < 0x10000) {
      AppendUnit(c, bigEndian, bytes);
    } else {
      AppendUnit(0xD800 + ((c - 0x10000) >> 10), bigEndian, bytes);
      AppendUnit(0xDC00 + ((c - 0x10000) & 0x3FF), bigEndian, bytes);
    }
  }
  return bytes;
}

}  // namespace

ProfileDocument Parse(std::string_view bytes, Utf16Text utf16) {
  ProfileDocument doc;
  doc.sections.push_back(ProfileSection{});
  std::string decoded;
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    bool bigEndian = bytes[0] == '\xFE';
    doc.encoding = bigEndian ? ProfileEncoding::kUtf16Be : ProfileEncoding::kUtf16Le;
    doc.utf8 = utf16 == Utf16Text::kUtf8;
    decoded = doc.utf8 ? DecodeUtf16ToUtf8(bytes, bigEndian, &doc.lossless)
                       : DecodeUtf16(bytes, bigEndian, &doc.lossless);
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

namespace {

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

}  // namespace

void IndexDocument(ProfileDocument& doc) {
  doc.indexed = true;
  doc.sectionIndex.clear();
  for (size_t i = 0; i < doc.sections.size(); ++i) {
    ProfileSection& section = doc.sections[i];
    doc.sectionIndex.emplace(Folded(section.name), i);  // the first of a name stays
    section.entryIndex.clear();
    for (size_t e = 0; e < section.entries.size(); ++e) {
      section.entryIndex.emplace(Folded(section.entries[e].name), e);
    }
  }
}

// The normalised layout the platform writes: CR LF line ends, no blank lines, names and
// values trimmed, the byte-order mark and the encoding kept.
std::string Serialise(const ProfileDocument& doc) {
  std::string out;
  if (doc.bom) out += kUtf8Bom;
  for (size_t i = 0; i < doc.sections.size(); ++i) {
    const ProfileSection& section = doc.sections[i];
    if (i > 0) out += "[" + section.name + "]\r\n";
    for (const ProfileEntry& entry : section.entries) {
      out += entry.name;
      if (entry.value) out += "=" + *entry.value;
      out += "\r\n";
    }
  }
  if (doc.encoding != ProfileEncoding::kBytes) {
    return EncodeUtf16(out, doc.encoding == ProfileEncoding::kUtf16Be, doc.utf8);
  }
  return out;
}

namespace {

// The first section of that name (a const or a changeable one).
template <typename Document>
auto FindSection(Document& doc, std::string_view name) -> decltype(&doc.sections[0]) {
  for (auto& section : doc.sections) {
    if (SameName(section.name, name)) return &section;
  }
  return nullptr;
}

template <typename Section>
auto FindEntry(Section& section, std::string_view name) {
  return std::find_if(section.entries.begin(), section.entries.end(),
                      [name](const ProfileEntry& entry) { return SameName(entry.name, name); });
}

// Copies a value (or a default) as the platform does: cut to size - 1 characters, and a
// value enclosed in matching quotes loses them. The platform's way of dropping the closing
// quote also drops the last character of the text when the text without its quotes exactly
// fills size - 1 characters; that is kept, since it is how such a file reads there.
ProfileRead CopyValue(std::string_view value, uint32_t size) {
  ProfileRead result;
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
ProfileRead CopyDefault(std::string_view defaultText, uint32_t size) {
  while (defaultText.size() > 1 && defaultText.back() == ' ') defaultText.remove_suffix(1);
  return CopyValue(defaultText, size);
}

// A list of names, each followed by a NUL, with one more NUL after the last. A list that
// does not fit (the platform wants one spare character) is cut to size - 2 characters and
// ends with a single NUL.
ProfileRead CopyList(const std::string& list, uint32_t size) {
  ProfileRead result;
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

}  // namespace

ProfileRead ReadProfile(const ProfileDocument& doc, const std::optional<std::string>& section,
                       const std::optional<std::string>& key, std::string_view defaultText,
                       uint32_t size) {

  if (!section) {
    // The names of the named sections, duplicates included; the key is not looked at.
    std::string list;
    for (size_t i = 1; i < doc.sections.size(); ++i) list += doc.sections[i].name + '\0';
    return CopyList(list, size);
  }

  const std::string_view sectionName = Trim(AsCString(*section));
  const ProfileSection* found = nullptr;
  if (doc.indexed) {
    auto at = doc.sectionIndex.find(Folded(sectionName));
    if (at != doc.sectionIndex.end()) found = &doc.sections[at->second];
  } else {
    found = FindSection(doc, sectionName);
  }
  if (!key) {
    // Key names that carry a value; names beginning with ";" are comments to the lister.
    if (found) {
      std::string list;
      for (const ProfileEntry& entry : found->entries) {
        if (entry.value && (entry.name.empty() || entry.name.front() != ';')) {
          list += entry.name + '\0';
        }
      }
      ProfileRead result = CopyList(list, size);
      // The platform takes a list that comes out empty (or starts with an empty name) for a
      // missing section and gives the default instead.
      if (!result.written.empty() && result.written.front() != '\0') return result;
    }
    return CopyDefault(defaultText, size);
  }

  if (found) {
    const std::string_view keyName = Trim(AsCString(*key));
    const ProfileEntry* entry = nullptr;
    if (doc.indexed) {
      auto at = found->entryIndex.find(Folded(keyName));
      if (at != found->entryIndex.end()) entry = &found->entries[at->second];
    } else {
      auto at = FindEntry(*found, keyName);
      if (at != found->entries.end()) entry = &*at;
    }
    if (entry && entry->value) return CopyValue(*entry->value, size);
  }
  return CopyDefault(defaultText, size);
}

// Text the file cannot hold so that it reads back the same: a line break or NUL would split
// or cut the line, "=" in a key would move the split, and a key of the form "[...]" would
// read back as a section header.
bool IsStorable(std::string_view section, const std::optional<std::string>& key,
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

WriteOutcome ApplyWrite(ProfileDocument& doc, const std::string& section,
                        const std::optional<std::string>& key,
                        const std::optional<std::string>& text) {
  if (!IsStorable(section, key, text)) return WriteOutcome::kRefused;
  // A UTF-16 file holding characters without an 8-bit form would lose them if laid out anew.
  if (!doc.lossless) return WriteOutcome::kRefused;
  // Text held as UTF-8 takes only UTF-8: other bytes would not read back the same.
  if (doc.utf8 && (!IsValidUtf8(section) || (key && !IsValidUtf8(*key)) ||
                   (text && !IsValidUtf8(*text)))) {
    return WriteOutcome::kRefused;
  }
  std::string_view sectionName = Trim(section);
  ProfileSection* found = FindSection(doc, sectionName);

  if (!key) {
    if (!found) return WriteOutcome::kUnchanged;
    doc.sections.erase(doc.sections.begin() + (found - doc.sections.data()));
    if (doc.sections.empty() || !doc.sections.front().name.empty()) {
      doc.sections.insert(doc.sections.begin(), ProfileSection{});
    }
  } else if (!text) {
    if (!found) return WriteOutcome::kUnchanged;
    auto entry = FindEntry(*found, Trim(*key));
    if (entry == found->entries.end()) return WriteOutcome::kUnchanged;
    found->entries.erase(entry);
  } else {
    std::string keyName(Trim(*key));
    // The platform stores the text without its leading blanks; trailing ones stay.
    std::string_view rest = *text;
    while (!rest.empty() && IsSpace(rest.front())) rest.remove_prefix(1);
    std::string value(rest);
    if (!found) {
      doc.sections.push_back(ProfileSection{std::string(sectionName), {}, {}});
      found = &doc.sections.back();
    }
    auto entry = FindEntry(*found, keyName);
    if (entry == found->entries.end()) {
      found->entries.push_back(ProfileEntry{keyName, value});
    } else if (entry->value == value) {
      return WriteOutcome::kUnchanged;  // the file is left as it is
    } else {
      entry->value = value;
    }
  }
  if (doc.indexed) IndexDocument(doc);
  return WriteOutcome::kChanged;
}

}  // namespace kelvane
