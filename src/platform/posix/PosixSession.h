#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "terminal/KeyDecoder.h"
#include "terminal/TerminalQuestion.h"
#include "terminal/TypedAhead.h"

namespace vexlomar {

// The process's hold on its terminal: which standard streams are the console, the terminal
// the screen is drawn on, the keyboard's raw mode, and the one restore that every exit path
// runs. There is one per process (a second one while the first lives is refused with
// std::logic_error); what the signal handlers need is kept apart from the object as plain
// data, and they make async-signal-safe calls only. It is the one place that sets how the process takes
// signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT restore and end the run with 128 + the
// signal (SIGINT during a key wait is the interrupt key instead); a crash signal restores
// and then ends the process as the signal itself does; SIGXFSZ and SIGPIPE are ignored, so
// a file-size limit or a closed pipe shows as a failed write.
class PosixSession {
 public:
  // What the end of the session gives back besides the terminal: everything it took, or, for
  // the session the process ends with, nothing more: the process's exit a moment later puts
  // back its signal dispositions and closes its descriptors itself.
  enum class Lifetime { Scoped, WholeProcess };

  // Examines the streams, installs the signal handlers.
  explicit PosixSession(Lifetime lifetime = Lifetime::Scoped);
  ~PosixSession();  // restore(), and what `Lifetime` says
  PosixSession(const PosixSession&) = delete;
  PosixSession& operator=(const PosixSession&) = delete;

  bool stdinIsTerminal() const { return stdinIsTerminal_; }
  bool stdoutIsTerminal() const { return stdoutIsTerminal_; }
  // The descriptor the screen is drawn on: standard output when it is a terminal, else the
  // controlling terminal (/dev/tty) if the process has one, else -1.
  int screenFd() const { return screenFd_; }
  // The descriptor keys are read from (standard input).
  int keyboardFd() const { return 0; }

  // From construction to restore() the keyboard does not echo and passes keys on as typed,
  // with only the signal keys acting. While a key is awaited it is fully raw (no echo, no
  // signal keys, no flow control, byte at a time). Switches with TCSANOW so that keys typed
  // ahead are kept. Key waits nest: the keyboard goes back to quiet when the outermost ends.
  void beginKeyWait();
  void endKeyWait();

  // A descriptor that becomes readable when a SIGINT arrived during a key wait, and the flag
  // itself (cleared by taking it).
  int wakeFd() const;
  bool takeInterrupt();
  // Set when the process was continued after a stop or the window changed size: the screen
  // should be drawn again in full.
  bool takeRedrawRequest();

  // The erase character of the keyboard's line settings as found (0x7F when there are none).
  std::uint8_t eraseCharacter() const { return eraseCharacter_; }
  // The keys typed before the run took the keyboard over: how many bytes of them were waiting
  // (read from the queue's count, nothing read or dropped), and how the mode they were typed
  // in translated them.
  TypedAhead typedAhead() const { return TypedAhead(typedAheadBytes_, normalModeInput_); }

  // To be called before a line is first typed, before the keyboard goes raw for it; only the
  // first call does anything. It asks the terminal (TerminalQuestion) on the screen when the
  // answer comes back as if typed, the keyboard being the same terminal, and no key waits on
  // the keyboard's line: the answer would come in behind such keys, and what the run did not
  // take of them would have to be read to get past it. A run that types no line asks nothing.
  void askTerminal();
  // The question went out since the last call: the screen is to be drawn again in full (GNU
  // screen, for one, hands the question's text on to the terminal it runs in, where it shows).
  bool takeQuestionSent();
  // The question may still go out: the first line has not begun. A run's first screen is
  // drawn before it knows whether it will type a line at all.
  bool mayAskTerminal() const { return keyboardIsScreen_ && !question_.settled(); }
  // When the question went out (the clock's start when it did not).
  std::chrono::steady_clock::time_point questionAskedAt() const { return askedAt_; }
  // The answers the keyboard's decoder took apart.
  void takeReply(const TerminalReply& reply);
  // A question is out whose last answer has not come in yet.
  bool awaitingReplies() const { return question_.awaiting(); }
  const TerminalQuestion& question() const { return question_; }

  // The screen shows a cursor of its own: the restore puts the cursor back as found (its
  // style as the terminal reports it, else the terminal's default; hidden if it said so).
  void noteCursorShown();
  // The screen switched auto-wrap off: the restore switches it on again, unless the terminal
  // said it had it off.
  void noteAutoWrapOff();

  // Puts the terminal back as it was: colours reset, the cursor as found (if the run showed
  // a cursor of its own), auto-wrap on (if the run switched it off and the terminal did not
  // say it had it off), keyboard mode as found. Idempotent and async-signal-safe.
  void restore() noexcept;

 private:
  struct SavedDispositions;
  void countTypedAhead();
  // The restore, for the handlers, as the answers and the screen's changes have made it.
  void updateRestore();

  Lifetime lifetime_;
  bool stdinIsTerminal_ = false;
  bool stdoutIsTerminal_ = false;
  bool keyboardIsScreen_ = false;
  int screenFd_ = -1;
  bool ownsScreenFd_ = false;
  // A terminal to put back: the screen, the keyboard, or both. Without one, job control,
  // redraws and crashes are left to the system, which does for them what the run would.
  bool holdsTerminal_ = false;
  std::uint8_t eraseCharacter_ = 0x7F;
  std::size_t typedAheadBytes_ = 0;
  NormalModeInput normalModeInput_;
  TerminalQuestion question_;
  bool questionSent_ = false;
  std::chrono::steady_clock::time_point askedAt_{};
  std::unique_ptr<SavedDispositions> saved_;
};

}  // namespace vexlomar
