#pragma once

// End-to-end runs of the real program: in a pseudo-terminal whose output is read back by a
// terminal emulator (screen cells with PC palette colours, cursor, modes), or with redirected
// standard streams and no controlling terminal. A scenario is a board directory, the keys,
// and what the screen and the files must hold afterwards:
//
//   TEST(Setup, AsksForTheBulletinName) {
//     BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
//     TerminalResult r = runInTerminal(board, "bullet1\r...");  // keys go at the first key wait
//     EXPECT_EQ(r.status(), "exit 0") << r.describe();
//     EXPECT_TRUE(screenMatches(r, ExpectedScreen()
//                                      .row(1, "Quorvane Tags v1.0\xC3\x9F", 13)
//                                      .row(5, "Wrote record 1 to bullet1.asc.", 5).cell(5, 14, 14)
//                                      .cursorAt(8, 1)));
//     EXPECT_EQ(board.read("tagpos.dat"), std::string("\0\0\0\x40", 4));
//   }

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/TerminalReplies.h"

namespace vexlomar::e2e {

// The program under test: VEXLOMAR_E2E_PROGRAM from the environment when set (to try the
// scenarios against a stand-in), else the binary built with the tests.
std::string defaultProgram();

// The program under test is the Windows one, run under wine (VEXLOMAR_WINDOWS_EXE names it).
// Its screen reaches the terminal through wine's console, which turns the console's cells into
// sequences of its own: the console's light grey on black as the terminal's default colours,
// no cursor shape and no bell; and as it ends, the pen and the line settings it put back only
// most of the time. The screen checks take those defaults for the PC's colours, and the check
// of a terminal left as found leaves pen and line settings to wine; a test looks here where
// it checks the rest.
bool windowsProgramUnderWine();
// The bells a terminal shows for those the program rang.
inline int bellsShown(int rung) { return windowsProgramUnderWine() ? 0 : rung; }

// ---------------------------------------------------------------------------------------------
// Screen read back from the terminal emulator.

// Colours are numbers of the 16-colour PC text palette (0 black, 1 blue, ... 6 brown, 7 light
// grey, 8..15 the bright versions), mapped back from the ANSI indexes the terminal stores.
constexpr int kDefaultColour = -1;  // the terminal's own default: nothing set it
constexpr int kOtherColour = -2;    // a 256-colour index above 15 or an RGB colour

struct Cell {
  std::string text;  // UTF-8; empty for a cell that was erased or never written
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool bold = false;
  bool reverse = false;
  bool blank() const { return text.empty() || text == " "; }
};

class Screen {
 public:
  Screen() = default;
  Screen(int rows, int cols) : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols)) {}
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // Rows and columns count from 1, as on the program's own screen.
  const Cell& at(int row, int col) const;
  Cell& at(int row, int col);
  // The row's text, erased cells as blanks; up to column `cols` (all columns by default).
  std::string rowText(int row, bool trimRight = true, int cols = 0) const;
  int fg(int row, int col) const { return at(row, col).fg; }
  int bg(int row, int col) const { return at(row, col).bg; }
  // One character per column: the foreground as a hex digit ('.' default, '?' other) for
  // written cells, a blank for blank ones.
  std::string colourRow(int row, int cols = 0) const;
  // All rows with numbers, then their colour rows: for failure messages.
  std::string dump() const;

 private:
  int rows_ = 0;
  int cols_ = 0;
  std::vector<Cell> cells_;
};

struct CursorState {
  int row = 1;  // 1-based
  int col = 1;
  bool visible = true;
  bool blink = true;
  int shape = 1;  // 1 block, 2 underline, 3 bar (the terminal's VTERM_PROP_CURSORSHAPE values)
};

// The pen (current drawing attributes) the program left the terminal with.
struct PenState {
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  bool bold = false;
  bool reverse = false;
};

// ---------------------------------------------------------------------------------------------
// Running in a pseudo-terminal.

