// The first four bytes are the value (as a float's bits), the rest is the picture. A line is
// never longer than the picture and the number's text together, save the overflow marks, and
// every failure is one the formatter may raise.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/RunError.h"
#include "conversions/Conversions.h"
#include "conversions/PictureFormatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexlomar;
  if (size < sizeof(float)) return 0;
  float value = 0;
  std::memcpy(&value, data, sizeof value);
  std::string_view picture(reinterpret_cast<const char*>(data) + sizeof value, size - sizeof value);
  const bool finite = std::isfinite(value);
  const std::size_t limit = picture.size() + (finite ? formatNumber(value).size() : 0) + 2;
  try {
    std::string line = formatUsing(picture, value);
    if (!finite || line.size() > limit) std::abort();
  } catch (const RunError& error) {
    const bool expected = error.number() == kIllegalFunctionCall || error.number() == kTypeMismatch ||
                          (!finite && error.number() == kOverflow);
    if (!expected || error.partialText().size() > limit) std::abort();
    if (!error.partialText().empty() && error.number() != kIllegalFunctionCall) std::abort();
  }
  return 0;
}
