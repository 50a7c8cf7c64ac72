#pragma once

#include <string>

#include "console/Screen.h"

namespace vexlomar {

// Standard output redirected to a file, a pipe or a device. What the run writes is held
// until a flush (before a key is awaited, and at the end), so that a log gets a run's
// report in one write, not one per text item.
class FdByteSink final : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) {}
  ~FdByteSink() override;
  FdByteSink(const FdByteSink&) = delete;
  FdByteSink& operator=(const FdByteSink&) = delete;

  void write(std::string_view bytes) override;
  void flush() override;

 private:
  void writeOut(std::string_view bytes);

  int fd_;
  std::string held_;
};

}  // namespace vexlomar
