#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/Keyboard.h"

namespace vexlomar {

// What the escape sequences terminals send for their keys mean, once the decoder has taken a
// sequence apart: its parameters, its final byte and its modifier.
inline constexpr int kNoModifier = 1;
inline constexpr int kCtrl = 5;  // xterm's modifier parameter: 1 + shift 1, alt 2, ctrl 4

// "1;5" -> {1, 5}; empty fields count as 1. Nothing when the bytes are not plain numbers.
std::optional<std::vector<int>> parseParameters(const std::string& bytes);
// Cursor and editing keys named by a letter, as CSI and SS3 both send them.
Key letterKey(std::uint8_t final, int modifier);
// The numbered keys, ESC [ n ~.
Key tildeKey(int number, int modifier);
// The application keypad's keys, ESC O and a letter.
std::optional<Key> keypadKey(std::uint8_t final);
// The key a typed character makes: its code page 437 byte, or a refused key. Code page 437
// has glyphs for the control codes too; a glyph that stands for a code the editor would act
// on (the note for CR, the heart for Ctrl-C) is not a character to type.
Key typedCharacterKey(char32_t character);

}  // namespace vexlomar
