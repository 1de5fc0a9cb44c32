// The address table.
#include "messages/bus_addresses.h"

namespace kelvane {

// A fixed lookup that keeps no state and builds a new string on every call. Each listed address
// has a text of its own, so two devices of the same kind stay distinguishable in a traffic
// listing: 0x18 gives "CD changer" and 0x76 "CD changer (DIN)". A new entry should keep that, and
// a repeated case value would not compile.
std::string BusAddressName(uint8_t address) {
  switch (address) {
    case 0x00: return "body module";
    case 0x08: return "sunroof";
    case 0x18: return "CD changer";
    case 0x28: return "radio clock";
    case 0x30: return "check control";
    case 0x3B: return "navigation/video";
    case 0x3F: return "diagnosis";
    case 0x43: return "rear screen";
    case 0x44: return "immobiliser";
    case 0x50: return "steering wheel";
    case 0x51: return "mirror memory";
    case 0x5B: return "climate control";
    case 0x60: return "park distance";
    case 0x68: return "radio";
    case 0x6A: return "sound processor";
    case 0x72: return "seat memory";
    case 0x76: return "CD changer (DIN)";
    case 0x7F: return "navigation";
    case 0x80: return "instrument cluster";
    case 0xA0: return "rear info display";
    case 0xA4: return "airbag";
    case 0xB0: return "speech input";
    case 0xBB: return "navigation (JP)";
    case 0xBF: return "broadcast";
    case 0xC0: return "multi-info display";
    case 0xC8: return "telephone";
    case 0xD0: return "light control";
    case 0xE0: return "radio information";
    case 0xE7: return "front display";
    case 0xE8: return "rain sensor";
    case 0xED: return "TV module";
    case 0xF0: return "on-board monitor";
    case 0xFF: return "broadcast (local)";
    // Reached by every address not listed, such as 0x01; callers can test for it with empty().
    default: return "";
  }
}

}  // namespace kelvane
