// The control channel's Unix-domain socket: the serving thread and the asking side.
#include "platform/posix/unix_control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/common/control_lines.h"

namespace kelvane {
namespace {

// Reads errno at the moment of the call, so it has to come before any close or unlink that could
// overwrite the value.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// The steady clock does not follow changes of the wall clock, so idle times and deadlines hold;
// only differences between two values mean anything.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool FillAddress(const std::string& path, sockaddr_un& address, std::string* error) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The comparison is >= because the terminating NUL needs a byte too: with a sun_path of 108
  // bytes, a path of 107 fits and one of 108 is refused.
  if (path.size() >= sizeof address.sun_path) {
    *error = "the control socket's path " + path + " is longer than a socket path may be (" +
             std::to_string(sizeof address.sun_path - 1) + " bytes)";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// One connected client.
struct Client {
  int fd = -1;
  // Counted up and not reused, unlike a descriptor number, so a late answer cannot reach a client
  // that connected afterwards.
  uint64_t id = 0;
  ControlLines in;           // the requests still to take
  std::string out;           // answer bytes not written yet
  // While this is set the client is neither read nor timed out, and its next request waits until
  // the answer has been queued.
  bool inFlight = false;     // a request waits for its answer
  bool closeWhenWritten = false;
  int64_t idleSinceMs = 0;   // the last whole request or answer
};

}  // namespace

// What the serving thread shares with Stop and with the answer callables. The mutex guards answers
// and stopping. The socket object and the thread own it; the callables hold only weak references.
struct UnixControlSocket::Shared {
  std::mutex mutex;
  std::deque<std::pair<uint64_t, std::string>> answers;  // to write, by client id
  bool stopping = false;
  int wakeFd = -1;
  // Adds one to the eventfd's counter, which ends the poll in Serve. Several wakes before the next
  // read merge into one, which is enough because Serve takes the whole queue each time.
  void Wake() const {
    const uint64_t one = 1;
    ssize_t ignored = write(wakeFd, &one, sizeof one);
    (void)ignored;
  }
};

std::string ControlSocketPath(std::string* error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // The test for a leading slash also turns away an empty value and a relative path. With
  // /run/user/1000 the result is /run/user/1000/kelvane/control.
  if (runtime == nullptr || runtime[0] != '/') {
    *error = "XDG_RUNTIME_DIR is not set (the user's runtime folder, normally /run/user/UID, "
             "set by the login session): the control channel for kelvane --send lives there; "
             "run Kelvane and kelvane --send in a login session, or set XDG_RUNTIME_DIR to a "
             "folder only this user can enter";
    return "";
  }
  return std::string(runtime) + "/kelvane/control";
}

UnixControlSocket::UnixControlSocket(Pump& pump, std::string path)
    : pump_(pump), path_(std::move(path)) {}

UnixControlSocket::~UnixControlSocket() { Stop(); }

namespace {

// Makes the socket's folder, or checks the one there: a folder of this user, entered by it
// alone.
bool ReadyFolder(const std::string& folder, std::string* error) {
  // An existing folder is no error here, but it must pass the checks below. Only the last folder
  // of the path is made; its parent must exist.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = Errno("cannot make the folder " + folder);
    return false;
  }
  struct stat info;
  // lstat does not follow a symbolic link, so a link in the folder's place fails the S_ISDIR test
  // even when it points to a folder.
  if (lstat(folder.c_str(), &info) != 0) {
    *error = Errno("cannot read the folder " + folder);
    return false;
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    *error = folder + " is not a folder of this user; remove it so that Kelvane can make its own";
    return false;
  }
  // Any permission bit for group or others triggers the chmod: 0755 & 0077 is 0055, so that folder
  // is narrowed to 0700, while 0700 gives 0 and is left alone.
  if ((info.st_mode & 0077) != 0 && chmod(folder.c_str(), 0700) != 0) {
    *error = Errno("cannot make the folder " + folder + " private (0700)");
    return false;
  }
  return true;
}

// Whether a program accepts connections at `address`.
bool SomeoneListens(const sockaddr_un& address) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool live = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return live;
}

// The serving thread's loop. It alone touches the clients, so they need no lock. A request goes
// from the client's input through the pump to onRequest; the answer comes back through
// shared->answers and a wake, and is then written from the client's output. It returns on a stop
// request or when poll fails, and the caller closes listenFd.
void Serve(int listenFd, const std::shared_ptr<UnixControlSocket::Shared>& shared, Pump& pump,
           const ControlRequestHandler& onRequest) {
  std::map<uint64_t, Client> clients;
  uint64_t nextId = 1;
  const uid_t self = geteuid();
  auto send = [](Client& client) {
    while (!client.out.empty()) {
      // MSG_NOSIGNAL makes a vanished client show up as an error here instead of a SIGPIPE to the
      // process.
      ssize_t n = ::send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
      if (n > 0) {
        client.out.erase(0, static_cast<size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The socket is full: the rest stays in out, and the next pass asks poll for POLLOUT.
        return true;
      } else {
        return false;  // the client has gone
      }
    }
    return !client.closeWhenWritten;
  };
  // Hands the next whole request of `client` to the user-interface thread, if it has one.
  auto takeRequest = [&](Client& client) {
    // One request per client at a time, so answers leave in the order of the requests.
    if (client.inFlight || client.closeWhenWritten) return;
    std::optional<std::string> next = client.in.Next();
    if (client.in.TooLong()) {
      client.out += ControlTooLongAnswer() + "\n";
      client.closeWhenWritten = true;
      return;
    }
    if (!next) return;
    const std::string request = std::move(*next);
    client.inFlight = true;
    // The callable carries the id, not a reference to the client, whose map entry may be erased
    // before the answer comes.
    const uint64_t id = client.id;
    // A weak reference, so an answer given after Stop has released the state finds nothing and is
    // dropped.
    std::weak_ptr<UnixControlSocket::Shared> weak = shared;
    ControlAnswer answer = [weak, id](const std::string& text) {
      std::shared_ptr<UnixControlSocket::Shared> alive = weak.lock();
      if (!alive) return;
      std::lock_guard<std::mutex> lock(alive->mutex);
      alive->answers.emplace_back(id, text);
      alive->Wake();
    };
    pump.Post([onRequest, request, answer] { onRequest(request, answer); });
  };

  while (true) {
    // Rebuilt in each pass: entry 0 is the wake event, entry 1 the listening socket, and entry i +
    // 2 belongs to the client order[i].
    std::vector<pollfd> fds;
    fds.push_back({shared->wakeFd, POLLIN, 0});
    fds.push_back({listenFd, POLLIN, 0});
    std::vector<uint64_t> order;
    int64_t now = NowMs();
    int timeoutMs = -1;
    for (auto& [id, client] : clients) {
      short events = 0;
      // Further requests of a client that waits for its answer stay in the socket's buffer. Even
      // with no events asked for, poll still reports a hang-up.
      if (!client.inFlight && !client.closeWhenWritten) events |= POLLIN;
      if (!client.out.empty()) events |= POLLOUT;
      fds.push_back({client.fd, events, 0});
      order.push_back(id);
      if (!client.inFlight) {
        int64_t left = client.idleSinceMs + kControlIdleMs - now;
        int wait = static_cast<int>(left < 0 ? 0 : left);
        // The client closest to its idle limit sets the timeout: with 600 ms and 250 ms left, poll
        // waits 250. With no client to time, -1 waits without limit.
        if (timeoutMs < 0 || wait < timeoutMs) timeoutMs = wait;
      }
    }
    // After EINTR the revents are still 0, so the pass goes on with only pending writes and idle
    // checks.
    if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) return;

    if (fds[0].revents & POLLIN) {
      uint64_t count;
      // The counter is reset before the queue is taken. An answer added after the swap raises it
      // again and brings another pass, so none is left lying.
      ssize_t ignored = read(shared->wakeFd, &count, sizeof count);
      (void)ignored;
      std::deque<std::pair<uint64_t, std::string>> answers;
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        // Leaves the outer loop; answers still queued are not written.
        if (shared->stopping) break;
        answers.swap(shared->answers);
      }
      for (auto& [id, text] : answers) {
        auto found = clients.find(id);
        if (found == clients.end()) continue;  // it went away meanwhile
        found->second.out += text + "\n";
        found->second.inFlight = false;
        found->second.idleSinceMs = NowMs();
        // The client may have sent its next request along with the last one. Those bytes have
        // already left the socket, so poll would not report them again.
        takeRequest(found->second);
      }
    }

    if (fds[1].revents & POLLIN) {
      // Takes every waiting connection; the listening socket is non-blocking, so accept4 fails
      // once none is left.
      while (true) {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        ucred peer{};
        socklen_t size = sizeof peer;
        std::string refusal;
        // The kernel supplies the peer's user id, so the client cannot choose what it says.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
          refusal = "error cannot tell who is asking\n";
        } else if (peer.uid != self) {
          refusal = "error permission denied: this Kelvane takes requests from uid " +
                    std::to_string(self) + " only\n";
        } else if (clients.size() >= static_cast<size_t>(kControlMaxClients)) {
          refusal = "error busy: " + std::to_string(kControlMaxClients) +
                    " clients are connected already\n";
        }
        if (!refusal.empty()) {
          ssize_t ignored = ::send(fd, refusal.data(), refusal.size(), MSG_NOSIGNAL);
          (void)ignored;
          close(fd);
          continue;
        }
        Client client;
        client.fd = fd;
        client.id = nextId++;
        client.idleSinceMs = NowMs();
        clients.emplace(client.id, std::move(client));
      }
    }

