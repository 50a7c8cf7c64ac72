// The harness proven on small shell programs, so that a failing product scenario points at
// the product and not at the harness.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "e2e/BoardDir.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

// Replaces just the program and its arguments; size, steps, answers and the other options the
// caller set are kept.
TerminalOptions shell(const std::string& script, TerminalOptions options = {}) {
  options.program = "/bin/sh";
  options.args = {"-c", script};
  return options;
}

// Writes `bytes` exactly as given (escape sequences included) to the terminal.
TerminalResult show(const std::string& bytes, TerminalOptions options = {}) {
  // The directory lasts only as long as this call; callers look at the returned result alone.
  BoardDir dir;
  options.program = "/bin/sh";
  // The second "sh" becomes $0, which makes the bytes $1. Passing them as an argument to '%s'
  // keeps the shell and printf from interpreting quotes, percent signs or backslashes in them.
  options.args = {"-c", "printf '%s' \"$1\"", "sh", bytes};
  return runInTerminal(dir, "", options);
}

// The counterpart of shell() for runs whose streams are files, pipes or /dev/null.
RedirectOptions redirectedShell(const std::string& script, RedirectOptions options = {}) {
  options.program = "/bin/sh";
  options.args = {"-c", script};
  return options;
}

TEST(HarnessTerminal, MapsEveryAnsiColourBackToThePcPalette) {
  struct Case {
    int sgr;
    int pc;
  };
  // The expected values swap red and blue and add 8 for the bright half: SGR 93 is ANSI 11, bright
  // yellow, which becomes 6 + 8 = 14.
  const Case cases[] = {{30, 0}, {31, 4},  {32, 2},  {33, 6},  {34, 1}, {35, 5},  {36, 3},  {37, 7},
                        {90, 8}, {91, 12}, {92, 10}, {93, 14}, {94, 9}, {95, 13}, {96, 11}, {97, 15}};
  std::string bytes = "\033[H\033[2J";
  // One x per case, so case i lands in column i + 1 of row 1.
  for (const Case& c : cases) bytes += "\033[" + std::to_string(c.sgr) + "mx";
  // Columns 17 to 19 hold a y in default colours, a z on blue and a w on black. An explicit black
  // background must read 0, not the default.
  bytes += "\033[0my\033[44mz\033[40mw\033[0m";
  TerminalResult r = show(bytes);
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(r.screen.fg(1, static_cast<int>(i) + 1), cases[i].pc) << "SGR " << cases[i].sgr;
    EXPECT_EQ(r.screen.bg(1, static_cast<int>(i) + 1), kDefaultColour);
  }
  EXPECT_EQ(r.screen.fg(1, 17), kDefaultColour);  // after a reset: distinguishable from black and grey
  EXPECT_EQ(r.screen.bg(1, 18), 1);
  EXPECT_EQ(r.screen.bg(1, 19), 0);
  EXPECT_EQ(r.screen.rowText(1), std::string(16, 'x') + "yzw");
}

TEST(HarnessTerminal, ComparesAWholeScreenAndShowsTheDifference) {
  // SGR 95 and 94 give the colours d and 9 for "ABC", and 31 gives red, 4, from column 5 of row 3.
  // The final CR LF leaves the cursor at row 4, column 1.
  TerminalResult r = show("\033[H\033[2J\033[95mAB\033[94mC\r\n\033[3;5H\033[31mred\033[0m\r\n");
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_TRUE(screenMatches(r, ExpectedScreen().row(1, "ABC").colours(1, "dd9").row(3, "    red", 4).cursorAt(4, 1)));

  ::testing::AssertionResult wrong = screenMatches(
      r, ExpectedScreen().row(1, "ABD", 13).row(3, "    red", 4).cursorAt(2, 1));
  // The expectation is wrong in the text and colours of row 1 and in the cursor position, but
  // right about row 3. The message has to mark the first three with "!" and show row 3 unmarked,
  // for context.
  ASSERT_FALSE(wrong);
  std::string message = wrong.message();
  EXPECT_NE(message.find("row  1 ! |ABC|\nexpected |ABD|"), std::string::npos) << message;
  EXPECT_NE(message.find(" colours |dd9\nexpected |ddd"), std::string::npos) << message;
  EXPECT_NE(message.find("row  3   |    red|"), std::string::npos) << message;
  // The default terminal has 25 rows; the empty ones at the end are folded into one line.
  EXPECT_NE(message.find("(rows 4-25 empty)"), std::string::npos) << message;
  EXPECT_NE(message.find("! cursor at row 4 column 1, visible; expected row 2 column 1"), std::string::npos) << message;

  // A row the expectation leaves out must be empty.
  EXPECT_FALSE(screenMatches(r, ExpectedScreen().row(1, "ABC")));
}

