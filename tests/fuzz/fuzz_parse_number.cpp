// Any byte string read as a number: a value or one of the two errors a number can raise,
// and a value that the float store either takes or refuses with an overflow.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/RunError.h"
#include "conversions/Conversions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexlomar;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  try {
    value = parseNumber(text);
  } catch (const RunError& error) {
    if (error.number() != kOverflow && error.number() != kTypeMismatch) std::abort();
    return 0;
  }
  if (!std::isfinite(value)) std::abort();
  try {
    float stored = storeSingle(value);
    if (formatNumber(stored).size() > 14) std::abort();
  } catch (const RunError& error) {
    if (error.number() != kOverflow) std::abort();
  }
  return 0;
}
