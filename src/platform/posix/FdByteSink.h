#pragma once

#include "console/Screen.h"

namespace vexlomar {

// Standard output redirected to a file, a pipe or a device.
class FdByteSink final : public ByteSink {
 public:
  explicit FdByteSink(int fd) : fd_(fd) {}
  void write(std::string_view bytes) override;

 private:
  int fd_;
};

}  // namespace vexlomar
