#include "console/Console.h"

#include "base/RunError.h"
#include "console/PcScreen.h"

namespace vexlomar {

void Console::clearScreen() {
  screen_.clear();
  modelChanged();
}

void Console::setColor(int foreground) { screen_.setColour(foreground); }

void Console::writeText(std::string_view text, bool endLine) {
  int column = outputColumn();
  // A stream's count can run past 81, as nothing wraps there; such a row has no room left.
  int room = column <= kScreenColumns ? kScreenColumns + 1 - column : 0;
  if (static_cast<int>(text.size()) > room && column != 1) lineEnd();
  writeChars(text);
  if (endLine) lineEnd();
}

int Console::cursorRow() const { return screen_.nextCharacterRow(); }

void Console::moveCursor(int row, int column) {
  int lastRow = screen_.labelLineOn() ? kWindowRows : kScreenRows;
  if (row < 1 || row > lastRow || column < 1 || column > kScreenColumns) throw RunError(kIllegalFunctionCall);
  screen_.moveTo(row, column);
  modelChanged();
}

void Console::putOnScreen(std::string_view text) {
  for (char c : text) screen_.putChar(static_cast<unsigned char>(c));
  modelChanged();
}

void Console::bell() { display_.bell(); }

void Console::refresh() {
  display_.show(screen_);
  shown_ = true;
  for (int bells = screen_.takeBells(); bells > 0; --bells) display_.bell();
}

}  // namespace vexlomar
