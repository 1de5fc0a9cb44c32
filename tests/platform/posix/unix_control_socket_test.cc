// The control socket: the suite every control channel passes, and what only a socket has:
// the private folder made or refused, a stale socket replaced, a live one or another file
// never taken, the path's limit, the socket removed at the end only while it is still its own.
#include "platform/posix/unix_control_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/contract/control_channel_contract.h"
#include "test_pump.h"

namespace kelvane {
namespace {

using namespace std::chrono_literals;

// A private folder of the test's own, its socket's path the control socket's.
class UnixSocketPlace : public ControlPlace {
 public:
  // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and not a
  // pointer to a literal.
  UnixSocketPlace() {
    char pattern[] = "/tmp/kelvane-control-test-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~UnixSocketPlace() override { std::system(("rm -rf " + dir_).c_str()); }

  Pump& pump() override { return pump_; }
  // Only dir_ exists at first; the kelvane folder below it is left for the channel to make.
  std::string Address() const override { return dir_ + "/kelvane/control"; }
  std::unique_ptr<ControlChannel> MakeChannel() override {
    return std::make_unique<UnixControlSocket>(pump_, Address());
  }
  std::unique_ptr<ControlClient> MakeClient(int timeoutMs) override {
    return std::make_unique<UnixControlClient>(Address(), timeoutMs);
  }
  // Built from Address(), because the folder's name is a different one for each place.
  std::string NoKelvaneText() const override {
    return "no Kelvane is running for this user (nothing serves " + Address() +
           "; a Kelvane started without XDG_RUNTIME_DIR serves no control socket)";
  }

 private:
  std::string dir_;
  TestPump pump_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Posix, ControlChannelContract, UnixSocketPlace);

// Gives each test a fresh folder and only names folder_ and path_ in it, so every test decides
// itself what stands there before Start.
class UnixControlSocketTest : public testing::Test {
 protected:
  UnixControlSocketTest() {
    char pattern[] = "/tmp/kelvane-control-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    folder_ = dir_ + "/kelvane";
    path_ = folder_ + "/control";
  }
  ~UnixControlSocketTest() override { std::system(("rm -rf " + dir_).c_str()); }

  // Starts the socket with a handler that answers at once. The tests of this fixture look at the
  // result of Start and at the files, and send no request.
  bool Start(UnixControlSocket& socket, std::string* error) {
    return socket.Start([](const std::string& request, ControlAnswer answer) { answer("ok " + request); },
                        error);
  }

  // A socket bound at the path and never listened on, as a program that crashed leaves it.
  void LeaveStaleSocket() {
    // The result is ignored because the folder may be there already, as on the second call in the
    // stale socket test.
    mkdir(folder_.c_str(), 0700);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    // bind makes the socket's file and fails if the name is taken, so the path must be free. A
    // failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Closing a bound Unix socket does not remove its file. The name stays, and a connect to it is
    // refused.
    close(fd);
  }

  std::string dir_, folder_, path_;
  TestPump pump_;
};

TEST_F(UnixControlSocketTest, ServesInAPrivateFolderAndIsRemovedAtTheEnd) {
  UnixControlSocket served(pump_, path_);
  std::string error;
  ASSERT_TRUE(Start(served, &error)) << error;
  struct stat info;
  ASSERT_EQ(stat(folder_.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission bits together with setuid, setgid and
  // sticky, so none of those may be set either.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // lstat does not follow links, so a link to a socket elsewhere would not pass for the socket
  // itself.
  ASSERT_EQ(lstat(path_.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  served.Stop();
  EXPECT_NE(lstat(path_.c_str(), &info), 0) << "removed at the end";
}

TEST_F(UnixControlSocketTest, AStaleSocketIsReplacedAndALiveOneKept) {
  LeaveStaleSocket();
  UnixControlSocket first(pump_, path_);
  std::string error;
  ASSERT_TRUE(Start(first, &error)) << error;
  // The first one is still serving at this path, so the second must be refused, and its Stop must
  // leave the first one's file alone.
  UnixControlSocket second(pump_, path_);
  EXPECT_FALSE(Start(second, &error));
  second.Stop();
  struct stat info;
  EXPECT_EQ(lstat(path_.c_str(), &info), 0) << "the refused one removes nothing";

  // A later program's socket in its place is not removed by the first one's end.
  ASSERT_EQ(unlink(path_.c_str()), 0);
  LeaveStaleSocket();
  first.Stop();
  EXPECT_EQ(lstat(path_.c_str(), &info), 0);
}

TEST_F(UnixControlSocketTest, ThePlacesItRefuses) {
  // prepare puts the obstacle in place, path is what the socket is given, and error is the whole
  // message expected, not a part of it.
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string path;
    std::string error;
  } cases[] = {
      {"a file in the socket's place",
       [&] {
         // The folder itself is private and acceptable, so the file inside it is the only reason
         // to refuse.
         mkdir(folder_.c_str(), 0700);
         std::ofstream(path_) << "x";
       },
       path_, path_ + " is there and is not a socket; remove it so that Kelvane can serve there"},
      {"a file in the folder's place", [&] { std::ofstream(folder_) << "x"; }, path_,
       folder_ + " is not a folder of this user; remove it so that Kelvane can make its own"},
      {"a path too long for a socket", [] {}, dir_ + "/" + std::string(120, 'k'),
       "the control socket's path " + dir_ + "/" + std::string(120, 'k') +
           " is longer than a socket path may be (107 bytes)"},
  };
  for (const Case& c : cases) {
    // Clears what the case before left. Without this the folder of the first case would keep the
    // second from writing a file of that name.
    std::system(("rm -rf " + folder_).c_str());
    c.prepare();
    UnixControlSocket socket(pump_, c.path);
    std::string error;
    EXPECT_FALSE(Start(socket, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST_F(UnixControlSocketTest, AnOpenFolderIsMadePrivate) {
  mkdir(folder_.c_str(), 0755);
  // mkdir's mode is cut by the umask: under 077 the folder would be private already and the test
  // would prove nothing. chmod sets 0755 whatever the umask.
  chmod(folder_.c_str(), 0755);
  UnixControlSocket served(pump_, path_);
  std::string error;
  ASSERT_TRUE(Start(served, &error)) << error;
  struct stat info;
  ASSERT_EQ(stat(folder_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(ControlSocketPathTest, LivesInTheRuntimeFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied before the first setenv, which may change or free the text that getenv pointed to.
  const std::string before = saved ? saved : "";
  std::string error;
  setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(ControlSocketPath(&error), "/run/user/1000/kelvane/control");
  // An empty value and a relative path are both treated like a variable that is not set.
  for (const char* unusable : {"", "run/user/1000"}) {
    setenv("XDG_RUNTIME_DIR", unusable, 1);
    EXPECT_EQ(ControlSocketPath(&error), "") << unusable;
    EXPECT_NE(error.find("XDG_RUNTIME_DIR is not set"), std::string::npos) << error;
  }
  // saved only tells here whether the variable existed; its value comes from the copy. Later tests
  // in this process get the environment they had.
  if (saved) setenv("XDG_RUNTIME_DIR", before.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace kelvane
