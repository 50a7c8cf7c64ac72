// The first-run questions in a real terminal and from redirected standard input: what the
// SysOp sees, what the terminal sends for its keys, and what ends up on disk.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"
#include "support/SetupPrompts.h"

namespace vexlomar::e2e {
namespace {

const auto& kPrompts = kSetupPrompts;
const std::string kHitAnyKey = "Hit any key to return to system";
constexpr int kDarkGrey = 8;

// The board of a first run: only the tagline list.
std::string taglines() { return crlf({"First tagline", "Second tagline", ""}); }

// Keys for answers, each ended by the Enter key as a terminal sends it.
std::string typed(const std::vector<std::string>& answers) {
  std::string keys;
  for (const std::string& a : answers) keys += a + "\r";
  return keys;
}

// The screen rows the dialog leaves from row 4 on: prompt and echo, all in dark grey.
ExpectedScreen& dialogRows(ExpectedScreen& screen, const std::vector<std::string>& shown) {
  screen.row(1, kBanner1, 13).row(2, kBanner2, 9);
  for (size_t i = 0; i < shown.size(); ++i) screen.row(4 + static_cast<int>(i), shown[i], kDarkGrey);
  return screen;
}

// What the cursor looked like after the terminal had taken in the first `length` bytes of
// the output.
CursorState cursorAfter(const std::string& output, size_t length) {
  return replayInTerminal(output.substr(0, std::min(length, output.size()))).cursor;
}

// The cursor while the program waited at the prompt: everything up to the first hiding of
// the cursor after the prompt's text, which is what the first key brings about. At the first
// prompt the screen is drawn again once the terminal has been asked for its cursor style:
// the prompt's text that counts is the one after the question.
CursorState cursorAtPrompt(const TerminalResult& r, const std::string& prompt) {
  size_t asked = r.output.find("\x1bP$q q\x1b\\");
  size_t shown = r.output.find(prompt, asked == std::string::npos ? 0 : asked);
  if (shown == std::string::npos) {
    CursorState never;
    never.visible = false;
    never.shape = 0;
    return never;
  }
  return cursorAfter(r.output, r.output.find("\x1b[?25l", shown + prompt.size()));
}

TEST(FirstRun, AnswersPastedAtOnceGiveTheFileTheBulletinAndTheReport) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  const std::vector<std::string> answers = {"", "bullet1", "5", "Bob", "The Board", "", ""};
  TerminalResult r = runInTerminal(board, typed(answers));
  ASSERT_EQ(r.status(), "exit 0") << r.describe();

  std::vector<std::string> shown;
  for (size_t i = 0; i < answers.size(); ++i) shown.push_back(kPrompts[i] + answers[i]);
  ExpectedScreen expected;
  dialogRows(expected, shown)
      .row(12, "Wrote record 1 to bullet1.asc.", 5)
      .cell(12, 14, 14)
      .row(14, "Thank you Bob for using Quorvane Taglines!", 9)
      .cursorAt(15, 1);
  EXPECT_TRUE(screenMatches(r, expected));
  EXPECT_EQ(r.scrolledOffRows, 0);
  EXPECT_EQ(r.bells, 0);

  EXPECT_EQ(board.read("vexlomar.cfg"), "\r\nbullet1\r\n5\r\nBob\r\nThe Board\r\n\r\n\r\n");
  EXPECT_EQ(board.read("bullet1.asc"),
            " \r\n^4Quorvane taglines by ^7Grimsparrow\r\n \r\n^5 First tagline\r\n \r\n"
            "^5Brought to you by: ^2The Board\r\n%pa\r\n");
  EXPECT_EQ(board.read("tagpos.dat"), std::string("\0\0\0\x40", 4));  // 2.0f
  EXPECT_EQ(board.list(), (std::vector<std::string>{"VEXLOMAR.DAT", "bullet1.asc", "tagpos.dat", "vexlomar.cfg"}));

