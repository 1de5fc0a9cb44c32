// The floor: the least a program that turns bus messages into actions must do, as the measure
// for the real one. It opens the serial device at 9600 baud 8E1, blocks in poll and read on
// it, frames the bytes by their length byte, looks each frame up among the message templates
// of the same INI file, writes the frame's log lines in one write, and writes the replies once
// the bus has been quiet for InterMsgDelay milliseconds (5 s at most), receiving meanwhile.
// Keystrokes are only logged. No threads, no toolkit, no timers but poll's time-out.
//
// Usage: kelvane_floor DEVICE INI. It prints "Floor ready" on standard error once the device
// is open, and ends on SIGTERM or when the device goes away.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>

namespace {

struct Definition {
  std::string name;
  std::string label;
  std::string bytes;
  std::string reply;  // the name of the reply's definition, empty for none
  std::string keys;
};

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string HexToBytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The [ID:name] sections and InterMsgDelay of [Settings].
bool LoadIni(const char* path, std::map<std::string, Definition>* definitions, int* gapMs) {
  std::ifstream in(path);
  if (!in) return false;
  std::string section;
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    if (section == "Settings" && key == "InterMsgDelay") *gapMs = std::stoi(value);
    if (section.rfind("ID:", 0) != 0) continue;
    Definition& def = (*definitions)[section.substr(3)];
    def.name = section.substr(3);
    if (key == "Label") def.label = value;
    if (key == "MsgTemplate") def.bytes = HexToBytes(value);
    if (key == "ReplyMsgId") def.reply = value;
    if (key == "KeyboardMap") def.keys = value;
  }
  return true;
}

int64_t NowMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

const char kSeparator[] =
    "---------------------------------------------------------------------------\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s DEVICE INI\n", argv[0]);
    return 2;
  }
  std::map<std::string, Definition> definitions;
  int gapMs = 20;
  if (!LoadIni(argv[2], &definitions, &gapMs)) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[2]);
    return 1;
  }
  std::unordered_map<std::string, const Definition*> byBytes;
  for (const auto& [name, def] : definitions) {
    if (!def.bytes.empty()) byBytes.emplace(def.bytes, &def);
  }

  const int fd = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios line{};
  if (fd < 0 || tcgetattr(fd, &line) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  cfmakeraw(&line);
  line.c_cflag |= PARENB | CREAD | CLOCAL;
  cfsetspeed(&line, B9600);
  tcsetattr(fd, TCSANOW, &line);
  std::fprintf(stderr, "Floor ready\n");

  std::string frame;
  std::deque<const Definition*> replies;  // waiting for a quiet bus, in order
  int64_t lastByteMs = NowMs();
  int64_t replyDeadlineMs = 0;
  char buffer[4096];
  for (;;) {
    int timeoutMs = -1;
    if (!replies.empty()) {
      const int64_t due = std::min(lastByteMs + gapMs, replyDeadlineMs);
      timeoutMs = static_cast<int>(std::max<int64_t>(0, due - NowMs()));
    }
    pollfd in = {fd, POLLIN, 0};
    const int ready = poll(&in, 1, timeoutMs);
    if (ready < 0) continue;
    if (ready == 0) {
      // The bus is free (or the wait is over): the oldest reply goes out.
      const Definition* reply = replies.front();
      replies.pop_front();
      const ssize_t written = write(fd, reply->bytes.data(), reply->bytes.size());
      const std::string text = (written == static_cast<ssize_t>(reply->bytes.size())
                                    ? "Reply was "
                                    : "Reply failed ") +
                               reply->name + " (" + reply->label + ")\n" + kSeparator;
      if (write(STDOUT_FILENO, text.data(), text.size()) < 0) return 1;
      replyDeadlineMs = NowMs() + 5000;
      continue;
    }
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count <= 0) {
      if (count < 0 && errno == EAGAIN && !(in.revents & (POLLHUP | POLLERR))) continue;
      return 0;
    }
    lastByteMs = NowMs();
    for (ssize_t i = 0; i < count; ++i) {
      frame.push_back(buffer[i]);
      // Source, length, then `length` bytes: destination, data and checksum.
      if (frame.size() < 2 || frame.size() < static_cast<unsigned char>(frame[1]) + 2u) continue;
      auto found = byBytes.find(frame);
      frame.clear();
      if (found == byBytes.end()) continue;
      const Definition& def = *found->second;
      std::string text = "Process Msg " + def.name + " (" + def.label + ")\n";
      if (!def.keys.empty()) text += "Keystrokes were " + def.keys + "\n";
      auto reply = definitions.find(def.reply);
      if (!def.reply.empty() && reply != definitions.end()) {
        if (replies.empty()) replyDeadlineMs = lastByteMs + 5000;
        replies.push_back(&reply->second);
      } else {
        text += kSeparator;
      }
      if (write(STDOUT_FILENO, text.data(), text.size()) < 0) return 1;
    }
  }
}
