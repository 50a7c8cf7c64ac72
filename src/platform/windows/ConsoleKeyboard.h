#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "console/Keyboard.h"
#include "platform/windows/ConsoleKeyMap.h"
#include "platform/windows/ConsoleSession.h"

namespace vexlomar {

// The keyboard on standard input. On the console each wait switches the keyboard to its
// key-wait mode through the session and maps the console's key events; keys that arrive
// ahead of time stay queued for the next waits. Redirected standard input is read as it is:
// each byte is one key (keyFromByte), and its end is KeyName::EndOfInput from then on.
//
// Ctrl-C or Ctrl-Break during a wait is KeyName::Break, whether standard input is the
// console or not.
class ConsoleKeyboard final : public Keyboard {
 public:
  // redraw, if given, is called when the console window changed size during a wait; it is
  // meant to show the screen again, e.g. Console::refresh().
  explicit ConsoleKeyboard(ConsoleSession& session, std::function<void()> redraw = {});

  Key waitKey() override;
  // Drops the keys queued here, what the console's input buffer holds, and an interrupt
  // not yet taken.
  void flush() override;
  // The keyboard stays in its key-wait mode for the whole line (see ConsoleSession).
  void beginLine() override;
  void endLine() override;

 private:
  Key waitOnConsole();
  Key waitOnStream();
  // Reads what the stream has into streamBytes_; false at its end.
  bool readStream();

  ConsoleSession& session_;
  std::function<void()> redraw_;
  bool console_;
  ConsoleKeyMap keys_;
  std::string streamBytes_;  // read from redirected input and not yet taken
  std::size_t streamPosition_ = 0;
  StreamKeys streamKeys_;
  bool peekable_ = true;  // a pipe on standard input can be looked into before it is read
  bool ended_ = false;
};

}  // namespace vexlomar