  // Visible as a thin underline while a key was awaited, hidden once the line was taken, and
  // back in the terminal's own shape at the exit.
  CursorState waiting = cursorAtPrompt(r, kPrompts[0]);
  EXPECT_TRUE(waiting.visible);
  // Wine's console shows no cursor shape: the console tests check the console's own cursor.
  if (!windowsProgramUnderWine()) {
    EXPECT_EQ(waiting.shape, VTERM_PROP_CURSORSHAPE_UNDERLINE);
  }
  EXPECT_FALSE(cursorAfter(r.output, r.output.find("Thank you")).visible);
  EXPECT_TRUE(r.terminalRestored());
}

TEST(FirstRun, RefusedAndQuotedAnswers) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  // A comma outside quotes asks again; inside quotes it stays, with the blanks.
  TerminalResult r = runInTerminal(
      board, typed({"", "bullet1", "5", "Smith, Bob", "\"  Smith, Bob  \"", "\"The, Board\"", "", ""}));
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  ExpectedScreen expected;
  dialogRows(expected, {kPrompts[0], kPrompts[1] + "bullet1", kPrompts[2] + "5", kPrompts[3] + "Smith, Bob", "",
                        "Redo from start", kPrompts[3] + "\"  Smith, Bob  \"", kPrompts[4] + "\"The, Board\"",
                        kPrompts[5], kPrompts[6]})
      .row(15, "Wrote record 1 to bullet1.asc.", kAnyColour)
      .row(17, "Thank you   Smith, Bob   for using Quorvane Taglines!", 9);
  EXPECT_TRUE(screenMatches(r, expected));
  EXPECT_EQ(board.read("vexlomar.cfg"), crlf({"", "bullet1", "5", "  Smith, Bob  ", "The, Board", "", ""}));
}

TEST(FirstRun, EditingKeysAsTheTerminalSendsThem) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  const std::string left = "\x1b[D", del = "\x1b[3~", home = "\x1b[H", ins = "\x1b[2~", ctrlLeft = "\x1b[1;5D";
  // "hello world", back a word, insert "big ", Home (overwrite again) and type J over the h,
  // Left, Del takes the J, Backspace at the start takes the e, Left at the start stays put.
  std::string sysop = "hello world" + ctrlLeft + ins + "big " + home + "J" + left + del + "\x7f" + left;
  TerminalResult r = runInTerminal(board, typed({"", "bullet1", "5", sysop, "", "", ""}));
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("vexlomar.cfg"), crlf({"", "bullet1", "5", "llo big world", "", "", ""}));
  EXPECT_EQ(r.screen.rowText(7), kPrompts[3] + "llo big world") << r.describe();
  EXPECT_EQ(r.bells, 0);
  // Insert mode shows the block; the harness sees the style requests in the raw output.
  if (!windowsProgramUnderWine()) {
    EXPECT_NE(r.output.find("\x1b[1 q"), std::string::npos);
    EXPECT_NE(r.output.find("\x1b[3 q"), std::string::npos);
  }
  EXPECT_TRUE(r.terminalRestored());
}

TEST(FirstRun, LineTakesAtMostTwoHundredFiftyFiveCharacters) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  TerminalResult r = runInTerminal(board, typed({"", "bullet1", "5", "Bob", std::string(256, 'b'), "", ""}));
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(r.bells, bellsShown(1));
  EXPECT_EQ(board.read("vexlomar.cfg"), crlf({"", "bullet1", "5", "Bob", std::string(255, 'b'), "", ""}));
  // The echo wrapped: 10 + 255 characters take four rows (8 to 11), and the rest moved down.
  EXPECT_EQ(r.screen.rowText(8), kPrompts[4] + std::string(70, 'b'));
  EXPECT_EQ(r.screen.rowText(11), std::string(25, 'b'));
  EXPECT_EQ(r.screen.rowText(12), "Data file name (leave blank for default):");
}

