#include "terminal/TypedAhead.h"

namespace vexlomar {

// With LF turned into CR, any LF that is left came from a CR.
TypedAhead::TypedAhead(std::size_t count, NormalModeInput mode)
    : left_(count), lfIsEnter_(mode.crToLf || mode.crIgnored || mode.lfToCr) {}

std::uint8_t TypedAhead::take(std::uint8_t byte) {
  if (left_ == 0) return byte;
  --left_;
  return byte == '\n' && lfIsEnter_ ? std::uint8_t{'\r'} : byte;
}

}  // namespace vexlomar
