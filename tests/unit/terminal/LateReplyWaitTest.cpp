#include "terminal/LateReplyWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vexlomar {
namespace {

using namespace std::chrono_literals;
using Clock = LateReplyWait::Clock;

// A byte the terminal sends, and when it arrives, counted from the start of the wait.
struct Arrival {
  std::chrono::milliseconds at;
  char byte;
};

std::vector<Arrival> at(std::chrono::milliseconds time, const std::string& bytes) {
  std::vector<Arrival> arrivals;
  for (char c : bytes) arrivals.push_back({time, c});
  return arrivals;
}

std::vector<Arrival> operator+(std::vector<Arrival> a, const std::vector<Arrival>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Outcome {
  std::size_t taken = 0;               // bytes the wait read
  std::chrono::milliseconds ended{0};  // when it was over
  int restoreStyle = 0;
};

// The host's part played as a host does it: wait at most as long as the protocol says for the
// next byte, read it when it comes. `asked`: the question went out; `bound`: the deadline.
Outcome runWait(bool asked, const std::vector<Arrival>& arrivals, std::chrono::milliseconds bound,
                std::string_view beforeTheWait = "") {
  const Clock::time_point start{};
  TerminalQuestion question;
  question.ask(asked);
  question.cursorShown();
  auto toQuestion = [&question](const TerminalReply& reply) { question.take(reply); };
  TerminalInput input({}, 0x7F, "xterm", toQuestion, start);
  for (char c : beforeTheWait) input.feed(static_cast<std::uint8_t>(c), start);
  LateReplyWait wait(input, question, start + bound, start);
  Outcome outcome;
  Clock::time_point now = start;
  while (auto timeout = wait.next(now)) {
    EXPECT_GT(timeout->count(), 0);
    if (outcome.taken < arrivals.size() && start + arrivals[outcome.taken].at <= now + *timeout) {
      now = std::max(now, start + arrivals[outcome.taken].at);
      wait.take(static_cast<std::uint8_t>(arrivals[outcome.taken++].byte), now);
    } else {
      now += *timeout;
    }
  }
  outcome.ended = std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
  outcome.restoreStyle = question.restoreStyle();
  return outcome;
}

TEST(LateReplyWait, ReadsUpToTheLastAnswerAndNoFurther) {
  const std::string style = "\x1bP1$r4 q\x1b\\";
  const std::string attributes = "\x1b[?62;1c";
  struct Case {
    const char* what;
    bool asked;
    std::vector<Arrival> arrivals;
    std::size_t taken;
    std::chrono::milliseconds ended;
    int restoreStyle;
  };
  const Case cases[] = {
      {"nothing asked: nothing read", false, at(0ms, "ls\r"), 0, 0ms, 0},
      {"both answers at once, keys after them stay", true, at(0ms, style + attributes + "ls\r"),
       style.size() + attributes.size(), 0ms, 4},
      {"the answers over a slow link", true, at(200ms, style) + at(350ms, attributes + "ls"),
       style.size() + attributes.size(), 350ms, 4},
      {"keys ahead of the answers are read to get past them", true, at(10ms, "pwd\r" + attributes + "ls"),
       4 + attributes.size(), 10ms, 0},
      {"an answer that never comes: the whole bound", true, {}, 0, 400ms, 0},
      {"keys, and still no answer", true, at(50ms, "ls"), 2, 400ms, 0},
      {"Ctrl-C ends the wait", true, at(100ms, "l\x03pwd"), 2, 100ms, 0},
      {"the answer after the bound is not waited for", true, at(500ms, attributes), 0, 400ms, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome outcome = runWait(c.asked, c.arrivals, 400ms);
    EXPECT_EQ(outcome.taken, c.taken);
    EXPECT_EQ(outcome.ended, c.ended);
    EXPECT_EQ(outcome.restoreStyle, c.restoreStyle);
  }
}

// An answer cut off by the end of the wait's first read still ends it once the rest is in;
// a lone Esc before it is decided by its own time, not left waiting.
TEST(LateReplyWait, AnswerHalfInBeforeTheWaitIsFinishedAndKeysFromTheRunAreDropped) {
  Outcome outcome = runWait(true, at(20ms, "2;1c"), 400ms, "x\x1b[?6");
  EXPECT_EQ(outcome.taken, 4u);
  EXPECT_EQ(outcome.ended, 20ms);

  // A Ctrl-C the run never read is not one typed during the wait.
  Outcome dropped = runWait(true, at(30ms, "\x1b[?1;2c"), 400ms, "\x03");
  EXPECT_EQ(dropped.ended, 30ms);

  // Esc typed alone and nothing after it: the Esc is decided after its timeout, the answer
  // still waited for.
  Outcome esc = runWait(true, at(10ms, "\x1b") + at(300ms, "\x1b[?1;2c"), 400ms);
  EXPECT_EQ(esc.taken, 8u);
  EXPECT_EQ(esc.ended, 300ms);
}

}  // namespace
}  // namespace vexlomar