TEST(FirstRun, CharactersArriveAsUtf8AndAreStoredInCodePage437) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  // é is 0x82 in code page 437; the euro sign is not there at all and is refused.
  TerminalResult r = runInTerminal(board, typed({"", "bullet1", "5", "Ren\xC3\xA9\xE2\x82\xAC", "", "", ""}));
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("vexlomar.cfg"), crlf({"", "bullet1", "5", "Ren\x82", "", "", ""}));
  EXPECT_EQ(r.bells, bellsShown(1));
  EXPECT_EQ(r.screen.rowText(7), kPrompts[3] + "Ren\xC3\xA9");
  EXPECT_EQ(r.screen.rowText(14), "Thank you Ren\xC3\xA9 for using Quorvane Taglines!");
}

// After the interrupt the key prompt waits; the key comes once the program waits for it.
std::vector<TerminalStep> answerTheKeyPrompt() {
  return {TerminalStep::afterOutput(kHitAnyKey, ""), TerminalStep::atKeyWait("k")};
}

// "*Break*" right behind the typed text, the key prompt on the next row, nothing on disk.
void expectInterruptedAtTheThirdQuestion(const TerminalResult& r, const BoardDir& board, size_t steps) {
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(r.stepsFired, steps) << "the key prompt should have waited for its key\n" << r.describe();
  ExpectedScreen expected;
  dialogRows(expected, {kPrompts[0] + "MISC\\", kPrompts[1] + "bullet1", kPrompts[2] + "5x*Break*", kHitAnyKey})
      .cursorAt(8, 1);
  EXPECT_TRUE(screenMatches(r, expected));
  EXPECT_EQ(board.list(), std::vector<std::string>{"VEXLOMAR.DAT"});
  EXPECT_TRUE(r.terminalRestored());
}

TEST(Interrupt, CtrlCAtTheThirdQuestionWritesNothingAndEndsWithStatusZero) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  TerminalOptions options;
  // Keys after Ctrl-C are dropped with the keyboard buffer; the key prompt needs one of its own.
  // Ctrl-C follows the echo of the x: under wine it is the terminal's own signal key, which
  // wine's console keeps on, and which drops what the console has not yet read. Wine turns it
  // into the console's interrupt, which may come after keys typed behind it: there it goes alone.
  const std::string interrupt = windowsProgramUnderWine() ? "\x03" : "\x03more\r";
  options.steps = {TerminalStep::afterOutput(kPrompts[2], ""), TerminalStep::afterOutput("x", interrupt)};
  for (TerminalStep& step : answerTheKeyPrompt()) options.steps.push_back(step);
  TerminalResult r = runInTerminal(board, "MISC\\\rbullet1\r5x", options);
  expectInterruptedAtTheThirdQuestion(r, board, 5);
}

TEST(Interrupt, SigintWhileAPromptWaitsActsAsTheInterruptKey) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  TerminalOptions options;
  // The echo of the x is the last thing drawn before the third prompt waits again.
  TerminalStep sigint = TerminalStep::atKeyWait("");
  sigint.signal = SIGINT;
  options.steps = {TerminalStep::afterOutput(kPrompts[2], ""), TerminalStep::afterOutput("x", ""), sigint};
  for (TerminalStep& step : answerTheKeyPrompt()) options.steps.push_back(step);
  TerminalResult r = runInTerminal(board, "MISC\\\rbullet1\r5x", options);
  expectInterruptedAtTheThirdQuestion(r, board, 6);
}

TEST(Redirected, AnswersFromAFileEndedByCarriageReturns) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  // Bytes are keys as they come: ESC is the Esc key (the line so far is erased, no sequence
  // is read) and a byte above 0x7F is that code page 437 character.
  std::string input = "\rbullet1\r5\rRen\x82\rxx\x1b[D Board\r\r\r";
  RedirectResult r = runRedirected(board, input);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("vexlomar.cfg"), crlf({"", "bullet1", "5", "Ren\x82", "[D Board", "", ""}));
  std::string expected = "Quorvane Tags v1.0\xE1\r\n" + kBanner2 + "\r\n\r\n";
  const std::vector<std::string> answers = {"", "bullet1", "5", "Ren\x82", "[D Board", "", ""};
  for (size_t i = 0; i < answers.size(); ++i) expected += kPrompts[i] + answers[i] + "\r\n";
  expected += "\r\nWrote record 1 to bullet1.asc.\r\n\r\nThank you Ren\x82 for using Quorvane Taglines!\r\n";
  EXPECT_EQ(escapeBytes(r.stdoutBytes), escapeBytes(expected));
  EXPECT_EQ(board.read("tagpos.dat"), std::string("\0\0\0\x40", 4));
}

