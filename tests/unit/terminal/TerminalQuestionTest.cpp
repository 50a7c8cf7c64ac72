/*
 * Checks how a run learns what to put back in the terminal when it ends. A TerminalQuestion is
 * asked once, then takes the terminal's replies and is told what the run itself changed; its
 * restore values combine the two. The attributes reply closes the exchange, and replies after it
 * are ignored. The last test pins the bytes terminalRestoreSequence() makes from such values.
 */
#include "terminal/TerminalQuestion.h"

#include <gtest/gtest.h>

#include <vector>

#include "terminal/CursorStyle.h"
#include "terminal/TerminalRenderer.h"

namespace vexlomar {
namespace {

using Kind = TerminalReply::Kind;

TerminalReply style(int number) { return TerminalReply{Kind::CursorStyle, number}; }
// The -1 fills the cursor style field, which a mode report does not use.
TerminalReply mode(int number, int state) { return TerminalReply{Kind::Mode, -1, number, state}; }
const TerminalReply kAttributes{Kind::DeviceAttributes, -1};

// What the restore puts back after the answers that came in, for a run that showed its own
// cursor and switched auto-wrap off, and whether more answers are awaited.
TEST(TerminalQuestion, TheRestorePutsBackWhatTheTerminalReports) {
  // Mode 25 is cursor visibility and mode 7 auto-wrap; states 1 and 3 mean on, 2 and 4 off, 0
  // unknown to the terminal. So mode(25, 4) with mode(7, 3) restores a hidden cursor and auto-wrap
  // on. Without a usable answer the restore falls back to style 0, a visible cursor and auto-wrap
  // on.
  struct Case {
    const char* what;
    bool answerArrives;
    std::vector<TerminalReply> replies;
    int restoreStyle;
    bool cursorHidden;
    bool autoWrapOn;
    bool awaiting;
  } cases[] = {
      {"the style, then the attributes", true, {style(4), kAttributes}, 4, false, true, false},
      {"only the attributes: the terminal knows no other request", true, {kAttributes}, 0, false, true, false},
      {"nothing yet", true, {}, 0, false, true, true},
      {"a style past the last one is not taken", true, {style(7), kAttributes}, 0, false, true, false},
      {"no style number in the answer", true, {style(-1)}, 0, false, true, true},
      {"answers after the attributes are not this run's",
       true,
       {kAttributes, style(2), mode(25, 2)},
       0,
       false,
       true,
       false},
      {"not asked: the answers are no answers", false, {style(3), mode(7, 2), kAttributes}, 0, false, true, false},
      {"cursor hidden, auto-wrap off", true, {mode(25, 2), mode(7, 2), kAttributes}, 0, true, false, false},
      {"both shown and on", true, {style(2), mode(25, 1), mode(7, 1), kAttributes}, 2, false, true, false},
      {"reset for good, set for good", true, {mode(25, 4), mode(7, 3), kAttributes}, 0, true, true, false},
      {"modes the terminal does not know", true, {mode(25, 0), mode(7, 0), kAttributes}, 0, false, true, false},
      {"another mode's answer", true, {mode(1, 2), mode(12, 2), kAttributes}, 0, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalQuestion question;
    EXPECT_EQ(question.ask(c.answerArrives), c.answerArrives);
    // Both changes are reported for each row, so the expected values depend on the replies alone.
    question.cursorShown();
    question.autoWrapSwitchedOff();
    for (const TerminalReply& reply : c.replies) question.take(reply);
    EXPECT_EQ(question.restoreStyle(), c.restoreStyle);
    EXPECT_EQ(question.restoreCursorHidden(), c.cursorHidden);
    EXPECT_EQ(question.restoreAutoWrap(), c.autoWrapOn);
    EXPECT_EQ(question.awaiting(), c.awaiting);
  }
}

// The terminal's cursor and auto-wrap are the run's to put back only once it changed them.
TEST(TerminalQuestion, PutsBackOnlyWhatTheRunChangedAndIsAskedOnce) {
  TerminalQuestion question;
  EXPECT_FALSE(question.settled());
  EXPECT_TRUE(question.ask(true));
  EXPECT_FALSE(question.ask(true));
  EXPECT_TRUE(question.settled());
  // The terminal reports a hidden cursor and auto-wrap on, yet nothing is restored until the run
  // says it changed them.
  question.take(mode(25, 2));
  question.take(mode(7, 1));
  EXPECT_EQ(question.restoreStyle(), kKeepCursorStyle);
  EXPECT_FALSE(question.restoreCursorHidden()) << "no cursor of the run's own: the terminal's stays as it is";
  EXPECT_FALSE(question.restoreAutoWrap());
  question.autoWrapSwitchedOff();
  EXPECT_TRUE(question.restoreAutoWrap());
  // Mode reports do not end the wait; the attributes reply has not come.
  EXPECT_TRUE(question.awaiting());
  // The attributes request goes last because its answer ends the wait. Sent earlier, it would
  // cause the style and mode answers behind it to be ignored.
  EXPECT_EQ(TerminalQuestion::kQuestion, "\x1bP$q q\x1b\\\x1b[?25$p\x1b[?7$p\x1b[c");

  TerminalQuestion unasked;
  EXPECT_FALSE(unasked.ask(false));
  // A question that expects no answer is settled too, so settled() does not tell whether it was
  // sent.
  EXPECT_TRUE(unasked.settled());
  EXPECT_FALSE(unasked.awaiting());
}

// The restore's bytes for what the question found.
TEST(TerminalQuestion, RestoreHidesTheCursorTheTerminalHadHidden) {
  // The arguments are style, auto-wrap and cursor hidden. A hidden cursor still gets its style
  // back, but kKeepCursorStyle overrides the hidden flag and leaves the cursor alone.
  EXPECT_EQ(terminalRestoreSequence(3, false, true), "\x1b[0m\x1b[?25l\x1b[3 q");
  EXPECT_EQ(terminalRestoreSequence(0, true, true), "\x1b[0m\x1b[?25l\x1b[0 q\x1b[?7h");
  EXPECT_EQ(terminalRestoreSequence(kKeepCursorStyle, false, true), "\x1b[0m") << "no cursor of the run's own";
}

}  // namespace
}  // namespace vexlomar
