#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "terminal/TerminalInput.h"
#include "terminal/TerminalQuestion.h"

namespace vexlomar {

// At the end of a run that asked the terminal something, answers still on their way would
// reach the shell as typed text once the terminal is given back. So the last of them (the
// device attributes, which every common terminal and multiplexer sends) is waited for, up to
// a deadline that leaves room for a slow remote link. The bytes are taken one at a time and
// the wait ends with the answer, so that what was typed after it stays for the shell; keys
// that arrive ahead of it are read to get past them, and Ctrl-C among them ends the wait.
// Pure: the host waits for each byte, reads it and says what time it is.
class LateReplyWait {
 public:
  using Clock = TerminalInput::Clock;

  // Keys decoded before the wait and never read are dropped: the run is over.
  LateReplyWait(TerminalInput& input, const TerminalQuestion& question, Clock::time_point deadline,
                Clock::time_point now);

  // How long the host may wait for the next byte; nothing once the wait is over.
  std::optional<std::chrono::milliseconds> next(Clock::time_point now);
  // The next byte from the terminal.
  void take(std::uint8_t byte, Clock::time_point now);
  // The terminal has gone or cannot be read: nothing more will come.
  void inputEnded() { over_ = true; }

 private:
  void takeKeys();

  TerminalInput& input_;
  const TerminalQuestion& question_;
  Clock::time_point deadline_;
  bool over_ = false;
};

}  // namespace vexlomar
