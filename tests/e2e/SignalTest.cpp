// Signals and terminal changes while the real program runs in a pseudo-terminal: however the
// run ends, the terminal is handed back as it was found; a stop at a prompt gives the
// terminal back while stopped and takes it again when continued; terminals of other sizes
// than 80x25 get nothing drawn out of place.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

// A BBS name long enough to run past column 60 of a small terminal: its row is 75 wide.
const std::string kLongBbsName = "The Board of the " + std::string(48, 'x');

std::string signalName(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return std::to_string(signal);
  }
}

// The screen of a completed first run: banner, the seven questions with their answers in dark
// grey, then the report for line 1; on a smaller terminal what fits of it from row firstRow
// on, cut off at its edges (nothing wraps or scrolls).
ExpectedScreen dialogAndReport(int rows = 25, int cols = 80, const std::string& bbsName = "The Board",
                               int firstRow = 1) {
  struct Row {
    int row;
    std::string text;
    int colour;
  };
  const Row model[] = {
      {1, kBanner1, 13},
      {2, kBanner2, 9},
      {4, "Path to create bulletin (ie.. C:\\RG\\MISC\\): ", 8},
      {5, "Filename to use (ie.. bullet1) no ext.: bullet1", 8},
      {6, "Color for ansi output 0-9 (R for random): 5", 8},
      {7, "SysOp name: Bob", 8},
      {8, "BBS Name: " + bbsName, 8},
      {9, "Data file name (leave blank for default): ", 8},
      {10, "Pause string (blank = %PA): ", 8},
      {12, "Wrote record 1 to bullet1.asc.", 5},
      {14, "Thank you Bob for using Quorvane Taglines!", 9},
  };
  ExpectedScreen expected(std::min(rows, 25), std::min(cols, 80));
  int offset = firstRow - 1;
  for (const Row& r : model) {
    if (r.row <= offset || r.row - offset > rows) continue;
    std::vector<std::string> characters = utf8Characters(r.text);
    if (characters.size() > static_cast<size_t>(cols)) characters.resize(static_cast<size_t>(cols));
    std::string text;
    for (const std::string& c : characters) text += c;
    expected.row(r.row - offset, text, r.colour);
  }
  if (12 > offset && 12 - offset <= rows && cols >= 14) expected.cell(12 - offset, 14, 14);
  return expected.cursorAt(15 - offset, 1);
}

void expectFirstRunDone(const BoardDir& board, const std::string& bbsName = "The Board") {
  EXPECT_EQ(board.readIfExists("vexlomar.cfg"), crlf({"", "bullet1", "5", "Bob", bbsName, "", ""}));
  EXPECT_EQ(board.readIfExists("tagpos.dat"), counter(2));
  EXPECT_TRUE(board.exists("bullet1.asc"));
}

// A list of so many taglines, and its ending empty line, that takes long enough to read for
// a signal to land while it is read (some tens of milliseconds). Plain lines, and lines that
// only hold NULs, are counted too fast for that (a few milliseconds for all of them), so each
// line carries an LF inside it and NUL bytes after it, which together the fast count leaves
// to the reader, and the reader drops the NULs one by one on its careful path.
std::string longList(int lines) {
  const std::string padding = "\nx" + std::string(30, '\0');
  std::string list;
  list.reserve(static_cast<size_t>(lines) * 66);
  for (int line = 1; line <= lines; ++line) {
    list += "Tagline " + std::to_string(line) + " of a long list" + padding + "\r\n";
  }
  return list + "\r\n";
}

// ---------------------------------------------------------------------------------------------
// Ending signals.

