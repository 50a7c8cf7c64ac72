/*
 * Passes each terminal byte through the typed-ahead translation into the key decoder, runs the
 * decoder's timeouts from the caller's clock, and hands finished replies to the sink.
 */
#include "terminal/TerminalInput.h"

#include <utility>

namespace vexlomar {

TerminalInput::TerminalInput(TypedAhead typedAhead, std::uint8_t erase, std::string_view terminalName,
                             ReplySink replies, Clock::time_point now)
    : typedAhead_(typedAhead), replies_(std::move(replies)), lastTime_(now) {
  decoder_.setEraseCharacter(erase);
  decoder_.setTerminalName(terminalName);
}

void TerminalInput::feed(std::uint8_t byte, Clock::time_point now) {
  // Time goes first, so held bytes whose wait has run out are decided before this one arrives.
  elapse(now);
  decoder_.feed(typedAhead_.take(byte));
  passReplies();
}

void TerminalInput::elapse(Clock::time_point now) {
  // Whole milliseconds only, so that no part of one is lost between two calls.
  auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTime_);
  // After 2.7 ms the decoder gets 2 and lastTime_ advances by 2, leaving 0.7 for the next call.
  if (passed.count() > 0) {
    decoder_.elapse(passed);
    lastTime_ += passed;
  }
  passReplies();
}

void TerminalInput::ended() {
  decoder_.elapse(KeyDecoder::kSequenceTimeout);
  passReplies();
}

std::optional<std::chrono::milliseconds> TerminalInput::timeLeft() const {
  if (!decoder_.pending()) return std::nullopt;
  return decoder_.timeLeft();
}

void TerminalInput::flush() {
  decoder_.reset();
  typedAhead_.forget();
}

void TerminalInput::passReplies() {
  while (decoder_.hasReply()) {
    TerminalReply reply = decoder_.takeReply();
    // Without a sink the reply is dropped, but still taken, so the loop ends.
    if (replies_) replies_(reply);
  }
}

}  // namespace vexlomar