    now = NowMs();
    // Walks the ids polled in this pass, not the map: clients accepted just now have no pollfd
    // yet, and erasing an entry does not disturb the loop.
    for (size_t i = 0; i < order.size(); ++i) {
      auto found = clients.find(order[i]);
      if (found == clients.end()) continue;
      Client& client = found->second;
      const short revents = fds[i + 2].revents;
      bool keep = true;
      // Input is looked at before a hang-up, so that bytes sent just before the client closed are
      // still read.
      if (revents & POLLIN) {
        char buffer[4096];
        ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          client.in.Add(buffer, static_cast<size_t>(n));
          takeRequest(client);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          // Gone: a request cut short is dropped; one in flight is answered into the void.
          keep = false;
        }
      } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        keep = false;  // gone; an answer still to come is dropped
      }
      // Tried without waiting for POLLOUT, so an answer queued earlier in this pass goes out at
      // once.
      if (keep && !client.out.empty()) keep = send(client);
      if (keep && client.closeWhenWritten && client.out.empty()) keep = false;
      if (keep && !client.inFlight && client.out.empty() &&
          now - client.idleSinceMs >= kControlIdleMs) {
        keep = false;  // connected and silent too long
      }
      if (!keep) {
        close(client.fd);
        clients.erase(found);
      }
    }
  }
  for (auto& [id, client] : clients) close(client.fd);
}

}  // namespace

