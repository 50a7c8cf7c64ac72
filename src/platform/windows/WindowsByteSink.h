#pragma once

#include <string_view>

#include "console/HeldByteSink.h"

namespace vexlomar {

// Writes all the bytes to a file, pipe or console handle, in pieces WriteFile takes; stops
// where the handle refuses. Returns 0, or the Win32 error that stopped it (a missing handle
// is ERROR_INVALID_HANDLE).
unsigned long writeAll(void* handle, std::string_view bytes);

enum class StandardStream { Output, Error };

// Standard output (or error) redirected, on Windows, written in binary: the bytes go out as
// they are, with no line end or code page translated.
class WindowsByteSink final : public HeldByteSink {
 public:
  explicit WindowsByteSink(StandardStream stream = StandardStream::Output);
  ~WindowsByteSink() override;
  WindowsByteSink(const WindowsByteSink&) = delete;
  WindowsByteSink& operator=(const WindowsByteSink&) = delete;

  SinkOutcome finish() override;

 private:
  long writeOut(std::string_view bytes) override;

  void* handle_;
};

}  // namespace vexlomar
