#include "terminal/TerminalRenderer.h"

#include <algorithm>

#include "terminal/Cp437.h"

namespace vexlomar {

namespace {

constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";
// Writing the terminal's bottom-right cell must never scroll it. Every common terminal holds
// the wrap back until the next character (the position is never relied on after the last
// column anyway), but some older ones wrap at once; only that cell needs auto-wrap off.
constexpr const char* kAutoWrapOff = "\x1b[?7l";
constexpr const char* kClearTerminal = "\x1b[0m\x1b[H\x1b[2J";

// The PC palette's hue order (blue before red) differs from the ANSI order.
constexpr int kAnsiHue[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Cursor styles: 3 is a blinking underline, 1 a blinking block.
constexpr int kUnderlineStyle = 3;
constexpr int kBlockStyle = 1;

}  // namespace

std::string TerminalRenderer::colourSequence(int colour) {
  colour &= 15;
  int code = (colour < 8 ? 30 : 90) + kAnsiHue[colour & 7];
  return "\x1b[0;" + std::to_string(code) + ";40m";
}

std::string TerminalRenderer::render(const ScreenModel& screen, int terminalRows, int terminalColumns) {
  terminalRows = std::max(terminalRows, 1);
  terminalColumns = std::max(terminalColumns, 1);
  std::string out;
  bool full = fullRedraw_ || terminalRows != rows_ || terminalColumns != columns_;
  rows_ = terminalRows;
  columns_ = terminalColumns;
  if (view_.follow(screen, rows_, columns_)) full = true;
  if (full) {
    // The cursor is the terminal's own until the run first shows one of its own.
    if (ownsCursor_) out += kHideCursor;
    out += kClearTerminal;
    cursorRow_ = 1;
    cursorColumn_ = 1;
    colour_ = -1;
    cursorVisible_ = ownsCursor_ ? Known::No : Known::Unknown;
    cursorShapeCode_ = -1;
    autoWrapOff_ = false;  // a terminal given back in between has it on again
    fullRedraw_ = false;
  }

  for (int row = 1; row <= view_.rows(); ++row) {
    for (int column = 1; column <= view_.columns(); ++column) {
      const Cell& cell = screen.cell(view_.top() + row, view_.left() + column);
      Cell& drawn = drawn_[(row - 1) * kScreenColumns + (column - 1)];
      if (!full && cell == drawn) continue;
      if (ownsCursor_ && cursorVisible_ != Known::No) {
        out += kHideCursor;
        cursorVisible_ = Known::No;
      }
      if (row == rows_ && column == columns_ && !autoWrapOff_) {
        out += kAutoWrapOff;
        autoWrapOff_ = true;
        autoWrapChanged_ = true;
      }
      moveTo(out, row, column);
      if (cell.colour != colour_) {
        out += colourSequence(cell.colour);
        colour_ = cell.colour;
      }
      out += cp437ToUtf8(cell.character);
      drawn = cell;
      // In the last column the terminal cursor stays put (no auto-wrap); do not guess.
      if (column < columns_) {
        ++cursorColumn_;
      } else {
        cursorRow_ = cursorColumn_ = 0;
      }
    }
  }
  drawCursor(out, screen);
  return out;
}

void TerminalRenderer::moveTo(std::string& out, int row, int column) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
  cursorRow_ = row;
  cursorColumn_ = column;
}

// The terminal cursor follows the model's even while hidden, so that whatever the terminal
// shows after the run (the shell's prompt) starts where the run's text ended.
void TerminalRenderer::drawCursor(std::string& out, const ScreenModel& screen) {
  moveTo(out, view_.cursorRow(screen), view_.cursorColumn(screen));
  if (screen.cursorShape() == CursorShape::Hidden) {
    if (ownsCursor_ && cursorVisible_ != Known::No) out += kHideCursor;
    if (ownsCursor_) cursorVisible_ = Known::No;
    return;
  }
  ownsCursor_ = true;
  if (cursorVisible_ != Known::Yes) out += kShowCursor;
  cursorVisible_ = Known::Yes;
  int style = screen.cursorShape() == CursorShape::Block ? kBlockStyle : kUnderlineStyle;
  if (style != cursorShapeCode_) out += "\x1b[" + std::to_string(style) + " q";
  cursorShapeCode_ = style;
}

std::string_view terminalRestoreSequence(int cursorStyle, bool autoWrap) {
  static constexpr std::string_view kSequences[2][kLastCursorStyle + 2] = {
      {"\x1b[0m", "\x1b[0m\x1b[?25h\x1b[0 q", "\x1b[0m\x1b[?25h\x1b[1 q", "\x1b[0m\x1b[?25h\x1b[2 q",
       "\x1b[0m\x1b[?25h\x1b[3 q", "\x1b[0m\x1b[?25h\x1b[4 q", "\x1b[0m\x1b[?25h\x1b[5 q",
       "\x1b[0m\x1b[?25h\x1b[6 q"},
      {"\x1b[0m\x1b[?7h", "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h", "\x1b[0m\x1b[?25h\x1b[1 q\x1b[?7h",
       "\x1b[0m\x1b[?25h\x1b[2 q\x1b[?7h", "\x1b[0m\x1b[?25h\x1b[3 q\x1b[?7h", "\x1b[0m\x1b[?25h\x1b[4 q\x1b[?7h",
       "\x1b[0m\x1b[?25h\x1b[5 q\x1b[?7h", "\x1b[0m\x1b[?25h\x1b[6 q\x1b[?7h"},
  };
  if (cursorStyle < kKeepCursorStyle || cursorStyle > kLastCursorStyle) cursorStyle = 0;
  return kSequences[autoWrap ? 1 : 0][cursorStyle + 1];
}

}  // namespace vexlomar
