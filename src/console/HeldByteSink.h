#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/ByteSink.h"

namespace vexlomar {

// Standard output redirected to a file, a pipe or a device, as both hosts hold it: what the
// run writes is held until a flush (at the end of each screen: the banner, the report,
// before a key is awaited), so that a log gets a screen in one write, not one per text item.
// The first error a write meets is kept and nothing is written after it. A host supplies the
// write itself, and says in finish() what its error means.
class HeldByteSink : public ByteSink {
 public:
  void write(std::string_view bytes) final;
  void flush() final;

 protected:
  // Writes every byte, or answers the host's error code for what stopped it (never 0 then).
  virtual long writeOut(std::string_view bytes) = 0;
  long error() const { return error_; }
  void noteError(long error) {
    if (error_ == 0) error_ = error;
  }

 private:
  // More than a run's report: a flush that comes this late is a run writing on and on.
  static constexpr std::size_t kMostHeld = 65536;

  long error_ = 0;
  std::string held_;
};

}  // namespace vexlomar
