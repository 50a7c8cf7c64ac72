// The report where it is hardest to place: a record number of seven digits, and after a
// dialog long enough to scroll the window, on row 24.
#include <gtest/gtest.h>

#include <string>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"
#include "support/SetupPrompts.h"

namespace vexlomar::e2e {
namespace {

TEST(ReportScreen, ARecordNumberOfSevenDigits) {
  constexpr int kLines = 1234567;
  std::string list;
  list.reserve(kLines * 3 + 2);
  for (int line = 0; line < kLines; ++line) list += "x\r\n";
  BoardDir board({{"vexlomar.cfg", kConfig}, {"VEXLOMAR.DAT", list + "\r\n"}, {"tagpos.dat", counter(kLines)}});
  TerminalResult r = runInTerminal(board);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_TRUE(screenMatches(r, ExpectedScreen()
                                   .row(1, kBanner1, 13)
                                   .row(2, kBanner2, 9)
                                   .row(5, "Wrote record 1234567 to bullet1.asc.", 5)
                                   .colours(5, "             eeeeeee")
                                   .row(7, "Thank you Bob for using Quorvane Taglines!", 9)
                                   .cursorAt(8, 1)));
  EXPECT_EQ(board.read("tagpos.dat"), counter(kLines + 1));
}

// Eight refused answers take the dialog past the bottom of the window: the rows scroll up,
// row 25 stays blank, and the report is written at the bottom, scrolling as it goes.
TEST(ReportScreen, AfterALongDialogTheReportScrollsAtRowTwentyFour) {
  BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
  std::string keys = "\rbullet1\r5\r";
  for (int i = 0; i < 8; ++i) keys += "a,b\r";
  keys += "Bob\rThe Board\r\r\r";
  TerminalResult r = runInTerminal(board, keys);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("vexlomar.cfg"), kConfig);
  ExpectedScreen expected;
  for (int row = 1; row <= 13; row += 3) {
    expected.row(row, kSetupPrompts[3] + "a,b", 8).row(row + 2, "Redo from start", 8);
  }
  expected.row(16, kSetupPrompts[3] + "Bob", 8)
      .row(17, kSetupPrompts[4] + "The Board", 8)
      .row(18, kSetupPrompts[5], 8)
      .row(19, kSetupPrompts[6], 8)
      .row(21, "Wrote record 1 to bullet1.asc.", 5)
      .cell(21, 14, 14)
      .row(23, "Thank you Bob for using Quorvane Taglines!", 9)
      .cursorAt(24, 1);
  EXPECT_TRUE(screenMatches(r, expected));
}

}  // namespace
}  // namespace vexlomar::e2e
