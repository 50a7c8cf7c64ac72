#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "console/Keyboard.h"
#include "console/StreamKeyboard.h"
#include "platform/windows/ConsoleKeyMap.h"
#include "platform/windows/WindowsSession.h"

namespace vexlomar {

// Standard input when it is not the console, for the StreamKeyboard: a file, or a pipe looked
// into before it is read, one byte at a time.
class StandardInputStream final : public ByteStream {
 public:
  explicit StandardInputStream(WindowsSession& session) : session_(session) {}
  Event wait(char& byte) override;
  void beginKeyWait() override { session_.beginKeyWait(); }
  void endKeyWait() override { session_.endKeyWait(); }

 private:
  WindowsSession& session_;
  // A pipe on standard input is looked into before it is read, where the host lets it be:
  // asked at the first wait.
  enum class Peek { Unasked, Pipe, Never };
  Peek peek_ = Peek::Unasked;
  unsigned long ready_ = 0;  // bytes the last look found in the pipe and not yet read
};

// The keyboard on standard input when that is the console: each wait switches the keyboard
// to its key-wait mode through the session and maps the console's key events; keys that
// arrive ahead of time stay queued for the next waits. Ctrl-C or Ctrl-Break during a wait is
// KeyName::Break.
class WindowsKeyboard final : public Keyboard {
 public:
  // redraw, if given, is called when the console window changed size during a wait; it is
  // meant to show the screen again, e.g. Console::refresh().
  explicit WindowsKeyboard(WindowsSession& session, std::function<void()> redraw = {});

  Key waitKey() override;
  // Drops the keys queued here, what the console's input buffer holds, and an interrupt not
  // yet taken.
  void flush() override;
  // The keyboard stays in its key-wait mode for the whole line (see WindowsSession).
  void beginLine() override;
  void endLine() override;

 private:
  WindowsSession& session_;
  std::function<void()> redraw_;
  ConsoleKeyMap keys_;
  bool ended_ = false;
};

}  // namespace vexlomar
