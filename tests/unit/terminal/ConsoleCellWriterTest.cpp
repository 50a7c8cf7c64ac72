/*
 * Checks the frames that ConsoleCellWriter makes from a ScreenModel, in two ways. The step tests
 * turn each frame into a line of text, which pins down how little is written after a change. The
 * buffer test applies the frames to a stand-alone screen buffer and compares the window with the
 * screen cell by cell. The writer's frames depend on what it showed before, so the order of steps
 * matters. Screen positions count from 1, console positions from 0.
 */
#include "terminal/ConsoleCellWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vexlomar {
namespace {

void put(ScreenModel& screen, const std::string& text) {
  for (char c : text) screen.putChar(static_cast<std::uint8_t>(c));
}

// What a frame asks of the console, in a line: each block as "top,left rowsxcolumns", with
// the text and the attribute of its first cell when it is one row; then the cursor calls.
std::string describe(const ConsoleFrame& frame) {
  std::string out;
  for (const CellBlock& block : frame.blocks) {
    out += "block " + std::to_string(block.top) + "," + std::to_string(block.left) + " " + std::to_string(block.rows) +
           "x" + std::to_string(block.columns);
    if (block.rows == 1) {
      out += " '";
      for (const ConsoleCell& cell : block.cells)
        out += cell.character < 0x80 ? static_cast<char>(cell.character) : '?';
      out += "' " + std::to_string(block.cells.front().attribute);
    }
    out += "; ";
  }
  // The cursor parts appear only when the frame sets them, so a frame that asks for nothing gives
  // an empty string.
  if (frame.cursorAt)
    out += "at " + std::to_string(frame.cursorAt->row) + "," + std::to_string(frame.cursorAt->column) + "; ";
  if (frame.cursorLook) {
    out += std::string(frame.cursorLook->visible ? "shown " : "hidden ") + std::to_string(frame.cursorLook->size) +
           "; ";
  }
  return out;
}

// A console's screen buffer, written by the frames.
struct Buffer {
  // The filling, a dot in attribute 0x70, is one the buffer test never writes, so a cell that no
  // frame has reached can be told.
  Buffer(int height, int width)
      : rows(height), columns(width), cells(static_cast<size_t>(height * width), {u'.', 0x70}) {}
  void apply(const ConsoleFrame& frame) {
    for (const CellBlock& block : frame.blocks) {
      // Cells run row by row. A failed ASSERT leaves only this function; the caller still goes on
      // to its comparison.
      ASSERT_EQ(block.cells.size(), static_cast<size_t>(block.rows * block.columns));
      for (int r = 0; r < block.rows; ++r) {
        for (int c = 0; c < block.columns; ++c) {
          ASSERT_LT(block.top + r, rows);
          ASSERT_LT(block.left + c, columns);
          at(block.top + r, block.left + c) = block.cells[static_cast<size_t>(r * block.columns + c)];
        }
      }
    }
  }
  ConsoleCell& at(int row, int column) { return cells[static_cast<size_t>(row * columns + column)]; }
  int rows;
  int columns;
  std::vector<ConsoleCell> cells;
};

// Each step changes the screen (or the writer), then updates a console whose window is given.
struct Step {
  const char* what;
  std::function<void(ScreenModel&, ConsoleCellWriter&)> change;
  ConsoleWindow window;
  std::string expected;
};

void runSteps(const std::vector<Step>& steps, std::uint16_t blank = 0x07) {
  // One screen and one writer serve all the steps, so each expected text holds only what differs
  // from the step before.
  ScreenModel screen;
  ConsoleCellWriter writer(blank);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.change) step.change(screen, writer);
    EXPECT_EQ(describe(writer.update(screen, step.window)), step.expected);
  }
}

const ConsoleWindow kWindow{0, 0, 25, 80};
const ConsoleWindow kScrolledDown{100, 0, 25, 80};  // a console with lines above the window

