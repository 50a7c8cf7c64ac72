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
      bool corner = row == rows_ && column == columns_;
      if (!full && cell == drawn && !(corner && cornerHeld_)) continue;
      if (corner && holdCorner_) {
        cornerHeld_ = true;
        continue;
      }
      if (corner) cornerHeld_ = false;
      if (ownsCursor_ && cursorVisible_ != Known::No) {
        out += kHideCursor;
        cursorVisible_ = Known::No;
      }
      if (corner && !autoWrapOff_) {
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

namespace {

// Every restore there is, made once at compile time: a handler picks one and writes it.
struct RestoreSequences {
  static constexpr int kStyles = kLastCursorStyle + 2;  // kKeepCursorStyle, then 0 to the last
  static constexpr std::size_t kLongest = 32;
  char bytes[2][2][kStyles][kLongest] = {};
  std::size_t sizes[2][2][kStyles] = {};

  constexpr RestoreSequences() {
    for (int hidden = 0; hidden < 2; ++hidden)
      for (int wrap = 0; wrap < 2; ++wrap)
        for (int style = kKeepCursorStyle; style <= kLastCursorStyle; ++style) {
          char* out = bytes[hidden][wrap][style + 1];
          std::size_t& size = sizes[hidden][wrap][style + 1];
          auto put = [&](std::string_view text) {
            for (char c : text) out[size++] = c;
          };
          put("\x1b[0m");
          if (style != kKeepCursorStyle) {
            put(hidden ? "\x1b[?25l\x1b[" : "\x1b[?25h\x1b[");
            out[size++] = static_cast<char>('0' + style);
            put(" q");
          }
          if (wrap) put("\x1b[?7h");
        }
  }
};

constexpr RestoreSequences kRestoreSequences;

}  // namespace

std::string_view terminalRestoreSequence(int cursorStyle, bool autoWrap, bool cursorHidden) {
  if (cursorStyle < kKeepCursorStyle || cursorStyle > kLastCursorStyle) cursorStyle = 0;
  int hidden = cursorHidden ? 1 : 0;
  int wrap = autoWrap ? 1 : 0;
  return {kRestoreSequences.bytes[hidden][wrap][cursorStyle + 1],
          kRestoreSequences.sizes[hidden][wrap][cursorStyle + 1]};
}

}  // namespace vexlomar
