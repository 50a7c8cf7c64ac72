// What a first run leaves on the terminal's keyboard line for the shell: the keys sent after
// the last answer, and those typed while the run waits at its end for the terminal's answer.
#include <gtest/gtest.h>

#include <string>

#include "e2e/BoardDir.h"
#include "e2e/PtyHarness.h"
#include "support/SetupPrompts.h"

namespace vexlomar::e2e {
namespace {

const std::string kAnswers = "\rbullet1\r5\rBob\rThe Board\r\r\r";
const std::string kConfig = crlf({"", "bullet1", "5", "Bob", "The Board", "", ""});

std::string taglines() { return crlf({"Hello", ""}); }

// A paste of the seven answers and a command, or a multiplexer's keys sent in one go: the run
// takes its answers and the command reaches the shell.
TEST(LeftForTheShell, KeysPastedBehindTheLastAnswer) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  TerminalOptions options;
  options.steps = {TerminalStep::afterOutput(kSetupPrompts[0], kAnswers + "echo PASTED\r")};
  TerminalResult r = runInTerminal(board, "", options);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("vexlomar.cfg"), kConfig);
  EXPECT_EQ(r.unreadInput, "echo PASTED\r") << escapeBytes(r.unreadInput);
  EXPECT_TRUE(r.terminalRestored());
}

// Keys typed ahead, answers and a command together, before the first question appears: the
// terminal is not asked then (its answer would come behind them, and the command would have
// to be read to get past it), and the command reaches the shell. The terminal's normal mode
// turned its Enter into a line feed.
TEST(LeftForTheShell, KeysTypedAheadBehindTheLastAnswer) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  TerminalOptions options;
  options.cursorStyle = 4;
  options.steps = {TerminalStep::typeAhead(kAnswers + "echo PASTED\r")};
  TerminalResult r = runInTerminal(board, "", options);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("vexlomar.cfg"), kConfig);
  EXPECT_EQ(r.unreadInput, "echo PASTED\n") << escapeBytes(r.unreadInput);
  EXPECT_EQ(r.output.find("\x1bP$q"), std::string::npos) << "nothing asked";
  EXPECT_NE(r.output.find("\x1b[0 q"), std::string::npos) << "the terminal's default style put back";
  EXPECT_LT(r.elapsed.count(), 2000) << "no answer waited for";
}

}  // namespace
}  // namespace vexlomar::e2e
