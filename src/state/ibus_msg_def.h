// One configured bus message: what it looks like on the bus, what it does, and its run-time
// match and button state.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/media_player.h"
#include "platform/power.h"

namespace kelvane {

struct IBusMsgDef {
  int16_t iId = 0;             // id value, 0 to 255
  std::string sName;           // key in [IBusIdsDefine], spelled as there
  std::string sLabel;          // shown in the log after the name
  int16_t iMatchPos = 1;       // 1-based position of the next piece to compare; 1 = no partial match
  int16_t iTemplateLen = 0;    // characters of sMsgTemplate, spaces included
  std::string sMsgTemplate;    // "MsgTemplate", upper case
  bool bParse = false;         // takes part in matching received bytes
  bool bSystem = false;        // acts even while event processing is off
  std::string sReceived;       // texts accepted by the current partial match
  std::string sBytes;          // byte form of the template; empty when it has "XX" or is empty
  std::string sKeyboardMap;    // keystrokes in SendKeys notation
  int16_t iProcessEvents = -1; // 1 ENABLE, 0 DISABLE, -1 leave the switch alone
  int16_t iReplyId = -1;       // id value of the reply message, -1 for none
  bool bButtonState = false;   // actions wait for the release message
  int16_t iWaitingId = -1;     // id value of the press waiting for this message, -1 for none
  int16_t iReleaseId = -1;     // id value of the release message, -1 for none
  int32_t lUserEvent = -1;     // user event number, -1 for none
  std::optional<MediaCommand> media;       // "Media", none when not set
  std::string sCommand;        // "Command" as written, empty for none
  std::vector<std::string> vCommandWords;  // its words: the program, then its arguments
  std::optional<PowerAction> power;        // "Power", none when not set
  bool bSendAtStart = false;   // sent once the port is open after start-up, and when it is back
  int16_t iSendEvery = 0;      // sent every so many seconds (1 to 3600); 0 for never
};

// The range of "SendEvery", in seconds.
constexpr int16_t kSendEveryMin = 1;
constexpr int16_t kSendEveryMax = 3600;

// Leads from an id value (0 to 255) to a position in the message table. Positions are 32-bit:
// a table may hold more definitions than a 16-bit number can count.
using IdIndexTable = std::array<int32_t, 256>;

}  // namespace kelvane
