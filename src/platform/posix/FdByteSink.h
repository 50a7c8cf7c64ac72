#pragma once

#include "console/HeldByteSink.h"

namespace vexlomar {

// Standard output redirected, on a POSIX host. finish() closes the descriptor, which is
// where a file system that writes back late (NFS) reports what went wrong.
class FdByteSink final : public HeldByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) {}
  ~FdByteSink() override;
  FdByteSink(const FdByteSink&) = delete;
  FdByteSink& operator=(const FdByteSink&) = delete;

  SinkOutcome finish() override;

 private:
  long writeOut(std::string_view bytes) override;

  int fd_;
};

}  // namespace vexlomar
