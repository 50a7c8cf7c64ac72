#pragma once

#include <cstddef>

namespace vexlomar {

// Texts are byte strings in code page 437; any byte, zero included, may occur.
inline constexpr std::size_t kMaxTextLength = 32767;

}  // namespace vexlomar
