#pragma once

#include "console/Screen.h"

namespace vexlomar {

// Standard output redirected to a file, a pipe or a device, written in binary: the bytes go
// out as they are, with no line end or code page translated.
class HandleByteSink final : public ByteSink {
 public:
  HandleByteSink();  // standard output
  void write(std::string_view bytes) override;

 private:
  void* handle_;
};

}  // namespace vexlomar
