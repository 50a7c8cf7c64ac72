#pragma once

#include <string>

#include "console/Screen.h"

namespace vexlomar {

// Writes all the bytes to a file, pipe or console handle, in pieces WriteFile takes; stops
// quietly where the handle refuses (a reader that went away).
void writeAll(void* handle, std::string_view bytes);

// Standard output redirected to a file, a pipe or a device, written in binary: the bytes go
// out as they are, with no line end or code page translated. What the run writes is held
// until a flush (at the end of each screen: the banner, the report, before a key is
// awaited), so that a log gets a screen in one write, not one per text item.
class HandleByteSink final : public ByteSink {
 public:
  HandleByteSink();  // standard output
  ~HandleByteSink() override;
  HandleByteSink(const HandleByteSink&) = delete;
  HandleByteSink& operator=(const HandleByteSink&) = delete;

  void write(std::string_view bytes) override;
  void flush() override;

 private:
  void* handle_;
  std::string held_;
};

}  // namespace vexlomar
