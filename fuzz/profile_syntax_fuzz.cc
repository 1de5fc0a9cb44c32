// The INI syntax on any file: parsing, reads of sections and keys at buffer sizes around
// the value's length, writes that set, remove and drop, and the file laid out again after them.
// A read never writes beyond the buffer; a write that reports no change or is refused
// leaves the file's layout exactly as it was.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "config/profile_syntax.h"

namespace kelvane {
namespace {

void CheckRead(const ProfileDocument& doc, const std::optional<std::string>& section,
               const std::optional<std::string>& key, std::string_view defaultText) {
  for (uint32_t size : {0u, 1u, 2u, 3u, 8u, 4096u}) {
    ProfileRead read = ReadProfile(doc, section, key, defaultText, size);
    if (read.written.size() > size || read.count > size) std::abort();
  }
  const ProfileRead whole = ReadProfile(doc, section, key, defaultText, 4096);
  for (uint32_t size : {whole.count, whole.count + 1, whole.count + 2}) {
    if (size == 0) continue;
    ProfileRead read = ReadProfile(doc, section, key, defaultText, size);
    if (read.written.size() > size || read.count > size) std::abort();
  }
}

// `layout` is the file laid out from `before`.
void CheckWrite(const ProfileDocument& before, const std::string& layout,
                const std::string& section, const std::optional<std::string>& key,
                const std::optional<std::string>& text) {
  ProfileDocument doc = before;
  WriteOutcome outcome = ApplyWrite(doc, section, key, text);
  const std::string after = Serialise(doc);
  if (outcome != WriteOutcome::kChanged && after != layout) std::abort();
}

}  // namespace
}  // namespace kelvane

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ProfileDocument doc = Parse(bytes);
  const std::string layout = Serialise(doc);
  CheckRead(doc, std::nullopt, std::nullopt, "");
  // Reads of the first entries of the first sections and writes of the first entries of the
  // file: every kind of line is reached without a long file costing its length squared.
  int writes = 8;
  for (size_t s = 0; s < doc.sections.size() && s < 16; ++s) {
    const ProfileSection& section = doc.sections[s];
    CheckRead(doc, section.name, std::nullopt, " default ");
    for (size_t i = 0; i < section.entries.size() && i < 16; ++i) {
      const ProfileEntry& entry = section.entries[i];
      CheckRead(doc, section.name, entry.name, "\"quoted\"");
      if (writes-- <= 0) continue;
      CheckWrite(doc, layout, section.name, entry.name, entry.value ? "=" + *entry.value : "new");
      CheckWrite(doc, layout, section.name, entry.name, std::nullopt);
    }
    if (writes-- > 0) {
      CheckWrite(doc, layout, section.name, std::nullopt, std::nullopt);
      CheckWrite(doc, layout, section.name, section.name, section.name);
    }
  }
  return 0;
}
