// The Windows profile syntax, as the private-profile functions see a file: its bytes parsed
// into sections and entries (names trimmed, matched without regard to ASCII letter case, the
// first of duplicates winning), the bytes a read puts in a caller's buffer (the truncation,
// quote and list rules), and a changed file laid out again in their tidy form (CR LF, no
// blank lines, "name=value"). Bytes are bytes: an 8-bit file is read as it stands, and a
// UTF-16 file (known by its byte-order mark) is seen one character per byte, or as UTF-8.
// Nothing here touches a file.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvane {

struct ProfileEntry {
  std::string name;
  std::optional<std::string> value;  // none for a line without "="
};

struct ProfileSection {
  std::string name;  // empty only for the nameless section of keys before any header
  std::vector<ProfileEntry> entries;
  // The position of the first entry of each name, by the name folded to lower case.
  std::unordered_map<std::string, size_t> entryIndex;
};

// How the file's characters are stored. A UTF-16 file (known by its byte-order mark) is
// seen as 8-bit text (see Utf16Text).
enum class ProfileEncoding { kBytes, kUtf16Le, kUtf16Be };

// The 8-bit text a UTF-16 file reads as: as the platform's 8-bit profile functions give it,
// one byte per character from U+0000 to U+00FF and "?" for every other; or as UTF-8, the
// text the file holds, which the rest of the program reads first.
enum class Utf16Text { kEightBit, kUtf8 };

struct ProfileDocument {
  ProfileEncoding encoding = ProfileEncoding::kBytes;
  bool bom = false;       // a UTF-8 byte-order mark before the first line
  bool lossless = true;   // false when a UTF-16 character had no 8-bit form
  bool utf8 = false;      // the text of a UTF-16 file is held as UTF-8
  std::vector<ProfileSection> sections;  // [0] is always the nameless section
  // The position of the first section of each name, by the name folded to lower case, so
  // that a read finds its value in constant time however large the file. Built by
  // IndexDocument; without it (`indexed` false) a read searches the sections in order.
  std::unordered_map<std::string, size_t> sectionIndex;
  bool indexed = false;
};

// The document that a file of these bytes holds; empty bytes for a missing file. It is not
// indexed: a document read once needs no index, one read many times does.
ProfileDocument Parse(std::string_view bytes, Utf16Text utf16 = Utf16Text::kEightBit);

// Builds the name indexes of the document's sections and entries anew, for fast reads.
void IndexDocument(ProfileDocument& doc);

// The document laid out as a file, in the encoding it was read in.
std::string Serialise(const ProfileDocument& doc);

// What a read puts in the caller's buffer: the bytes written (NULs included) and the count.
struct ProfileRead {
  std::string written;
  uint32_t count = 0;
};

// The read of one value, one section's key list (no key) or the section list (no section),
// as the platform function performs it on the document.
ProfileRead ReadProfile(const ProfileDocument& doc, const std::optional<std::string>& section,
                       const std::optional<std::string>& key, std::string_view defaultText,
                       uint32_t size);

// An argument as the C interface of the platform sees it: up to its first NUL.
std::string_view AsCString(std::string_view text);

// Whether the file can hold the section, key and text so that they read back the same.
bool IsStorable(std::string_view section, const std::optional<std::string>& key,
                const std::optional<std::string>& text);

enum class WriteOutcome {
  kChanged,    // the document changed: the file is to be replaced
  kUnchanged,  // nothing changes (or nothing was there to remove): the file stays as it is
  kRefused,    // the write would corrupt or lose text: the file stays as it is
};

// A write as the platform function applies it: with key and text the key is set (section
// created as needed), with key and no text it is removed, with no key the section is removed.
WriteOutcome ApplyWrite(ProfileDocument& doc, const std::string& section,
                        const std::optional<std::string>& key,
                        const std::optional<std::string>& text);

}  // namespace kelvane