// A prompt of the set-up dialog waits, with two answers given and "ab" typed at the third.
// The interrupt key ends the run as well, by way of the key prompt.
TEST(EndingSignals, AtASetUpPromptRestoreTheTerminal) {
  struct Case {
    int signal;
    const char* status;
  } cases[] = {{SIGTERM, "exit 143"}, {SIGHUP, "exit 129"}, {SIGINT, "exit 0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(signalName(c.signal));
    BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
    TerminalOptions options;
    options.steps = {TerminalStep::afterDelay(300, ""), TerminalStep::signalAtKeyWait(c.signal)};
    if (c.signal == SIGINT) {
      options.steps.push_back(TerminalStep::afterOutput("Hit any key to return to system", ""));
      options.steps.push_back(TerminalStep::atKeyWait("x"));
    }
    TerminalResult r = runInTerminal(board, "\rbullet1\rab", options);
    EXPECT_EQ(r.status(), c.status) << r.describe();
    EXPECT_EQ(r.stepsFired, options.steps.size() + 1) << r.describe();
    EXPECT_TRUE(r.terminalRestored());
    std::string third = "Color for ansi output 0-9 (R for random): ab";
    // The interrupt key shows "*Break*" behind the typed text; the other signals just end.
    EXPECT_EQ(r.screen.rowText(6), c.signal == SIGINT ? third + "*Break*" : third) << r.describe();
    EXPECT_EQ(board.list(), std::vector<std::string>{"VEXLOMAR.DAT"});
  }
}

// Ctrl-C typed right behind a burst of keys (a paste, a fast typist) arrives while the line
// editor is still working through the keys before it: it is the interrupt key all the same.
TEST(EndingSignals, InterruptKeyRightBehindABurstOfKeysIsTheBreak) {
  const std::string burst = "abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 1; attempt <= 5; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
    TerminalOptions options;
    options.steps = {TerminalStep::afterDelay(0, "\x03"),
                     TerminalStep::afterOutput("Hit any key to return to system", ""), TerminalStep::atKeyWait("x")};
    TerminalResult r = runInTerminal(board, burst, options);
    ASSERT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_EQ(r.screen.rowText(4), "Path to create bulletin (ie.. C:\\RG\\MISC\\): " + burst + "*Break*");
    EXPECT_TRUE(r.terminalRestored());
    EXPECT_EQ(board.list(), std::vector<std::string>{"VEXLOMAR.DAT"});
  }
}

// The error stop's "Hit any key" waits. An interrupt there is the key the prompt asks for.
TEST(EndingSignals, AtTheErrorStopKeyPromptRestoreTheTerminal) {
  struct Case {
    int signal;
    const char* status;
  } cases[] = {{SIGTERM, "exit 143"}, {SIGHUP, "exit 129"}, {SIGINT, "exit 255"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(signalName(c.signal));
    BoardDir board({{"vexlomar.cfg", crlf({"NOWHERE\\", "bullet1", "5", "Bob", "The Board", "", ""})},
                    {"VEXLOMAR.DAT", crlf({"Hello", ""})}});
    TerminalOptions options;
    options.steps = {TerminalStep::afterOutput("Hit any key to return to system", ""),
                     TerminalStep::signalAtKeyWait(c.signal)};
    TerminalResult r = runInTerminal(board, "", options);
    EXPECT_EQ(r.status(), c.status) << r.describe();
    EXPECT_EQ(r.stepsFired, 2u) << r.describe();
    EXPECT_EQ(r.screen.rowText(7), "Hit any key to return to system") << r.describe();
    EXPECT_TRUE(r.terminalRestored());
    EXPECT_EQ(board.read("tagpos.dat"), counter(1));
  }
}

// A list of 600,000 taglines is being read (the counter names its last line) when the signal
// comes: the run ends with 128 + the signal, before the counter moves.
TEST(EndingSignals, WhileALongListIsReadRestoreTheTerminal) {
  constexpr int kLines = 600000;
  const std::string list = longList(kLines);
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signalName(signal));
    BoardDir board({{"vexlomar.cfg", kConfig}, {"tagpos.dat", counter(kLines)}});
    board.write("VEXLOMAR.DAT", list);
    TerminalOptions options;
    options.steps = {TerminalStep::signalAfterOutput(kBanner2, signal)};
    TerminalResult r = runInTerminal(board, "", options);
    EXPECT_EQ(r.status(), "exit " + std::to_string(128 + signal)) << r.describe();
    EXPECT_TRUE(r.terminalRestored());
    EXPECT_EQ(board.read("tagpos.dat"), counter(kLines)) << "the signal came after the list was read";
    EXPECT_FALSE(board.exists("bullet1.asc"));
  }
}

