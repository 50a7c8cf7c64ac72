#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/Screen.h"
#include "terminal/CursorStyle.h"
#include "terminal/ScreenView.h"

namespace vexlomar {

// What puts back what the renderer changes: colours to the terminal's own; the cursor in the
// style given (0 the terminal's default, 1 to 6 a DECSCUSR style), shown, or hidden where the
// terminal had it hidden, or left alone with kKeepCursorStyle (a run that never showed a
// cursor of its own, and so never hid the terminal's); auto-wrap on, if it is to be switched
// on again. Constant bytes, fit for a signal handler.
std::string_view terminalRestoreSequence(int cursorStyle, bool autoWrap = true, bool cursorHidden = false);

// Turns the screen model into the escape sequences of an ANSI/VT terminal. It remembers what
// it drew last, so each update sends only the cells that changed, and addresses the terminal
// cursor or changes the colour only where it must. The screen occupies the terminal's top
// left corner; a smaller terminal shows the part around the cursor (ScreenView), and each
// move of that part draws it all anew. Of the terminal's modes it changes only what it needs: the cursor's
// visibility once it has shown a cursor of its own (till then the cursor is the terminal's),
// and auto-wrap, off, only to draw the terminal's bottom-right cell.
class TerminalRenderer {
 public:
  // The bytes that bring a terminal of the given size up to date with the screen. The first
  // update, the first after requestFullRedraw() and the first at a new size clear the
  // terminal and draw every cell.
  std::string render(const ScreenModel& screen, int terminalRows, int terminalColumns);
  // The terminal no longer shows what was drawn (the process was stopped and continued, or
  // something else wrote to it).
  void requestFullRedraw() { fullRedraw_ = true; }
  // Auto-wrap has been switched off (to draw a terminal's bottom-right cell): the terminal
  // needs it back on at the end.
  bool autoWrapChanged() const { return autoWrapChanged_; }
  // While set, updates leave out the terminal's bottom-right cell, the one drawn with
  // auto-wrap off; the first update after it is cleared draws it.
  void holdBottomRightCell(bool hold) { holdCorner_ = hold; }

  // The select-graphic-rendition sequence for a PC colour on black.
  static std::string colourSequence(int colour);

 private:
  enum class Known { Unknown, No, Yes };

  void moveTo(std::string& out, int row, int column);
  void drawCursor(std::string& out, const ScreenModel& screen);

  std::array<Cell, kScreenRows * kScreenColumns> drawn_{};
  bool fullRedraw_ = true;
  int rows_ = 0;
  int columns_ = 0;
  int cursorRow_ = 0;  // where the terminal's cursor stands; 0 when not known
  int cursorColumn_ = 0;
  int colour_ = -1;  // the terminal's current colour; -1 when not known
  Known cursorVisible_ = Known::Unknown;
  bool ownsCursor_ = false;  // a cursor of the run's own has been shown
  bool autoWrapOff_ = false;
  bool autoWrapChanged_ = false;
  bool holdCorner_ = false;
  bool cornerHeld_ = false;   // the bottom-right cell was left out and is still to be drawn
  int cursorShapeCode_ = -1;  // the last cursor style sent; -1 when not known
  ScreenView view_;
};

}  // namespace vexlomar
