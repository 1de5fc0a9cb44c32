// The keymap text. It is written out in full (key codes, two key types, the modifier keys'
// actions, the symbols) so that it needs no XKB data files here or at the compositor, and it
// is compiled locally first, so that a keymap the compositor would refuse is never sent.
#include "platform/wayland/wayland_keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/common/keysyms.h"
#include "platform/common/named_keys.h"
#include "platform/common/us_layout.h"

namespace kelvane {
namespace {

// A keysym that xkbcommon rejects is written as NoSymbol, which a symbols list accepts, so one bad
// value does not keep the whole keymap from compiling.
std::string KeysymName(uint32_t keysym) {
  char name[64];
  if (xkb_keysym_get_name(keysym, name, sizeof name) < 0) return "NoSymbol";
  return name;
}

// XKB key codes are evdev codes plus 8, so evdev code 30 is named <K38>. The key codes, symbols
// and modifier_map sections of Compile all refer to a key by this name.
std::string KeyName(uint32_t evdevCode) { return "<K" + std::to_string(evdevCode + 8) + ">"; }

struct ContextDeleter {
  void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
  void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

}  // namespace

uint32_t KeysymOfCharacter(char32_t c) {
  uint32_t unicode = UnicodeKeysymOf(c);
  if (unicode < kUnicodeKeysymBase) return unicode;  // a key's keysym, or 0
  // xkbcommon prefers a legacy keysym where there is one: U+20AC comes out as EuroSign, 0x20ac,
  // not as the Unicode keysym 0x10020ac.
  return xkb_utf32_to_keysym(static_cast<uint32_t>(c));
}

WaylandKeymap::WaylandKeymap() {
  for (const LayoutCharacterKey& key : UsLayoutCharacterKeys()) {
    layout_[key.code] = {KeysymOfCharacter(key.lower), KeysymOfCharacter(key.upper)};
  }
  for (NamedKey key : kAllNamedKeys) {
    uint32_t keysym = KeysymOfNamedKey(key);
    // The same keysym on both levels makes Compile write a ONE_LEVEL key, which Shift does not
    // alter.
    layout_[EvdevCodeOfNamedKey(key)] = {keysym, keysym};
  }
  // Spare codes from the top down, away from the layout's keys.
  for (uint32_t code = kWaylandMaxEvdevCode; code >= 1; --code) {
    // Needs layout_ complete: a code missing from it here becomes a spare one, which keeps the
    // codes of layout_ and spare_ apart. Code 0 is left out because Find and Borrow use it for "no
    // key". The first code given out is 247, keymap code 255.
    if (layout_.count(code) == 0) neverGiven_.push_back(code);
  }
}

// Lower levels are searched before upper ones, so a keysym present on both is typed without Shift.
// Keysym 0 is turned away first, as it could otherwise match a layout entry that holds no keysym.
ResolvedKey WaylandKeymap::Find(uint32_t keysym) const {
  if (keysym == 0) return {};
  for (const auto& [code, symbols] : layout_) {
    if (symbols.lower == keysym) return {code, false};
  }
  for (const auto& [code, symbols] : layout_) {
    if (symbols.upper == keysym) return {code, true};
  }
  for (const auto& [code, given] : spare_) {
    if (given == keysym) return {code, false};
  }
  return {};
}

uint32_t WaylandKeymap::Borrow(uint32_t keysym, const std::set<uint32_t>& inUse) {
  uint32_t code = 0;
  if (!neverGiven_.empty()) {
    code = neverGiven_.front();
    neverGiven_.erase(neverGiven_.begin());
  } else {
    // Codes in inUse already stand for earlier strokes of the same Send. The keymap goes out once,
    // before all the keys, so giving such a code a second keysym would change what the earlier
    // stroke types.
    auto it = std::find_if(givenOrder_.begin(), givenOrder_.end(),
                           [&](uint32_t candidate) { return inUse.count(candidate) == 0; });
    if (it == givenOrder_.end()) return 0;
    code = *it;
  }
  // Overwriting the entry takes the code from its former keysym, which Find then no longer
  // reports. This must come before Touch, which ignores codes that are not in spare_.
  spare_[code] = keysym;
  Touch(code);
  return code;
}

void WaylandKeymap::Touch(uint32_t code) {
  if (spare_.count(code) == 0) return;
  // Erasing first keeps each code in the list once. With the order 247, 246, 245, touching 247
  // gives 246, 245, 247, and 246 is the next to be reassigned.
  givenOrder_.erase(std::remove(givenOrder_.begin(), givenOrder_.end(), code), givenOrder_.end());
  givenOrder_.push_back(code);
}

std::string WaylandKeymap::Compile(std::string* error) const {
  std::string text = "xkb_keymap {\nxkb_keycodes \"kelvane\" {\n  minimum = 8;\n  maximum = 255;\n";
  auto eachKey = [&](auto visit) {
    for (const auto& [code, symbols] : layout_) visit(code, symbols.lower, symbols.upper);
    for (const auto& [code, keysym] : spare_) visit(code, keysym, keysym);
  };
  eachKey([&](uint32_t code, uint32_t, uint32_t) {
    text += "  " + KeyName(code) + " = " + std::to_string(code + 8) + ";\n";
  });
  text +=
      "};\n"
      "xkb_types \"kelvane\" {\n"
      "  type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };\n"
      "  type \"TWO_LEVEL\" { modifiers = Shift; map[Shift] = Level2;\n"
      "    level_name[Level1] = \"Base\"; level_name[Level2] = \"Shift\"; };\n"
      "};\n"
      "xkb_compatibility \"kelvane\" {\n"
      "  interpret Shift_L { action = SetMods(modifiers = Shift); };\n"
      "  interpret Control_L { action = SetMods(modifiers = Control); };\n"
      "  interpret Alt_L { action = SetMods(modifiers = Mod1); };\n"
      "};\n"
      "xkb_symbols \"kelvane\" {\n";
  eachKey([&](uint32_t code, uint32_t lower, uint32_t upper) {
    // A spare key is written as TWO_LEVEL with its keysym on both levels, so its character is the
    // same with or without Shift. ONE_LEVEL is left to layout keys whose two keysyms are equal.
    if (lower == upper && spare_.count(code) == 0) {
      text += "  key " + KeyName(code) + " { type = \"ONE_LEVEL\", [ " + KeysymName(lower) +
              " ] };\n";
    } else {
      text += "  key " + KeyName(code) + " { type = \"TWO_LEVEL\", [ " + KeysymName(lower) +
              ", " + KeysymName(upper) + " ] };\n";
    }
  });
  // These three keys are the ones the injector's ModifierMaskOf turns into masks. A further
  // modifier needs a line here, an interpret line above and a mask there.
  text += "  modifier_map Shift { " + KeyName(kEvdevLeftShift) + " };\n";
  text += "  modifier_map Control { " + KeyName(kEvdevLeftControl) + " };\n";
  text += "  modifier_map Mod1 { " + KeyName(kEvdevLeftAlt) + " };\n";
  text += "};\n};\n";

  // Without default include paths and environment names, the outcome does not depend on the XKB
  // files or variables of the machine.
  std::unique_ptr<xkb_context, ContextDeleter> context(
      xkb_context_new(static_cast<xkb_context_flags>(
          XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
  if (!context) {
    *error = "Cannot make an XKB context";
    return {};
  }
  std::unique_ptr<xkb_keymap, KeymapDeleter> keymap(xkb_keymap_new_from_string(
      context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
  if (!keymap) {
    *error = "The keymap does not compile";
    return {};
  }
  // The masks sent with the keys assume the real modifiers' usual order.
  if (xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT) != 0 ||
      xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_CTRL) != 2 ||
      xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_ALT) != 3) {
    *error = "The keymap's modifiers are out of their usual order";
    return {};
  }
  // What is returned is xkbcommon's own rendering of the compiled keymap, not the text built
  // above. The string is allocated with malloc and belongs to the caller, hence the copy and the
  // free.
  char* compiled = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
  if (compiled == nullptr) {
    *error = "The keymap cannot be written out";
    return {};
  }
  std::string result(compiled);
  free(compiled);
  return result;
}

}  // namespace kelvane
