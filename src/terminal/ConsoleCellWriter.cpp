/*
 * Turns the screen model into the cells and cursor settings that have to be sent to the console.
 * It remembers in written_ what earlier frames carried and sends just the differences, or the
 * whole window after a change of size or view. Each frame is taken as drawn once it is returned,
 * so frames must reach the console in order.
 */
#include "terminal/ConsoleCellWriter.h"

#include <algorithm>

#include "terminal/Cp437.h"

namespace vexlomar {

// Only the low four bits of the colour are kept: 31 becomes 15.
ConsoleCell ConsoleCellWriter::cellOf(const Cell& cell) {
  // Every glyph of code page 437 lies in the basic plane: one UTF-16 unit each.
  return ConsoleCell{static_cast<char16_t>(cp437ToUnicode(cell.character)),
                     static_cast<std::uint16_t>(cell.colour & 15)};
}

ConsoleFrame ConsoleCellWriter::update(const ScreenModel& screen, const ConsoleWindow& requested) {
  ConsoleWindow window = requested;
  window.rows = std::max(window.rows, 1);
  window.columns = std::max(window.columns, 1);
  ConsoleFrame frame;
  bool full = fullRedraw_ || window != window_;
  window_ = window;
  // Called even when a full redraw is already due, since the code below reads the view's size and
  // offsets.
  if (view_.follow(screen, window.rows, window.columns)) full = true;
  fullRedraw_ = false;

  if (full) {
    frame.blocks.push_back(wholeWindow(screen, window));
  } else {
    for (int row = 1; row <= view_.rows(); ++row) {
      // Columns count from 1, so 0 means that no change was found in this row.
      int first = 0;
      int last = 0;
      ConsoleCell* written = &written_[(row - 1) * kScreenColumns];
      for (int column = 1; column <= view_.columns(); ++column) {
        ConsoleCell cell = cellOf(screen.cell(view_.top() + row, view_.left() + column));
        if (cell == written[column - 1]) continue;
        written[column - 1] = cell;
        if (first == 0) first = column;
        last = column;
      }
      if (first == 0) continue;
      // The unchanged cells between the first and the last change go again, as written.
      CellBlock block{window.top + row - 1, window.left + first - 1, 1, last - first + 1, {}};
      // With changes in columns 3 and 7, this copies written[2] to written[6], five cells, and the
      // block starts at window.left + 2.
      block.cells.assign(written + first - 1, written + last);
      frame.blocks.push_back(std::move(block));
    }
  }

  BufferPosition at{window.top + view_.cursorRow(screen) - 1, window.left + view_.cursorColumn(screen) - 1};
  if (cursorAt_ != at) frame.cursorAt = cursorAt_ = at;

  // A hidden cursor keeps the size it last had, so that hiding it changes its visibility alone.
  CursorLook look{cursorLook_ ? cursorLook_->size : kUnderlineSize, false};
  if (screen.cursorShape() != CursorShape::Hidden) {
    look = CursorLook{screen.cursorShape() == CursorShape::Block ? kBlockSize : kUnderlineSize, true};
  }
  if (cursorLook_ != look) frame.cursorLook = cursorLook_ = look;
  return frame;
}

CellBlock ConsoleCellWriter::wholeWindow(const ScreenModel& screen, const ConsoleWindow& window) {
  CellBlock block{window.top, window.left, window.rows, window.columns, {}};
  block.cells.reserve(static_cast<std::size_t>(window.rows) * static_cast<std::size_t>(window.columns));
  for (int row = 1; row <= window.rows; ++row) {
    for (int column = 1; column <= window.columns; ++column) {
      // A window larger than the view is filled up with blanks, which are not recorded in written_
      // because the row comparison never looks there.
      if (row > view_.rows() || column > view_.columns()) {
        block.cells.push_back(blank_);
        continue;
      }
      ConsoleCell cell = cellOf(screen.cell(view_.top() + row, view_.left() + column));
      written_[(row - 1) * kScreenColumns + column - 1] = cell;
      block.cells.push_back(cell);
    }
  }
  return block;
}

}  // namespace vexlomar
