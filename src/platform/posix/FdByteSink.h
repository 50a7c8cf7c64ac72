#pragma once

#include "console/Screen.h"

namespace vexlomar {

// Standard output redirected to a file, a pipe or a device. Keeps the first error a write
// meets; finish() closes the descriptor, which is where a file system that writes back late
// (NFS) reports what went wrong.
class FdByteSink final : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;
  SinkOutcome finish() override;

 private:
  int fd_;
  int error_ = 0;  // errno of the first failure
};

}  // namespace vexlomar
