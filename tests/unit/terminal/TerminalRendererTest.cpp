/*
 * Renders a ScreenModel into escape sequences and checks them in two ways: as exact bytes, and by
 * replaying them in a small terminal emulator whose cells are then compared with the model. The
 * renderer remembers what it has sent and later sends only differences. A test must therefore feed
 * each result to the same MiniTerminal in order, or start a new one where a full redraw is due.
 */
#include "terminal/TerminalRenderer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "terminal/Cp437.h"

namespace vexlomar {
namespace {

// Just enough of a VT terminal to replay the renderer's output: cursor addressing, clearing,
// colours, cursor visibility and style, auto-wrap. Anything else it meets is recorded as
// unexpected, and so is every write outside the terminal's size.
class MiniTerminal {
 public:
  MiniTerminal(int rows, int columns) : rows_(rows), columns_(columns) {}

  // Nothing is carried over between calls, so an escape sequence or UTF-8 character has to lie
  // whole within one string.
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1b) {
        i = escape(bytes, i);
      } else if (byte < 0x20 || byte == 0x7f) {
        problems.push_back("control byte " + std::to_string(byte));
        ++i;
      } else {
        // The lead byte gives the length of the UTF-8 character: the left arrow starts with E2,
        // below F0, so three bytes make one cell.
        std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        put(bytes.substr(i, length));
        i += length;
      }
    }
  }

  // A cell never written reads as a blank, just like a written space. To tell whether a blank was
  // drawn, a test has to look at colourCode().
  std::string glyph(int atRow, int atColumn) const {
    auto found = cells_.find({atRow, atColumn});
    return found == cells_.end() ? " " : found->second.first;
  }
  // 0 for a cell not written since the last clear; a drawn cell has the foreground code in force
  // at the time, such as 37.
  int colourCode(int atRow, int atColumn) const {
    auto found = cells_.find({atRow, atColumn});
    return found == cells_.end() ? 0 : found->second.second;
  }

  int row = 1;
  int column = 1;
  bool cursorVisible = true;
  int cursorStyle = 0;
  bool autoWrap = true;
  int foreground = 0;
  // Largest positions asked for by cursor addressing, kept as sent, so a test can see a move
  // beyond the edge even if nothing is written there.
  int maxRowAddressed = 0;
  int maxColumnAddressed = 0;
  int clears = 0;
  std::vector<std::string> problems;

 private:
  // Handles one sequence starting at i and returns the index to go on from. After a bare ESC only
  // that byte is skipped, and what follows is treated as text.
  std::size_t escape(const std::string& bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      problems.push_back("bare escape");
      return i + 1;
    }
    // The space is collected with the parameters, so ESC [ 3 space q arrives in command() as "3 "
    // with final q.
    std::size_t j = i + 2;
    std::string params;
    while (j < bytes.size() &&
           ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' || bytes[j] == '?' || bytes[j] == ' '))
      params += bytes[j++];
    // A sequence cut off by the end of the string gets a NUL as its final, which matches no
    // command and is recorded as a problem.
    char final = j < bytes.size() ? bytes[j] : '\0';
    command(params, final);
    return j + 1;
  }

  static std::vector<int> numbers(const std::string& params) {
    std::vector<int> out;
    std::string current;
    // The added semicolon flushes the last number: "3;10" gives 3 and 10. An empty string gives a
    // single 0, the default for a missing parameter.
    for (char c : params + ";") {
      if (c == ';') {
        out.push_back(current.empty() ? 0 : std::stoi(current));
        current.clear();
      } else if (c >= '0' && c <= '9') {
        current += c;
      }
    }
    return out;
  }

  void command(const std::string& params, char final) {
    if (final == 'H') {
      auto n = numbers(params);
      // Missing and zero parameters both mean 1, so ESC [ H goes to the top left.
      row = n.size() > 0 && n[0] > 0 ? n[0] : 1;
      column = n.size() > 1 && n[1] > 0 ? n[1] : 1;
      maxRowAddressed = std::max(maxRowAddressed, row);
      maxColumnAddressed = std::max(maxColumnAddressed, column);
    } else if (final == 'J' && params == "2") {
      // Clearing leaves the cursor and the colour as they are, as on a real terminal.
      cells_.clear();
      ++clears;
    } else if (final == 'm') {
      for (int code : numbers(params)) {
        // Accepts the eight normal and eight bright foregrounds, the reset, and the black
        // background 40. Another background or an attribute such as bold counts as a problem.
        if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) foreground = code;
        else if (code == 0) foreground = 0;
        else if (code != 40) problems.push_back("SGR " + std::to_string(code));
      }
    } else if (params == "?25" && (final == 'l' || final == 'h')) {
      cursorVisible = final == 'h';
    } else if (params == "?7" && (final == 'l' || final == 'h')) {
      autoWrap = final == 'h';
    } else if (final == 'q' && params.size() == 2 && params[1] == ' ') {
      cursorStyle = params[0] - '0';
    } else {
      problems.push_back("CSI " + params + final);
    }
  }

  void put(const std::string& glyph) {
    if (row > rows_ || column > columns_) {
      problems.push_back("write at " + std::to_string(row) + "," + std::to_string(column));
      return;
    }
    // Where the terminal wraps at once rather than at the next character, this scrolls it.
    if (autoWrap && row == rows_ && column == columns_) problems.push_back("bottom-right cell with auto-wrap on");
    // Stored with the colour in force now; later colour changes do not touch cells already drawn.
    cells_[{row, column}] = {glyph, foreground};
    // The cursor stops at the last column and does not wrap. Output that relied on wrapping to
    // reach the next row would overwrite this cell and fail the comparison.
    if (column < columns_) ++column;
  }

  int rows_;
  int columns_;
  std::map<std::pair<int, int>, std::pair<std::string, int>> cells_;
};

