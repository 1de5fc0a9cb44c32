// cInifile, the INI reader class: every access to the configuration file goes through it.
// The caller sets the file (Path), the section, the key and the text a missing key reads as
// (Default); these stay as set, and each read or write uses the current ones. Nothing of the
// file is kept between calls: every read and write goes to the profile store anew.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "config/form_window.h"
#include "platform/profile_store.h"

namespace kelvane {

class cInifile {
 public:
  explicit cInifile(ProfileStore& store);

  // The result of the last write or delete: non-zero for success, 0 for failure. Reads
  // leave it alone; a failed SaveFormPosition or LoadFormPosition sets it to 0.
  int32_t LastReturnCode() const;
  // LastReturnCode is not 0.
  bool Success() const;

  // The four settings: stored as given, neither checked nor sent to the file.
  const std::string& Default() const;
  void SetDefault(const std::string& sDefault);
  const std::string& Path() const;
  void SetPath(const std::string& sPath);
  const std::string& Key() const;
  void SetKey(const std::string& sKey);
  const std::string& Section() const;
  void SetSection(const std::string& sSection);

  // The text of Key in Section, or Default when the key is missing; at most 254 characters.
  std::string Value();
  // Stores sValue as the text of Key in Section, creating them as needed. Its NULs are
  // removed first, from the caller's own string too.
  void SetValue(std::string& sValue);

  // Removes Key from Section.
  void DeleteKey();
  // Removes Section with all its keys.
  void DeleteSection();

  // The key names of Section, each followed by a NUL, in file order; the whole list however
  // long. For a missing section the reader gives Default, which holds no NUL-ended name.
  std::string INISection();
  // Calls the writer with Section, no key and the text sSection: like DeleteSection, it
  // removes the section, and the text is not stored.
  void SetINISection(const std::string& sSection);
  // The section names of the file, each followed by a NUL, in file order; the whole list.
  std::string Sections();

  // The key names of Section: sKey holds exactly iCount elements, its [0] being the list's
  // element 1. Empty names are kept.
  void EnumerateCurrentSection(std::vector<std::string>& sKey, int32_t& iCount);
  // The section names of the file, as above; empty names are left out.
  void EnumerateAllSections(std::vector<std::string>& sSections, int32_t& iCount);

  // Stores the window's placement under "Maximised", "Left", "Top", "Width" and "Height" of
  // Section. A minimised window writes nothing; a maximised one only "Maximised".
  void SaveFormPosition(FormWindow& frmThis);
  // Restores the placement saved by SaveFormPosition, keeping the window at least
  // lMinWidth by lMinHeight twips and 4 pixels inside the screen's edges.
  void LoadFormPosition(FormWindow& frmThis, int32_t lMinWidth = 3000,
                        int32_t lMinHeight = 3000);

  // sString as a 32-bit signed integer by the standard conversion, or lDefault when it
  // does not convert.
  int32_t CLngDefault(const std::string& sString, int32_t lDefault);

 private:
  std::string ReadList(const std::optional<std::string>& section);
  void Write(const std::optional<std::string>& key, const std::optional<std::string>& text);

  ProfileStore& store_;
  std::string sPath_;
  std::string sKey_;
  std::string sSection_;
  std::string sDefault_;
  int32_t lLastReturnCode_ = 0;
};

}  // namespace kelvane
