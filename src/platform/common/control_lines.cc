// Cutting control requests from a connection's bytes.
#include "platform/common/control_lines.h"

#include "platform/control_channel.h"

namespace kelvane {

std::string ControlTooLongAnswer() {
  return "error request longer than " + std::to_string(kControlMaxRequestBytes) + " bytes";
}

void ControlLines::Add(const char* data, size_t size) {
  if (tooLong_) return;
  pending_.append(data, size);
  // Only what is needed to find the end of the next request is ever kept.
  const size_t end = pending_.find('\n');
  const size_t request = end == std::string::npos ? pending_.size() : end;
  const size_t withReturn = request > 0 && pending_[request - 1] == '\r' ? request - 1 : request;
  if (withReturn > kControlMaxRequestBytes) {
    tooLong_ = true;
    pending_.clear();
  }
}

std::optional<std::string> ControlLines::Next() {
  if (tooLong_) return std::nullopt;
  const size_t end = pending_.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string request = pending_.substr(0, end);
  pending_.erase(0, end + 1);
  if (!request.empty() && request.back() == '\r') request.pop_back();
  // The next request may be too long already.
  Add("", 0);
  return request;
}

}  // namespace kelvane