TEST(Redirected, LineFeedsNeverAcceptAndTheEndOfInputIsError62) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  RedirectResult r = runRedirected(board, "\nbullet1\n5\nBob\n\n\n\n");
  EXPECT_EQ(r.status(), "exit 255") << r.describe();
  const std::string expected = "Quorvane Tags v1.0\xE1\r\n" + kBanner2 + "\r\n\r\n" + kPrompts[0] +
                               "\r\nInput past end of file in module VEXLOMAR at address ";
  EXPECT_EQ(escapeBytes(r.stdoutBytes.substr(0, expected.size())), escapeBytes(expected));
  EXPECT_FALSE(board.exists("vexlomar.cfg"));
  EXPECT_FALSE(board.exists("tagpos.dat"));
}

// A stream that never sends Enter (endless NULs, each refused; text past the answer's
// length) would keep the run waiting for ever: the longest text's worth of keys without an
// Enter ends it as an over-long line of a file does, before the input itself ends.
TEST(Redirected, AnAnswerWithoutEnterEndsAtTheLongestText) {
  for (const std::string& stream : {std::string(40000, '\0'), "\rbullet1\r" + std::string(40000, 'x')}) {
    BoardDir board({{"VEXLOMAR.DAT", taglines()}});
    RedirectResult r = runRedirected(board, stream);
    EXPECT_EQ(r.status(), "exit 255") << r.describe();
    EXPECT_NE(r.stdoutBytes.find("Illegal function call in module VEXLOMAR"), std::string::npos) << r.describe();
    EXPECT_FALSE(board.exists("vexlomar.cfg"));
  }
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  std::string nuls(32000, '\0');
  RedirectResult r = runRedirected(board, nuls + "\r" + nuls + "bullet1\r5\rBob\rB\r\r\r");
  EXPECT_EQ(r.status(), "exit 0") << "the count starts again at each Enter; " << r.describe();
}

// What follows the last key the run takes is left for whoever reads the stream next (a
// script's `{ vexlomar; cat; } < answers`), from a file and from a pipe alike: behind the
// last answer, and behind the key that made an answer too long.
TEST(Redirected, WhatFollowsTheLastKeyTakenIsLeftForTheNextReader) {
  for (StdinFrom from : {StdinFrom::file, StdinFrom::pipe}) {
    const std::string what = from == StdinFrom::file ? "from a file" : "from a pipe";
    RedirectOptions options;
    options.stdinFrom = from;
    options.keepUnread = true;
    BoardDir board({{"VEXLOMAR.DAT", taglines()}});
    RedirectResult r = runRedirected(board, "\rb1\r5\rBob\rBBS\r\r\rREST\n", options);
    ASSERT_EQ(r.status(), "exit 0") << what << "\n" << r.describe();
    EXPECT_EQ(board.read("vexlomar.cfg"), crlf({"", "b1", "5", "Bob", "BBS", "", ""})) << what;
    EXPECT_EQ(r.unreadInput, "REST\n") << what << ": " << escapeBytes(r.unreadInput);

    // The 32768th key without an Enter ends the run; the keys behind it are not read.
    BoardDir tooLong({{"VEXLOMAR.DAT", taglines()}});
    r = runRedirected(tooLong, "\rbullet1\r" + std::string(40000, 'x') + "END", options);
    EXPECT_EQ(r.status(), "exit 255") << what << "\n" << r.describe();
    EXPECT_NE(r.stdoutBytes.find("Illegal function call in module VEXLOMAR"), std::string::npos) << what;
    const std::string behind = std::string(40000 - 32768, 'x') + "END";
    EXPECT_TRUE(r.unreadInput == behind) << what << ": " << r.unreadInput.size() << " bytes left, not "
                                         << behind.size();
  }
}

}  // namespace
}  // namespace vexlomar::e2e
