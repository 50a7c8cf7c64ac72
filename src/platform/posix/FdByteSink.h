#pragma once

#include <string>

#include "console/Screen.h"

namespace vexlomar {

// Standard output redirected to a file, a pipe or a device. What the run writes is held
// until a flush (at the end of each screen: the banner, the report, before a key is
// awaited), so that a log gets a screen in one write, not one per text item.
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