TEST(HarnessTerminal, DecodesUtf8IntoCells) {
  // The ASCII text fills columns 1 to 18, so the two-byte character must take the single cell in
  // column 19 and leave the cursor in column 20.
  TerminalResult r = show("\033[95mQuorvane Tags v1.0\xC3\x9F");
  EXPECT_EQ(r.screen.rowText(1), "Quorvane Tags v1.0\xC3\x9F");
  EXPECT_EQ(r.screen.at(1, 19).text, "\xC3\x9F");
  EXPECT_EQ(r.screen.colourRow(1), "dddddddd dddd ddddd");  // blanks have no visible colour
  // The literal is split because "\x9Fb" would be read as one hex escape. Four bytes make three
  // characters here.
  EXPECT_EQ(utf8Characters("a\xC3\x9F"
                           "b")
                .size(),
            3u);
  EXPECT_TRUE(screenMatches(r, ExpectedScreen().row(1, "Quorvane Tags v1.0\xC3\x9F", 13).cursorAt(1, 20)));
}

TEST(HarnessTerminal, FollowsCursorVisibilityAndShape) {
  TerminalResult hidden = show("\033[?25l");
  EXPECT_FALSE(hidden.cursor.visible);
  // Exactly one entry: the changes caused while the emulator was being set up must not be in the
  // list.
  EXPECT_EQ(hidden.visibilityChanges, std::vector<bool>{false});
  EXPECT_FALSE(hidden.terminalRestored());

  TerminalResult shown = show("\033[?25lX\033[?25h");
  EXPECT_TRUE(shown.cursor.visible);
  // The list keeps the order of changes, so a cursor that was hidden for a while shows up even
  // though it ends visible.
  EXPECT_EQ(shown.visibilityChanges, (std::vector<bool>{false, true}));

  // Style 4 is a steady underline, which the emulator reports as shape 2 without blinking.
  TerminalResult underline = show("\033[4 q");
  EXPECT_EQ(underline.cursor.shape, 2);
  EXPECT_FALSE(underline.cursor.blink);
  EXPECT_FALSE(underline.terminalRestored());
}

TEST(HarnessTerminal, TellsWhetherTheProgramLeftTheTerminalAsFound) {
  EXPECT_TRUE(show("plain").terminalRestored());
  // Changes visibility, cursor style and colour, then undoes each one. What counts is the state at
  // the end, not whether anything was touched.
  TerminalResult clean = show("\033[?25l\033[2 q\033[93mX\033[0m\033[?25h\033[0 q");
  EXPECT_TRUE(clean.terminalRestored());

  // Bright yellow is 14 in the PC palette, hence the "e" in the message.
  TerminalResult colourLeft = show("\033[93mX");
  ::testing::AssertionResult restored = colourLeft.terminalRestored();
  ASSERT_FALSE(restored);
  EXPECT_NE(std::string(restored.message()).find("attributes not reset: foreground e"), std::string::npos)
      << restored.message();

  BoardDir dir;
  // The settings are deliberately not put back. The message names the lost flags as
  // modeDifferences() writes them: a minus for a bit that was set before and is clear now.
  TerminalResult raw = runInTerminal(dir, "", shell("stty raw -echo; echo done"));
  ::testing::AssertionResult modes = raw.modesRestored();
  ASSERT_FALSE(modes);
  EXPECT_NE(std::string(modes.message()).find("-ICANON"), std::string::npos) << modes.message();
  EXPECT_NE(std::string(modes.message()).find("-ECHO"), std::string::npos) << modes.message();
}

