#pragma once

namespace vexlomar {

// The terminal cursor styles the run asks about and puts back: DECSCUSR numbers, 0 (the
// terminal's default) to kLastCursorStyle.
inline constexpr int kLastCursorStyle = 6;

// In place of a style: leave the cursor as the terminal has it.
inline constexpr int kKeepCursorStyle = -1;

}  // namespace vexlomar