// One thing the harness does to the running program, once its trigger is met. Steps fire in
// order; a step's trigger is only looked at after the step before it has fired.
struct TerminalStep {
  enum class Trigger {
    typedAhead,   // keys are in the terminal's input queue before the program starts; the
                  // terminal is still in its normal (echoing, line-editing) mode then
    keyWait,      // the program has put the keyboard in raw mode (no canonical input): keys
                  // arrive as raw bytes, without echo
    afterOutput,  // the program's output (raw bytes, UTF-8) contains `text`, searched from the
                  // end of the previous afterOutput match
    afterDelay,   // `delayMs` after the previous step fired (or the start)
    stopped,      // the program has been stopped by a signal (job control) and not yet continued
  };
  Trigger trigger = Trigger::keyWait;
  std::string text;
  int delayMs = 0;
  // What it does: write keys, then send a signal, then change the window size (any of them).
  std::string keys;
  int signal = 0;
  int rows = 0;
  int cols = 0;

  static TerminalStep typeAhead(std::string keys);
  static TerminalStep atKeyWait(std::string keys);
  static TerminalStep afterOutput(std::string text, std::string keys);
  static TerminalStep afterDelay(int delayMs, std::string keys);
  static TerminalStep signalAfterOutput(std::string text, int signal);
  static TerminalStep signalAfterDelay(int delayMs, int signal);
  static TerminalStep resizeAfterOutput(std::string text, int rows, int cols);
  static TerminalStep signalAtKeyWait(int signal);
  // Once the program is stopped: send `signal` (SIGCONT, say). The step's snapshot shows the
  // terminal as the stopped program left it to the shell.
  static TerminalStep signalWhenStopped(int signal);
};

// What the terminal looked like at the moment a step fired, before the step acted.
struct StepSnapshot {
  struct termios modes = {};
  bool modesCaptured = false;
  CursorState cursor;
  PenState pen;
  std::string output;  // the raw bytes the program had written so far
};

struct TerminalOptions {
  int rows = 25;
  int cols = 80;
  std::string program = defaultProgram();
  std::vector<std::string> args;                         // after argv[0]
  std::vector<std::pair<std::string, std::string>> env;  // added to / overriding the harness's
  std::chrono::milliseconds timeout{10000};
  std::vector<TerminalStep> steps;  // after the `keys` given to runInTerminal
  // Bytes the terminal shows before the program starts (e.g. a screen full of dots, to see
  // which cells the program touches). The cursor is then homed.
  std::string preload;
  // Run as uid/gid 65534 when the tests run as root, so that permission bits take effect;
  // the board directory is handed to that user first, and the program is started from a
  // copy that user can reach (reachableCopyOf).
  bool unprivileged = false;
  // A run that times out fails the test unless this is set.
  bool allowTimeout = false;
  // RLIMIT_FSIZE for the program, in bytes (negative: inherited). The program's own pseudo-
  // terminal output is not limited by it.
  long long fileSizeLimit = -1;
  // Runs the program the way an interactive shell runs a command: as the foreground process
  // group of the terminal's session, under a stand-in shell process that stays in the session.
  // Only then do stop signals stop it (a session leader's group is orphaned, and the kernel
  // discards SIGTSTP for orphaned groups). Step signals go to the program itself.
  bool asForegroundJob = false;
  // The terminal itself: what it answers and how long its answers take to arrive, the cursor
  // style it has before the program starts (a DECSCUSR number; negative: the emulator's
  // blinking block), and its erase character (negative: the pseudo-terminal's default, DEL).
  TerminalAnswers answers = TerminalAnswers::all;
  std::string deviceAttributes;  // the terminal's own answer to ESC [ c, if not the emulator's
  std::chrono::milliseconds answerDelay{0};
  int cursorStyle = -1;
  int eraseCharacter = -1;
};

