#pragma once

#include <string_view>

#include "console/Screen.h"

namespace vexlomar {

// The run's text screen. Standard output is either the screen itself (ScreenConsole) or a
// byte stream (RedirectedConsole); the screen model exists in both cases: the line editor
// echoes onto it, and cursorRow and moveCursor act on it.
class Console {
 public:
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void clearScreen();
  void setColor(int foreground);
  // One text item under the fit rule, then a line end if endLine is set.
  void writeText(std::string_view text, bool endLine);
  int cursorRow() const;
  // Error 5 "Illegal function call" outside rows 1..25 (1..24 while the label line is on)
  // and columns 1..80.
  void moveCursor(int row, int column);

  // Characters to standard output as they come, without the fit rule (the error stop, the
  // completion report).
  virtual void writeChars(std::string_view text) = 0;
  void lineEnd() { writeChars("\r"); }  // a line end to standard output
  void bell();
  virtual bool outputIsScreen() const = 0;
  // Prompted input's own text (the prompt, "Redo from start", "*Break*"), without the fit
  // rule: to standard output, and onto the screen where the answer is typed when that is not
  // standard output, so that a question is seen where it is answered.
  virtual void writeDialog(std::string_view text) = 0;
  // A line typed on the screen and accepted with Enter: its line end, and on standard output
  // the line itself where that is not the screen it was typed on.
  virtual void acceptLine(std::string_view line) = 0;

  ScreenModel& screen() { return screen_; }
  const ScreenModel& screen() const { return screen_; }
  // Shows the model's current state, and hands on what redirected output holds; the line
  // editor calls it after it changed the model, before it waits for a key. What is written
  // to the screen is shown only then, or at flushOutput, so that a screen's worth of text
  // reaches the terminal in one write rather than one per item.
  virtual void refresh();
  // Shows what was written and not shown yet, or hands on what redirected output holds: at
  // the end of a screen, before a wait, at the end of the run.
  virtual void flushOutput() = 0;

 protected:
  explicit Console(Display& display) : display_(display) {}
  // The column the fit rule counts from: where the next character of standard output goes.
  virtual int outputColumn() const = 0;
  // Characters onto the screen model, with the console's control codes.
  void putOnScreen(std::string_view text);
  // The model holds something the display does not show yet.
  void modelChanged() { shown_ = false; }
  bool shown() const { return shown_; }

  ScreenModel screen_;

 private:
  Display& display_;
  bool shown_ = true;  // the display shows everything the model holds
};

}  // namespace vexlomar
