#pragma once

#include "console/Screen.h"

namespace vexlomar {

// Writes all the bytes to a file, pipe or console handle, in pieces WriteFile takes; stops
// where the handle refuses. Returns 0, or the Win32 error that stopped it (a missing handle
// is ERROR_INVALID_HANDLE).
unsigned long writeAll(void* handle, std::string_view bytes);

enum class StandardStream { Output, Error };

// Standard output (or error) redirected to a file, a pipe or a device, written in binary:
// the bytes go out as they are, with no line end or code page translated. Keeps the first
// error a write meets.
class HandleByteSink final : public ByteSink {
 public:
  explicit HandleByteSink(StandardStream stream = StandardStream::Output);
  void write(std::string_view bytes) override;
  SinkOutcome finish() override;

 private:
  void* handle_;
  unsigned long error_ = 0;
};

}  // namespace vexlomar
