// The request lines of one control-channel connection, cut from its bytes as they come. The
// same on every platform: a request ends at a line feed (a carriage return before it is
// dropped), and a connection that sends more than kControlMaxRequestBytes without one is
// refused once, and no request of it counts any more.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace kelvane {

// The answer to a request that is too long; the connection is closed after it.
std::string ControlTooLongAnswer();

class ControlLines {
 public:
  // Takes bytes as they were received.
  void Add(const char* data, size_t size);
  // The next whole request, if one is complete and the connection has not been refused.
  std::optional<std::string> Next();
  // Whether the connection sent a request longer than kControlMaxRequestBytes (before any
  // later whole request is taken); its bytes are dropped from then on.
  bool TooLong() const { return tooLong_; }

 private:
  std::string pending_;
  bool tooLong_ = false;
};

}  // namespace kelvane