TEST(HarnessTerminal, RunsInTheBoardDirectoryOnATerminalOfTheGivenSize) {
  BoardDir dir({{"board.txt", "here\n"}});
  // Each command proves one thing: the window size the kernel reports, a terminal on both stdin
  // and stdout, the TERM that ExecPlan sets, and, through the relative path, the working
  // directory.
  TerminalOptions options = shell("stty size; [ -t 0 ] && [ -t 1 ] && echo terminal; echo \"$TERM\"; cat board.txt");
  options.rows = 30;
  options.cols = 100;
  TerminalResult r = runInTerminal(dir, "", options);
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.screen.rows(), 30);
  EXPECT_EQ(r.screen.cols(), 100);
  // stty prints rows before columns. Four lines of output leave the cursor at the start of row 5.
  EXPECT_TRUE(screenMatches(r, ExpectedScreen(30, 100)
                                   .row(1, "30 100")
                                   .row(2, "terminal")
                                   .row(3, "xterm-256color")
                                   .row(4, "here")
                                   .cursorAt(5, 1)));
}

TEST(HarnessTerminal, KeysTypedAheadAreEchoedByTheTerminalAndReadByTheProgram) {
  BoardDir dir;
  TerminalOptions options;
  options.program = "/bin/cat";
  // The final byte is Ctrl-D. On an empty line it means end of input, which is what lets cat
  // finish; without it the run would last until the timeout.
  options.steps = {TerminalStep::typeAhead("hello\n\x04")};
  TerminalResult r = runInTerminal(dir, "", options);
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  // One "hello" is the terminal's echo, the other is cat's copy.
  EXPECT_TRUE(screenMatches(r, ExpectedScreen().row(1, "hello").row(2, "hello").cursorAt(3, 1)));
}

TEST(HarnessTerminal, KeysGivenToARunArriveAsRawBytesOnceTheKeyboardIsRaw) {
  BoardDir dir;
  // The script reads exactly six bytes in raw mode and restores the saved settings afterwards. The
  // key string is split before "b" because "\x03b" would be one hex escape.
  TerminalResult r = runInTerminal(
      dir,
      "a\r\x1b\x7f\x03"
      "b",
      shell("s=$(stty -g); stty raw -echo; k=$(head -c 6 | od -An -tx1); stty \"$s\"; echo \"keys:$k\""));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  // In raw mode CR is not turned into LF, 7f erases nothing and 03 sends no SIGINT, so all six
  // bytes arrive unchanged.
  EXPECT_EQ(r.screen.rowText(1), "keys: 61 0d 1b 7f 03 62") << r.describe();
  // The keys passed as an argument count as one step.
  EXPECT_EQ(r.stepsFired, 1u);
  EXPECT_TRUE(r.modesRestored());
}

TEST(HarnessTerminal, AnswersTerminalQueriesLikeARealTerminal) {
  BoardDir dir;
  // Moves the cursor to row 3, column 5 and asks for its position. The reply is six bytes long,
  // which is why head stops after 6.
  TerminalResult r = runInTerminal(
      dir, "",
      shell("s=$(stty -g); stty raw -echo; printf '\\033[3;5H\\033[6n'; k=$(head -c 6 | od -An -tx1); stty \"$s\"; "
            "printf '\\r\\n%s\\n' \"$k\""));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  // Row 4, because the script prints a line break from row 3 first.
  EXPECT_EQ(r.screen.rowText(4), " 1b 5b 33 3b 35 52") << r.describe();  // ESC [ 3 ; 5 R
}

