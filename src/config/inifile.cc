// The INI reader class over the profile store, and the saving and restoring of a window's
// placement through it.
#include "config/inifile.h"

#include <cmath>
#include <limits>

#include "config/conversions.h"

namespace kelvane {
namespace {

// The buffer of one value read: 254 characters and the NUL.
constexpr uint32_t kValueBufferSize = 255;
// The first buffer of a list read. A list that fills it is read again with a larger one.
constexpr uint32_t kListBufferSize = 8192;
// The largest list buffer tried; the store reads the whole file into memory anyway, so
// this only bounds a runaway.
constexpr uint32_t kMaxListBufferSize = 1u << 28;

// The names of a list of NUL-ended names, in order. Characters after the last NUL are not
// a name. Empty names are kept when keepEmpty is set.
std::vector<std::string> SplitList(const std::string& list, bool keepEmpty) {
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t pos = list.find('\0'); pos != std::string::npos; pos = list.find('\0', start)) {
    if (pos > start || keepEmpty) names.push_back(list.substr(start, pos - start));
    start = pos + 1;
  }
  return names;
}

// Ends a window-position operation that met an error.
struct PositionError {};

template <typename T>
T Take(const CallResult<T>& result) {
  if (result.failed) throw PositionError{};
  return result.value;
}

// A whole number of twips: halves to the even neighbour, and it must fit 32 bits.
int32_t Twips(double value) {
  double rounded = std::nearbyint(value);
  if (!std::isfinite(rounded) || rounded < std::numeric_limits<int32_t>::min() ||
      rounded > std::numeric_limits<int32_t>::max()) {
    throw PositionError{};
  }
  return static_cast<int32_t>(rounded);
}

// Placement arithmetic that overflows 32 bits is an error, not a wrapped number.
int32_t Checked(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
    throw PositionError{};
  }
  return static_cast<int32_t>(value);
}

}  // namespace

cInifile::cInifile(ProfileStore& store) : store_(store) {}

int32_t cInifile::LastReturnCode() const { return lLastReturnCode_; }

bool cInifile::Success() const { return lLastReturnCode_ != 0; }

const std::string& cInifile::Default() const { return sDefault_; }

void cInifile::SetDefault(const std::string& sDefault) { sDefault_ = sDefault; }

const std::string& cInifile::Path() const { return sPath_; }

void cInifile::SetPath(const std::string& sPath) { sPath_ = sPath; }

const std::string& cInifile::Key() const { return sKey_; }

void cInifile::SetKey(const std::string& sKey) { sKey_ = sKey; }

const std::string& cInifile::Section() const { return sSection_; }

void cInifile::SetSection(const std::string& sSection) { sSection_ = sSection; }

std::string cInifile::Value() {
  std::string buffer;
  store_.GetString(sSection_, sKey_, sDefault_, &buffer, kValueBufferSize, sPath_);
  return buffer;
}

void cInifile::SetValue(std::string& sValue) {
  std::erase(sValue, '\0');
  Write(sKey_, sValue);
}

void cInifile::DeleteKey() { Write(sKey_, std::nullopt); }

void cInifile::DeleteSection() { Write(std::nullopt, std::nullopt); }

std::string cInifile::INISection() { return ReadList(sSection_); }

void cInifile::SetINISection(const std::string& sSection) { Write(std::nullopt, sSection); }

std::string cInifile::Sections() { return ReadList(std::nullopt); }

void cInifile::EnumerateCurrentSection(std::vector<std::string>& sKey, int32_t& iCount) {
  sKey = SplitList(INISection(), true);
  iCount = static_cast<int32_t>(sKey.size());
}

void cInifile::EnumerateAllSections(std::vector<std::string>& sSections, int32_t& iCount) {
  sSections = SplitList(Sections(), false);
  iCount = static_cast<int32_t>(sSections.size());
}

