/*
 * Reads a terminal screen back as text and colours and compares it with a screen that a test
 * describes. The setters of ExpectedScreen change it in place and return it, so they chain, and
 * their order matters: a colour set for a cell replaces the one set before. screenMatches then
 * walks both screens row by row, with rows and columns counted from 1, and builds a report that is
 * used only on a mismatch. Cells outside the compared area are left to untouchedOutside, while
 * highestAddressedCell works on the raw output bytes instead of a screen.
 */
#include "e2e/PtyHarness.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "e2e/HarnessInternals.h"

namespace vexlomar::e2e {

using namespace harness;

// ---------------------------------------------------------------------------------------------
// Screen

const Cell& Screen::at(int row, int col) const {
  // The column needs its own check: without it, column cols_ + 1 would silently read the first
  // cell of the next row.
  if (row < 1 || row > rows_ || col < 1 || col > cols_) {
    throw std::out_of_range("cell " + std::to_string(row) + "," + std::to_string(col) + " outside " +
                            std::to_string(rows_) + "x" + std::to_string(cols_));
  }
  // Cells lie row after row: on an 80-column screen, row 2 column 3 is index 1 * 80 + 2 = 82.
  return cells_[static_cast<size_t>((row - 1) * cols_ + (col - 1))];
}

// Casting const away is sound here because this overload runs only on a Screen that is not const;
// the bounds check stays in one place.
Cell& Screen::at(int row, int col) { return const_cast<Cell&>(static_cast<const Screen&>(*this).at(row, col)); }

// A cols of zero or less means the full width, and a larger value than the screen has is cut to
// it.
std::string Screen::rowText(int row, bool trimRight, int cols) const {
  int last = cols > 0 ? std::min(cols, cols_) : cols_;
  std::string text;
  for (int c = 1; c <= last; ++c) {
    const Cell& cell = at(row, c);
    text += cell.text.empty() ? " " : cell.text;
  }
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
  // is erased. The other trims here rely on the same.
  if (trimRight) text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string Screen::colourRow(int row, int cols) const {
  int last = cols > 0 ? std::min(cols, cols_) : cols_;
  std::string out;
  // Blank cells become spaces whatever their foreground, so each digit stays under its character
  // and a row without visible text comes out empty.
  for (int c = 1; c <= last; ++c) out += at(row, c).blank() ? " " : hexDigit(at(row, c).fg);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::string Screen::dump() const {
  std::string out;
  char number[16];
  for (int r = 1; r <= rows_; ++r) {
    std::snprintf(number, sizeof number, "%3d |", r);
    out += number + rowText(r, true) + "\n";
  }
  out += "foreground colours (hex, '.' default):\n";
  for (int r = 1; r <= rows_; ++r) {
    std::string colours = colourRow(r);
    if (colours.empty()) continue;
    std::snprintf(number, sizeof number, "%3d |", r);
    out += number + colours + "\n";
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Expected screens

std::vector<std::string> utf8Characters(const std::string& text) {
  std::vector<std::string> characters;
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xC3 starts two bytes, 0xE2 three. A stray continuation byte
    // counts as one character, so the loop always advances, and substr shortens a sequence cut off
    // at the end.
    size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    characters.push_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

ExpectedScreen::Line& ExpectedScreen::line(int row) {
  if (row < 1 || row > rows_) throw std::out_of_range("expected row " + std::to_string(row) + " outside the area");
  Line& line = lines_[static_cast<size_t>(row - 1)];
  // Colours are filled in on first use. A row no setter touched keeps an empty vector, which
  // screenMatches takes as any colour, though its text must still be empty.
  if (line.colours.empty()) line.colours.assign(static_cast<size_t>(cols_), kAnyColour);
  return line;
}

ExpectedScreen& ExpectedScreen::row(int row, std::string text, int colour) {
  Line& target = line(row);
  std::vector<std::string> characters = utf8Characters(text);
  for (size_t i = 0; i < characters.size() && i < target.colours.size(); ++i) {
    // Blanks get no colour expectation, since a space shows no foreground. Counting characters
    // instead of bytes keeps the index equal to the column when the text holds multi-byte
    // characters.
    if (characters[i] != " ") target.colours[i] = colour;
  }
  target.text = std::move(text);
  // The screen's row is compared with its trailing blanks trimmed, so the expected text must be
  // trimmed too.
  target.text.erase(target.text.find_last_not_of(' ') + 1);
  return *this;
}

ExpectedScreen& ExpectedScreen::colours(int row, const std::string& hexDigits) {
  Line& target = line(row);
  for (size_t i = 0; i < hexDigits.size() && i < target.colours.size(); ++i) {
    char digit = hexDigits[i];
    // A space or '.' leaves the column's earlier expectation as it was, so a string can recolour
    // just part of a row.
    if (digit == ' ' || digit == '.') continue;
    target.colours[i] = static_cast<int>(std::strtol(std::string(1, digit).c_str(), nullptr, 16));
  }
  return *this;
}

ExpectedScreen& ExpectedScreen::cell(int row, int col, int colour) {
  // Column 0 wraps to a huge index, so at() throws for it just as for a column past the width.
  line(row).colours.at(static_cast<size_t>(col - 1)) = colour;
  return *this;
}

ExpectedScreen& ExpectedScreen::background(int colour) {
  background_ = colour;
  return *this;
}

ExpectedScreen& ExpectedScreen::cursorAt(int row, int col) {
  cursorRow_ = row;
  cursorCol_ = col;
  return *this;
}

ExpectedScreen& ExpectedScreen::cursorVisible(bool visible) {
  cursorVisible_ = visible ? 1 : 0;
  return *this;
}

::testing::AssertionResult screenMatches(const Screen& screen, const CursorState& cursor,
                                         const ExpectedScreen& expected) {
  int rows = std::min(expected.rows_, screen.rows());
  int cols = std::min(expected.cols_, screen.cols());
  bool same = true;
  std::string report;
  // First row of the current run of matching empty rows; 0 means no run is open, which is free to
  // use as rows start at 1.
  int emptyRunStart = 0;
  auto flushEmptyRun = [&](int upTo) {
    if (emptyRunStart == 0) return;
    report += emptyRunStart == upTo
                  ? "          (row " + std::to_string(upTo) + " empty)\n"
                  : "          (rows " + std::to_string(emptyRunStart) + "-" + std::to_string(upTo) + " empty)\n";
    emptyRunStart = 0;
  };
  char number[32];
  for (int r = 1; r <= expected.rows_; ++r) {
    const ExpectedScreen::Line& want = expected.lines_[static_cast<size_t>(r - 1)];
    if (r > rows) {
      // A row below the screen fails only if text was expected there.
      if (!want.text.empty()) {
        same = false;
        report += "row " + std::to_string(r) + " lies beyond the screen; expected \"" + want.text + "\"\n";
      }
      continue;
    }
    std::string text = screen.rowText(r, true, cols);
    bool textOk = text == want.text;
    bool coloursOk = true;
    bool backgroundOk = true;
    std::string wantColours;
    for (int c = 1; c <= cols; ++c) {
      int colour = want.colours.empty() ? kAnyColour : want.colours[static_cast<size_t>(c - 1)];
      wantColours += colour == kAnyColour ? " " : hexDigit(colour);
      // Wine's console draws the console's own colours, light grey on black, in the terminal's.
      int foreground = screen.fg(r, c);
      int background = screen.bg(r, c);
      if (windowsProgramUnderWine()) {
        if (foreground == kDefaultColour) foreground = 7;
        if (background == kDefaultColour) background = 0;
      }
      if (colour != kAnyColour && foreground != colour) coloursOk = false;
      // Only cells with something in them are held to the expected background; blank ones may have
      // any.
      if (expected.background_ != kAnyColour && !screen.at(r, c).blank() && background != expected.background_) {
        backgroundOk = false;
      }
    }
    wantColours.erase(wantColours.find_last_not_of(' ') + 1);
    bool rowOk = textOk && coloursOk && backgroundOk;
    same = same && rowOk;
    if (rowOk && text.empty()) {
      if (emptyRunStart == 0) emptyRunStart = r;
      // Leaves the run open so that neighbours merge: with rows 3 to 5 empty and text in row 6,
      // the flush at row 6 writes "(rows 3-5 empty)".
      continue;
    }
    flushEmptyRun(r - 1);
    // The prefix is ten characters wide for row numbers up to 99, like the labels below, so
    // expected text and colours line up under the row.
    std::snprintf(number, sizeof number, "row %2d %c |", r, rowOk ? ' ' : '!');
    report += number + text + "|\n";
    if (!textOk) report += "expected |" + want.text + "|\n";
    if (!coloursOk) {
      // These are the colours as the screen holds them, without the substitution for Wine made in
      // the comparison above.
      report += " colours |" + screen.colourRow(r, cols) + "\n";
      report += "expected |" + wantColours + "\n";
    }
    if (!backgroundOk) {
      std::string backgrounds;
      for (int c = 1; c <= cols; ++c) backgrounds += screen.at(r, c).blank() ? " " : hexDigit(screen.bg(r, c));
      report += "backgrnd |" + backgrounds + "  (expected " + hexDigit(expected.background_) + ")\n";
    }
  }
  flushEmptyRun(rows);
  std::string cursorText = "cursor at row " + std::to_string(cursor.row) + " column " + std::to_string(cursor.col) +
                           (cursor.visible ? ", visible" : ", hidden");
  bool cursorOk = true;
  // Row 0 means the position is not checked; likewise a negative cursorVisible_ leaves the
  // visibility open.
  if (expected.cursorRow_ != 0 && (cursor.row != expected.cursorRow_ || cursor.col != expected.cursorCol_))
    cursorOk = false;
  if (expected.cursorVisible_ >= 0 && cursor.visible != (expected.cursorVisible_ == 1)) cursorOk = false;
  if (!cursorOk) {
    cursorText += "; expected";
    if (expected.cursorRow_ != 0) {
      cursorText += " row " + std::to_string(expected.cursorRow_) + " column " + std::to_string(expected.cursorCol_);
    }
    if (expected.cursorVisible_ >= 0) cursorText += expected.cursorVisible_ == 1 ? ", visible" : ", hidden";
  }
  if (same && cursorOk) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "screen differs (rows marked '!'; area " << rows << "x" << cols
                                       << ", colours in hex):\n"
                                       << report << (cursorOk ? "" : "! ") << cursorText;
}

::testing::AssertionResult untouchedOutside(const Screen& screen, int rows, int cols, const std::string& text) {
  std::string offenders;
  int count = 0;
  for (int r = 1; r <= screen.rows(); ++r) {
    for (int c = 1; c <= screen.cols(); ++c) {
      if (r <= rows && c <= cols) continue;
      const Cell& cell = screen.at(r, c);
      // Text is compared exactly, so an empty cell and one holding a space differ, and either
      // colour being set counts as a change.
      if (cell.text == text && cell.fg == kDefaultColour && cell.bg == kDefaultColour) continue;
      // Every offender is counted, but only the first ten are listed.
      if (++count <= 10) {
        offenders += "  row " + std::to_string(r) + " column " + std::to_string(c) + ": \"" + cell.text + "\" fg " +
                     hexDigit(cell.fg) + " bg " + hexDigit(cell.bg) + "\n";
      }
    }
  }
  if (count == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << count << " cells outside the top-left " << rows << "x" << cols
                                       << " area were changed, among them:\n"
                                       << offenders << screen.dump();
}

// Takes the largest row and column named by absolute cursor moves; relative moves and printed text
// do not count. Without such a move the result is {0, 0}.
std::pair<int, int> highestAddressedCell(const std::string& output) {
  int maxRow = 0;
  int maxCol = 0;
  for (size_t i = 0; i + 1 < output.size(); ++i) {
    if (output[i] != '\033' || output[i + 1] != '[') continue;
    size_t j = i + 2;
    if (j < output.size() && (output[j] == '?' || output[j] == '>' || output[j] == '=')) continue;  // private modes
    // Starts with one zero so that digits have a place to go; each ';' opens another.
    std::vector<int> params(1, 0);
    while (j < output.size() && (std::isdigit(static_cast<unsigned char>(output[j])) || output[j] == ';')) {
      if (output[j] == ';') {
        params.push_back(0);
      } else {
        params.back() = params.back() * 10 + (output[j] - '0');
      }
      ++j;
    }
    if (j >= output.size()) break;
    // A missing or zero parameter means 1, as terminals take it: "\033[;5H" gives the parameters
    // {0, 5} and so row 1, column 5.
    auto param = [&](size_t k) { return k < params.size() && params[k] > 0 ? params[k] : 1; };
    switch (output[j]) {
      case 'H':
      case 'f':
        maxRow = std::max(maxRow, param(0));
        maxCol = std::max(maxCol, param(1));
        break;
      case 'd': maxRow = std::max(maxRow, param(0)); break;
      case 'G':
      case '`': maxCol = std::max(maxCol, param(0)); break;
      default: break;
    }
    // Resumes at the final byte, which the loop's own step then passes.
    i = j;
  }
  return {maxRow, maxCol};
}

}  // namespace vexlomar::e2e