// The terminals the cursor style tests need: one with the report, one without it, one that
// answers nothing; each with the style it was given before the program started.
TEST(HarnessTerminal, AnswersAsTheTerminalItPlaysAndStartsInTheStyleItWasGiven) {
  struct Case {
    TerminalAnswers answers;
    int expectedBytes;
    std::string expected;
  };
  // The count tells head when to stop: 10 bytes of style report plus 7 of device attributes make
  // 17. An answer that is too short would leave head waiting until the run times out.
  const Case cases[] = {
      {TerminalAnswers::all, 17,
       " 1b 50 31 24 72 34 20 71 1b 5c 1b 5b 3f 31 3b 32 63"},  // ESC P 1 $ r 4 SP q ESC \ ESC [ ? 1 ; 2 c
      {TerminalAnswers::deviceAttributesOnly, 7, " 1b 5b 3f 31 3b 32 63"},
  };
  for (const Case& c : cases) {
    BoardDir dir;
    TerminalOptions options = shell("s=$(stty -g); stty raw -echo; printf '\\033P$q q\\033\\\\\\033[c'; k=$(head -c " +
                                    std::to_string(c.expectedBytes) +
                                    " | od -An -tx1 | tr -d '\\n'); stty \"$s\"; printf '%s\\n' \"$k\"");
    options.answers = c.answers;
    // Style 4 has to come back as the 34 in the style report and as the shape recorded at the
    // start.
    options.cursorStyle = 4;
    TerminalResult r = runInTerminal(dir, "", options);
    ASSERT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(r.screen.rowText(1), c.expected) << r.describe();
    EXPECT_EQ(r.cursorAtStart.shape, 2);  // underline
    EXPECT_FALSE(r.cursorAtStart.blink);
    EXPECT_TRUE(r.terminalRestored()) << "nothing changed the style";
  }

  BoardDir dir;
  // Asks for style, attributes and cursor position, then selects style 0. The sleep leaves time
  // for a reply, which nobody reads and which would therefore show up in unreadInput.
  TerminalOptions silent = shell("printf '\\033P$q q\\033\\\\\\033[c\\033[6n\\033[0 q'; sleep 0.5");
  silent.answers = TerminalAnswers::none;
  silent.cursorStyle = 4;
  TerminalResult r = runInTerminal(dir, "", silent);
  EXPECT_EQ(r.unreadInput, "") << escapeBytes(r.unreadInput);
  ::testing::AssertionResult restored = r.terminalRestored();
  // Style 0 gives a blinking block. It counts as not restored because the comparison is with the
  // style the run started in, not with a fixed default.
  ASSERT_FALSE(restored);
  EXPECT_NE(std::string(restored.message()).find("cursor shape 1 blinking, expected 2 steady as at the start"),
            std::string::npos)
      << restored.message();
}

TEST(HarnessTerminal, SetsTheEraseCharacterAndKeepsWhatTheProgramLeftUnread) {
  BoardDir dir;
  TerminalOptions options = shell("stty -a | grep -o 'erase = [^;]*'");
  // 0x08 is Ctrl-H, which stty displays as ^H.
  options.eraseCharacter = 0x08;
  // Nothing in the script reads stdin, so these keys must still be waiting when it ends.
  options.steps = {TerminalStep::typeAhead("ls\r\x1b[D")};
  TerminalResult r = runInTerminal(dir, "", options);
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  // The whole screen is searched because the echo of the typed keys is on it as well.
  EXPECT_NE(r.screen.dump().find("erase = ^H"), std::string::npos) << r.describe();
  EXPECT_EQ(r.unreadInput, "ls\n\x1b[D") << escapeBytes(r.unreadInput);  // the line settings turned CR into LF
  EXPECT_TRUE(r.modesRestored());
}

TEST(HarnessTerminal, StepsWaitForOutputOneAfterAnother) {
  BoardDir dir;
  TerminalOptions options = shell("printf 'A? '; read a; printf 'A? '; read b; echo \"got:$a$b\"");
  // Both steps wait for the same text, so the second must look only at output that follows the
  // first match. Otherwise "2" would be sent at the first prompt and echoed before the second one,
  // and row 2 would not read "A? 2".
  options.steps = {TerminalStep::afterOutput("A? ", "1\r"), TerminalStep::afterOutput("A? ", "2\r")};
  TerminalResult r = runInTerminal(dir, "", options);
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_TRUE(screenMatches(r, ExpectedScreen().row(1, "A? 1").row(2, "A? 2").row(3, "got:12").cursorAt(4, 1)));
}

