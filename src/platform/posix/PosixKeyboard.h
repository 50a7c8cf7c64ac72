#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "console/Keyboard.h"
#include "console/StreamKeyboard.h"
#include "platform/posix/PosixSession.h"
#include "terminal/KeyDecoder.h"
#include "terminal/TypedAhead.h"

namespace vexlomar {

// Standard input when it is not a terminal, for the StreamKeyboard: waited for together with
// the session's wake descriptor.
class StandardInputStream final : public ByteStream {
 public:
  explicit StandardInputStream(PosixSession& session) : session_(session) {}
  Event wait(std::string& bytes) override;
  void beginKeyWait() override { session_.beginKeyWait(); }
  void endKeyWait() override { session_.endKeyWait(); }

 private:
  PosixSession& session_;
};

// The keyboard on standard input when that is a terminal: each wait puts the keyboard into
// raw mode through the session and decodes what the terminal sends; keys and bytes that
// arrive ahead of time stay queued for the next waits. A SIGINT that arrives during a wait
// is KeyName::Break.
class PosixKeyboard final : public Keyboard {
 public:
  // redraw, if given, is called when the session's wake descriptor fires during a wait
  // without an interrupt (the process was continued, or the window changed size); it is
  // meant to show the screen again, e.g. Console::refresh(), whose PosixDisplay then
  // takes the session's redraw request itself.
  explicit PosixKeyboard(PosixSession& session, std::function<void()> redraw = {});

  Key waitKey() override;
  // Drops the keys and bytes queued here and, on a terminal, what the terminal's input
  // queue holds.
  void flush() override;
  // The keyboard stays in its key-wait mode for the whole line (see PosixSession).
  void beginLine() override;
  void endLine() override;

  // At the end of a run that asked the terminal something: answers still on their way would
  // reach the shell as typed text once the terminal is given back, so the last of them (the
  // device attributes, which every common terminal and multiplexer sends) is waited for, for
  // as long as a slow remote link may take, `bound` at most. The bytes are read one at a time
  // and the wait ends with the answer, so that what was typed after it stays for the shell;
  // keys that arrive ahead of it are read to get past them (Ctrl-C among them ends the wait).
  // Returns at once when nothing is awaited.
  void collectLateReplies(std::chrono::milliseconds bound = kLateReplyWait);
  static constexpr std::chrono::milliseconds kLateReplyWait{5000};

 private:
  // Hands the answers the decoder has taken apart to the session.
  void passReplies();
  // Feeds the decoder what the terminal has sent already, without waiting.
  void readAvailable();
  // Tells the decoder how much time passed since it was last told.
  void catchUpTime();
  // One byte from the terminal to the decoder.
  void feed(std::uint8_t byte) { decoder_.feed(typedAhead_.take(byte)); }

  PosixSession& session_;
  std::function<void()> redraw_;
  KeyDecoder decoder_;
  TypedAhead typedAhead_;
  std::chrono::steady_clock::time_point lastTimeReport_;
  bool ended_ = false;
};

}  // namespace vexlomar