TEST(ConsoleCellWriter, WritesWhatChangedAndPlacesTheCursor) {
  // Moving or resizing the window makes the writer send all of it, even when the screen is the
  // same. The cursor is given in buffer positions: screen row 25, column 2 in a window that starts
  // at row 100 is 124,1.
  runSteps({
      {"first update: the whole window, the cursor hidden", nullptr, kWindow, "block 0,0 25x80; at 0,0; hidden 25; "},
      {"nothing changed", nullptr, kWindow, ""},
      {"text in two colours on row 3",
       [](ScreenModel& s, ConsoleCellWriter&) {
         // Row 3, column 10 is 2,9 in the frame; five characters later the cursor is at 2,14.
         s.moveTo(3, 10);
         put(s, "abc");
         s.setColour(14);
         put(s, "de");
       },
       kWindow, "block 2,9 1x5 'abcde' 7; at 2,14; "},
      {"two cells far apart in a row: one span",
       [](ScreenModel& s, ConsoleCellWriter&) {
         // The 78 cells between are sent too, as the block reaches from the row's first changed
         // cell to its last. Writing in column 80 leaves the cursor there, at 4,79, instead of
         // taking it to the next row.
         s.moveTo(5, 1);
         put(s, "x");
         s.moveTo(5, 80);
         put(s, "y");
       },
       kWindow,
       "block 4,0 1x80 'x                                                                              y' 14; at "
       "4,79; "},
      {"rows apart: a block each",
       [](ScreenModel& s, ConsoleCellWriter&) {
         s.setColour(13);
         s.moveTo(1, 1);
         put(s, "P");
         s.moveTo(25, 1);
         put(s, "Q");
       },
       kWindow, "block 0,0 1x1 'P' 13; block 24,0 1x1 'Q' 13; at 24,1; "},
      {"a line typed: thin underline",
       [](ScreenModel& s, ConsoleCellWriter&) { s.setCursorShape(CursorShape::Underline); }, kWindow, "shown 25; "},
      {"insert mode: half-height block",
       [](ScreenModel& s, ConsoleCellWriter&) { s.setCursorShape(CursorShape::Block); }, kWindow, "shown 50; "},
      {"accepted: hidden, its size kept",
       [](ScreenModel& s, ConsoleCellWriter&) { s.setCursorShape(CursorShape::Hidden); }, kWindow, "hidden 50; "},
      {"asked to redraw", [](ScreenModel&, ConsoleCellWriter& w) { w.requestFullRedraw(); }, kWindow,
       "block 0,0 25x80; "},
      {"the window scrolled down the buffer", nullptr, kScrolledDown, "block 100,0 25x80; at 124,1; "},
      {"then a change there", [](ScreenModel& s, ConsoleCellWriter&) { put(s, "R"); }, kScrolledDown,
       "block 124,1 1x1 'R' 13; at 124,2; "},
      {"a larger window: all of it, the screen in its corner", nullptr, ConsoleWindow{0, 0, 30, 100},
       "block 0,0 30x100; at 24,2; "},
  });
}

// Each row of the screen full of its own letter, so that any cell shows where it came from.
void fillRows(ScreenModel& screen, ConsoleCellWriter&) {
  for (int row = 1; row <= 25; ++row) {
    screen.moveTo(row, 1);
    // Eighty characters leave the cursor in the last column, so filling row 25 does not scroll the
    // screen. Row 1 gets 'B' and row 25 'Z', with no letter used twice.
    put(screen, std::string(80, static_cast<char>('A' + row % 26)));
  }
}

TEST(ConsoleCellWriter, ASmallerWindowShowsThePartAroundTheCursor) {
  // With the cursor at row 25, column 80, the 20x60 view starts at screen row 6, column 21. Row
  // 10, column 50 is then 4,29 in the window: 9 - 5 and 49 - 20. Once the view itself moves, its
  // cells stand for other places on the screen, so the whole window is written.
  const ConsoleWindow small{0, 0, 20, 60};
  runSteps({
      {"cursor at the bottom right: the view holds it", fillRows, small, "block 0,0 20x60; at 19,59; hidden 25; "},
      {"cursor up into the view: nothing to write, only the cursor",
       [](ScreenModel& s, ConsoleCellWriter&) { s.moveTo(10, 50); }, small, "at 4,29; "},
      {"cursor to the top left: the view follows by whole rows and half its width",
       [](ScreenModel& s, ConsoleCellWriter&) { s.moveTo(1, 1); }, small, "block 0,0 20x60; at 0,0; "},
      {"a change outside the view is not written",
       [](ScreenModel& s, ConsoleCellWriter&) {
         s.moveTo(25, 80);
         s.putChar('z');
         s.moveTo(1, 2);
       },
       small, "at 0,1; "},
      {"the cursor to the bottom right again", [](ScreenModel& s, ConsoleCellWriter&) { s.moveTo(25, 80); }, small,
       "block 0,0 20x60; at 19,59; "},
      {"cleared: back to the top left, every cell again", [](ScreenModel& s, ConsoleCellWriter&) { s.clear(); }, small,
       "block 0,0 20x60; at 0,0; "},
      {"the window grown to the screen's size", nullptr, kWindow, "block 0,0 25x80; "},
  });
}