bool UnixControlSocket::Start(ControlRequestHandler onRequest, std::string* error) {
  std::string unused;
  if (error == nullptr) error = &unused;
  if (thread_.joinable()) {
    *error = "the control channel is already served";
    return false;
  }
  sockaddr_un address;
  if (!FillAddress(path_, address, error)) return false;
  // The folder is everything before the last slash: /run/user/1000/kelvane for
  // /run/user/1000/kelvane/control. A path without a slash, or directly under the root, has no
  // folder to prepare.
  const size_t slash = path_.rfind('/');
  if (slash != std::string::npos && slash > 0 && !ReadyFolder(path_.substr(0, slash), error)) {
    return false;
  }
  struct stat info;
  if (lstat(path_.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) {
      *error = path_ + " is there and is not a socket; remove it so that Kelvane can serve there";
      return false;
    }
    if (SomeoneListens(address)) {
      *error = "another Kelvane of this user serves " + path_ + " already";
      return false;
    }
    unlink(path_.c_str());  // left behind by a program that ended without removing it
  }
  int listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd < 0) {
    *error = Errno("cannot make the control socket");
    return false;
  }
  // The socket is made with the mode its umask leaves; no other user may ever reach it.
  const mode_t previous = umask(0177);
  const int bound = bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bindErrno = errno;
  // The umask belongs to the whole process, so it is put back right after bind, whether bind
  // succeeded or not.
  umask(previous);
  if (bound != 0) {
    errno = bindErrno;
    *error = Errno("cannot serve the control socket " + path_);
    close(listenFd);
    return false;
  }
  // From here on the socket file is this program's own, so each later failure also unlinks it; a
  // failed bind must not.
  if (chmod(path_.c_str(), 0600) != 0 || listen(listenFd, 64) != 0 ||
      lstat(path_.c_str(), &info) != 0) {
    *error = Errno("cannot serve the control socket " + path_);
    close(listenFd);
    unlink(path_.c_str());
    return false;
  }
  // Device and inode identify this very file, so that Stop can tell it from one made later at the
  // same path.
  device_ = info.st_dev;
  inode_ = info.st_ino;
  shared_ = std::make_shared<Shared>();
  shared_->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (shared_->wakeFd < 0) {
    *error = Errno("cannot make the control channel's wake event");
    close(listenFd);
    unlink(path_.c_str());
    shared_.reset();
    return false;
  }
  std::shared_ptr<Shared> shared = shared_;
  Pump& pump = pump_;
  // The thread holds its own reference to the state but only a plain reference to the pump, which
  // must outlive it.
  thread_ = std::thread([listenFd, shared, &pump, onRequest = std::move(onRequest)] {
    Serve(listenFd, shared, pump, onRequest);
    close(listenFd);
  });
  return true;
}