struct TerminalResult {
  bool exited = false;  // ended by exit(); exitCode valid
  int exitCode = -1;
  int termSignal = 0;     // the signal that ended it, when !exited
  bool timedOut = false;  // killed by the harness
  std::chrono::milliseconds elapsed{0};

  Screen screen;
  CursorState cursor;
  CursorState cursorAtStart;            // the terminal's cursor before the program started
  std::vector<bool> visibilityChanges;  // every cursor show/hide the program asked for, in order
  PenState pen;
  bool altScreen = false;
  int bells = 0;
  int scrolledOffRows = 0;  // rows pushed off the top of the screen
  std::string output;       // the raw bytes the program wrote
  size_t stepsFired = 0;

  struct termios modesBefore = {};  // the terminal's line settings at the start...
  struct termios modesAfter = {};   // ...and as the program left them at its exit
  bool modesCaptured = false;
  std::vector<StepSnapshot> snapshots;  // one per fired step, in order
  std::string unreadInput;              // left in the terminal's input queue at the exit: the shell's next "keys"

  // Line settings back as found; else a description of what differs.
  ::testing::AssertionResult modesRestored() const;
  // Cursor visible in the shape it had at the start, pen reset, normal screen, line settings
  // restored.
  ::testing::AssertionResult terminalRestored() const;
  std::string status() const;    // "exit 0", "signal 15", "timed out"
  std::string describe() const;  // status, screen dump, cursor, raw output
};

// Runs `options.program` in a new pseudo-terminal of options.rows x options.cols with the
// board directory as its current directory and TERM=xterm-256color. `keys` are written at
// the program's first key wait (see TerminalStep::keyWait), all at once.
TerminalResult runInTerminal(const std::string& dir, const std::string& keys = "", TerminalOptions options = {});
inline TerminalResult runInTerminal(const BoardDir& dir, const std::string& keys = "", TerminalOptions options = {}) {
  return runInTerminal(dir.path(), keys, std::move(options));
}

// What a terminal of rows x cols that starts fresh shows after taking in `output` (a prefix of a
// run's raw output, say): screen, cursor, pen and bells.
TerminalResult replayInTerminal(const std::string& output, int rows = 25, int cols = 80);

// ---------------------------------------------------------------------------------------------
// Running with redirected standard streams and no controlling terminal.

// automatic: devNull if no bytes, else file; closed: the program starts without descriptor 0.
enum class StdinFrom { automatic, file, pipe, devNull, closed };
// devFull: every write fails as on a full disk; pipeClosedEarly: a pipe whose reader is gone
// before the program starts; closed: the program starts without descriptor 1.
enum class StdoutTo { file, pipe, devNull, devFull, pipeClosedEarly, closed };

struct RedirectOptions {
  std::string program = defaultProgram();
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::chrono::milliseconds timeout{10000};
  StdinFrom stdinFrom = StdinFrom::automatic;
  StdoutTo stdoutTo = StdoutTo::file;
  bool stderrClosed = false;  // the program starts without descriptor 2
  bool unprivileged = false;  // as in TerminalOptions
  bool allowTimeout = false;
  // RLIMIT_FSIZE for the program, in bytes (negative: inherited). Standard output to a file
  // is limited too; a pipe is not.
  long long fileSizeLimit = -1;
  // SIGKILL the program this long after it was started (zero: never).
  std::chrono::microseconds killAfter{0};
  // Trace the program and count its calls that can change a file (an open for writing or
  // creating, write, truncate, unlink, rename, fsync, the close of what was so opened, ... and
  // the final exit), from its first getcwd on (the program's file layer starts there; the
  // loader's and runtime's calls before it are left out). With killAtFileCall = n the program
  // is killed as it enters the n-th such call, before that call has any effect.
  // A traced program runs without a sanitizer's leak check (ASAN_OPTIONS), which a tracer stops.
  bool countFileCalls = false;
  int killAtFileCall = 0;
  // Standard input from a file or a pipe: what the program left of it is read into
  // RedirectResult::unreadInput once it has ended, as the next command of a script reads it.
  bool keepUnread = false;
};