void cInifile::SaveFormPosition(FormWindow& frmThis) {
  const std::string rememberedKey = sKey_;
  auto put = [this](const char* key, std::string text) {
    sKey_ = key;
    SetValue(text);
  };
  try {
    int32_t state = Take(frmThis.WindowState());
    if (state != kWindowMinimised) {
      put("Maximised", state == kWindowMaximised ? "1" : "0");
      // A maximised window keeps the normal placement saved earlier.
      if (state != kWindowMaximised) {
        put("Left", std::to_string(Take(frmThis.Left())));
        put("Top", std::to_string(Take(frmThis.Top())));
        put("Width", std::to_string(Take(frmThis.Width())));
        put("Height", std::to_string(Take(frmThis.Height())));
      }
    }
  } catch (const PositionError&) {
    lLastReturnCode_ = 0;
  }
  sKey_ = rememberedKey;
}

void cInifile::LoadFormPosition(FormWindow& frmThis, int32_t lMinWidth, int32_t lMinHeight) {
  const std::string rememberedKey = sKey_;
  const std::string rememberedDefault = sDefault_;
  sDefault_ = "FAIL";
  auto read = [this](const char* key, int32_t current) {
    sKey_ = key;
    return CLngDefault(Value(), current);
  };
  try {
    int32_t left = read("Left", Take(frmThis.Left()));
    int32_t top = read("Top", Take(frmThis.Top()));
    int32_t width = read("Width", Take(frmThis.Width()));
    int32_t height = read("Height", Take(frmThis.Height()));

    if (width < lMinWidth) width = lMinWidth;
    if (height < lMinHeight) height = lMinHeight;

    const int32_t marginX = Twips(4 * Take(frmThis.TwipsPerPixelX()));
    const int32_t marginY = Twips(4 * Take(frmThis.TwipsPerPixelY()));
    if (marginX > left) left = marginX;
    if (marginY > top) top = marginY;

    const int32_t screenWidth = Take(frmThis.ScreenWidth());
    if (Checked(int64_t{screenWidth} - marginX) < Checked(int64_t{left} + width)) {
      left = Checked(int64_t{screenWidth} - marginX - width);
      if (marginX > left) left = marginX;
      if (Checked(int64_t{screenWidth} - marginX) < Checked(int64_t{left} + width)) {
        width = Checked(int64_t{screenWidth} - left - marginX);
      }
    }
    const int32_t screenHeight = Take(frmThis.ScreenHeight());
    if (Checked(int64_t{screenHeight} - marginY) < Checked(int64_t{top} + height)) {
      top = Checked(int64_t{screenHeight} - marginY - height);
      if (marginY > top) top = marginY;
      if (Checked(int64_t{screenHeight} - marginY) < Checked(int64_t{top} + height)) {
        height = Checked(int64_t{screenHeight} - top - marginY);
      }
    }

    // A screen too small for the minimum size leaves the window where it is.
    if (width >= lMinWidth && height >= lMinHeight) {
      Take(frmThis.Move(left, top, width, height));
    }
    if (read("Maximised", 0) != 0) Take(frmThis.SetWindowState(kWindowMaximised));
  } catch (const PositionError&) {
    lLastReturnCode_ = 0;
  }
  sKey_ = rememberedKey;
  sDefault_ = rememberedDefault;
}

int32_t cInifile::CLngDefault(const std::string& sString, int32_t lDefault) {
  std::optional<int32_t> converted = TextToInt32(sString);
  return converted ? *converted : lDefault;
}

std::string cInifile::ReadList(const std::optional<std::string>& section) {
  std::string buffer;
  for (uint32_t size = kListBufferSize;; size *= 2) {
    uint32_t count = store_.GetString(section, std::nullopt, sDefault_, &buffer, size, sPath_);
    // A reader that had to cut the list returns size - 2; read it again with more room.
    if (count + 2 < size || size >= kMaxListBufferSize) return buffer;
  }
}

void cInifile::Write(const std::optional<std::string>& key,
                     const std::optional<std::string>& text) {
  lLastReturnCode_ = store_.WriteString(sSection_, key, text, sPath_);
}

}  // namespace kelvane
