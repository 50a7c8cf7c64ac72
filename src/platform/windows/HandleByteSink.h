#pragma once

#include <string>

#include "console/Screen.h"

namespace vexlomar {

// Writes all the bytes to a file, pipe or console handle, in pieces WriteFile takes; stops
// where the handle refuses. Returns 0, or the Win32 error that stopped it (a missing handle
// is ERROR_INVALID_HANDLE).
unsigned long writeAll(void* handle, std::string_view bytes);

enum class StandardStream { Output, Error };

// Standard output (or error) redirected to a file, a pipe or a device, written in binary:
// the bytes go out as they are, with no line end or code page translated. What the run
// writes is held until a flush (at the end of each screen: the banner, the report, before a
// key is awaited), so that a log gets a screen in one write, not one per text item. Keeps
// the first error a write meets.
class HandleByteSink final : public ByteSink {
 public:
  explicit HandleByteSink(StandardStream stream = StandardStream::Output);
  ~HandleByteSink() override;
  HandleByteSink(const HandleByteSink&) = delete;
  HandleByteSink& operator=(const HandleByteSink&) = delete;

  void write(std::string_view bytes) override;
  void flush() override;
  SinkOutcome finish() override;

 private:
  void* handle_;
  unsigned long error_ = 0;
  std::string held_;
};

}  // namespace vexlomar
