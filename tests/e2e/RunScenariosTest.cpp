// Whole runs of the real program over real board directories: rotation, early stops,
// failures and what each leaves on disk and on the screen.
#include <gtest/gtest.h>

#include <string>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

// The settings file, one value a line: bulletin directory, bulletin name, colour, user, board,
// data file, and an empty last line. The defaults make a run that succeeds, so a test passes just
// the value it wants to spoil. The order matters, since the program's messages name a setting by
// its line number.
std::string config(const std::string& dir = "", const std::string& name = "bullet1", const std::string& colour = "5",
                   const std::string& data = "") {
  return crlf({dir, name, colour, "Bob", "The Board", data, ""});
}

// The end of a redirected run's output: an empty line stands before the report and another between
// it and the thanks, as on the screen.
std::string reportLines(const std::string& mainLine) {
  return "\r\n" + mainLine + "\r\n\r\nThank you Bob for using Quorvane Taglines!\r\n";
}

TEST(Rotation, SuccessiveRunsRotateAndWrapAroundToLineTwo) {
  BoardDir board({{"vexlomar.cfg", config()}, {"VEXLOMAR.DAT", crlf({"A", "B", "C", ""})}});
  struct Step {
    const char* tagline;
    float counterAfter;
    const char* record;
  } steps[] = {{"A", 2, "1"}, {"B", 3, "2"}, {"C", 4, "3"}, {"B", 3, "2"}, {"C", 4, "3"}};
  // The runs share one board, so each takes up the counter the one before it left; a failed run
  // ends the test because the later steps would mean nothing.
  for (const Step& step : steps) {
    RedirectResult r = runRedirected(board);
    ASSERT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_EQ(r.stdoutBytes,
              kRedirectedBanner + reportLines(std::string("Wrote record ") + step.record + " to bullet1.asc."));
    EXPECT_EQ(board.read("bullet1.asc"), bulletinWithColourLine(std::string("^5 ") + step.tagline));
    EXPECT_EQ(board.read("tagpos.dat"), counter(step.counterAfter));
  }
}

TEST(Rotation, ListWithoutEndingEmptyLineStopsWithInputPastEndOfFile) {
  BoardDir board({{"vexlomar.cfg", config()}, {"VEXLOMAR.DAT", "A\r\nB\r\n"}, {"tagpos.dat", counter(3)}});
  RedirectResult r = runRedirected(board);
  EXPECT_EQ(r.status(), "exit 255") << r.describe();
  // The address after the message is left unchecked, but the message has to follow the banner
  // directly.
  EXPECT_NE(r.stdoutBytes.find(kRedirectedBanner + "\r\nInput past end of file in module VEXLOMAR at address "),
            std::string::npos)
      << escapeBytes(r.stdoutBytes);
  EXPECT_EQ(board.read("tagpos.dat"), counter(3));
  EXPECT_FALSE(board.exists("bullet1.asc"));
}

TEST(Rotation, EmptySecondLineStopsInsteadOfWrappingAroundForEver) {
  BoardDir board({{"vexlomar.cfg", config()}, {"VEXLOMAR.DAT", crlf({"A", ""})}, {"tagpos.dat", counter(2)}});
  RedirectResult r = runRedirected(board);
  EXPECT_EQ(r.status(), "exit 255") << r.describe();
  EXPECT_NE(r.stdoutBytes.find("\r\nTagline list needs a tagline on line 2 in module VEXLOMAR at address "),
            std::string::npos)
      << escapeBytes(r.stdoutBytes);
  EXPECT_EQ(board.read("tagpos.dat"), counter(2));
}

TEST(Names, FilesAreFoundWhateverTheirCaseOnDisk) {
  // The settings say misc/ while the directory is MISC, so the case is ignored for directories as
  // well as for files.
  BoardDir board(
      {{"VexLomar.Cfg", config("misc/")}, {"vexlomar.dat", crlf({"Hello", ""})}, {"TAGPOS.DAT", counter(1)}});
  board.makeDir("MISC");
  board.write("MISC/Bullet1.ASC", "old bulletin");
  RedirectResult r = runRedirected(board);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("TAGPOS.DAT"), counter(2));
  // The counter is updated in the file that was there; a second one in lower case beside it would
  // split the rotation.
  EXPECT_FALSE(board.exists("tagpos.dat"));
  // The old bulletin is replaced by the new one under the name the settings give. The Windows
  // program's disk ignores letter case: there the replaced entry may keep its old spelling.
  const bool caseBlind = windowsProgramUnderWine();
  const std::string kept = caseBlind && board.exists("MISC/Bullet1.ASC") ? "MISC/Bullet1.ASC" : "MISC/bullet1.asc";
  // Whichever spelling was kept, the other must be gone, or the board would have two bulletins.
  EXPECT_FALSE(board.exists(kept == "MISC/bullet1.asc" ? "MISC/Bullet1.ASC" : "MISC/bullet1.asc"));
  EXPECT_EQ(board.read(kept), bulletinWithColourLine("^5 Hello"));
}

