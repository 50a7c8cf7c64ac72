// A first run started by hand with its output going to a log (`vexlomar >> vexlomar.log`) in a
// board without a configuration: its questions are answered on the terminal, so they are
// shown there, and the log gets the whole run as a redirected run writes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/PtyHarness.h"
#include "support/SetupPrompts.h"

namespace vexlomar::e2e {
namespace {

constexpr int kDarkGrey = 8;

// The shell's `program >> vexlomar.log`, the program's path passed as an argument.
TerminalOptions outputToTheLog() {
  TerminalOptions options;
  options.args = {"-c", "exec \"$0\" >> vexlomar.log", options.program};
  options.program = "/bin/sh";
  return options;
}

TEST(RedirectedFirstRun, AsksOnTheTerminalAndLogsTheRun) {
  BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
  TerminalOptions options = outputToTheLog();
  options.cursorStyle = 4;
  // A refused answer first: "Redo from start" is seen where the answer was typed.
  options.steps = {TerminalStep::afterOutput(kSetupPrompts[0], "\rbullet1\r5\rSmith, Bob\rBob\rThe Board\r\r\r")};
  TerminalResult r = runInTerminal(board, "", options);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("vexlomar.cfg"), crlf({"", "bullet1", "5", "Bob", "The Board", "", ""}));

  const std::vector<std::string> shown = {kSetupPrompts[0],
                                          kSetupPrompts[1] + "bullet1",
                                          kSetupPrompts[2] + "5",
                                          kSetupPrompts[3] + "Smith, Bob",
                                          "",
                                          "Redo from start",
                                          kSetupPrompts[3] + "Bob",
                                          kSetupPrompts[4] + "The Board",
                                          kSetupPrompts[5],
                                          kSetupPrompts[6]};
  ExpectedScreen expected;
  for (size_t i = 0; i < shown.size(); ++i) expected.row(1 + static_cast<int>(i), shown[i], kDarkGrey);
  EXPECT_TRUE(screenMatches(r, expected.cursorAt(11, 1)));

  std::string log = "Quorvane Tags v1.0\xE1\r\nTagline generator for RG BBSs by Grimsparrow\r\n\r\n";
  for (const std::string& row : shown) log += row + "\r\n";
  log += "\r\nWrote record 1 to bullet1.asc.\r\n\r\nThank you Bob for using Quorvane Taglines!\r\n";
  EXPECT_EQ(escapeBytes(board.read("vexlomar.log")), escapeBytes(log));
  // The terminal was asked, as when the run's output is the terminal: its style is back.
  EXPECT_NE(r.output.find("\x1bP$q q"), std::string::npos);
  EXPECT_TRUE(r.terminalRestored());
  EXPECT_EQ(r.unreadInput, "") << escapeBytes(r.unreadInput);
}

}  // namespace
}  // namespace vexlomar::e2e
