// The monitor's recording over files in memory: written through at each flush, synced only
// when something is new, refused over the INI file, and a full disk reported with the path.
#include "commands/recording.h"

#include <gtest/gtest.h>

#include "platform/sim/memory_file_system.h"

namespace kelvane {
namespace {

TEST(RecordingTest, EachFlushReachesTheFileAndOnlyNewTextIsSynced) {
  MemoryFileSystem files;
  // Old text is put in the file before Create: the read just after it must give an empty string,
  // so the earlier recording is cut away as the new one opens, before any flush.
  files.Put("drive.bus", "an earlier recording");
  std::string error;
  std::unique_ptr<Recording> recording = Recording::Create(files, "drive.bus", "car.ini", &error);
  ASSERT_NE(recording, nullptr) << error;
  EXPECT_EQ(files.ReadFile("drive.bus"), "");
  recording->Stream() << "50 04 68 3B 01 CK";
  EXPECT_EQ(files.ReadFile("drive.bus"), "") << "held until the flush";
  recording->Stream() << std::flush;
  EXPECT_EQ(files.ReadFile("drive.bus"), "50 04 68 3B 01 CK");
  EXPECT_TRUE(recording->Sync());
  // Nothing was written since the first Sync, so this one succeeds without a sync of the file:
  // Syncs() stays at 1.
  EXPECT_TRUE(recording->Sync());
  EXPECT_EQ(files.Syncs(), 1) << "nothing new, no second sync";
  recording->Stream() << "\nwait 300\n";  // Sync writes what a flush has not
  EXPECT_TRUE(recording->Sync());
  EXPECT_EQ(files.ReadFile("drive.bus"), "50 04 68 3B 01 CK\nwait 300\n");
  EXPECT_EQ(files.Syncs(), 2);
  EXPECT_EQ(recording->Error(), "");
}

TEST(RecordingTest, TheIniFileOrAMissingFolderIsRefusedAndLeftAlone) {
  MemoryFileSystem files;
  files.Put("car.ini", "[Settings]\n");
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {"car.ini",
       "cannot write the recording car.ini: it is the INI file car.ini; name another file"},
      {"gone/drive.bus", "cannot write the recording gone/drive.bus: No such file or directory"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Recording::Create(files, c.path, "car.ini", &error), nullptr) << c.path;
    EXPECT_EQ(error, c.error);
  }
  // The refusal has to come before the file is opened for writing: opening empties a file, and the
  // settings would be lost.
  EXPECT_EQ(files.ReadFile("car.ini"), "[Settings]\n");
}

TEST(RecordingTest, AFullDiskIsReportedOnceWithThePathAndNothingMoreIsWritten) {
  MemoryFileSystem files;
  // Ten bytes of room for a text of 17 characters: the flush gets "50 04 68 3" into the file and
  // the rest does not fit.
  files.LimitWrittenBytes(10);
  std::string error;
  std::unique_ptr<Recording> recording = Recording::Create(files, "drive.bus", "", &error);
  ASSERT_NE(recording, nullptr);
  recording->Stream() << "50 04 68 3B 01 CK" << std::flush;
  EXPECT_FALSE(recording->Sync());
  EXPECT_EQ(recording->Error(), "cannot write the recording drive.bus: No space left on device");
  // There is room again, yet the failure sticks: the later text is dropped and Sync stays false.
  // Were it written, "wait 300" would follow a frame cut in the middle.
  files.LimitWrittenBytes(1000);
  recording->Stream() << "wait 300\n" << std::flush;
  EXPECT_FALSE(recording->Sync());
  EXPECT_EQ(files.ReadFile("drive.bus"), "50 04 68 3");
}

}  // namespace
}  // namespace kelvane
