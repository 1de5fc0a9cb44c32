// A main-window object on the simulated platform, with its INI file held in memory beside
// the simulated program. Tests write the INI text, load what they need and drive the form.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "messages/matcher.h"
#include "messages/message_table.h"
#include "program/dispatcher.h"
#include "program/simulate.h"
#include "program/startup.h"
#include "platform/sim/sim_platform.h"
#include "state/kelvane.h"

namespace kelvane {

class KelvaneFixture : public ::testing::Test {
 protected:
  KelvaneFixture() {
    sim_.files.AddFolder(dir_);
    sim_.process.folder = dir_;
  }

  void WriteIni(const std::string& text) { sim_.files.Put(iniPath_, text); }

  Kelvane& Form() {
    if (!form_) {
      form_ = std::make_unique<Kelvane>(sim_.Seams());
      ConnectHandlers(*form_);
      form_->oIniFile.SetPath(iniPath_);
      // No message is the urgent-reboot or the foreground message unless a test says so.
      form_->settings.iUrgentRebootId = -1;
      form_->settings.iAppForegroundId = -1;
    }
    return *form_;
  }

  // Runs `action`, which must end the program; returns the text of the last message box.
  std::string EndsWith(const std::function<void()>& action) {
    try {
      action();
    } catch (const ProgramEnded& ended) {
      lastExitStatus_ = ended.status;
      return sim_.view.MessageBoxes().empty() ? std::string("(no box)")
                                              : sim_.view.MessageBoxes().back().text;
    }
    ADD_FAILURE() << "the program did not end";
    return {};
  }

  const std::vector<std::string>& Log() { return sim_.view.Log(); }

  // The names of the dispatched definitions, in order, read from the log's header lines.
  std::vector<std::string> Dispatched() {
    std::vector<std::string> names;
    for (const std::string& line : Log()) {
      if (line.rfind("Process Msg ", 0) == 0) {
        names.push_back(line.substr(12, line.find(" (") - 12));
      }
    }
    return names;
  }

  // Appends a definition to the table as loading does, IdIndex included.
  IBusMsgDef& AddDef(IBusMsgDef def) {
    Kelvane& form = Form();
    form.table.IBusMsgs.push_back(std::move(def));
    form.table.IdIndex[static_cast<uint8_t>(form.table.IBusMsgs.back().iId)] =
        static_cast<int32_t>(form.table.IBusMsgs.size() - 1);
    form.table.matchPlan.built = false;
    return form.table.IBusMsgs.back();
  }

  // Configures and opens the simulated serial port.
  void OpenPort() {
    sim_.serial.Configure(SerialSettings{});
    sim_.serial.Open(nullptr);
  }

  // Feeds bytes to the matcher one at a time.
  void Feed(const std::string& bytes);

  // The matcher's dispatch as the receive path makes it: to ProcessMsg.
  DispatchFn Dispatch() {
    return [this](IBusMsgDef& def) { ProcessMsg(Form(), def); };
  }

  const std::string dir_ = "/opt/kelvane";
  const std::string iniPath_ = dir_ + "/KELVANE.INI";
  SimPlatform sim_;
  std::unique_ptr<Kelvane> form_;
  int lastExitStatus_ = -1;
};

inline void KelvaneFixture::Feed(const std::string& bytes) {
  const DispatchFn dispatch = Dispatch();
  for (char byte : bytes) MatchIncoming(Form().table, std::string(1, byte), dispatch);
}

// The separator that ends a dispatch in the log.
inline const std::string kSep(75, '-');

}  // namespace kelvane

namespace kelvane {

// Bytes from their values.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// A parsed definition with the given template, as loading would make it.
inline IBusMsgDef ParsedDef(int16_t id, const std::string& name, const std::string& msgTemplate,
                            bool parse = true) {
  IBusMsgDef def;
  def.iId = id;
  def.sName = name;
  def.sLabel = name + " label";
  def.sMsgTemplate = msgTemplate;
  def.iTemplateLen = static_cast<int16_t>(msgTemplate.size());
  def.bParse = parse && !msgTemplate.empty();
  def.sBytes = msgTemplate.find("XX") == std::string::npos ? HexTemplateToBytes(msgTemplate)
                                                            : std::string();
  return def;
}

}  // namespace kelvane
