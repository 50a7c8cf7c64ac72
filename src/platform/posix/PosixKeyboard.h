#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "console/Keyboard.h"
#include "console/StreamKeyboard.h"
#include "platform/posix/PosixSession.h"
#include "terminal/TerminalInput.h"

namespace vexlomar {

// Standard input when it is not a terminal, for the StreamKeyboard: waited for together with
// the session's wake descriptor.
class StandardInputStream final : public ByteStream {
 public:
  explicit StandardInputStream(PosixSession& session) : session_(session) {}
  Event wait(char& byte) override;
  void beginKeyWait() override { session_.beginKeyWait(); }
  void endKeyWait() override { session_.endKeyWait(); }

 private:
  PosixSession& session_;
};

// The keyboard on standard input when that is a terminal: each wait puts the keyboard into
// raw mode through the session and takes apart what the terminal sends (TerminalInput). It
// reads no further than the key it returns, so that keys typed ahead wait on the terminal's
// line for the next waits, and what the run never asks for stays there for the shell. A
// SIGINT that arrives during a wait is KeyName::Break.
class PosixKeyboard final : public Keyboard {
 public:
  // redraw, if given, is called when the session's wake descriptor fires during a wait
  // without an interrupt (the process was continued, or the window changed size); it is
  // meant to show the screen again, e.g. Console::refresh(), whose PosixDisplay then
  // takes the session's redraw request itself.
  explicit PosixKeyboard(PosixSession& session, std::function<void()> redraw = {});

  Key waitKey() override;
  // Drops the keys and bytes queued here and what the terminal's input queue holds.
  void flush() override;
  // The keyboard stays in its key-wait mode for the whole line (see PosixSession); the first
  // line asks the terminal first (PosixSession::askTerminal).
  void beginLine() override;
  void endLine() override;

  // At the end of a run that asked the terminal something: its last answer is waited for
  // (LateReplyWait) until `bound` after the question went out. Returns at once when nothing
  // is awaited.
  void collectLateReplies(std::chrono::milliseconds bound = kLateReplyWait);
  static constexpr std::chrono::milliseconds kLateReplyWait{5000};

 private:
  // Takes in what the terminal has sent already, without waiting.
  void readAvailable();

  PosixSession& session_;
  std::function<void()> redraw_;
  TerminalInput input_;
  bool ended_ = false;
};

}  // namespace vexlomar
