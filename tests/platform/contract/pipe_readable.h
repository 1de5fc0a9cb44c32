// A pipe whose read end a POSIX pump watches, as a serial port's descriptor is watched: raised
// by a byte written, lowered by reading it.
#pragma once
#include <unistd.h>

#include "platform/contract/pump_contract.h"

namespace kelvane {

class PipeReadable : public ReadableSource {
 public:
  PipeReadable() {
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~PipeReadable() override {
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  ReadableHandle handle() const override { return fds_[0]; }
  void Raise() override {
    const char byte = 'x';
    EXPECT_EQ(write(fds_[1], &byte, 1), 1);
  }
  void Lower() override {
    char buffer[64];
    EXPECT_GT(read(fds_[0], buffer, sizeof buffer), 0);
  }

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace kelvane
