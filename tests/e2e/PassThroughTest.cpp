// Bytes of every value in the configuration and the tagline list: they reach the bulletin as
// they are, and the terminal only as code page 437 glyphs, never as control sequences.
//
// "Every value" is every value a line of those files can carry: CR (0D) ends a line and 1A
// ends the data, so neither can be inside one; NUL (00) is dropped when a line is read, so it
// is put in and must come out absent. The tagline is the picture of the bulletin's colour
// line, so its field marks and the characters that start or escape a field (# ! & _ \ + . $ *)
// are left out of it; they have tests of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "e2e/BoardDir.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

// The code page 437 glyphs as UTF-8, for the bytes that the screen shows rather than acts on.
// A row for each sixteen bytes.
// clang-format off
const char* const kGlyphs[256] = {
    " ",  "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶",  "§",  "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ",  "!",  "\"", "#",  "$",  "%",  "&",  "'",  "(",  ")",  "*",  "+",  ",",  "-",  ".",  "/",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  ":",  ";",  "<",  "=",  ">",  "?",
    "@",  "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "[",  "\\", "]",  "^",  "_",
    "`",  "a",  "b",  "c",  "d",  "e",  "f",  "g",  "h",  "i",  "j",  "k",  "l",  "m",  "n",  "o",
    "p",  "q",  "r",  "s",  "t",  "u",  "v",  "w",  "x",  "y",  "z",  "{",  "|",  "}",  "~",  "⌂",
    "Ç",  "ü",  "é",  "â",  "ä",  "à",  "å",  "ç",  "ê",  "ë",  "è",  "ï",  "î",  "ì",  "Ä",  "Å",
    "É",  "æ",  "Æ",  "ô",  "ö",  "ò",  "û",  "ù",  "ÿ",  "Ö",  "Ü",  "¢",  "£",  "¥",  "₧", "ƒ",
    "á",  "í",  "ó",  "ú",  "ñ",  "Ñ",  "ª",  "º",  "¿",  "⌐", "¬",  "½",  "¼",  "¡",  "«",  "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α",  "ß",  "Γ",  "π",  "Σ",  "σ",  "µ",  "τ",  "Φ",  "Θ",  "Ω",  "δ",  "∞", "φ",  "ε",  "∩",
    "≡", "±",  "≥", "≤", "⌠", "⌡", "÷",  "≈", "°",  "∙", "·",  "√", "ⁿ", "²",  "■", "\xC2\xA0",
};
// clang-format on

