#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vexlomar {

// The Unicode character that shows a code page 437 byte, glyphs for 0..31 and 127 included.
char32_t cp437ToUnicode(std::uint8_t byte);
// The byte whose glyph is this character, if code page 437 has one.
std::optional<std::uint8_t> unicodeToCp437(char32_t character);
// UTF-8 of the glyph of a code page 437 byte.
std::string cp437ToUtf8(std::uint8_t byte);

}  // namespace vexlomar
