// The screen of a whole run and the completion report drawn over its label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/ScreenConsole.h"
#include "output/CompletionReport.h"
#include "support/RunFixture.h"

namespace vexlomar {
namespace {

TEST(Report, WholeScreenOfAnOrdinaryRun) {
  RunFixture board(false);
  board.putConfig();
  board.put("VEXLOMAR.DAT", "A\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\n\r\n");
  board.putCounter(7);
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(board.row(1), "Quorvane Tags v1.0\xE1");
  EXPECT_EQ(board.row(2), "Tagline generator for RG BBSs by Grimsparrow");
  EXPECT_EQ(board.row(3), "");
  EXPECT_EQ(board.row(4), "");
  EXPECT_EQ(board.row(5), "Wrote record 7 to bullet1.asc.");
  EXPECT_EQ(board.row(6), "");
  EXPECT_EQ(board.row(7), "Thank you Bob for using Quorvane Taglines!");
  EXPECT_EQ(board.colourAt(1, 1), 13);
  EXPECT_EQ(board.colourAt(2, 1), 9);
  EXPECT_EQ(board.colourAt(5, 1), 5);
  EXPECT_EQ(board.colourAt(5, 14), 14);
  EXPECT_EQ(board.colourAt(5, 15), 5);
  EXPECT_EQ(board.colourAt(5, 30), 5);
  EXPECT_EQ(board.colourAt(7, 1), 9);
  EXPECT_EQ(board.output(), "");
}

TEST(Report, MainLineForEachCounter) {
  struct {
    float counter;
    const char* line;
  } cases[] = {
      {1, "Wrote record 0 to bullet1.asc."},
      {2, "Wrote record 1 to bullet1.asc."},
      {10, "Wrote record 9 to bullet1.asc."},
      {11, "Wrote record 10 to bullet1.asc."},
      {100, "Wrote record 99 to bullet1.asc."},
      {101, "Wrote record 100 to bullet1.asc."},
      {100000, "Wrote record 99999 to bullet1.asc."},
      {100001, "Wrote record 100000 to bullet1.asc."},
      {0, "Wrote record-1 to bullet1.asc."},
      // Beyond the digit-count table " to " follows the number's last character.
      {1234568, "Wrote record 1234567 to bullet1.asc."},
      {-11, "Wrote record-12 to bullet1.asc."},
      {100000000, "Wrote record 1E+08 to bullet1.asc."},
  };
  for (const auto& c : cases) {
    RunFixture screen(false);
    screen.putConfig();  // no data file: the early stop still reports the counter
    screen.putCounter(c.counter);
    ASSERT_EQ(screen.run(), 0);
    EXPECT_EQ(screen.row(7), c.line) << c.counter;  // below the two lines of the early stop

    RunFixture redirected;
    redirected.putConfig();
    redirected.putCounter(c.counter);
    ASSERT_EQ(redirected.run(), 0);
    EXPECT_NE(redirected.output().find(std::string("\r\n\r\n") + c.line + "\r\n\r\nThank you"), std::string::npos)
        << redirected.output();
  }
}

TEST(Report, EarlyStops) {
  RunFixture noName(false);
  noName.putConfig("", "");
  noName.put("VEXLOMAR.DAT", "A\r\n\r\n");
  ASSERT_EQ(noName.run(), 0);
  EXPECT_EQ(noName.row(4), "Check vexlomar.cfg output file not defined.");
  EXPECT_EQ(noName.colourAt(4, 1), 12);
  EXPECT_EQ(noName.row(6), "Wrote record 0 to .");
  EXPECT_FALSE(noName.has("bullet1.asc"));

  RunFixture noData(false);
  noData.putConfig("", "bullet1", "5", "Bob", "The Board", "other.dat");
  noData.put("other.dat", "A\r\n\r\n");
  noData.putCounter(5);
  ASSERT_EQ(noData.run(), 0);
  EXPECT_EQ(noData.row(4), "Vexlomar.dat not found.");
  EXPECT_EQ(noData.colourAt(4, 1), 12);
  EXPECT_EQ(noData.row(5), "Check vexlomar.cfg if you specified a different data file.");
  EXPECT_EQ(noData.colourAt(5, 1), 15);
  EXPECT_EQ(noData.row(7), "Wrote record 4 to bullet1.asc.");
  EXPECT_EQ(noData.counter(), 5.0f);
}

TEST(Report, RedirectedRunWritesTheScreenLinesAndSucceeds) {
  RunFixture board;
  board.putConfig("", "bullet1", "5", "Bob  ");
  board.put("VEXLOMAR.DAT", "A\r\n\r\n");
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(board.output(),
            "Quorvane Tags v1.0\xE1\r\nTagline generator for RG BBSs by Grimsparrow\r\n\r\n"
            "\r\nWrote record 1 to bullet1.asc.\r\n\r\nThank you Bob   for using Quorvane Taglines!\r\n");
}

// Redirected, the report writes the rows the screen ends up with, line for line, also where
// the fit rule moves " to " and the name (or the point alone) to the row below the label.
TEST(Report, RedirectedMainLineHasTheScreensRows) {
  const std::string name60(60, 'n');
  struct {
    float counter;
    std::string name;  // the bulletin name, line 2 of the configuration
    std::vector<std::string> rows;
  } cases[] = {
      {8, "bullet1", {"Wrote record 7 to bullet1.asc."}},
      {1.5f, "bullet1", {"Wrote record . to bullet1.asc."}},  // " to " over the 5
      {1.5f, name60, {"Wrote record .5 ", " to " + name60 + ".asc."}},
      {8, name60, {"Wrote record 7 ", " to " + name60 + ".asc."}},
      {0, name60, {"Wrote record-1 ", " to " + name60 + ".asc."}},
      {8, std::string(58, 'n'), {"Wrote record 7 to " + std::string(58, 'n') + ".asc", "."}},  // ends in column 80
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.counter) + " " + c.name);
    // No data file: the early stop reports the counter with a name that is never opened.
    RunFixture screen(false);
    screen.putConfig("", c.name);
    screen.putCounter(c.counter);
    ASSERT_EQ(screen.run(), 0);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      std::string shown = c.rows[i];
      while (!shown.empty() && shown.back() == ' ') shown.pop_back();
      EXPECT_EQ(screen.row(7 + static_cast<int>(i)), shown);
    }
    EXPECT_EQ(screen.row(8 + static_cast<int>(c.rows.size())), "Thank you Bob for using Quorvane Taglines!");

