#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "console/Keyboard.h"
#include "terminal/KeyDecoder.h"
#include "terminal/TypedAhead.h"

namespace vexlomar {

// What a terminal sends on its keyboard line, taken apart as it arrives: keys for the run, and
// the answers to what the run asked it, which go to `replies` and never become keys. Keys
// typed before the run took the terminal over mean what their mode sent (TypedAhead). Pure:
// the host reads the bytes and the clock and hands both over.
class TerminalInput {
 public:
  using Clock = std::chrono::steady_clock;
  using ReplySink = std::function<void(const TerminalReply&)>;

  // erase: the erase character of the line settings as found; terminalName: TERM, which says
  // what some keys mean until the terminal says what it is itself.
  TerminalInput(TypedAhead typedAhead, std::uint8_t erase, std::string_view terminalName, ReplySink replies,
                Clock::time_point now);

  // One byte from the terminal, arrived at `now`.
  void feed(std::uint8_t byte, Clock::time_point now);
  // Time has passed: bytes held for more that did not come in time are decided.
  void elapse(Clock::time_point now);
  // The terminal has gone: what is held is decided now.
  void ended();

  bool hasKey() const { return decoder_.hasKey(); }
  Key takeKey() { return decoder_.takeKey(); }
  // How long bytes held for more may still wait; nothing when no byte is held.
  std::optional<std::chrono::milliseconds> timeLeft() const;

  // The keyboard buffer is emptied: decoded keys and held bytes go, but not an answer half
  // taken in, whose rest is on its way; what was typed ahead goes with them.
  void flush();

 private:
  void passReplies();

  KeyDecoder decoder_;
  TypedAhead typedAhead_;
  ReplySink replies_;
  Clock::time_point lastTime_;
};

}  // namespace vexlomar