// Neither stop is an error: the run still reports and exits with 0. The record is the counter less
// one, so a board without a counter reports 0 and one at 5 reports 4.
TEST(EarlyStops, MessagesInTheirColoursThenTheReport) {
  BoardDir noName({{"vexlomar.cfg", config("", "")}, {"VEXLOMAR.DAT", crlf({"A", ""})}});
  TerminalResult r = runInTerminal(noName);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  // "Wrote record " takes 13 columns, so the number starts in column 14, the cell with a colour of
  // its own.
  EXPECT_TRUE(screenMatches(r, ExpectedScreen()
                                   .row(1, kBanner1, 13)
                                   .row(2, kBanner2, 9)
                                   .row(4, "Check vexlomar.cfg output file not defined.", 12)
                                   .row(6, "Wrote record 0 to .", 5)
                                   .cell(6, 14, 14)
                                   .row(8, "Thank you Bob for using Quorvane Taglines!", 9)
                                   .cursorAt(9, 1)));
  EXPECT_EQ(noName.read("tagpos.dat"), counter(1));

  // The data file named in the settings exists, yet the run stops for want of VEXLOMAR.DAT. The
  // counter stays at 5 and no bulletin appears.
  BoardDir noData({{"vexlomar.cfg", config("", "bullet1", "5", "other.dat")},
                   {"other.dat", crlf({"A", ""})},
                   {"tagpos.dat", counter(5)}});
  r = runInTerminal(noData);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_TRUE(screenMatches(r, ExpectedScreen()
                                   .row(1, kBanner1, 13)
                                   .row(2, kBanner2, 9)
                                   .row(4, "Vexlomar.dat not found.", 12)
                                   .row(5, "Check vexlomar.cfg if you specified a different data file.", 15)
                                   .row(7, "Wrote record 4 to bullet1.asc.", 5)
                                   .cell(7, 14, 14)
                                   .row(9, "Thank you Bob for using Quorvane Taglines!", 9)));
  EXPECT_EQ(noData.read("tagpos.dat"), counter(5));
  EXPECT_FALSE(noData.exists("bullet1.asc"));
}

// The fit rule moves " to " and a long name below the label; redirected, the report has the
// same rows as lines, the number that " to " no longer covers included.
TEST(EarlyStops, ALongBulletinNameGivesTheSameRowsRedirectedAsOnTheScreen) {
  // The label "Wrote record .5" has 15 characters and " to ", the name and ".asc." have 69, which
  // makes 84 for a single row.
  const std::string name(60, 'n');
  // Both runs start from a fresh board of the same content. The counter of 1.5 gives record .5, a
  // number of two characters, hence the two coloured cells in columns 14 and 15.
  auto board = [&] { return BoardDir({{"vexlomar.cfg", config("", name)}, {"tagpos.dat", counter(1.5f)}}); };
  BoardDir onScreen = board();
  TerminalResult shown = runInTerminal(onScreen);
  EXPECT_EQ(shown.status(), "exit 0") << shown.describe();
  EXPECT_TRUE(screenMatches(shown, ExpectedScreen()
                                       .row(1, kBanner1, 13)
                                       .row(2, kBanner2, 9)
                                       .row(4, "Vexlomar.dat not found.", 12)
                                       .row(5, "Check vexlomar.cfg if you specified a different data file.", 15)
                                       .row(7, "Wrote record .5", 5)
                                       .cell(7, 14, 14)
                                       .cell(7, 15, 14)
                                       .row(8, " to " + name + ".asc.", 5)
                                       .row(10, "Thank you Bob for using Quorvane Taglines!", 9)));

  BoardDir redirected = board();
  RedirectResult r = runRedirected(redirected);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  // The blank after .5 counts here, where the bytes are compared; the expected screen row is given
  // without it.
  EXPECT_EQ(r.stdoutBytes, kRedirectedBanner +
                               "Vexlomar.dat not found.\r\n"
                               "Check vexlomar.cfg if you specified a different data file.\r\n"
                               "\r\nWrote record .5 \r\n to " +
                               name +
                               ".asc.\r\n"
                               "\r\nThank you Bob for using Quorvane Taglines!\r\n");
}

