/*
 * Checks how console output is laid out, once on a screen of 25 rows and 80 columns and once on a
 * byte stream. Both consoles share the fit rule: an item that would run past column 80 gets a line
 * end first, unless it is empty or already starts in the first column. On the screen, text goes
 * into a model that reaches the display only on a flush or refresh. On the stream, bytes go
 * straight to the sink, while the screen model keeps just the cursor and colour it was given.
 */
#include "console/RedirectedConsole.h"
#include "console/ScreenConsole.h"

#include <gtest/gtest.h>

#include <string>

#include "base/RunError.h"
#include "support/RecordingDisplay.h"

namespace vexlomar {
namespace {

// For a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole row is erased
// and the result is empty.
std::string trimmed(std::string row) { return row.erase(row.find_last_not_of(' ') + 1); }

class ConsoleOnScreen : public ::testing::Test {
 protected:
  // Declared before the console, which is constructed with it; members are initialised in order of
  // declaration.
  RecordingDisplay display;
  ScreenConsole console{display};
  const ScreenModel& screen() { return console.screen(); }
};

TEST_F(ConsoleOnScreen, ShortItemWithLineEndFillsItsColumnsAndMovesToTheNextRow) {
  console.writeText(" 7 ", true);
  EXPECT_EQ(screen().rowText(1).substr(0, 4), " 7  ");
  EXPECT_EQ(screen().row(), 2);
  EXPECT_EQ(screen().column(), 1);
}

// After 80 characters the wrap is still pending, and the line end uses it up instead of adding a
// second one, so "next" lands on row 2, not row 3.
TEST_F(ConsoleOnScreen, FullRowWithLineEndLeavesNoEmptyRow) {
  console.writeText(std::string(80, 'a'), true);
  console.writeText("next", false);
  EXPECT_EQ(screen().rowText(1), std::string(80, 'a'));
  EXPECT_EQ(trimmed(screen().rowText(2)), "next");
}

TEST_F(ConsoleOnScreen, FullRowWithoutLineEndReportsTheRowBelow) {
  console.writeText(std::string(80, 'a'), false);
  // The cursor is reported where the next character will go, although the wrap has not been
  // carried out yet.
  EXPECT_EQ(console.cursorRow(), 2);
  console.writeChars("b");
  EXPECT_EQ(screen().cell(2, 1).character, 'b');
  EXPECT_EQ(console.cursorRow(), 2);
}

// Row 24 is the last row of the scrolling window, so the row reported stays 24 instead of becoming
// 25.
TEST_F(ConsoleOnScreen, CursorRowOnAPendingWrapOnTheBottomRowIsTwentyFour) {
  console.moveCursor(24, 1);
  console.writeText(std::string(80, 'a'), false);
  EXPECT_EQ(console.cursorRow(), 24);
}

// From column 70 the 20 characters would end in column 89, so the whole item moves down and row 10
// stays blank. It then fills columns 1 to 20, which leaves the cursor in column 21.
TEST_F(ConsoleOnScreen, ItemThatDoesNotFitStartsOnTheNextRow) {
  console.moveCursor(10, 70);
  console.writeText(std::string(20, 'x'), false);
  EXPECT_EQ(screen().rowText(10), std::string(80, ' '));
  EXPECT_EQ(trimmed(screen().rowText(11)), std::string(20, 'x'));
  EXPECT_EQ(screen().row(), 11);
  EXPECT_EQ(screen().column(), 21);
}

// Columns 71 to 80 hold exactly ten characters, the limit of the fit rule.
TEST_F(ConsoleOnScreen, ItemThatFitsExactlyStaysOnItsRow) {
  console.moveCursor(3, 71);
  console.writeText(std::string(10, 'x'), false);
  EXPECT_EQ(screen().rowText(3).substr(70), std::string(10, 'x'));
  EXPECT_EQ(console.cursorRow(), 4);
  // One more character has no room left: a line end comes first, then the character.
  console.writeText(".", true);
  EXPECT_EQ(trimmed(screen().rowText(4)), ".");
  EXPECT_EQ(screen().row(), 5);
}

// At column 1 a line end would gain no room, so the item is split instead: 80 characters, then 20.
TEST_F(ConsoleOnScreen, LongItemFromColumnOneContinuesOnTheFollowingRows) {
  console.writeText(std::string(100, 'y'), true);
  EXPECT_EQ(screen().rowText(1), std::string(80, 'y'));
  EXPECT_EQ(trimmed(screen().rowText(2)), std::string(20, 'y'));
  EXPECT_EQ(screen().row(), 3);
}

TEST_F(ConsoleOnScreen, EmptyItemNeverGetsALineEndFirst) {
  console.writeText(std::string(80, 'a'), false);
  console.writeText("", false);
  // Column 81 marks the pending wrap, which an empty item must leave pending.
  EXPECT_EQ(screen().column(), 81);
  console.moveCursor(5, 40);
  console.writeText("", true);
  EXPECT_EQ(screen().row(), 6);
  EXPECT_EQ(screen().rowText(5), std::string(80, ' '));
}

// Rows 1 to 24 scroll and row 25 stays put: "first" is lost from row 1, the full row moves from 24
// to 23, and "bottom" is still on row 25.
TEST_F(ConsoleOnScreen, FirstCharacterAfterAPendingWrapOnRowTwentyFourScrollsTheWindow) {
  console.moveCursor(1, 1);
  console.writeText("first", false);
  console.moveCursor(25, 1);
  console.writeChars("bottom");
  console.moveCursor(24, 1);
  console.writeText(std::string(80, 'a'), false);
  console.writeText("b", false);
  EXPECT_EQ(screen().rowText(1), std::string(80, ' '));
  EXPECT_EQ(screen().rowText(23), std::string(80, 'a'));
  EXPECT_EQ(trimmed(screen().rowText(24)), "b");
  EXPECT_EQ(trimmed(screen().rowText(25)), "bottom");
}

TEST_F(ConsoleOnScreen, WritesTakeTheCurrentColourAndClearScreenUsesIt) {
  console.setColor(13);
  console.writeText("hi", false);
  EXPECT_EQ(screen().cell(1, 2), (Cell{'i', 13}));
  console.setColor(1);
  EXPECT_EQ(screen().cell(1, 2).colour, 13) << "setColor leaves the screen as it is";
  // Clearing fills the cells with the current colour, 1, not the 13 the text was written in, and
  // sends the cursor back to row 1.
  console.clearScreen();
  EXPECT_EQ(screen().cell(12, 40), (Cell{' ', 1}));
  EXPECT_EQ(console.cursorRow(), 1);
}

// Rows 1 to 25 and columns 1 to 80 are accepted, but while the label line is on it takes row 25,
// and 24 becomes the last row.
TEST_F(ConsoleOnScreen, MoveCursorRefusesPositionsOffTheScreen) {
  struct Case {
    int row, column;
    bool labelLine;
  };
  for (Case c : {Case{0, 1, false}, Case{26, 1, false}, Case{1, 0, false}, Case{1, 81, false}, Case{-3, 5, false},
                 Case{25, 1, true}}) {
    console.screen().setLabelLine(c.labelLine);
    try {
      console.moveCursor(c.row, c.column);
      ADD_FAILURE() << c.row << "," << c.column << " accepted";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), kIllegalFunctionCall);
    }
  }
  console.screen().setLabelLine(false);
  console.moveCursor(25, 80);
  console.screen().setLabelLine(true);
  console.moveCursor(24, 1);
  EXPECT_EQ(screen().row(), 24);
}

