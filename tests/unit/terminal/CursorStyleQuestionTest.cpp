/*
 * Checks how the cursor style to restore is learnt from the terminal's answers. The question is
 * prepared once, replies are then fed in, and the device attributes reply closes the exchange,
 * whether or not a style came before it.
 */
#include "terminal/CursorStyleQuestion.h"

#include <gtest/gtest.h>

#include <vector>

#include "terminal/TerminalRenderer.h"

namespace vexlomar {
namespace {

using Kind = TerminalReply::Kind;

TerminalReply style(int number) { return TerminalReply{Kind::CursorStyle, number}; }
// Carries -1 because this kind of reply has no style number.
const TerminalReply kAttributes{Kind::DeviceAttributes, -1};

// What the restore puts back after the answers that came in, and whether more are awaited.
TEST(CursorStyleQuestion, TheRestoreTakesTheStyleTheTerminalReports) {
  // A restoreStyle of 0 is the fallback once the question has been prepared. A style of -1 leaves
  // the wait open, since only the attributes end it.
  struct Case {
    const char* what;
    bool answerArrives;
    std::vector<TerminalReply> replies;
    int restoreStyle;
    bool awaiting;
  } cases[] = {
      {"the style, then the attributes", true, {style(4), kAttributes}, 4, false},
      {"only the attributes: the terminal has no such answer", true, {kAttributes}, 0, false},
      {"nothing yet", true, {}, 0, true},
      {"a style past the last one is not taken", true, {style(7), kAttributes}, 0, false},
      {"no style number in the answer", true, {style(-1)}, 0, true},
      {"answers after the attributes are not this run's", true, {kAttributes, style(2)}, 0, false},
      {"not asked: the answers are no answers", false, {style(3), kAttributes}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CursorStyleQuestion question;
    // The return value tells whether the question is to be sent, which it is not when no answer
    // can arrive.
    EXPECT_EQ(question.prepare(c.answerArrives), c.answerArrives);
    for (const TerminalReply& reply : c.replies) question.take(reply);
    EXPECT_EQ(question.restoreStyle(), c.restoreStyle);
    EXPECT_EQ(question.awaiting(), c.awaiting);
  }
}

// Before prepare the style stays at "keep", and a reply taken then has no effect. The second
// prepare returns false so that the question is not sent twice.
TEST(CursorStyleQuestion, IsAskedOnceAndOnlyOnceTheStyleChanges) {
  CursorStyleQuestion question;
  EXPECT_EQ(question.restoreStyle(), kKeepCursorStyle);
  question.take(style(2));
  EXPECT_EQ(question.restoreStyle(), kKeepCursorStyle);
  EXPECT_TRUE(question.prepare(true));
  EXPECT_FALSE(question.prepare(true));
  EXPECT_TRUE(question.awaiting());
  // The style request comes first and the attributes request last. A terminal that ignores the
  // first still answers the second, which ends the wait.
  EXPECT_EQ(CursorStyleQuestion::kQuestion, "\x1bP$q q\x1b\\\x1b[c");
}

}  // namespace
}  // namespace vexlomar
