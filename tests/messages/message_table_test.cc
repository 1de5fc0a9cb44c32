// Loading the message table: byte forms of templates, the fields each key gives, shared id
// values, and every configuration error with its exact message.
#include "messages/message_table.h"

#include "support/kelvane_fixture.h"

namespace kelvane {
namespace {

// Writes small configuration texts, loads them through LoadIBusIds and checks either the fields of
// the resulting table or the message and exit status of a refused load. Two plain tests check the
// conversion of hex pieces alone, without a form. The form, the simulated view and the file path
// are fixture state, so loops that load several cases drop the form before each load. LoadOne
// returns a reference into the table, which is good only as long as that table stands.
class MessageTableTest : public KelvaneFixture {
 protected:
  // Loads a table whose only message "M" has id 3 and the given [ID:M] body.
  const IBusMsgDef& LoadOne(const std::string& body) {
    // M comes first in [IBusIdsDefine], and that order gives it index 0. The body lands directly
    // under [ID:M], so it should hold key lines only; a section header in it would start another
    // section.
    WriteIni("[IBusIdsDefine]\nM=3\nR=4\n[ID:M]\n" + body + "\n[ID:R]\nLabel=release\n");
    LoadIBusIds(Form());
    return Form().table.IBusMsgs[0];
  }
};

// Blanks before a piece are skipped, so "0A 1B" gives 0A and 1B. A blank after a lone digit still
// ends that piece: "A 1B" is "A " and then "1B". The matcher does not skip blanks in this way, so
// the two readings of one template can differ.
TEST(HexTemplateToBytesTest, PiecesAndSpaces) {
  struct Case {
    const char* msgTemplate;
    // Built with an explicit length where a zero byte occurs, since a plain literal would end at
    // that byte.
    std::string bytes;
  } cases[] = {
      {"0A1B", std::string("\x0A\x1B", 2)},
      {"0A 1B", std::string("\x0A\x1B", 2)},
      {"A 1B", std::string("\x0A\x1B", 2)},  // the space ends the lone digit's piece
      {"0A1", std::string("\x0A\x01", 2)},
      {"G7", std::string(1, '\0')},
      {"FF00", std::string("\xFF\x00", 2)},
      {"", ""},
      {"  ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexTemplateToBytes(c.msgTemplate), c.bytes) << c.msgTemplate;
  }
}

// Reading stops at the first character that is not a hex digit and keeps the value so far: "1G"
// gives 1, and "XX" gives 0 because no digit was read.
TEST(PieceValueTest, DigitsAfterDroppingBlanks) {
  EXPECT_EQ(PieceValue("0A"), 10);
  EXPECT_EQ(PieceValue("ff"), 255);
  EXPECT_EQ(PieceValue("A "), 10);
  EXPECT_EQ(PieceValue(" 1"), 1);
  EXPECT_EQ(PieceValue("\t7"), 7);
  EXPECT_EQ(PieceValue("XX"), 0);
  EXPECT_EQ(PieceValue("1G"), 1);
  EXPECT_EQ(PieceValue(""), 0);
  // A piece longer than a template's two characters, as a caller may pass: no overflow.
  EXPECT_EQ(PieceValue("7FFFFFFF"), 0x7FFFFFFF);
  // Ten digits are 40 bits; only the low 32 are kept, so the leading 12 drops out and 3456789A
  // remains.
  EXPECT_EQ(PieceValue("123456789A"), static_cast<int>(0x3456789Au));
  // Nine Fs fill all 32 low bits, which is beyond the largest positive int, so only the low byte
  // is compared.
  EXPECT_EQ(PieceValue("FFFFFFFFF") & 0xFF, 0xFF);
}

// The length counts the characters of the template as written, blanks included: "0A 1B" has length
// 5 but only two bytes. A template with XX has no fixed bytes, so its byte form stays empty even
// though it can be matched.
TEST_F(MessageTableTest, TemplateFields) {
  struct Case {
    const char* body;
    const char* msgTemplate;
    int length;
    std::string bytes;
    bool parse;
  } cases[] = {
      {"MsgTemplate=0a1b\nParse=True", "0A1B", 4, std::string("\x0A\x1B", 2), true},
      {"MsgTemplate=0A 1B\nParse=1", "0A 1B", 5, std::string("\x0A\x1B", 2), true},
      {"MsgTemplate=0A1", "0A1", 3, std::string("\x0A\x01", 2), false},
      {"MsgTemplate=0axx1b\nParse=true", "0AXX1B", 6, "", true},
      {"MsgTemplate=G7", "G7", 2, std::string(1, '\0'), false},
      {"Parse=True", "", 0, "", false},  // an empty template never takes part in matching
  };
  for (const Case& c : cases) {
    // Each case starts without the previous form, so a field left over from an earlier load cannot
    // satisfy the checks.
    form_.reset();
    const IBusMsgDef& def = LoadOne(c.body);
    EXPECT_EQ(def.sMsgTemplate, c.msgTemplate) << c.body;
    EXPECT_EQ(def.iTemplateLen, c.length) << c.body;
    EXPECT_EQ(def.sBytes, c.bytes) << c.body;
    EXPECT_EQ(def.bParse, c.parse) << c.body;
  }
}

// One definition refers to others by name, for its reply and its release, and to an event listed
// in a section of its own at the end of the file. The other two leave out most keys and so show
// the defaults, where -1 stands for no reply, release or event.
TEST_F(MessageTableTest, ActionFields) {
  WriteIni(
      "[IBusIdsDefine]\nPress=5\nRelease=6\nLater=7\n"
      "[ID:Press]\nLabel=Next track\nKeyboardMap={RIGHT}\nSystem=TRUE\nReplyMsgId=Later\n"
      "AppEventsDefine=Play\nReleaseID=Release\nButtonState=True\nProcessEvents=  Enable  \n"
      "[ID:Release]\nButtonState=True\nProcessEvents=disable\n"
      "[ID:Later]\nProcessEvents=on\n"
      "[WMUserEventsDefine]\nPlay=&H10\n");
  LoadIBusIds(Form());
  ASSERT_EQ(Form().table.IBusMsgs.size(), 3u);
  const IBusMsgDef& press = Form().table.IBusMsgs[0];
  EXPECT_EQ(press.iId, 5);
  EXPECT_EQ(press.sName, "Press");
  EXPECT_EQ(press.sLabel, "Next track");
  EXPECT_EQ(press.sKeyboardMap, "{RIGHT}");
  EXPECT_TRUE(press.bSystem);
  EXPECT_EQ(press.iReplyId, 7);  // a name whose key comes later resolves through the file
  // &H marks a hexadecimal number: &H10 is 16.
  EXPECT_EQ(press.lUserEvent, 16);
  EXPECT_EQ(press.iReleaseId, 6);
  EXPECT_TRUE(press.bButtonState);
  // ProcessEvents has three outcomes: enable gives 1, disable gives 0 and other text, such as "on"
  // below, gives -1 without an error. Case and surrounding blanks do not count.
  EXPECT_EQ(press.iProcessEvents, 1);
  EXPECT_EQ(press.iWaitingId, -1);
  // Match positions count template characters from 1, so a fresh definition waits at its first
  // character.
  EXPECT_EQ(press.iMatchPos, 1);

  const IBusMsgDef& release = Form().table.IBusMsgs[1];
  EXPECT_FALSE(release.bButtonState);  // ButtonState counts only with a ReleaseID
  EXPECT_EQ(release.iReleaseId, -1);
  EXPECT_EQ(release.iReplyId, -1);
  EXPECT_EQ(release.lUserEvent, -1);
  EXPECT_EQ(release.iProcessEvents, 0);
  EXPECT_EQ(Form().table.IBusMsgs[2].iProcessEvents, -1);
  // Without the keys a definition runs no command and asks for no power change.
  EXPECT_TRUE(press.vCommandWords.empty());
  EXPECT_FALSE(press.power.has_value());
  EXPECT_FALSE(press.media.has_value());
}

// Indexes follow the order of the names in [IBusIdsDefine], not the order of the [ID:...]
// sections: Phone is 0 although its section comes after those of Next and Quieter.
TEST_F(MessageTableTest, PcActionFields) {
  WriteIni(
      "[IBusIdsDefine]\nPhone=5\nIdle=1\nNext=6\nQuieter=7\n"
      "[ID:Next]\nMedia=Next\n[ID:Quieter]\nMedia= volumedown \n"
      "[ID:Phone]\nCommand=  /usr/bin/phone --number \"+49 30 1234\" 'a;b'  \n"
      "[ID:Idle]\nPower=SUSPEND\n");
  LoadIBusIds(Form());
  const IBusMsgDef& phone = Form().table.IBusMsgs[0];
  // The text is kept with its quotes, trimmed only at the ends; the split words below lose the
  // quotes but keep what they enclosed, the blanks in the number and the semicolon included.
  EXPECT_EQ(phone.sCommand, "/usr/bin/phone --number \"+49 30 1234\" 'a;b'");
  EXPECT_EQ(phone.vCommandWords,
            (std::vector<std::string>{"/usr/bin/phone", "--number", "+49 30 1234", "a;b"}));
  EXPECT_FALSE(phone.power.has_value());
  EXPECT_EQ(Form().table.IBusMsgs[1].power, PowerAction::Suspend);
  EXPECT_EQ(Form().table.IBusMsgs[2].media, MediaCommand::Next);
  EXPECT_EQ(Form().table.IBusMsgs[3].media, MediaCommand::VolumeDown);
  EXPECT_FALSE(phone.media.has_value());
}

// A period of 0 means that no repeat was asked for. An empty SendEvery gives it, while a written 0
// is refused as out of range. The 18XX case loads because the check for a whole frame applies only
// to a definition that is sent by itself.
TEST_F(MessageTableTest, SendKeys) {
  struct Case {
    const char* body;
    bool atStart;
    int every;
  } cases[] = {
      {"MsgTemplate=1804FF0201E0", false, 0},  // neither key: sent only as a reply
      {"MsgTemplate=1804FF0201E0\nSendAtStart=True", true, 0},
      {"MsgTemplate=18 04 FF 02 01\nSendEvery= 30 ", false, 30},  // the checksum left out
      {"MsgTemplate=1804FF0201E0\nSendAtStart=False\nSendEvery=3600", false, 3600},
      {"MsgTemplate=1804FF0201E0\nSendAtStart=1\nSendEvery=1", true, 1},
      {"MsgTemplate=18XX\nSendAtStart=False\nSendEvery=", false, 0},  // nothing sent by itself
  };
  for (const Case& c : cases) {
    form_.reset();
    const IBusMsgDef& def = LoadOne(c.body);
    EXPECT_EQ(def.bSendAtStart, c.atStart) << c.body;
    EXPECT_EQ(def.iSendEvery, c.every) << c.body;
  }
}

TEST_F(MessageTableTest, ADefinitionSentByItselfNeedsAWholeFrameAndAPeriodInRange) {
  // The reason why the template is no whole frame follows this text, then "; in " and the path.
  // The reasons for XX and for a wrong checksum are worded as in the refusals of ParseFrameText.
  const std::string notWhole =
      "ERROR ! M is sent by itself (SendAtStart, SendEvery), but its MsgTemplate is not a whole "
      "frame: ";
  struct Case {
    const char* body;
    std::string message;  // the path follows
  } cases[] = {
      {"MsgTemplate=1804FFXX01E0\nSendAtStart=True",
       notWhole + "XX stands for any byte and cannot be sent: give every byte of the frame; in "},
      {"MsgTemplate=1804FF0201E0\nSendEvery=0",
       "ERROR ! SendEvery=0 of M is not a number of seconds from 1 to 3600 in "},
      {"MsgTemplate=1804FF0201E0\nSendEvery=3601",
       "ERROR ! SendEvery=3601 of M is not a number of seconds from 1 to 3600 in "},
      {"MsgTemplate=1804FF0201E0\nSendEvery=-5",
       "ERROR ! SendEvery=-5 of M is not a number of seconds from 1 to 3600 in "},
      {"MsgTemplate=1804FF0201E0\nSendEvery=1.5",
       "ERROR ! SendEvery=1.5 of M is not a number of seconds from 1 to 3600 in "},
      {"SendEvery=10", notWhole + "it is empty; in "},
      {"MsgTemplate=1804FF0201E1\nSendAtStart=True",
       notWhole + "wrong checksum E1: the right one is E0; in "},
      {"MsgTemplate=1804FF0201E0\nSendAtStart=often",
       "ERROR ! Invalid value \"often\" for SendAtStart in section [ID:M] in "},
  };
  for (const Case& c : cases) {
    form_.reset();
    EXPECT_EQ(EndsWith([&] { LoadOne(c.body); }), c.message + iniPath_) << c.body;
    EXPECT_EQ(lastExitStatus_, kExitConfigError) << c.body;
  }
}

// First (index 0) and Third (index 2) share id 9, and the later one wins. Since an unused id gives
// 0, an index of 0 does not prove that the id exists: id 1 leads to First, whose id is 9.
TEST_F(MessageTableTest, IdIndexDesignatesTheLastOfSharedIds) {
  WriteIni("[IBusIdsDefine]\nFirst=9\nSecond=0\nThird=9\nTop=255\n");
  LoadIBusIds(Form());
  ASSERT_EQ(Form().table.IBusMsgs.size(), 4u);
  EXPECT_EQ(Form().table.IdIndex[9], 2);
  EXPECT_EQ(Form().table.IdIndex[0], 1);
  EXPECT_EQ(Form().table.IdIndex[255], 3);
  EXPECT_EQ(Form().table.IdIndex[1], 0);  // no definition with id 1: the first one
}

// A negative id is reported differently by its use: as "no id value" for the definition itself, as
// "not defined" when a reply names it. In the case with both ReplyMsgId and ReleaseID the reply
// resolves, so the missing release is the one reported.
TEST_F(MessageTableTest, ConfigurationErrors) {
  struct Case {
    const char* ini;
    std::string message;  // the path follows
  } cases[] = {
      {"[Settings]\nComPort=1\n", "ERROR ! No IBus Ids definition in "},
      {"[IBusIdsDefine]\n", "ERROR ! No IBus Ids definition in "},
      {"[IBusIdsDefine]\nA=1\nB=-2\n", "ERROR ! Id B has no id value in "},
      {"[IBusIdsDefine]\nA=1\n[ID:A]\nReplyMsgId=Nope\n", "ERROR ! Reply Msg ID Nope not defined in "},
      {"[IBusIdsDefine]\nA=1\nN=-1\n[ID:A]\nReplyMsgId=N\n", "ERROR ! Reply Msg ID N not defined in "},
      {"[IBusIdsDefine]\nA=1\n[ID:A]\nAppEventsDefine=Ev\n", "ERROR ! WMUserVent Ev not defined in "},
      {"[IBusIdsDefine]\nA=1\n[ID:A]\nAppEventsDefine=Ev\n[WMUserEventsDefine]\nEv=-5\n",
       "ERROR ! WMUserVent Ev not defined in "},
      {"[IBusIdsDefine]\nA=1\n[ID:A]\nReleaseID=Gone\n", "ERROR ! Release Msg ID Gone not defined in "},
      {"[IBusIdsDefine]\nA=1\nB=2\n[ID:A]\nReplyMsgId=B\nReleaseID=Gone\n",
       "ERROR ! Release Msg ID Gone not defined in "},
      // Values that cannot be used at all, reported with the key and section at fault.
      {"[IBusIdsDefine]\nA=256\n", "ERROR ! Id A has the id value 256, above 255, in section [IBusIdsDefine] in "},
      {"[IBusIdsDefine]\nA=one\n", "ERROR ! Invalid value \"one\" for A in section [IBusIdsDefine] in "},
      {"[IBusIdsDefine]\nA=\n", "ERROR ! Invalid value \"\" for A in section [IBusIdsDefine] in "},
      {"[IBusIdsDefine]\nA=1\nB=70000\n[ID:A]\nReplyMsgId=B\n",
       "ERROR ! Invalid value \"70000\" for B in section [IBusIdsDefine] in "},
      {"[IBusIdsDefine]\nA=1\n[ID:A]\nMsgTemplate=01\nParse=maybe\n",
       "ERROR ! Invalid value \"maybe\" for Parse in section [ID:A] in "},
      {"[IBusIdsDefine]\nA=1\n[ID:A]\nMedia=Skip\n",
       "ERROR ! Invalid value \"Skip\" for Media (PlayPause, Play, Pause, Stop, Next, Previous, "
       "VolumeUp or VolumeDown) in section [ID:A] in "},
      {"[IBusIdsDefine]\nA=1\n[ID:A]\nPower=Shutdown\n",
       "ERROR ! Invalid value \"Shutdown\" for Power (Off, Suspend or Reboot) in section [ID:A] in "},
      {"[IBusIdsDefine]\nA=1\n[ID:A]\nCommand=echo 'unclosed\n",
       "ERROR ! Invalid value \"echo 'unclosed\" for Command (a quote not closed, or no program) "
       "in section [ID:A] in "},
      {"[IBusIdsDefine]\nA=1\n[ID:A]\nCommand='' arg\n",
       "ERROR ! Invalid value \"'' arg\" for Command (a quote not closed, or no program) "
       "in section [ID:A] in "},
  };
  for (const Case& c : cases) {
    form_.reset();
    WriteIni(c.ini);
    EXPECT_EQ(EndsWith([&] { LoadIBusIds(Form()); }), c.message + iniPath_) << c.ini;
    EXPECT_EQ(lastExitStatus_, kExitConfigError);
    EXPECT_EQ(Form().run.iExitStatus, kExitConfigError);  // a signal during the box ends with it too
    // The view keeps its boxes from case to case, so the last one belongs to this load.
    const SimMessageBox& box = sim_.view.MessageBoxes().back();
    EXPECT_EQ(box.caption, "Kelvane");
    EXPECT_EQ(box.icon, MsgBoxIcon::Error);
    EXPECT_EQ(box.buttons, MsgBoxButtons::Ok);
  }
}

// Both definitions are at fault. The load stops at A's reply, when A is already in the table,
// which is why one entry remains.
TEST_F(MessageTableTest, OnlyTheFirstErrorIsReported) {
  WriteIni("[IBusIdsDefine]\nA=1\nB=2\n[ID:A]\nReplyMsgId=X\n[ID:B]\nReleaseID=Y\n");
  EndsWith([&] { LoadIBusIds(Form()); });
  EXPECT_EQ(sim_.view.MessageBoxes().size(), 1u);
  EXPECT_EQ(Form().table.IBusMsgs.size(), 1u);  // B was never read
}

// Section names, key names and the names given as values are all compared without case: [id:play]
// serves Play, and STOP finds Stop.
TEST_F(MessageTableTest, NamesAreFoundWithoutRegardToCase) {
  WriteIni("[ibusidsdefine]\nPlay=1\nStop=2\n[id:play]\nLabel=P\nreplymsgid=STOP\n");
  LoadIBusIds(Form());
  EXPECT_EQ(Form().table.IBusMsgs[0].sLabel, "P");
  EXPECT_EQ(Form().table.IBusMsgs[0].iReplyId, 2);
}

// Unlike the names in the configuration, names passed to these two functions must match in case:
// "play" does not find Play and ends with an error.
TEST_F(MessageTableTest, LookupsByName) {
  Kelvane& form = Form();
  AddDef(ParsedDef(7, "Play", ""));
  AddDef(ParsedDef(8, "Stop", ""));
  AddDef(ParsedDef(7, "Again", ""));
  EXPECT_EQ(GetIBusMsgIDByName(form.table, form.platform, "Stop"), 8);
  // The index returned is that of Again, the last definition with Play's id, so the entry it leads
  // to may bear another name than the one asked for.
  EXPECT_EQ(GetIBusMsgIndexByName(form.table, form.platform, "Play"), 2);  // a later definition shares id 7
  EXPECT_EQ(EndsWith([&] { GetIBusMsgIDByName(form.table, form.platform, "play"); }),
            "ERROR ! Invalid IBus Msg name play when calling GetIBusMsgIDByName.");
  EXPECT_EQ(EndsWith([&] { GetIBusMsgIndexByName(form.table, form.platform, "x"); }),
            "ERROR ! Invalid IBus Msg name x when calling GetIBusMsgIndexByName.");
  EXPECT_EQ(sim_.view.MessageBoxes().back().icon, MsgBoxIcon::Error);
}

}  // namespace
}  // namespace kelvane