// Ctrl-\ typed while the list is read (between questions the keyboard leaves the terminal's
// signal keys on), and crash signals sent from outside: the terminal is handed back before
// the run ends, with 128 + 3 for the quit key and by the crash signal itself for a crash.
TEST(EndingSignals, QuitKeyAndCrashSignalsWhileALongListIsReadRestoreTheTerminal) {
  constexpr int kLines = 600000;
  const std::string list = longList(kLines);
  struct Case {
    const char* name;
    const char* key;
    int signal;
    int exitCode;  // or, when negative, killed by the signal sent
  } cases[] = {
      {"Ctrl-\\", "\x1c", 0, 128 + SIGQUIT},
      {"SIGSEGV", "", SIGSEGV, -1},
      {"SIGBUS", "", SIGBUS, -1},
      {"SIGABRT", "", SIGABRT, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardDir board({{"vexlomar.cfg", kConfig}, {"tagpos.dat", counter(kLines)}});
    board.write("VEXLOMAR.DAT", list);
    TerminalOptions options;
    options.steps = {c.signal != 0 ? TerminalStep::signalAfterOutput(kBanner2, c.signal)
                                   : TerminalStep::afterOutput(kBanner2, c.key)};
    TerminalResult r = runInTerminal(board, "", options);
    if (c.exitCode >= 0) {
      EXPECT_EQ(r.status(), "exit " + std::to_string(c.exitCode)) << r.describe();
    } else {
      EXPECT_TRUE(!r.exited && !r.timedOut && r.termSignal == c.signal) << r.describe();
    }
    EXPECT_TRUE(r.terminalRestored());
    EXPECT_EQ(board.read("tagpos.dat"), counter(kLines)) << "the signal came after the list was read";
  }
}

// ---------------------------------------------------------------------------------------------
// Job control: stopped at a prompt from another shell (kill -TSTP), then continued.

TEST(Stopped, AtAPromptTheTerminalIsTheShellsUntilContinued) {
  BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
  TerminalOptions options;
  options.asForegroundJob = true;
  options.steps = {
      TerminalStep::afterDelay(300, ""),
      TerminalStep::signalAtKeyWait(SIGTSTP),    // at the third question
      TerminalStep::signalWhenStopped(SIGCONT),  // its snapshot: the terminal while stopped
      TerminalStep::atKeyWait("5\rBob\rThe Board\r\r\r"),
  };
  TerminalResult r = runInTerminal(board, "\rbullet1\r", options);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  ASSERT_EQ(r.stepsFired, 5u) << "the prompt should take keys raw again after the stop\n" << r.describe();

  const StepSnapshot& stopped = r.snapshots[3];
  ASSERT_TRUE(stopped.modesCaptured);
  EXPECT_TRUE(sameModes(r.modesBefore, stopped.modes)) << "while stopped";
  EXPECT_TRUE(stopped.cursor.visible);
  EXPECT_EQ(stopped.cursor.shape, 1);
  EXPECT_EQ(stopped.pen.fg, kDefaultColour);
  EXPECT_EQ(stopped.pen.bg, kDefaultColour);

  const StepSnapshot& continued = r.snapshots[4];
  EXPECT_EQ(continued.modes.c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw again after continuing";
  // Continued, the screen is drawn again in full (whatever the shell drew meanwhile).
  EXPECT_NE(r.output.find("\x1b[2J", stopped.output.size()), std::string::npos);

  EXPECT_TRUE(screenMatches(r, dialogAndReport()));
  EXPECT_TRUE(r.terminalRestored());
  expectFirstRunDone(board);
}

// Stopped while the list is read: the terminal is given back the same way, and once continued
// the run goes on to its end.
TEST(Stopped, WhileALongListIsReadTheRunGoesOnWhenContinued) {
  constexpr int kLines = 600000;
  const std::string list = longList(kLines);
  BoardDir board({{"vexlomar.cfg", kConfig}, {"tagpos.dat", counter(kLines)}});
  board.write("VEXLOMAR.DAT", list);
  TerminalOptions options;
  options.asForegroundJob = true;
  options.steps = {TerminalStep::signalAfterOutput(kBanner2, SIGTSTP), TerminalStep::signalWhenStopped(SIGCONT)};
  TerminalResult r = runInTerminal(board, "", options);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  ASSERT_EQ(r.snapshots.size(), 2u);
  const StepSnapshot& stopped = r.snapshots[1];
  EXPECT_TRUE(sameModes(r.modesBefore, stopped.modes)) << "while stopped";
  EXPECT_TRUE(stopped.cursor.visible);
  EXPECT_EQ(stopped.pen.fg, kDefaultColour);
  EXPECT_EQ(r.screen.rowText(5), "Wrote record 600000 to bullet1.asc.") << r.describe();
  EXPECT_TRUE(r.terminalRestored());
  EXPECT_EQ(board.read("tagpos.dat"), counter(kLines + 1));
}

// ---------------------------------------------------------------------------------------------
// Terminals other than 80x25.

std::string dots(int rows, int cols) { return std::string(static_cast<size_t>(rows * cols), '.'); }

// Rows and columns beyond the terminal are cut off, not wrapped or scrolled; the part shown
// follows the cursor, so at 8 rows the run ends showing rows 8 to 15, the last answers and the
// report.
TEST(TerminalSize, SetUpDialogOnASmallerTerminalShowsThePartWithTheCursor) {
  for (auto [rows, cols, firstRow] : {std::tuple{20, 60, 1}, std::tuple{8, 40, 8}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
    TerminalOptions options;
    options.rows = rows;
    options.cols = cols;
    options.preload = dots(rows, cols);
    TerminalResult r = runInTerminal(board, "\rbullet1\r5\rBob\r" + kLongBbsName + "\r\r\r", options);
    EXPECT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_TRUE(screenMatches(r, dialogAndReport(rows, cols, kLongBbsName, firstRow)));
    EXPECT_EQ(r.scrolledOffRows, 0);
    auto [row, col] = highestAddressedCell(r.output);
    EXPECT_LE(row, rows);
    EXPECT_LE(col, cols);
    EXPECT_TRUE(r.terminalRestored());
    expectFirstRunDone(board, kLongBbsName);
  }
}

TEST(TerminalSize, SetUpDialogOnALargerTerminalKeepsToTheTopLeft) {
  BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
  TerminalOptions options;
  options.rows = 30;
  options.cols = 100;
  options.preload = dots(30, 100);
  TerminalResult r = runInTerminal(board, "\rbullet1\r5\rBob\r" + kLongBbsName + "\r\r\r", options);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_TRUE(screenMatches(r, dialogAndReport(25, 80, kLongBbsName)));
  EXPECT_TRUE(untouchedOutside(r.screen, 25, 80, ""));  // cleared at the start, then left alone
  EXPECT_TRUE(r.terminalRestored());
  expectFirstRunDone(board, kLongBbsName);
}

// Shrunk at one prompt and grown at another: each change of size draws the whole screen
// again, so what the small window cut off is back once it is large again.
TEST(TerminalSize, ResizedDuringPromptsIsDrawnAgainInFull) {
  BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
  TerminalOptions options;
  options.steps = {
      TerminalStep::resizeAfterOutput("SysOp name: ", 20, 60),
      TerminalStep::afterDelay(200, "Bob\r" + kLongBbsName + "\r"),
      TerminalStep::resizeAfterOutput("Data file name (leave blank for default): ", 30, 100),
      TerminalStep::afterDelay(200, "\r\r"),
  };
  TerminalResult r = runInTerminal(board, "\rbullet1\r5\r", options);
  EXPECT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(r.stepsFired, 5u) << r.describe();
  EXPECT_TRUE(screenMatches(r, dialogAndReport(25, 80, kLongBbsName)));
  EXPECT_TRUE(untouchedOutside(r.screen, 25, 80, ""));
  EXPECT_TRUE(r.terminalRestored());
  expectFirstRunDone(board, kLongBbsName);
}

}  // namespace
}  // namespace vexlomar::e2e
