#pragma once

#include "console/Screen.h"

namespace vexlomar {

// Writes all the bytes to a file, pipe or console handle, in pieces WriteFile takes; stops
// quietly where the handle refuses (a reader that went away).
void writeAll(void* handle, std::string_view bytes);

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
