// An ordinary run on a complete board: banner, bulletin, report, on terminals of several
// sizes and with standard output redirected.
#include <gtest/gtest.h>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

const std::string kBannerLine1 = "Quorvane Tags v1.0\xC3\x9F";  // the last character is CP437 0xE1
const std::string kBannerLine2 = "Tagline generator for RG BBSs by Grimsparrow";

// Configuration and tagline list present, no counter yet: the run creates the counter with 1,
// uses line 1 and leaves the counter at 2.
class OrdinaryRun : public ::testing::Test {
 protected:
  BoardDir board{{
      {"vexlomar.cfg", kConfig},
      {"VEXLOMAR.DAT", crlf({"Hello", "World", ""})},
  }};

  static ExpectedScreen reportScreen(int rows = 25, int cols = 80) {
    return ExpectedScreen(rows, cols)
        .row(1, kBannerLine1, 13)
        .row(2, kBannerLine2, 9)
        .row(5, "Wrote record 1 to bullet1.asc.", 5)
        .cell(5, 14, 14)
        .row(7, "Thank you Bob for using Quorvane Taglines!", 9)
        .background(0)
        .cursorAt(8, 1);
  }

  void expectWorkDone() const {
    EXPECT_TRUE(board.exists("bullet1.asc"));
    EXPECT_EQ(board.readIfExists("tagpos.dat"), std::string("\0\0\0\x40", 4));  // 2.0f
  }
};

// A screen full of dots before the start shows what the program clears and what it leaves.
std::string dots(int rows, int cols) { return std::string(static_cast<size_t>(rows * cols), '.'); }

TEST_F(OrdinaryRun, DrawsBannerAndReportOnAnEightyByTwentyFiveTerminal) {
  TerminalOptions options;
  options.preload = dots(25, 80);
  TerminalResult r = runInTerminal(board, "", options);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_TRUE(screenMatches(r, reportScreen()));
  EXPECT_EQ(r.scrolledOffRows, 0);
  // Wine's console hides and shows the terminal's cursor around each update of its own.
  if (!windowsProgramUnderWine()) {
    EXPECT_TRUE(r.visibilityChanges.empty()) << "a run that shows no cursor of its own leaves the terminal's alone";
  }
  EXPECT_TRUE(r.terminalRestored());
  expectWorkDone();
}

// A run that asks nothing changes nothing it cannot put back: a terminal whose cursor was
// hidden and whose auto-wrap was off keeps them so. Only a window no larger than the screen
// has auto-wrap switched off for its bottom-right cell, and then on again.
TEST_F(OrdinaryRun, LeavesTheTerminalsCursorVisibilityAndAutoWrapAsItFoundThem) {
  for (auto [rows, cols] : {std::pair{30, 100}, std::pair{25, 80}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    BoardDir fresh({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", crlf({"Hello", ""})}});
    TerminalOptions options;
    options.rows = rows;
    options.cols = cols;
    options.preload = "\x1b[?25l\x1b[?7l";
    TerminalResult r = runInTerminal(fresh, "", options);
    EXPECT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_FALSE(r.cursor.visible);
    EXPECT_TRUE(r.visibilityChanges.empty());
    EXPECT_EQ(r.output.find("\x1b[?25"), std::string::npos) << escapeBytes(r.output);
    bool corner = rows == 25;
    EXPECT_EQ(r.output.find("\x1b[?7l") != std::string::npos, corner) << escapeBytes(r.output);
    EXPECT_EQ(r.output.find("\x1b[?7h") != std::string::npos, corner) << escapeBytes(r.output);
    EXPECT_EQ(r.scrolledOffRows, 0);
    EXPECT_TRUE(r.modesRestored());
  }
}

TEST_F(OrdinaryRun, KeepsToTheTopLeftCornerOfALargerTerminal) {
  TerminalOptions options;
  options.rows = 30;
  options.cols = 100;
  options.preload = dots(30, 100);
  TerminalResult r = runInTerminal(board, "", options);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_TRUE(screenMatches(r, reportScreen()));
  // The whole terminal is cleared at the start; nothing is drawn beyond the 80x25 screen.
  for (int row = 1; row <= 30; ++row) {
    for (int col = 1; col <= 100; ++col) {
      if (row <= 25 && col <= 80) continue;
      EXPECT_TRUE(r.screen.at(row, col).blank()) << "row " << row << " column " << col << "\n" << r.screen.dump();
    }
  }
  EXPECT_TRUE(r.terminalRestored());
  expectWorkDone();
}

TEST_F(OrdinaryRun, IsClippedOnASmallerTerminal) {
  TerminalOptions options;
  options.rows = 20;
  options.cols = 60;
  options.preload = dots(20, 60);
  TerminalResult r = runInTerminal(board, "", options);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_TRUE(screenMatches(r, reportScreen(20, 60)));
  EXPECT_EQ(r.scrolledOffRows, 0);
  auto [row, col] = highestAddressedCell(r.output);
  EXPECT_LE(row, 20) << r.describe();
  EXPECT_LE(col, 60) << r.describe();
  EXPECT_TRUE(r.terminalRestored());
  expectWorkDone();
}

// Without a terminal the report writes the lines the screen shows and the run succeeds.
TEST_F(OrdinaryRun, WithOutputRedirectedWritesTheScreenLinesAndSucceeds) {
  RedirectResult r = runRedirected(board);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(escapeBytes(r.stdoutBytes),
            escapeBytes(kRedirectedBanner + "\r\nWrote record 1 to bullet1.asc.\r\n\r\n"
                                            "Thank you Bob for using Quorvane Taglines!\r\n"));
  EXPECT_EQ(r.stderrBytes, "");
  expectWorkDone();
}

}  // namespace
}  // namespace vexlomar::e2e