// What is written reaches the terminal in one piece at the end of a screen, not an update
// per item; bells too.
TEST_F(ConsoleOnScreen, WhatIsWrittenIsShownOnceAtTheEndOfAScreen) {
  console.writeText("abc", true);
  console.writeChars("x\ay\a");
  EXPECT_EQ(display.shows, 0);
  console.flushOutput();
  EXPECT_EQ(display.shows, 1);
  EXPECT_EQ(trimmed(display.lastShown.rowText(1)), "abc");
  EXPECT_EQ(trimmed(display.lastShown.rowText(2)), "xy");
  EXPECT_EQ(display.bells, 2);
  console.flushOutput();
  EXPECT_EQ(display.shows, 1) << "nothing new to show";
  // A direct bell reaches the display without waiting for a flush.
  console.bell();
  EXPECT_EQ(display.bells, 3);
  // Moving, clearing and ending a line change only the model; the count stays at 1 until refresh.
  console.moveCursor(3, 3);
  console.clearScreen();
  console.lineEnd();
  EXPECT_EQ(display.shows, 1);
  console.refresh();
  EXPECT_EQ(display.shows, 2);
}

class ConsoleOnAStream : public ::testing::Test {
 protected:
  RecordingDisplay display;
  StringByteSink sink;
  RedirectedConsole console{display, sink};
};

