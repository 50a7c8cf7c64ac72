#pragma once

#include <string>

#include "console/Screen.h"

namespace vexlomar {

// Standard output redirected to a file, a pipe or a device. What the run writes is held
// until a flush (at the end of each screen: the banner, the report, before a key is
// awaited), so that a log gets a screen in one write, not one per text item. Keeps the first
// error a write meets; finish() closes the descriptor, which is where a file system that
// writes back late (NFS) reports what went wrong.
class FdByteSink final : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) {}
  ~FdByteSink() override;
  FdByteSink(const FdByteSink&) = delete;
  FdByteSink& operator=(const FdByteSink&) = delete;

  void write(std::string_view bytes) override;
  void flush() override;
  SinkOutcome finish() override;

 private:
  void writeOut(std::string_view bytes);

  int fd_;
  int error_ = 0;  // errno of the first failure
  std::string held_;
};

}  // namespace vexlomar
