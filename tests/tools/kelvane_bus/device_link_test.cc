// The --link symbolic link: made only where nothing is, removed only while it is ours.
#include "kelvane_bus/device_link.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace kelvane {
namespace {

// Each test gets a fresh temporary directory and runs MakeDeviceLink and RemoveDeviceLink on one
// path in it: with nothing there, with a regular file, and with a symbolic link to another target.
// The checks read the link itself, so it does not matter whether the /dev/pts names exist.
class DeviceLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvane-link-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    link = dir + "/ibus";
  }
  void TearDown() override {
    // This comes first because rmdir only removes an empty directory; where the test has already
    // removed the link, the failed unlink is ignored.
    unlink(link.c_str());
    rmdir(dir.c_str());
  }
  std::string Target() {
    char buffer[256];
    // readlink adds no terminating null, so the string is built from the returned size; no link,
    // or a regular file, gives an empty string.
    ssize_t size = readlink(link.c_str(), buffer, sizeof buffer);
    return size < 0 ? std::string() : std::string(buffer, static_cast<size_t>(size));
  }

  std::string dir, link;
};

TEST_F(DeviceLinkTest, MakesAndRemovesItsOwnLink) {
  std::string error;
  ASSERT_TRUE(MakeDeviceLink(link, "/dev/pts/77", &error)) << error;
  EXPECT_EQ(Target(), "/dev/pts/77");
  RemoveDeviceLink(link, "/dev/pts/77");
  struct stat info;
  // lstat does not follow the link; stat would also fail on a link left behind whose target is
  // missing.
  EXPECT_NE(lstat(link.c_str(), &info), 0);
}

TEST_F(DeviceLinkTest, NeverReplacesAnExistingFile) {
  { std::ofstream(link) << "keep me"; }
  std::string error;
  EXPECT_FALSE(MakeDeviceLink(link, "/dev/pts/77", &error));
  EXPECT_NE(error.find("already exists"), std::string::npos) << error;
  RemoveDeviceLink(link, "/dev/pts/77");
  std::ifstream file(link);
  std::string text;
  std::getline(file, text);
  EXPECT_EQ(text, "keep me");
}

TEST_F(DeviceLinkTest, LeavesALinkToSomethingElse) {
  ASSERT_EQ(symlink("/dev/pts/3", link.c_str()), 0);
  std::string error;
  EXPECT_FALSE(MakeDeviceLink(link, "/dev/pts/77", &error));
  RemoveDeviceLink(link, "/dev/pts/77");
  RemoveDeviceLink(link, "/dev/pts/");  // a prefix of the target is not the target
  EXPECT_EQ(Target(), "/dev/pts/3");
}

}  // namespace
}  // namespace kelvane