// A lone LF and a lone CR each become CR LF, while tab, bell and escape pass through unchanged.
TEST_F(ConsoleOnAStream, BytesGoToTheStreamWithLineEndsAsCrLf) {
  console.writeText("one", true);
  console.writeChars(std::string("a\nb\rc\td\a\x1b"));
  console.lineEnd();
  EXPECT_EQ(sink.text, std::string("one\r\na\r\nb\r\nc\td\a\x1b\r\n"));
  EXPECT_EQ(display.bells, 0) << "a bell on the stream is just a byte";
  EXPECT_FALSE(console.outputIsScreen());
}

// Text sent to the stream leaves the model's cells and cursor alone; only explicit cursor and
// colour calls change it.
TEST_F(ConsoleOnAStream, TheScreenCursorStaysWhereItWasPut) {
  console.clearScreen();
  console.writeText(std::string(200, 'a'), true);
  EXPECT_EQ(console.cursorRow(), 1);
  EXPECT_EQ(console.screen().rowText(1), std::string(80, ' '));
  console.moveCursor(7, 3);
  console.setColor(12);
  console.writeText("more", true);
  EXPECT_EQ(console.cursorRow(), 7);
  EXPECT_EQ(console.screen().colour(), 12);
  EXPECT_EQ(console.screen().rowText(7), std::string(80, ' '));
}

// The column is counted from the bytes sent: a tab goes to the next multiple of 8, a bell counts
// as one, and LF, VT and FF start again at 0. So "ab" and two tabs give 16, where 64 more
// characters fit exactly and 65 do not. The count does not wrap at 80, or the item after 120
// characters would still fit.
TEST_F(ConsoleOnAStream, FitRuleCountsColumnsOnTheStream) {
  struct Case {
    std::string before;
    std::string item;
    bool lineEndFirst;
  };
  const Case cases[] = {
      {std::string(77, 'x'), "abc", false},
      {std::string(78, 'x'), "abc", true},
      {std::string(80, 'x'), "", false},
      {std::string(120, 'x'), "a", true},
      {"\t", std::string(72, 'a'), false},
      {"\t", std::string(73, 'a'), true},
      {"ab\t\t", std::string(64, 'a'), false},
      {"ab\t\t", std::string(65, 'a'), true},
      {std::string(50, 'x') + "\v", std::string(80, 'a'), false},
      {std::string(50, 'x') + "\f", std::string(80, 'a'), false},
      {std::string(50, 'x') + "\n", std::string(80, 'a'), false},
      {std::string(50, 'x') + "\a", std::string(29, 'a'), false},
      {std::string(50, 'x') + "\a", std::string(30, 'a'), true},
  };
  for (const Case& c : cases) {
    RecordingDisplay caseDisplay;
    StringByteSink caseSink;
    RedirectedConsole caseConsole{caseDisplay, caseSink};
    caseConsole.writeChars(c.before);
    // Measured in the sink, not taken from the length of the text before, because a line feed
    // there is written as two bytes.
    std::size_t start = caseSink.text.size();
    caseConsole.writeText(c.item, false);
    std::string expected = (c.lineEndFirst ? "\r\n" : "") + c.item;
    EXPECT_EQ(caseSink.text.substr(start), expected) << "after " << c.before.size() << " bytes, item " << c.item.size();
  }
}

}  // namespace
}  // namespace vexlomar