void put(ScreenModel& screen, std::string_view text) {
  for (char c : text) screen.putChar(static_cast<std::uint8_t>(c));
}

// The terminal shows the screen from the given row and column on (the view's top left).
void expectShows(const MiniTerminal& terminal, const ScreenModel& screen, int rows = 25, int columns = 80,
                 int firstRow = 1, int firstColumn = 1) {
  // Covers only the part that terminal and screen share. A failed ASSERT leaves this helper alone;
  // the calling test goes on.
  for (int row = 1; row <= std::min(rows, 25); ++row)
    for (int column = 1; column <= std::min(columns, 80); ++column)
      ASSERT_EQ(terminal.glyph(row, column),
                cp437ToUtf8(screen.cell(firstRow - 1 + row, firstColumn - 1 + column).character))
          << row << "," << column;
  // The streamed front() is evaluated only when the check fails, which is when there is an element
  // to show.
  EXPECT_TRUE(terminal.problems.empty()) << terminal.problems.front();
}

int count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  // Searching on from at + 1 would count overlapping matches too; the escape sequences looked for
  // cannot overlap themselves.
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

TEST(TerminalRenderer, ColoursMapOntoTheAnsiHuesWithBrightCodesForTheUpperHalf) {
  // The screen's colours have blue as 1 and red as 4, ANSI the other way round, so 1 maps to 34
  // and 4 to 31. Colours 8 to 15 are the same hues plus 60.
  const int expected[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
  for (int colour = 0; colour < 16; ++colour)
    EXPECT_EQ(TerminalRenderer::colourSequence(colour), "\x1b[0;" + std::to_string(expected[colour]) + ";40m");
}

TEST(TerminalRenderer, FirstUpdateClearsAndDrawsEveryCellLeavingTheTerminalsModesAlone) {
  ScreenModel screen;
  screen.setColour(13);
  put(screen, "Hello");
  screen.moveTo(25, 75);
  put(screen, "edge!");
  // The screen's own size, a larger terminal, and one a row too short.
  for (auto [rows, columns] : {std::pair{25, 80}, std::pair{30, 100}, std::pair{24, 80}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
    TerminalRenderer renderer;
    std::string bytes = renderer.render(screen, rows, columns);
    MiniTerminal terminal(rows, columns);
    terminal.feed(bytes);
    // The cursor is in row 25, so 24 rows show the screen from row 25 - 24 + 1 = 2 on. For 30 rows
    // the sum is -4, and the view starts at 1.
    expectShows(terminal, screen, rows, columns, std::max(1, 25 - rows + 1));
    EXPECT_EQ(terminal.clears, 1);
    EXPECT_EQ(bytes.find("\x1b[?25"), std::string::npos) << "the cursor is the terminal's until the run shows its own";
    EXPECT_TRUE(terminal.cursorVisible);
    // Auto-wrap goes off only for the terminal's bottom-right cell, which a terminal that wraps
    // at once would scroll; a larger terminal's is never drawn.
    bool corner = rows <= 25 && columns <= 80;
    EXPECT_EQ(count(bytes, "\x1b[?7l"), corner ? 1 : 0);
    EXPECT_EQ(renderer.autoWrapChanged(), corner);
    EXPECT_EQ(bytes.find("\x1b[?1049"), std::string::npos) << "never the alternate screen";
  }
  TerminalRenderer renderer;
  MiniTerminal terminal(25, 80);
  terminal.feed(renderer.render(screen, 25, 80));
  // Colour 13 gives 95. Hello fills columns 1 to 5, so column 6 is an untouched cell in the
  // model's initial colour, 37.
  EXPECT_EQ(terminal.colourCode(1, 1), 95);
  EXPECT_EQ(terminal.colourCode(1, 6), 37);
}

// Held, the bottom-right cell is left out with its auto-wrap switch until an update without
// the hold, which draws it even though the model did not change.
TEST(TerminalRenderer, HeldBottomRightCellIsDrawnByTheNextUpdate) {
  ScreenModel screen;
  screen.moveTo(25, 75);
  put(screen, "edge!");
  TerminalRenderer renderer;
  MiniTerminal terminal(25, 80);
  renderer.holdBottomRightCell(true);
  std::string first = renderer.render(screen, 25, 80);
  EXPECT_EQ(count(first, "\x1b[?7l"), 0);
  EXPECT_FALSE(renderer.autoWrapChanged());
  terminal.feed(first);
  // The text ends in column 79, so the corner is blank and its glyph would look the same drawn or
  // not. The colour tells: 0 now, nonzero once drawn.
  EXPECT_EQ(terminal.colourCode(25, 80), 0) << "not drawn yet";
  renderer.holdBottomRightCell(false);
  std::string second = renderer.render(screen, 25, 80);
  EXPECT_EQ(count(second, "\x1b[?7l"), 1);
  EXPECT_TRUE(renderer.autoWrapChanged());
  terminal.feed(second);
  expectShows(terminal, screen);
  EXPECT_EQ(renderer.render(screen, 25, 80), "") << "drawn once";
}

TEST(TerminalRenderer, UpdatesSendOnlyChangedCellsAndColourChanges) {
  ScreenModel screen;
  TerminalRenderer renderer;
  MiniTerminal terminal(25, 80);
  terminal.feed(renderer.render(screen, 25, 80));
  EXPECT_EQ(renderer.render(screen, 25, 80), "") << "nothing changed, nothing sent";

  screen.moveTo(3, 10);
  screen.setColour(7);
  put(screen, "abc");
  screen.setColour(14);
  put(screen, "de");
  std::string bytes = renderer.render(screen, 25, 80);
  // The first update left the terminal in colour 7, so abc needs no colour code. Colour 14 is 93,
  // and de follows without a move because the cursor already stands at column 13.
  EXPECT_EQ(bytes, "\x1b[3;10Habc\x1b[0;93;40mde");
  terminal.feed(bytes);
  expectShows(terminal, screen);

  put(screen, "f");  // same colour as the terminal already has, right where its cursor is
  EXPECT_EQ(renderer.render(screen, 25, 80), "f");
}

TEST(TerminalRenderer, EscapeAndOtherControlBytesAreDrawnAsGlyphs) {
  ScreenModel screen;
  TerminalRenderer renderer;
  MiniTerminal terminal(25, 80);
  terminal.feed(renderer.render(screen, 25, 80));
  screen.moveTo(1, 1);
  // The length is given because the text contains a zero byte, at which a string built from the
  // literal alone would end.
  put(screen, std::string("\x1b\x08\x00\x7f\x01", 5));
  std::string bytes = renderer.render(screen, 25, 80);
  EXPECT_EQ(bytes, "\u2190\u25D8 \u2302\u263A") << "the terminal cursor already stands at 1,1";
  terminal.feed(bytes);
  EXPECT_TRUE(terminal.problems.empty()) << terminal.problems.front();
}

// Each row of the screen full of its own letter, so that any cell shows where it came from.
void fillRows(ScreenModel& screen) {
  // Row 1 gets B and row 25 gets Z, with no letter used twice. Along a row the letter stays the
  // same, so a sideways shift shows only in the cursor column and in text written later.
  for (int row = 1; row <= 25; ++row) {
    screen.moveTo(row, 1);
    put(screen, std::string(80, static_cast<char>('A' + row % 26)));
  }
}

TEST(TerminalRenderer, SmallTerminalShowsThePartAroundTheCursorWithoutWritingPastItsEdges) {
  ScreenModel screen;
  fillRows(screen);
  screen.moveTo(20, 70);
  screen.setCursorShape(CursorShape::Underline);
  TerminalRenderer renderer;
  MiniTerminal terminal(10, 40);
  terminal.feed(renderer.render(screen, 10, 40));
  // Down just far enough for row 20; sideways by half the width, as far as the screen goes.
  expectShows(terminal, screen, 10, 40, 11, 41);
  // The view starts at row 20 - 10 + 1 = 11. Sideways, 70 - 20 = 50 is cut back to 41, the last
  // start that fills 40 columns. Screen position 20,70 is thus 10,30 on the terminal.
  EXPECT_EQ(terminal.row, 10);
  EXPECT_EQ(terminal.column, 30);

  // Within the view only the changed cells are sent.
  screen.moveTo(15, 50);
  put(screen, "12345");
  std::string bytes = renderer.render(screen, 10, 40);
  EXPECT_EQ(count(bytes, "\x1b[2J"), 0);
  terminal.feed(bytes);
  expectShows(terminal, screen, 10, 40, 11, 41);
  // Screen position 15,50 seen from 11,41: 15 - 11 + 1 = 5 and 50 - 41 + 1 = 10.
  EXPECT_EQ(terminal.glyph(5, 10), "1");

  // Leaving it at the top left moves it back as far as needed, drawing it all again.
  screen.moveTo(10, 38);
  put(screen, "xy");
  bytes = renderer.render(screen, 10, 40);
  // After xy the cursor is at 10,40, one row above and one column left of the view. The new view
  // starts at row 10 and at column 40 - 20 = 20, which puts the cursor at 1,21 on the terminal.
  EXPECT_EQ(count(bytes, "\x1b[2J"), 1);
  terminal.feed(bytes);
  expectShows(terminal, screen, 10, 40, 10, 20);
  EXPECT_EQ(terminal.row, 1);
  EXPECT_EQ(terminal.column, 21);
  EXPECT_LE(terminal.maxRowAddressed, 10);
  EXPECT_LE(terminal.maxColumnAddressed, 40);
  EXPECT_EQ(terminal.clears, 2);
}

TEST(TerminalRenderer, ClearedScreenBringsTheViewBackToTheTopLeft) {
  ScreenModel screen;
  fillRows(screen);
  screen.moveTo(20, 70);
  TerminalRenderer renderer;
  MiniTerminal terminal(10, 40);
  terminal.feed(renderer.render(screen, 10, 40));
  // The view stood at 11,41 until here. Centring on column 30 would start it at column 10, but
  // after a clear it is expected back at 1,1.
  screen.clear();
  put(screen, "top\r\rleft and then some");
  screen.moveTo(3, 30);
  terminal.feed(renderer.render(screen, 10, 40));
  expectShows(terminal, screen, 10, 40, 1, 1);
  EXPECT_EQ(terminal.glyph(1, 1), "t");
  EXPECT_EQ(terminal.row, 3);
  EXPECT_EQ(terminal.column, 30);

  // A terminal that grows back to the screen's size shows all of it from the top left.
  screen.moveTo(25, 80);
  // The bytes are dropped; the call only moves the view to the bottom right, so the next one has
  // to bring it back.
  renderer.render(screen, 10, 40);
  MiniTerminal whole(25, 80);
  whole.feed(renderer.render(screen, 25, 80));
  expectShows(whole, screen);
  EXPECT_EQ(whole.row, 25);
  EXPECT_EQ(whole.column, 80);
}

TEST(TerminalRenderer, SizeChangeOrRequestRedrawsEverything) {
  ScreenModel screen;
  put(screen, "kept");
  TerminalRenderer renderer;
  renderer.render(screen, 25, 80);

  MiniTerminal larger(30, 100);
  // An empty terminal can take over here because a new size makes the renderer send everything
  // again.
  larger.feed(renderer.render(screen, 30, 100));
  EXPECT_EQ(larger.clears, 1);
  expectShows(larger, screen);

  renderer.requestFullRedraw();
  std::string bytes = renderer.render(screen, 30, 100);
  EXPECT_EQ(count(bytes, "\x1b[2J"), 1);
  // Replayed on an empty terminal, so a cell missing from the redraw cannot be hidden by what an
  // earlier update left there.
  MiniTerminal fresh(30, 100);
  fresh.feed(bytes);
  expectShows(fresh, screen);

  // Back at 25x80 the corner cell is drawn and auto-wrap switched off. The redraw after it has to
  // send the switch again instead of relying on this one.
  renderer.render(screen, 25, 80);
  renderer.requestFullRedraw();
  bytes = renderer.render(screen, 25, 80);
  EXPECT_EQ(count(bytes, "\x1b[?7l"), 1) << "a continued process finds auto-wrap back on";
}

TEST(TerminalRenderer, CursorShapesAndPlacement) {
  ScreenModel screen;
  TerminalRenderer renderer;
  MiniTerminal terminal(25, 80);
  terminal.feed(renderer.render(screen, 25, 80));

  screen.moveTo(5, 81);  // a pending wrap shows on the last column
  screen.setCursorShape(CursorShape::Underline);
  std::string bytes = renderer.render(screen, 25, 80);
  // Placed first and shown afterwards, so the cursor does not flash at its old position. Column 81
  // becomes 80, and Underline is style 3.
  EXPECT_EQ(bytes, "\x1b[5;80H\x1b[?25h\x1b[3 q");
  terminal.feed(bytes);
  EXPECT_TRUE(terminal.cursorVisible);
  EXPECT_EQ(terminal.cursorStyle, 3);

  screen.setCursorShape(CursorShape::Block);
  // The cursor is already visible and in place, so only the style is sent.
  EXPECT_EQ(renderer.render(screen, 25, 80), "\x1b[1 q");
  EXPECT_EQ(renderer.render(screen, 25, 80), "");

  // Drawing with the cursor visible hides it for the update and shows it again afterwards.
  screen.moveTo(2, 1);
  put(screen, "x");
  bytes = renderer.render(screen, 25, 80);
  // The style is not repeated after the cursor is shown again, since hiding does not change it.
  EXPECT_EQ(bytes, "\x1b[?25l\x1b[2;1Hx\x1b[?25h");
  terminal.feed(bytes);
  EXPECT_EQ(terminal.row, 2);
  EXPECT_EQ(terminal.column, 2);

  screen.setCursorShape(CursorShape::Hidden);
  EXPECT_EQ(renderer.render(screen, 25, 80), "\x1b[?25l");

  // Once the run has shown its cursor, the cursor is its own: hidden before a full redraw.
  renderer.requestFullRedraw();
  // rfind() with start 0 can match only at the front, so a result of 0 means the output begins
  // with the hide sequence.
  EXPECT_EQ(renderer.render(screen, 25, 80).rfind("\x1b[?25l", 0), 0u);
}

TEST(TerminalRenderer, RestoreShowsTheCursorAndSwitchesAutoWrapOnOnlyIfTheRunChangedThem) {
  EXPECT_EQ(terminalRestoreSequence(kKeepCursorStyle, false), "\x1b[0m");
  EXPECT_EQ(terminalRestoreSequence(kKeepCursorStyle, true), "\x1b[0m\x1b[?7h");
  EXPECT_EQ(terminalRestoreSequence(4, false), "\x1b[0m\x1b[?25h\x1b[4 q");
  // Auto-wrap is switched on when the second argument is left out. Style 0 is the terminal's
  // default and still shows the cursor, unlike kKeepCursorStyle.
  EXPECT_EQ(terminalRestoreSequence(0), "\x1b[0m\x1b[?25h\x1b[0 q\x1b[?7h");
  EXPECT_EQ(terminalRestoreSequence(99, false), terminalRestoreSequence(0, false)) << "an unknown style: the default";
}

TEST(TerminalRenderer, TerminalMatchesTheModelThroughScrollsAndClears) {
  ScreenModel screen;
  TerminalRenderer renderer;
  MiniTerminal terminal(25, 80);
  terminal.feed(renderer.render(screen, 25, 80));
  for (int i = 0; i < 40; ++i) {
    screen.setColour(i % 16);
    put(screen, "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i * 7 % 90), '*') + "\r");
    terminal.feed(renderer.render(screen, 25, 80));
    expectShows(terminal, screen);
    EXPECT_EQ(terminal.row, screen.row()) << "the hidden cursor still follows the model";
    EXPECT_EQ(terminal.column, std::min(screen.column(), 80));
    // The clear is not rendered by itself; the next pass sends it together with its own line.
    if (i == 30) put(screen, "\f");
  }
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) {
      int colour = screen.cell(row, column).colour;
      // The digit string gives the ANSI hue for the lower three colour bits. Colour 12 has 12 & 7
      // = 4, digit 1, and with the bright base 90 that makes 91.
      ASSERT_EQ(terminal.colourCode(row, column), (colour < 8 ? 30 : 90) + std::string("04261537")[colour & 7] - '0');
    }
}

}  // namespace
}  // namespace vexlomar
