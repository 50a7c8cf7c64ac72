#include "terminal/LateReplyWait.h"

#include <algorithm>

namespace vexlomar {

LateReplyWait::LateReplyWait(TerminalInput& input, const TerminalQuestion& question, Clock::time_point deadline,
                             Clock::time_point now)
    : input_(input), question_(question), deadline_(deadline) {
  input_.elapse(now);
  while (input_.hasKey()) input_.takeKey();
}

std::optional<std::chrono::milliseconds> LateReplyWait::next(Clock::time_point now) {
  input_.elapse(now);
  takeKeys();
  if (over_ || !question_.awaiting() || now >= deadline_) {
    over_ = true;
    return std::nullopt;
  }
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now);
  // Bytes held for more are decided when their time is up, even if nothing else comes.
  if (auto held = input_.timeLeft()) left = std::min(left, *held);
  return std::max(left, std::chrono::milliseconds{1});
}

void LateReplyWait::take(std::uint8_t byte, Clock::time_point now) {
  input_.feed(byte, now);
  takeKeys();
}

// Ctrl-C typed now is a key that ends the wait, not an interrupted run.
void LateReplyWait::takeKeys() {
  while (input_.hasKey()) {
    if (input_.takeKey().name == KeyName::Break) over_ = true;
  }
}

}  // namespace vexlomar
