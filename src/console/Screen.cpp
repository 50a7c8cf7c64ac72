#include "console/Screen.h"

#include <algorithm>

namespace vexlomar {

namespace {

constexpr std::uint8_t kLabelColour = kLightGrey;

constexpr int index(int row, int column) { return (row - 1) * kScreenColumns + (column - 1); }

}  // namespace

ScreenModel::ScreenModel() { clear(); }

const Cell& ScreenModel::cell(int row, int column) const { return cells_[index(row, column)]; }

std::string ScreenModel::rowText(int row) const {
  std::string text;
  text.reserve(kScreenColumns);
  for (int column = 1; column <= kScreenColumns; ++column)
    text.push_back(static_cast<char>(cell(row, column).character));
  return text;
}

void ScreenModel::clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', colour_});
  // The label line belongs to the keyboard, not to the text: a clear leaves it standing.
  if (labelLineOn_) setLabelLine(true);
  row_ = 1;
  column_ = 1;
  ++clearCount_;
}

void ScreenModel::putChar(std::uint8_t character) {
  switch (character) {
    case 7: ++bells_; return;
    case 9:
      // At least one blank, then on to the next stop; from columns 74..80 that stop is the
      // pending wrap, so a tab never starts a row by itself.
      do store(' ');
      while ((column_ - 1) % kTabWidth != 0);
      return;
    case 10:
    case 13: lineEnd(); return;
    case 11: moveTo(1, 1); return;
    case 12: clear(); return;
    case 28:  // right
      if (column_ < kScreenColumns) {
        ++column_;
      } else if (row_ < kWindowRows) {
        ++row_;
        column_ = 1;
      } else {
        column_ = kScreenColumns;  // the bottom row keeps it; a pending wrap is given up
      }
      return;
    case 29:  // left
      if (column_ > 1) {
        --column_;  // from a pending wrap this lands on the row's last character
      } else if (row_ > 1 && row_ <= kWindowRows) {
        --row_;
        column_ = kScreenColumns;
      }
      return;
    case 30:  // up
      // From row 25, which lies below the window, up leads into the window's bottom row.
      if (row_ > 1) --row_;
      return;
    case 31:  // down
      if (row_ < kWindowRows) ++row_;
      return;
    default: store(character); return;
  }
}

// Row 25 is never reached by text flowing down, but the cursor can be put there. A line end
// (or a wrap) from row 25 then behaves as it would on the window's bottom row: the window
// scrolls and the cursor continues at the start of row 24, so row 25 keeps what was written
// on it and text never runs off the screen.
void ScreenModel::lineEnd() {
  if (row_ >= kWindowRows) {
    scrollWindow();
    row_ = kWindowRows;
  } else {
    ++row_;
  }
  column_ = 1;
}

void ScreenModel::moveTo(int row, int column) {
  row_ = row;
  column_ = column;
}

int ScreenModel::nextCharacterRow() const {
  if (column_ < kWrapPending) return row_;
  return row_ >= kWindowRows ? kWindowRows : row_ + 1;
}

void ScreenModel::setLabelLine(bool on) {
  labelLineOn_ = on;
  Cell* line = &cells_[index(kScreenRows, 1)];
  std::fill(line, line + kScreenColumns, Cell{' ', on ? kLabelColour : colour_});
  if (!on) return;
  // Ten keys of eight columns each; nothing is assigned to them, so only the numbers show.
  for (int key = 1; key <= 10; ++key) {
    std::string number = std::to_string(key);
    for (std::size_t i = 0; i < number.size(); ++i)
      line[(key - 1) * 8 + static_cast<int>(i)].character = static_cast<std::uint8_t>(number[i]);
  }
}

int ScreenModel::takeBells() {
  int bells = bells_;
  bells_ = 0;
  return bells;
}

void ScreenModel::scrollWindow() {
  auto first = cells_.begin();
  auto lastRow = first + index(kWindowRows, 1);
  std::copy(first + kScreenColumns, lastRow + kScreenColumns, first);
  std::fill(lastRow, lastRow + kScreenColumns, Cell{' ', colour_});
  ++scrollCount_;
}

void ScreenModel::store(std::uint8_t character) {
  if (column_ >= kWrapPending) lineEnd();
  cells_[index(row_, column_)] = Cell{character, colour_};
  ++column_;
}

}  // namespace vexlomar