TEST(HarnessTerminal, DelaysAndSignals) {
  BoardDir dir;
  TerminalOptions delayed = shell("read x; echo \"got:$x\"");
  delayed.steps = {TerminalStep::afterDelay(200, "q\r")};
  TerminalResult r = runInTerminal(dir, "", delayed);
  // Row 1 holds the echo of the typed q, so the output is on row 2.
  EXPECT_EQ(r.screen.rowText(2), "got:q") << r.describe();
  EXPECT_GE(r.elapsed.count(), 200);

  // With exec, sleep replaces the shell and receives the signal itself. Waiting for "ready"
  // ensures that the script is running by then.
  TerminalOptions signalled = shell("echo ready; exec sleep 20");
  signalled.steps = {TerminalStep::signalAfterOutput("ready", SIGTERM)};
  TerminalResult s = runInTerminal(dir, "", signalled);
  EXPECT_FALSE(s.exited);
  EXPECT_EQ(s.termSignal, SIGTERM) << s.describe();
  EXPECT_FALSE(s.timedOut);
}

TEST(HarnessTerminal, CountsBellsAndRowsScrolledOff) {
  TerminalOptions small;
  small.rows = 3;
  small.cols = 10;
  // Five lines on a three-row screen push out the first two, which leaves "3" at the top. The two
  // bells are at the very start and the very end.
  TerminalResult r = show("\a1\r\n2\r\n3\r\n4\r\n5\a", small);
  EXPECT_EQ(r.bells, 2);
  EXPECT_EQ(r.scrolledOffRows, 2);
  EXPECT_EQ(r.screen.rowText(1), "3");
}

TEST(HarnessTerminal, PreloadShowsWhichCellsTheProgramTouched) {
  TerminalOptions small;
  small.rows = 5;
  small.cols = 10;
  // 5 x 10 cells, so the dots fill the screen exactly.
  small.preload = std::string(50, '.');
  TerminalResult r = show("\033[1;1Hxxxx\033[2;1Hyyyy", small);
  // Columns 1 to 4 of rows 1 and 2 were written. A limit of 4 columns covers them all, while with
  // 3 the characters in column 4 lie outside.
  EXPECT_TRUE(untouchedOutside(r.screen, 2, 4, "."));
  EXPECT_FALSE(untouchedOutside(r.screen, 2, 3, "."));
  EXPECT_EQ(r.screen.rowText(2), "yyyy......");
  // Column 1, not 4: cursor positioning counts here, not how far the text written from there
  // reaches.
  EXPECT_EQ(highestAddressedCell(r.output), std::make_pair(2, 1));
}

TEST(HarnessTerminal, FindsTheHighestAddressedCell) {
  EXPECT_EQ(highestAddressedCell("plain"), std::make_pair(0, 0));
  // ESC [ H without numbers means row 1, column 1; the other two sequences address no cell.
  EXPECT_EQ(highestAddressedCell("\033[H\033[?25l\033[2J"), std::make_pair(1, 1));
  // The two maxima are taken separately. Row 30 comes from the "d" sequence and column 81 from the
  // "G" sequence, although no single sequence names that pair. The missing row in ";7f" counts as
  // 1.
  EXPECT_EQ(highestAddressedCell("\033[12;40H\033[30d\033[;7f\033[81G"), std::make_pair(30, 81));
}