// Bytes 1 to 255 in order, without CR, 1A and the ones given, with a NUL in front.
std::string everyByteBut(const std::set<int>& left) {
  std::string bytes(1, '\0');
  for (int byte = 1; byte < 256; ++byte) {
    if (byte == 0x0D || byte == 0x1A || left.count(byte) != 0) continue;
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

std::string withoutNuls(std::string bytes) {
  std::erase(bytes, '\0');
  return bytes;
}

const std::set<int> kPictureMarks = {'#', '!', '&', '_', '\\', '+', '.', '$', '*'};
// What the console acts on instead of showing: bell, tab, line ends, home, clear, the four
// cursor moves.
const std::set<int> kConsoleActions = {7, 9, 10, 11, 12, 13, 28, 29, 30, 31};

// Escape sequences in the terminal output other than the few the screen is drawn with (SGR,
// cursor position, erase, private modes, cursor style), and any other C0, DEL or C1 control.
::testing::AssertionResult onlyDrawingSequences(const std::string& output, int bellsAllowed) {
  int bells = 0;
  for (size_t i = 0; i < output.size(); ++i) {
    auto byte = static_cast<unsigned char>(output[i]);
    if (byte == 0x1B) {
      size_t j = i + 1;
      if (j >= output.size() || output[j] != '[') {
        return ::testing::AssertionFailure()
               << "ESC not followed by [ at byte " << i << ": " << escapeBytes(output.substr(i, 20));
      }
      ++j;
      if (j < output.size() && output[j] == '?') ++j;
      while (j < output.size() && ((output[j] >= '0' && output[j] <= '9') || output[j] == ';')) ++j;
      std::string final = j < output.size() ? std::string(1, output[j]) : "";
      if (final == " " && j + 1 < output.size()) final += output[++j];
      static const std::set<std::string> kDrawing = {"m", "H", "J", "h", "l", " q"};
      if (kDrawing.count(final) == 0) {
        return ::testing::AssertionFailure()
               << "unexpected sequence at byte " << i << ": " << escapeBytes(output.substr(i, j + 1 - i));
      }
      i = j;
    } else if (byte == 0x07) {
      ++bells;
    } else if (byte < 0x20 || byte == 0x7F) {
      return ::testing::AssertionFailure() << "control byte " << static_cast<int>(byte) << " at byte " << i;
    } else if (byte == 0xC2 && i + 1 < output.size() && static_cast<unsigned char>(output[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(output[i + 1]) <= 0x9F) {
      return ::testing::AssertionFailure() << "C1 control at byte " << i;
    }
  }
  if (bells != bellsAllowed) return ::testing::AssertionFailure() << bells << " bells, expected " << bellsAllowed;
  return ::testing::AssertionSuccess();
}

class EveryByte : public ::testing::Test {
 protected:
  const std::string bbsName = everyByteBut({});  // ends in FF, so no blank is trimmed off
  // The same bytes the other way round, again behind a NUL: it ends in 01.
  const std::string pauseString = std::string(1, '\0') + std::string(bbsName.rbegin(), bbsName.rend() - 1);
  const std::string tagline = everyByteBut(kPictureMarks);

  void writeBoard(const BoardDir& board, const std::string& sysopName) const {
    board.write("vexlomar.cfg", crlf({"", "bullet1", "5", sysopName, bbsName, "", pauseString}));
    board.write("VEXLOMAR.DAT", crlf({tagline, ""}));
  }

  void expectBulletin(const BoardDir& board) const {
    std::string expected = " \r\n^4Quorvane taglines by ^7Grimsparrow\r\n \r\n^5 " + withoutNuls(tagline) +
                           "\r\n \r\n^5Brought to you by: ^2" + withoutNuls(bbsName) + "\r\n" +
                           withoutNuls(pauseString) + "\r\n";
    EXPECT_EQ(escapeBytes(board.read("bullet1.asc")), escapeBytes(expected));
  }
};

TEST_F(EveryByte, OnTheTerminalTheSysOpNameShowsAsGlyphs) {
  BoardDir board;
  const std::string sysop = everyByteBut(kConsoleActions);
  writeBoard(board, sysop);
  TerminalResult r = runInTerminal(board);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  expectBulletin(board);

  // The thank-you line runs over four rows from row 7.
  std::string thanks = "Thank you " + withoutNuls(sysop) + " for using Quorvane Taglines!";
  for (size_t i = 0; i < thanks.size(); ++i) {
    int row = 7 + static_cast<int>(i / 80);
    int col = 1 + static_cast<int>(i % 80);
    auto byte = static_cast<unsigned char>(thanks[i]);
    EXPECT_EQ(r.screen.at(row, col).text, kGlyphs[byte])
        << "byte " << static_cast<int>(byte) << " at row " << row << " column " << col;
    EXPECT_EQ(r.screen.fg(row, col), 9);
  }
  EXPECT_EQ(r.cursor.row, 7 + static_cast<int>((thanks.size() + 79) / 80));
  EXPECT_EQ(r.screen.rowText(5), "Wrote record 1 to bullet1.asc.");
  // Wine's console draws with sequences of its own.
  if (!windowsProgramUnderWine()) {
    EXPECT_TRUE(onlyDrawingSequences(r.output, 0));
  }
  EXPECT_TRUE(r.terminalRestored());
}

// The codes the console acts on do act: a bell rings, a tab moves on to the next stop, a
// cursor move left lets the next character overwrite the one before.
TEST_F(EveryByte, OnTheTerminalTheConsoleCodesAct) {
  BoardDir board;
  writeBoard(board, "A\aB\tC\035D");
  TerminalResult r = runInTerminal(board);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(r.screen.rowText(7), "Thank you AB    D for using Quorvane Taglines!") << r.describe();
  EXPECT_EQ(r.bells, bellsShown(1));
  if (!windowsProgramUnderWine()) {
    EXPECT_TRUE(onlyDrawingSequences(r.output, 1));
  }
}

// Standard output redirected: the bytes go out as they are, only the line ends 0A (and 0D,
// which a configuration line cannot hold) become CR LF.
TEST_F(EveryByte, RedirectedTheSysOpNamePassesThrough) {
  BoardDir board;
  const std::string sysop = everyByteBut({});
  writeBoard(board, sysop);
  RedirectResult r = runRedirected(board);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  expectBulletin(board);
  std::string shown;
  for (char c : withoutNuls(sysop)) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
  std::string ending = "\r\nThank you " + shown + " for using Quorvane Taglines!\r\n";
  ASSERT_GE(r.stdoutBytes.size(), ending.size());
  EXPECT_EQ(escapeBytes(r.stdoutBytes.substr(r.stdoutBytes.size() - ending.size())), escapeBytes(ending));
}

}  // namespace
}  // namespace vexlomar::e2e