    RunFixture redirected;
    redirected.putConfig("", c.name);
    redirected.putCounter(c.counter);
    ASSERT_EQ(redirected.run(), 0);
    std::string lines;
    for (const std::string& row : c.rows) lines += row + "\r\n";
    EXPECT_NE(redirected.output().find("data file.\r\n\r\n" + lines + "\r\nThank you Bob"), std::string::npos)
        << redirected.output();
  }
}

TEST(Report, LabelOnTheLastWindowRowScrollsWithTheScreen) {
  MemoryFileSystem host;
  host.setCurrentDirectory("/board");
  host.writeFile("/board/tagpos.dat", counterBytes(8));
  FileChannels files(host);
  CounterFile counter(files);
  NullDisplay display;
  ScreenConsole console(display);
  console.moveCursor(23, 1);  // the report's empty line ends there, so the label lands on row 24
  CompletionReport(console, counter).show("bullet1.asc", "Bob");
  EXPECT_EQ(console.screen().rowText(21).substr(0, 30), "Wrote record 7 to bullet1.asc.");
  EXPECT_EQ(console.screen().rowText(23).substr(0, 42), "Thank you Bob for using Quorvane Taglines!");
  EXPECT_EQ(console.screen().row(), 24);
  EXPECT_EQ(console.screen().cell(21, 14).colour, 14);
}

TEST(Report, OverlongBulletinNameMovesToTheNextRow) {
  RunFixture board(false);
  board.putConfig("", std::string(70, 'n'));
  board.putCounter(3);
  ASSERT_EQ(board.run(), 0);
  EXPECT_EQ(board.row(7), "Wrote record 2");
  EXPECT_EQ(board.row(8), " to " + std::string(70, 'n') + ".asc.");
}

}  // namespace
}  // namespace vexlomar