TEST(HarnessTerminal, KillsAProgramThatRunsTooLong) {
  BoardDir dir;
  TerminalOptions options = shell("exec sleep 30");
  options.timeout = std::chrono::milliseconds(300);
  options.allowTimeout = true;
  TerminalResult r = runInTerminal(dir, "", options);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.termSignal, SIGKILL);
  // Far below the 30 seconds of the sleep, so the run was cut short and did not end by itself.
  EXPECT_LT(r.elapsed.count(), 5000);

  options.allowTimeout = false;
  // Without allowTimeout the harness itself reports a test failure. The macro catches it and
  // requires exactly one that contains this text.
  EXPECT_NONFATAL_FAILURE(runInTerminal(dir, "", options), "did not finish within 300 ms");
}

TEST(HarnessRedirected, StreamsCarryExactBytes) {
  BoardDir dir;
  // The length is given because the string contains a NUL, at which the constructor would
  // otherwise stop.
  const std::string bytes("xyz\0\xff\r\n\x1a", 8);
  RedirectOptions options;
  options.program = "/bin/cat";
  RedirectResult r = runRedirected(dir, bytes, options);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.stdoutBytes, bytes);

  // The two outputs must stay apart, and CR LF must arrive untouched, with no terminal in between
  // to translate it.
  RedirectResult e = runRedirected(dir, "", redirectedShell("echo oops >&2; printf 'a\\r\\n'; exit 7"));
  EXPECT_EQ(e.exitCode, 7);
  EXPECT_EQ(e.stdoutBytes, "a\r\n");
  EXPECT_EQ(e.stderrBytes, "oops\n");
}

TEST(HarnessRedirected, NoStreamIsATerminalAndThereIsNoControllingTerminal) {
  // cat runs first, so the input precedes the markers. /dev/tty is opened in a subshell because a
  // failed redirection on exec would end the whole script. Reading "where" by its relative path
  // proves the working directory.
  const char* script =
      "cat; [ -t 0 ] || echo in; [ -t 1 ] || echo out; (exec 3</dev/tty) 2>/dev/null || echo notty; "
      "[ \"$(cat where)\" = here ] && echo board";
  BoardDir dir({{"where", "here"}});
  for (StdinFrom in : {StdinFrom::devNull, StdinFrom::file, StdinFrom::pipe}) {
    for (StdoutTo out : {StdoutTo::file, StdoutTo::pipe}) {
      RedirectOptions options = redirectedShell(script);
      options.stdinFrom = in;
      options.stdoutTo = out;
      // /dev/null delivers no input, so nothing may be expected ahead of the markers.
      std::string input = in == StdinFrom::devNull ? "" : "typed\n";
      RedirectResult r = runRedirected(dir, input, options);
      EXPECT_EQ(r.stdoutBytes, input + "in\nout\nnotty\nboard\n")
          << "stdin " << static_cast<int>(in) << ", stdout " << static_cast<int>(out) << "\n"
          << r.describe();
    }
  }
  // With stdout discarded, the check that it is a character device has to report through stderr.
  RedirectOptions toNull = redirectedShell("echo lost; [ -c /dev/stdout ] && echo device >&2");
  toNull.stdoutTo = StdoutTo::devNull;
  RedirectResult n = runRedirected(dir, "", toNull);
  EXPECT_EQ(n.stdoutBytes, "");
  EXPECT_EQ(n.stderrBytes, "device\n");
}

TEST(HarnessRedirected, LargeStreamsThroughPipesDoNotDeadlock) {
  BoardDir dir;
  // More than a pipe holds by default on Linux (64 KiB). If the harness wrote all input before
  // reading any output, cat would block on its full output pipe and both sides would wait forever.
  std::string big(300000, 'k');
  RedirectOptions options;
  options.program = "/bin/cat";
  options.stdinFrom = StdinFrom::pipe;
  options.stdoutTo = StdoutTo::pipe;
  RedirectResult r = runRedirected(dir, big, options);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.stdoutBytes.size(), big.size());
}

TEST(HarnessRedirected, KillsAProgramThatRunsTooLong) {
  BoardDir dir;
  // exec makes sleep the started process itself, so the kill leaves no child of the shell behind.
  RedirectOptions options = redirectedShell("exec sleep 30");
  options.timeout = std::chrono::milliseconds(300);
  options.allowTimeout = true;
  RedirectResult r = runRedirected(dir, "", options);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.termSignal, SIGKILL);
}

