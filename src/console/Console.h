#pragma once

#include <string_view>

#include "console/Screen.h"

namespace vexlomar {

// The run's text screen. Standard output is either the screen itself or, when redirected,
// a byte stream; the screen model exists in both cases: the line editor echoes onto it, and
// cursorRow and moveCursor act on it.
class Console {
 public:
  // redirectedOutput is null when standard output is the screen.
  Console(Display& display, ByteSink* redirectedOutput);

  void clearScreen();
  void setColor(int foreground);
  // One text item under the fit rule, then a line end if endLine is set.
  void writeText(std::string_view text, bool endLine);
  int cursorRow() const;
  // Error 5 "Illegal function call" outside rows 1..25 (1..24 while the label line is on)
  // and columns 1..80.
  void moveCursor(int row, int column);

  // Characters to standard output as they come, without the fit rule (prompts, error stop).
  void writeChars(std::string_view text);
  void lineEnd();  // a line end to standard output
  void bell();

  bool outputIsScreen() const { return redirected_ == nullptr; }
  ScreenModel& screen() { return screen_; }
  const ScreenModel& screen() const { return screen_; }
  // Shows the model's current state, and hands on what redirected output holds; the line
  // editor calls it after it changed the model, before it waits for a key. What is written
  // to the screen is shown only then, or at flushOutput, so that a screen's worth of text
  // reaches the terminal in one write rather than one per item.
  void refresh();
  // Shows what was written and not shown yet, or hands on what redirected output holds: at
  // the end of a screen, before a wait, at the end of the run.
  void flushOutput();

 private:
  void emit(std::string_view text);

  Display& display_;
  ByteSink* redirected_;
  ScreenModel screen_;
  int streamColumn_ = 1;  // the fit rule's column count on redirected output
  bool shown_ = true;     // the screen shows everything written
};

}  // namespace vexlomar
