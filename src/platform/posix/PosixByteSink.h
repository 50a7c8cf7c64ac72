#pragma once

#include "console/HeldByteSink.h"

namespace vexlomar {

// Standard output redirected, on a POSIX host. finish() closes the descriptor, which is
// where a file system that writes back late (NFS) reports what went wrong.
class PosixByteSink final : public HeldByteSink {
 public:
  explicit PosixByteSink(int fd) : fd_(fd) {}
  ~PosixByteSink() override;
  PosixByteSink(const PosixByteSink&) = delete;
  PosixByteSink& operator=(const PosixByteSink&) = delete;

  SinkOutcome finish() override;

 private:
  long writeOut(std::string_view bytes) override;

  int fd_;
};

}  // namespace vexlomar
