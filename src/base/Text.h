#pragma once

#include <cstddef>

namespace vexlomar {

// Texts are byte strings in code page 437; any byte, zero included, may occur.
inline constexpr std::size_t kMaxTextLength = 32767;

// The end-of-file mark: a text file's data ends at the first one, wherever it stands.
inline constexpr char kEndOfDataMark = '\x1A';

}  // namespace vexlomar
