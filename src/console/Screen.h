#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/PcScreen.h"

namespace vexlomar {

struct Cell {
  std::uint8_t character = ' ';      // code page 437
  std::uint8_t colour = kLightGrey;  // foreground 0..15 of the PC palette; background is always black
  bool operator==(const Cell&) const = default;
};

enum class CursorShape { Hidden, Underline, Block };

// The 80x25 text screen: cells, the logical cursor with its pending wrap, and the scrolling
// window. It is the truth that the renderer draws and that tests check. Rows and columns are
// numbered from 1; the cursor column is 81 while a wrap is pending.
class ScreenModel {
 public:
  ScreenModel();

  const Cell& cell(int row, int column) const;
  std::string rowText(int row) const;  // the 80 characters of a row
  int row() const { return row_; }
  int column() const { return column_; }
  int colour() const { return colour_; }
  void setColour(int foreground) { colour_ = static_cast<std::uint8_t>(foreground & 15); }

  // All 25 rows blank in the current colours, cursor at 1,1.
  void clear();
  // One character at the cursor with the control-code actions of the console.
  void putChar(std::uint8_t character);
  // Cursor to column 1 of the next row, scrolling the window on row 24.
  void lineEnd();
  // Puts the cursor anywhere on the screen; the caller checks the range.
  void moveTo(int row, int column);
  // The row on which the next character would appear.
  int nextCharacterRow() const;

  CursorShape cursorShape() const { return cursorShape_; }
  void setCursorShape(CursorShape shape) { cursorShape_ = shape; }

  // The function-key label line on row 25.
  bool labelLineOn() const { return labelLineOn_; }
  void setLabelLine(bool on);

  // How often the window has scrolled since the model was made; lets the line editor follow
  // its line when the echo scrolls it up.
  long scrollCount() const { return scrollCount_; }
  // How often the screen has been cleared since the model was made.
  long clearCount() const { return clearCount_; }
  // Bells sounded since the last call.
  int takeBells();

 private:
  void scrollWindow();
  void store(std::uint8_t character);

  std::array<Cell, kScreenRows * kScreenColumns> cells_;
  int row_ = 1;
  int column_ = 1;
  std::uint8_t colour_ = kLightGrey;
  CursorShape cursorShape_ = CursorShape::Hidden;
  bool labelLineOn_ = false;
  long scrollCount_ = 0;
  long clearCount_ = 0;
  int bells_ = 0;
};

// Where the screen is shown: a terminal, or nothing at all when the process has none.
class Display {
 public:
  virtual ~Display() = default;
  // Brings what is shown up to date with the model, in one write.
  virtual void show(const ScreenModel& screen) = 0;
  virtual void bell() = 0;
};

// A display that shows nothing (a nightly event without a controlling terminal).
class NullDisplay final : public Display {
 public:
  void show(const ScreenModel&) override {}
  void bell() override {}
};

}  // namespace vexlomar
