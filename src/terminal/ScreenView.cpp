#include "terminal/ScreenView.h"

#include <algorithm>

namespace vexlomar {

bool ScreenView::follow(const ScreenModel& screen, int windowRows, int windowColumns) {
  rows_ = std::clamp(windowRows, 1, kScreenRows);
  columns_ = std::clamp(windowColumns, 1, kScreenColumns);
  int top = top_;
  int left = left_;
  if (screen.clearCount() != clears_) {
    clears_ = screen.clearCount();
    top = left = 0;
  }
  // A pending wrap shows on the row's last character.
  int row = std::clamp(screen.row(), 1, kScreenRows);
  int column = std::clamp(screen.column(), 1, kScreenColumns);
  if (row <= top) top = row - 1;
  if (row > top + rows_) top = row - rows_;
  if (column <= left) left = std::max(0, column - 1 - columns_ / 2);
  if (column > left + columns_) left = column - columns_ + columns_ / 2;
  // A window that grew may show more of the screen than the view left room for.
  top = std::clamp(top, 0, kScreenRows - rows_);
  left = std::clamp(left, 0, kScreenColumns - columns_);
  bool moved = top != top_ || left != left_;
  top_ = top;
  left_ = left;
  return moved;
}

int ScreenView::cursorRow(const ScreenModel& screen) const { return std::clamp(screen.row() - top_, 1, rows_); }

int ScreenView::cursorColumn(const ScreenModel& screen) const {
  return std::clamp(screen.column() - left_, 1, columns_);
}

}  // namespace vexlomar
