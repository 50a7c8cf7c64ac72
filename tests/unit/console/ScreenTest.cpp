/*
 * Feeds bytes to a ScreenModel and checks the cells, colours, cursor and scroll count that result.
 * The model has 25 rows of 80 columns, where rows 1 to 24 form a window that scrolls and row 25
 * stays put. Writing in column 80 leaves the cursor at column 81, a wrap that is carried out when
 * the next character arrives. Much of the line end, tab and cursor key behaviour tested here
 * follows from that pending state.
 */
#include "console/Screen.h"

#include <gtest/gtest.h>

#include <string>

namespace vexlomar {
namespace {

// The cast turns bytes that are negative as char into 128 to 255. Control codes take the same path
// as letters.
void put(ScreenModel& screen, std::string_view text) {
  for (char c : text) screen.putChar(static_cast<std::uint8_t>(c));
}

std::string trimmed(std::string row) { return row.erase(row.find_last_not_of(' ') + 1); }

TEST(ScreenModel, StartsBlankInColourSevenWithTheCursorHome) {
  ScreenModel screen;
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.cell(25, 80), (Cell{' ', 7}));
  EXPECT_EQ(screen.cursorShape(), CursorShape::Hidden);
}

TEST(ScreenModel, AFullRowLeavesAPendingWrapThatTheNextCharacterResolves) {
  ScreenModel screen;
  put(screen, std::string(80, 'a'));
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 81);
  // The row the next character will land on, while row() still names the full one.
  EXPECT_EQ(screen.nextCharacterRow(), 2);
  put(screen, "b");
  EXPECT_EQ(screen.cell(2, 1).character, 'b');
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.column(), 2);
}

TEST(ScreenModel, LineEndOnAPendingWrapMovesDownOneRowOnly) {
  ScreenModel screen;
  put(screen, std::string(80, 'a'));
  // The pending wrap and the line end count as one step. Taken separately they would leave row 2
  // empty.
  screen.lineEnd();
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.column(), 1);
  // Carriage return and line feed are a line end each, so the pair moves from row 2 to row 4.
  put(screen, "\r\n");
  EXPECT_EQ(screen.row(), 4);
}

TEST(ScreenModel, WrapOnRowTwentyFourScrollsTheWindowButNotRowTwentyFive) {
  ScreenModel screen;
  screen.moveTo(1, 1);
  put(screen, "top");
  screen.moveTo(2, 1);
  put(screen, "second");
  screen.moveTo(25, 1);
  put(screen, "status");
  screen.moveTo(24, 1);
  put(screen, std::string(80, 'z'));
  // The scroll is still due, but it will move the text up and leave the next character on row 24.
  EXPECT_EQ(screen.nextCharacterRow(), 24);
  EXPECT_EQ(screen.scrollCount(), 0);

  screen.setColour(12);
  put(screen, "x");
  EXPECT_EQ(screen.scrollCount(), 1);
  EXPECT_EQ(trimmed(screen.rowText(1)), "second");
  EXPECT_EQ(screen.rowText(23), std::string(80, 'z'));
  EXPECT_EQ(trimmed(screen.rowText(24)), "x");
  EXPECT_EQ(screen.cell(24, 80), (Cell{' ', 12})) << "the row scrolled in takes the current colour";
  EXPECT_EQ(trimmed(screen.rowText(25)), "status");
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 2);
}

TEST(ScreenModel, LineEndOnRowTwentyFourScrollsAndStays) {
  ScreenModel screen;
  screen.moveTo(24, 5);
  screen.lineEnd();
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(screen.scrollCount(), 1);
}

TEST(ScreenModel, LineEndFromRowTwentyFiveContinuesOnTheWindowsBottomRow) {
  ScreenModel screen;
  screen.moveTo(25, 1);
  // There is no row below 25, so the carriage return goes back into the window without scrolling
  // it or touching row 25.
  put(screen, "kept\r");
  EXPECT_EQ(screen.row(), 24);
  EXPECT_EQ(screen.column(), 1);
  EXPECT_EQ(trimmed(screen.rowText(25)), "kept");
}

TEST(ScreenModel, TabWritesAtLeastOneBlankUpToTheNextStop) {
  struct Case {
    int from;
    int to;
  };
  // Stops are eight columns apart: 9, 17 and so on up to 73, then 81. Starting on a stop goes to
  // the following one, so 9 leads to 17. From column 80 a single blank is written and the wrap
  // stays pending.
  for (Case c : {Case{1, 9}, Case{8, 9}, Case{9, 17}, Case{12, 17}, Case{73, 81}, Case{80, 81}}) {
    ScreenModel screen;
    screen.moveTo(3, 1);
    // Filling the row first shows that the tab overwrites cells with blanks instead of just moving
    // the cursor.
    put(screen, std::string(80, 'x'));
    screen.moveTo(3, c.from);
    screen.setColour(2);
    put(screen, "\t");
    EXPECT_EQ(screen.row(), 3) << c.from;
    EXPECT_EQ(screen.column(), c.to) << c.from;
    for (int column = c.from; column < c.to; ++column) EXPECT_EQ(screen.cell(3, column), (Cell{' ', 2})) << c.from;
  }
}