TEST(ErrorStop, OnTheTerminalItWaitsForAKey) {
  BoardDir board({{"vexlomar.cfg", config("C:\\NOWHERE\\")}, {"VEXLOMAR.DAT", crlf({"A", "B", ""})}});
  TerminalResult r = runInTerminal(board, "x");
  EXPECT_EQ(r.status(), "exit 255") << r.describe();
  const std::string prefix = "Path not found in module VEXLOMAR at address ";
  EXPECT_EQ(r.screen.rowText(5).substr(0, prefix.size()), prefix) << r.describe();
  // Nine characters follow the prefix. Their number is checked, not what they are.
  EXPECT_EQ(r.screen.rowText(5).size(), prefix.size() + 9);
  EXPECT_EQ(r.screen.rowText(4), "");
  EXPECT_EQ(r.screen.rowText(6), "");
  EXPECT_EQ(r.screen.rowText(7), "Hit any key to return to system");
  // Below, once the terminal is given back: the line of cause and fix, whole, wrapped by the
  // terminal itself.
  const std::string cause =
      "vexlomar: vexlomar.cfg line 1: the bulletin directory \"C:\\NOWHERE\\\" does not exist: make it, or "
      "correct line 1";
  // The wrap can fall inside a word, so the two rows are joined with nothing between them.
  EXPECT_EQ(r.screen.rowText(8, false) + r.screen.rowText(9), cause) << r.describe();
  EXPECT_EQ(r.cursor.row, 10);
  EXPECT_EQ(r.cursor.col, 1);
  EXPECT_EQ(r.stepsFired, 1u) << "the key should have been awaited";
  EXPECT_TRUE(r.terminalRestored());
  EXPECT_EQ(board.read("tagpos.dat"), counter(1)) << "a failed run moves nothing on";
}

TEST(ErrorStop, WithStandardInputRedirectedNoKeyIsAwaited) {
  BoardDir board({{"vexlomar.cfg", config("", "toolongname")}, {"VEXLOMAR.DAT", crlf({"A", ""})}});
  TerminalOptions options;  // standard output the terminal, standard input /dev/null
  options.program = "/bin/sh";
  // With exec the program takes the shell's place, so the status and the terminal seen afterwards
  // are the program's own.
  options.args = {"-c", "exec \"$0\" < /dev/null", defaultProgram()};  // the path goes in as an argument
  TerminalResult r = runInTerminal(board, "", options);
  EXPECT_EQ(r.status(), "exit 255") << r.describe();
  EXPECT_EQ(r.screen.rowText(5).substr(0, 13), "Bad file name") << r.describe();
  // The cause follows the error directly on row 6, where the run that waits has an empty row and
  // then its prompt.
  EXPECT_EQ(r.screen.rowText(6, false) + r.screen.rowText(7),
            "vexlomar: vexlomar.cfg line 2: the bulletin name \"toolongname\" has more than 8 characters: give one "
            "of 1 to 8");
  EXPECT_EQ(r.screen.rowText(8), "");
  EXPECT_TRUE(r.terminalRestored());
}

// The counter is stored last, after the bulletin: a read-only one stops the run there and
// stays as it was, so every run writes the same line until it may be written.
TEST(Files, ReadOnlyCounterStopsTheRunBeforeAnythingIsWritten) {
  // The list and settings are good, so the counter's mode is the one thing that can stop this run.
  BoardDir board({{"vexlomar.cfg", config()}, {"VEXLOMAR.DAT", crlf({"A", ""})}, {"tagpos.dat", counter(1)}});
  board.chmod("tagpos.dat", 0444);
  RedirectResult r = runRedirected(board);
  EXPECT_EQ(r.status(), "exit 255") << r.describe();
  EXPECT_NE(r.stdoutBytes.find("\r\nPath/File access error in module VEXLOMAR"), std::string::npos)
      << escapeBytes(r.stdoutBytes);
  EXPECT_EQ(board.read("tagpos.dat"), counter(1));
  // No bulletin may be left behind: a counter that cannot be moved on stops the run before the
  // tagline is written.
  EXPECT_FALSE(board.exists("bullet1.asc"));
  EXPECT_NE(r.stderrBytes.find("chmod u+w tagpos.dat"), std::string::npos) << escapeBytes(r.stderrBytes);
}

TEST(Files, OverWideFieldInTheTaglineLeavesThePartialLine) {
  // A run of # in a tagline is taken as a field to fill in, and 25 of them are more than a field
  // may have.
  BoardDir board({{"vexlomar.cfg", config()}, {"VEXLOMAR.DAT", crlf({"x " + std::string(25, '#'), ""})}});
  RedirectResult r = runRedirected(board);
  EXPECT_EQ(r.status(), "exit 255") << r.describe();
  EXPECT_NE(r.stdoutBytes.find("Illegal function call in module VEXLOMAR"), std::string::npos);
  // Unlike the read-only counter, this failure comes while the bulletin is being written. What
  // precedes the field is already in the file, up to "x " and without a line end, while the
  // counter stays at 1.
  EXPECT_EQ(board.read("bullet1.asc"), " \r\n^4Quorvane taglines by ^7Grimsparrow\r\n \r\n^5 x ");
  EXPECT_EQ(board.read("tagpos.dat"), counter(1));
}

}  // namespace
}  // namespace vexlomar::e2e
