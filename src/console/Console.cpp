/*
 * Sends the run's text to the screen model or, when output is redirected, to a byte stream. Each
 * write ends in emit(), which picks the target and keeps the stream's column; writeText() first
 * uses the column of that same target to decide whether the text fits. Screen writes only clear
 * shown_, and the display is drawn later by refresh(), directly or through flushOutput().
 */
#include "console/Console.h"

#include <string>

#include "base/RunError.h"
#include "console/PcScreen.h"

namespace vexlomar {

Console::Console(Display& display, ByteSink* redirectedOutput)
    : display_(display), redirected_(redirectedOutput) {}

void Console::clearScreen() {
  screen_.clear();
  shown_ = false;
}

void Console::setColor(int foreground) { screen_.setColour(foreground); }

void Console::writeText(std::string_view text, bool endLine) {
  int column = redirected_ ? streamColumn_ : screen_.column();
  // On the stream the count can run past 81, as nothing wraps there; such a row has no room left.
  int room = column <= kScreenColumns ? kScreenColumns + 1 - column : 0;
  // At column 75 there are 81 - 75 = 6 places left, so a text of 10 starts a new line first. At
  // column 1 a line end would gain no room.
  bool needsLineEnd = static_cast<int>(text.size()) > room && column != 1;
  if (needsLineEnd) emit("\r");
  emit(text);
  if (endLine) emit("\r");
  if (!redirected_) shown_ = false;
}

int Console::cursorRow() const { return screen_.nextCharacterRow(); }

void Console::moveCursor(int row, int column) {
  int lastRow = screen_.labelLineOn() ? kWindowRows : kScreenRows;
  if (row < 1 || row > lastRow || column < 1 || column > kScreenColumns) throw RunError(kIllegalFunctionCall);
  screen_.moveTo(row, column);
  shown_ = false;
}

void Console::writeChars(std::string_view text) {
  emit(text);
  if (!redirected_) shown_ = false;
}

void Console::lineEnd() {
  emit("\r");
  if (!redirected_) shown_ = false;
}

void Console::bell() { display_.bell(); }

void Console::refresh() {
  if (redirected_) redirected_->flush();
  display_.show(screen_);
  shown_ = true;
  for (int bells = screen_.takeBells(); bells > 0; --bells) display_.bell();
}

void Console::flushOutput() {
  if (redirected_) {
    redirected_->flush();
  } else if (!shown_) {
    refresh();
  }
}

// Everything meant for standard output passes here, so the screen and the redirected stream
// see exactly the same characters.
void Console::emit(std::string_view text) {
  if (!redirected_) {
    for (char c : text) screen_.putChar(static_cast<unsigned char>(c));
    return;
  }
  std::string bytes;
  bytes.reserve(text.size() + 2);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // Each of the two bytes becomes a full line end, so a CR LF pair in the text gives two.
    if (byte == 10 || byte == 13) {
      bytes += "\r\n";
    } else {
      bytes.push_back(c);
    }
    if (byte == 9) {
      // Moves to the next tab stop: with a width of 8, column 3 adds 8 - 2 = 6 and lands on 9.
      streamColumn_ += kTabWidth - (streamColumn_ - 1) % kTabWidth;
    } else if (byte >= 10 && byte <= 13) {
      streamColumn_ = 1;
    } else {
      ++streamColumn_;
    }
  }
  if (!bytes.empty()) redirected_->write(bytes);
}

}  // namespace vexlomar
