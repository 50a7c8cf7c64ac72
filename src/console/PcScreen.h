#pragma once

namespace vexlomar {

// The PC text screen the run draws on, as the screen model, the console and the line editor
// all count it.
inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kWindowRows = 24;  // rows that line ends and wraps scroll
// The cursor's column after a character went into the last column: the wrap waits for the
// next character, so a line that fills the row exactly takes no second row.
inline constexpr int kWrapPending = kScreenColumns + 1;
// Tab stops every eight columns, on the screen and in a typed line alike.
inline constexpr int kTabWidth = 8;

// The sixteen foreground colours of the PC palette, by their numbers there.
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;  // the colour of a fresh screen
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kBrightWhite = 15;

}  // namespace vexlomar