struct RedirectResult {
  bool exited = false;
  int exitCode = -1;
  int termSignal = 0;
  bool timedOut = false;
  std::string stdoutBytes;
  std::string stderrBytes;
  bool killedByHarness = false;  // killAfter or killAtFileCall struck before the program ended
  int fileCalls = 0;             // calls counted (countFileCalls / killAtFileCall)
  std::string unreadInput;       // with keepUnread
  std::string status() const;
  std::string describe() const;
};

RedirectResult runRedirected(const std::string& dir, const std::string& stdinBytes = "", RedirectOptions options = {});
inline RedirectResult runRedirected(const BoardDir& dir, const std::string& stdinBytes = "",
                                    RedirectOptions options = {}) {
  return runRedirected(dir.path(), stdinBytes, std::move(options));
}

// ---------------------------------------------------------------------------------------------
// Expected screens.

constexpr int kAnyColour = -100;

// A whole expected screen, compared over its area from the top-left corner (by default
// 25 x 80, the program's own screen): rows not given must be empty.
//
//   ExpectedScreen expected;
//   expected.row(1, "Quorvane Tags v1.0ß", 13).row(5, "Wrote record 1 to bullet1.asc.", 5)
//           .cell(5, 14, 14).cursorAt(8, 1);
//   EXPECT_TRUE(screenMatches(result, expected));
class ExpectedScreen {
 public:
  explicit ExpectedScreen(int rows = 25, int cols = 80) : rows_(rows), cols_(cols), lines_(static_cast<size_t>(rows)) {}
  // The row's text (UTF-8, trailing blanks ignored) and the foreground of its non-blank characters.
  ExpectedScreen& row(int row, std::string text, int colour = kAnyColour);
  // Foregrounds column by column from column 1: hex digits, '.' or ' ' for "any".
  ExpectedScreen& colours(int row, const std::string& hexDigits);
  ExpectedScreen& cell(int row, int col, int colour);
  // The background of every non-blank cell in the area.
  ExpectedScreen& background(int colour);
  ExpectedScreen& cursorAt(int row, int col);
  ExpectedScreen& cursorVisible(bool visible);

  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  friend ::testing::AssertionResult screenMatches(const Screen&, const CursorState&, const ExpectedScreen&);
  struct Line {
    std::string text;
    std::vector<int> colours;  // by column, kAnyColour where not checked
  };
  Line& line(int row);
  int rows_;
  int cols_;
  std::vector<Line> lines_;
  int background_ = kAnyColour;
  int cursorRow_ = 0;  // 0: not checked
  int cursorCol_ = 0;
  int cursorVisible_ = -1;
};

// On a mismatch the message shows every row of the area with '!' on the rows that differ,
// the expected text and colours under them, and the cursor.
::testing::AssertionResult screenMatches(const Screen& screen, const CursorState& cursor,
                                         const ExpectedScreen& expected);
inline ::testing::AssertionResult screenMatches(const TerminalResult& result, const ExpectedScreen& expected) {
  return screenMatches(result.screen, result.cursor, expected);
}

// Every cell outside the top-left rows x cols area still shows `text` in the default colours
// (pair with TerminalOptions::preload to prove the program kept to its area).
::testing::AssertionResult untouchedOutside(const Screen& screen, int rows, int cols, const std::string& text);

// The highest row and column that cursor-addressing sequences in `output` name
// (CSI row;col H / f, CSI row d, CSI col G / `); {0, 0} when there are none.
std::pair<int, int> highestAddressedCell(const std::string& output);

// The same line settings; else a description of what differs.
::testing::AssertionResult sameModes(const struct termios& expected, const struct termios& actual);

// Decodes UTF-8 into one string per code point.
std::vector<std::string> utf8Characters(const std::string& text);

}  // namespace vexlomar::e2e