TEST(HarnessUnprivileged, PermissionBitsBiteEvenWhenTheTestsRunAsRoot) {
  BoardDir dir({{"ro.txt", "keep"}});
  dir.chmod("ro.txt", 0444);
  // Root ignores permission bits, so as root this would print "wrote" without the switch of user.
  // The parentheses send the shell's own message about the failed open to /dev/null as well.
  RedirectOptions options = redirectedShell("(echo x >> ro.txt) 2>/dev/null && echo wrote || echo denied");
  options.unprivileged = true;
  RedirectResult r = runRedirected(dir, "", options);
  EXPECT_EQ(r.stdoutBytes, "denied\n") << r.describe();
  EXPECT_EQ(dir.read("ro.txt"), "keep");

  // The same check through the terminal, since both kinds of run have to honour the option.
  TerminalOptions terminal = shell("(echo x >> ro.txt) 2>/dev/null && echo wrote || echo denied");
  terminal.unprivileged = true;
  TerminalResult t = runInTerminal(dir, "", terminal);
  EXPECT_EQ(t.screen.rowText(1), "denied") << t.describe();
}

TEST(HarnessUnprivileged, RunsAProgramThatOnlyRootCouldReachWhereItWasBuilt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root runs the program as another user";
  // A checkout under a 0700 home, or a build made under umask 077.
  BoardDir hidden;
  // Copies the system shell into a file that only its owner, here root, may read or execute.
  std::ifstream shell("/bin/sh", std::ios::binary);
  hidden.write("sh", std::string(std::istreambuf_iterator<char>(shell), {}), 0700);
  // Guards against an empty copy, which would make the run fail for an unrelated reason.
  ASSERT_NE(hidden.read("sh"), "");
  BoardDir dir;
  RedirectOptions options = redirectedShell("id -u");
  options.program = hidden.pathOf("sh");
  options.unprivileged = true;
  RedirectResult r = runRedirected(dir, "", options);
  // This is kUnprivilegedId: the program was started and really ran as the other user.
  EXPECT_EQ(r.stdoutBytes, "65534\n") << r.describe();
}

TEST(HarnessBoardDir, WritesAndReadsExactBytesAndCleansUp) {
  // Declared outside the block so that the path can still be checked after the directory object is
  // gone.
  std::string path;
  {
    // Each element becomes a line ended by CR LF, so the empty first one gives a bare "\r\n".
    BoardDir dir({{"vexlomar.cfg", crlf({"", "bullet1", "5"})}});
    path = dir.path();
    EXPECT_EQ(dir.read("vexlomar.cfg"), "\r\nbullet1\r\n5\r\n");
    const std::string binary("\0\0\0\x40", 4);
    // Neither "sub" nor "deeper" exists yet; write() has to create them.
    dir.write("sub/deeper/tagpos.dat", binary);
    EXPECT_EQ(dir.read("sub/deeper/tagpos.dat"), binary);
    EXPECT_TRUE(dir.exists("sub/deeper"));
    EXPECT_FALSE(dir.exists("absent"));
    EXPECT_EQ(dir.readIfExists("absent"), std::nullopt);
    EXPECT_THROW(dir.read("absent"), std::runtime_error);
    // Just the top level is listed: the file below "sub" does not appear.
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"sub", "vexlomar.cfg"}));

    dir.write("ro.txt", "x", 0400);
    struct stat st;
    ASSERT_EQ(::stat(dir.pathOf("ro.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0400u);
    dir.chmod("sub/deeper", 0500);  // the clean-up must cope with it
    // Comes after the inner chmod, because with mode 0 on "sub" an ordinary user can no longer
    // reach anything below it.
    dir.chmod("sub", 0);
    dir.remove("ro.txt");
    EXPECT_FALSE(dir.exists("ro.txt"));
  }
  // The destructor ran at the end of the block, so the path must no longer exist.
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

}  // namespace
}  // namespace vexlomar::e2e