void UnixControlSocket::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stopping = true;
    shared_->Wake();
  }
  // Joined before wakeFd is closed, because Serve polls and reads that descriptor until it
  // returns.
  thread_.join();
  close(shared_->wakeFd);
  shared_.reset();
  // Removed only while it is still the one this program made: a later program's is left.
  struct stat info;
  if (lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
    unlink(path_.c_str());
  }
}

ControlReply UnixControlClient::Ask(const std::string& request) {
  ControlReply reply;
  sockaddr_un address;
  if (!FillAddress(path_, address, &reply.text)) return reply;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    reply.text = Errno("cannot make a socket");
    return reply;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // ENOENT means there is no socket file, ECONNREFUSED that the file is there but nothing
    // listens on it.
    if (errno == ENOENT || errno == ECONNREFUSED) {
      reply.kind = ControlReply::Kind::kNoKelvane;
      reply.text = "no Kelvane is running for this user (nothing serves " + path_ +
                   "; a Kelvane started without XDG_RUNTIME_DIR serves no control socket)";
    } else {
      reply.text = Errno("cannot reach the running Kelvane at " + path_);
    }
    close(fd);
    return reply;
  }
  const std::string line = request + "\n";
  size_t written = 0;
  while (written < line.size()) {
    ssize_t n = ::send(fd, line.data() + written, line.size() - written, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reply.text = Errno("cannot send the request to " + path_);
      close(fd);
      return reply;
    }
    written += static_cast<size_t>(n);
  }
  std::string answer;
  // One deadline for the whole answer, not for each read: with 5000 ms allowed and 3000 used, the
  // next poll waits at most 2000.
  const int64_t deadline = NowMs() + timeoutMs_;
  while (answer.find('\n') == std::string::npos) {
    const int64_t left = deadline - NowMs();
    pollfd pfd{fd, POLLIN, 0};
    int ready = left > 0 ? poll(&pfd, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      reply.text = "no answer from the running Kelvane within " + std::to_string(timeoutMs_ / 1000) + " s";
      close(fd);
      return reply;
    }
    char buffer[512];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reply.text = "the running Kelvane closed the connection without an answer";
      close(fd);
      return reply;
    }
    answer.append(buffer, static_cast<size_t>(n));
    if (answer.size() > 64 * 1024) break;
  }
  close(fd);
  // Keeps the first line only. When the size limit ended the loop without a newline, find gives
  // npos and the whole text is kept.
  answer = answer.substr(0, answer.find('\n'));
  reply.kind = ControlReply::Kind::kAnswered;
  reply.text = answer;
  return reply;
}

}  // namespace kelvane