// Whatever happens to the screen, the console's window ends up showing it cell for cell, and
// the rest of the window in the console's own attribute.
TEST(ConsoleCellWriter, TheBufferMatchesTheModelThroughScrollsClearsAndMoves) {
  ScreenModel screen;
  // An attribute unlike the black background of the screen's cells, so that blanks beside the
  // screen can be told from blanks on it.
  ConsoleCellWriter writer(0x1E);
  Buffer buffer(40, 100);
  // Larger than the 25x80 screen but inside the buffer: rows 5 to 34 and columns 3 to 92. This
  // leaves a margin on each side that the frames must not touch.
  const ConsoleWindow window{5, 3, 30, 90};
  const std::vector<std::function<void()>> changes = {
      [&] { put(screen, "Quorvane Tags v1.0\xE1"); },
      [&] {
        screen.setColour(13);
        // Thirty lines on a screen of 25 rows make it scroll.
        for (int i = 0; i < 30; ++i) put(screen, "line " + std::to_string(i) + "\n");
      },
      [&] { put(screen, std::string("\x01\x02\x1b\x7f\xB0\xDB\x00", 7)); },
      [&] { screen.clear(); },
      [&] {
        screen.moveTo(24, 75);
        screen.setColour(9);
        // Columns 75 to 80 hold only six of these twenty characters, so the text runs past the
        // right edge.
        put(screen, std::string(20, '#'));
      },
  };
  for (const auto& change : changes) {
    change();
    // The same buffer takes the frame of each change, so a changed cell that the writer left out
    // keeps its old contents and fails the comparison.
    buffer.apply(writer.update(screen, window));
    for (int row = 0; row < window.rows; ++row) {
      for (int column = 0; column < window.columns; ++column) {
        ConsoleCell expected{u' ', 0x1E};
        if (row < 25 && column < 80) expected = ConsoleCellWriter::cellOf(screen.cell(row + 1, column + 1));
        const ConsoleCell& shown = buffer.at(window.top + row, window.left + column);
        ASSERT_EQ(shown, expected) << "window row " << row << " column " << column;
      }
    }
  }
  EXPECT_EQ(buffer.at(0, 0), (ConsoleCell{u'.', 0x70})) << "nothing outside the window is written";
  EXPECT_EQ(buffer.at(35, 95), (ConsoleCell{u'.', 0x70}));
}

TEST(ConsoleCellWriter, CellsAreTheGlyphsOfCodePage437InThePcColoursOnBlack) {
  struct Case {
    std::uint8_t character;
    int colour;
    ConsoleCell expected;
  };
  // The attribute is the colour with the background bits zero: 13 gives 0x0D. Control codes come
  // out as glyphs, 0x1B as a left arrow, while 0x00 becomes a space.
  const Case cases[] = {
      {'A', 7, {u'A', 0x07}},       {0xE1, 13, {u'\u00DF', 0x0D}}, {0x01, 15, {u'\u263A', 0x0F}},
      {0x00, 0, {u' ', 0x00}},      {0xB1, 8, {u'\u2592', 0x08}},  {0x1B, 14, {u'\u2190', 0x0E}},
      {0x7F, 9, {u'\u2302', 0x09}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConsoleCellWriter::cellOf(Cell{c.character, static_cast<std::uint8_t>(c.colour)}), c.expected)
        << "byte " << int(c.character) << " colour " << c.colour;
  }
}

}  // namespace
}  // namespace vexlomar