TEST(ScreenModel, TabOnAPendingWrapStartsTheNextRow) {
  ScreenModel screen;
  // The wrap is resolved first, to row 2 column 1, and the tab then runs from there to column 9.
  put(screen, std::string(80, 'x') + "\t");
  EXPECT_EQ(screen.row(), 2);
  EXPECT_EQ(screen.column(), 9);
}

TEST(ScreenModel, ControlCodesActWithoutBeingStored) {
  ScreenModel screen;
  put(screen, "ab\acd");
  EXPECT_EQ(screen.takeBells(), 1);
  // Taking the count resets it, so a bell is reported once.
  EXPECT_EQ(screen.takeBells(), 0);
  EXPECT_EQ(trimmed(screen.rowText(1)), "abcd");

  screen.moveTo(7, 7);
  put(screen, "\x0b");
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);

  screen.setColour(9);
  screen.moveTo(5, 5);
  put(screen, "\x0c");
  EXPECT_EQ(screen.rowText(1), std::string(80, ' '));
  EXPECT_EQ(screen.cell(1, 1).colour, 9);
  EXPECT_EQ(screen.row(), 1);
  EXPECT_EQ(screen.column(), 1);
}

TEST(ScreenModel, BackspaceEscapeAndNullAreGlyphs) {
  ScreenModel screen;
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  put(screen, std::string("\x08\x1b\x00\x7f", 4));
  EXPECT_EQ(screen.cell(1, 1).character, 8);
  EXPECT_EQ(screen.cell(1, 2).character, 27);
  EXPECT_EQ(screen.cell(1, 3).character, 0);
  EXPECT_EQ(screen.cell(1, 4).character, 127);
  EXPECT_EQ(screen.column(), 5);
}

TEST(ScreenModel, CursorKeysMoveWithinTheWindowWithoutScrolling) {
  struct Case {
    int row, column;
    char code;
    int toRow, toColumn;
  };
  // Codes 28 to 31 move right, left, up and down. Right and left cross row ends, so row 5 column
  // 80 leads to row 6 column 1, but they stop at the window's corners. A pending wrap at column 81
  // goes right like column 80 and left to column 80. Up from row 25 enters the window, while down
  // stops at row 24.
  const Case cases[] = {
      {5, 10, 28, 5, 11},   {5, 80, 28, 6, 1},  {24, 80, 28, 24, 80}, {5, 81, 28, 6, 1},  {5, 10, 29, 5, 9},
      {5, 1, 29, 4, 80},    {1, 1, 29, 1, 1},   {5, 81, 29, 5, 80},   {5, 10, 30, 4, 10}, {1, 10, 30, 1, 10},
      {25, 10, 30, 24, 10}, {5, 10, 31, 6, 10}, {24, 10, 31, 24, 10},
  };
  for (const Case& c : cases) {
    ScreenModel screen;
    screen.moveTo(c.row, c.column);
    screen.putChar(static_cast<std::uint8_t>(c.code));
    EXPECT_EQ(screen.row(), c.toRow) << c.row << "," << c.column << " code " << int(c.code);
    EXPECT_EQ(screen.column(), c.toColumn) << c.row << "," << c.column << " code " << int(c.code);
    EXPECT_EQ(screen.scrollCount(), 0);
    // The moves must not leave a glyph behind in the row they start from.
    EXPECT_EQ(screen.rowText(c.row), std::string(80, ' '));
  }
}

TEST(ScreenModel, ClearTakesTheCurrentColourAndKeepsTheLabelLine) {
  ScreenModel screen;
  put(screen, "text");
  screen.setLabelLine(true);
  EXPECT_EQ(screen.rowText(25).substr(0, 10), "1       2 ");
  // Labels are eight columns wide, so the tenth starts after 9 * 8 = 72 columns.
  EXPECT_EQ(screen.rowText(25).substr(72, 2), "10");
  screen.setColour(4);
  screen.clear();
  EXPECT_EQ(screen.cell(1, 1), (Cell{' ', 4}));
  EXPECT_EQ(screen.cell(25, 1).character, '1');
  screen.setLabelLine(false);
  EXPECT_EQ(screen.rowText(25), std::string(80, ' '));
  // Switching the labels off blanks the row in the colour current at that moment, not the one it
  // had before.
  EXPECT_EQ(screen.cell(25, 1).colour, 4);
}

}  // namespace
}  // namespace vexlomar
