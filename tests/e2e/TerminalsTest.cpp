// The terminals SysOps run the program in, played by the harness: what they send (Esc handed
// over together with the next key, DEL from the Delete key where the erase character is ^H,
// answers to the run's question), the cursor style they get back at the end, and windows
// smaller than the screen.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/PtyHarness.h"
#include "support/SetupPrompts.h"

namespace vexlomar::e2e {
namespace {

const auto& kPrompts = kSetupPrompts;
const std::string kQuestion = "\x1bP$q q\x1b\\\x1b[?25$p\x1b[?7$p\x1b[c";  // cursor style, modes, device attributes

std::string taglines() { return crlf({"Hello", ""}); }

// The keys of a first run with `sysop` typed at the fourth question, each answer ended by Enter.
std::string answers(const std::string& sysop) { return "\rbullet1\r5\r" + sysop + "\rThe Board\r\r\r"; }
std::string configWith(const std::string& sysop) { return crlf({"", "bullet1", "5", sysop, "The Board", "", ""}); }

// The cursor style requests (ESC [ n SP q) in the output, in order.
std::vector<std::string> styleRequests(const std::string& output) {
  std::vector<std::string> found;
  for (size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 1)) {
    size_t end = at + 2;
    while (end < output.size() && output[end] >= '0' && output[end] <= '9') ++end;
    if (end > at + 2 && output.compare(end, 2, " q") == 0) found.push_back(output.substr(at, end + 2 - at));
  }
  return found;
}

int occurrences(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// tmux and screen hand Esc and the key typed right after it over in one read; a terminal sends
// the same bytes for Alt and that key. All keys here go in one write.
TEST(TerminalKeys, EscAndTheKeyRightAfterItInOneWriteAreBothKeys) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  TerminalResult r = runInTerminal(board, answers("junk\x1bgood"));
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("vexlomar.cfg"), configWith("good"));
  EXPECT_EQ(r.screen.rowText(7), kPrompts[3] + "good") << r.describe();
  EXPECT_EQ(r.bells, 0);
}

// st, its keypad in normal mode as it starts: Delete is ESC [ P, Ins ESC [ 4 h, Home ESC [ H,
// Ctrl-End ESC [ J. It says so in its name and in its answer (a VT102's).
TEST(TerminalKeys, StsEditingKeysEditTheLine) {
  struct Case {
    const char* what;
    std::string keys;
    std::string stored;
  };
  const Case cases[] = {
      {"three left, Delete", "abcdef\x1b[D\x1b[D\x1b[D\x1b[P", "abcef"},
      {"Home, Ctrl-End", "abcdef\x1b[H\x1b[J", ""},
      {"Home, Ins, a letter", "ab\x1b[H\x1b[4hX", "Xab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoardDir board({{"VEXLOMAR.DAT", taglines()}});
    TerminalOptions options;
    options.env = {{"TERM", "st-256color"}};
    options.deviceAttributes = "\x1b[?6c";
    TerminalResult r = runInTerminal(board, answers(c.keys), options);
    ASSERT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_EQ(board.read("vexlomar.cfg"), configWith(c.stored));
    EXPECT_EQ(r.bells, 0);
    EXPECT_TRUE(r.terminalRestored());
  }
}

// With stty erase ^H the Backspace key sends ^H and the Delete key DEL. "abcd", two to the
// left (before the c), DEL, ^H.
TEST(TerminalKeys, DelIsDeleteWhereTheEraseCharacterIsControlH) {
  struct Case {
    int erase;
    std::string stored;
  };
  const Case cases[] = {
      {-1, "cd"},    // erase DEL: both are Backspace, DEL takes the b, ^H the a
      {0x08, "ad"},  // erase ^H: DEL takes the c, ^H the b
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("erase " + std::to_string(c.erase));
    BoardDir board({{"VEXLOMAR.DAT", taglines()}});
    TerminalOptions options;
    options.eraseCharacter = c.erase;
    TerminalResult r = runInTerminal(board, answers("abcd\x1b[D\x1b[D\x7f\x08"), options);
    ASSERT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_EQ(board.read("vexlomar.cfg"), configWith(c.stored));
    EXPECT_EQ(r.bells, 0);
    EXPECT_TRUE(r.terminalRestored());
  }
}

// Answers typed while the shell still has the terminal in its normal mode, before the program
// starts: the terminal turned each Enter into a line feed then. They are stored as typed, and
// keys typed once the program runs are read as ever: there a line feed is Ctrl-J, which does
// nothing.
TEST(TypeAhead, AnswersTypedBeforeTheProgramStartsAreStoredExactly) {
  struct Case {
    const char* what;
    std::string before;
    std::string during;
    std::string sysop;
  };
  const Case cases[] = {
      {"all of them", answers("Bob"), "", "Bob"},
      {"the first three, then Ctrl-J among the rest", "\rbullet1\r5\r", "Bo\nb\rThe Board\r\r\r", "Bob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoardDir board({{"VEXLOMAR.DAT", taglines()}});
    TerminalOptions options;
    options.steps = {TerminalStep::typeAhead(c.before)};
    if (!c.during.empty()) options.steps.push_back(TerminalStep::atKeyWait(c.during));
    TerminalResult r = runInTerminal(board, "", options);
    ASSERT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_EQ(board.read("vexlomar.cfg"), configWith(c.sysop));
    EXPECT_EQ(r.screen.rowText(7), kPrompts[3] + c.sysop) << r.describe();
    EXPECT_EQ(r.bells, 0);
    EXPECT_TRUE(r.terminalRestored());
    EXPECT_EQ(r.unreadInput, "") << escapeBytes(r.unreadInput);
  }
}

// The run asks the terminal for its cursor style before it first shows its own, and puts the
// reported one back at the end; without a report, the terminal's default. Every answer is
// typed at once, and the terminal answers at once or late, when the run is over before its
// answer comes.
TEST(CursorStyle, RunThatShowsItsCursorPutsBackTheStyleTheTerminalHad) {
  struct Case {
    const char* terminal;
    TerminalAnswers answers;
    int style;             // the terminal's style before the run
    std::string restored;  // the style request the run ends with
  };
  const Case cases[] = {
      {"steady underline", TerminalAnswers::all, 4, "\x1b[4 q"},
      {"steady bar", TerminalAnswers::all, 6, "\x1b[6 q"},
      {"steady block", TerminalAnswers::all, 2, "\x1b[2 q"},
      {"its own default", TerminalAnswers::all, -1, "\x1b[1 q"},
      {"no style report", TerminalAnswers::deviceAttributesOnly, -1, "\x1b[0 q"},
      {"answers nothing", TerminalAnswers::none, -1, "\x1b[0 q"},
  };
  for (const Case& c : cases) {
    for (int delay : {0, 60}) {
      bool silent = c.answers == TerminalAnswers::none;
      if (silent && delay > 0) continue;  // nothing comes, early or late
      SCOPED_TRACE(std::string(c.terminal) + ", answering after " + std::to_string(delay) + " ms");
      BoardDir board({{"VEXLOMAR.DAT", taglines()}});
      TerminalOptions options;
      options.answers = c.answers;
      options.answerDelay = std::chrono::milliseconds(delay);
      options.cursorStyle = c.style;
      TerminalResult r = runInTerminal(board, answers("Bob"), options);
      ASSERT_EQ(r.status(), "exit 0") << r.describe();
      // An answer is waited for as long as it takes, and one that never comes for 5 s.
      EXPECT_LT(r.elapsed.count(), silent ? 7000 : 2000);
      if (silent) {
        EXPECT_GE(r.elapsed.count(), 5000);
      }
      EXPECT_EQ(board.read("vexlomar.cfg"), configWith("Bob"));
      EXPECT_EQ(r.bells, 0);
      EXPECT_EQ(r.screen.rowText(7), kPrompts[3] + "Bob");
      EXPECT_EQ(occurrences(r.output, kQuestion), 1) << escapeBytes(r.output);
      std::vector<std::string> styles = styleRequests(r.output);
      ASSERT_FALSE(styles.empty());
      EXPECT_EQ(escapeBytes(styles.front()), escapeBytes("\x1b[3 q")) << "the prompt's thin underline";
      EXPECT_EQ(escapeBytes(styles.back()), escapeBytes(c.restored));
      EXPECT_LT(r.output.find(kQuestion), r.output.find(styles.front())) << "asked before the first change";
      EXPECT_TRUE(r.terminalRestored());
      // No answer was left for the shell to read as typed.
      EXPECT_EQ(r.unreadInput, "") << escapeBytes(r.unreadInput);
    }
  }
}

// Over a slow remote link the terminal's answers arrive long after the run, fed answers typed
// ahead, is done: they are waited for, so that none is typed into the shell, and the style the
// terminal reported is put back.
TEST(CursorStyle, AnswersThatComeLateOverASlowLinkNeverReachTheShell) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  TerminalOptions options;
  options.answerDelay = std::chrono::milliseconds(1500);
  options.cursorStyle = 6;  // a steady bar
  TerminalResult r = runInTerminal(board, answers("Bob"), options);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("vexlomar.cfg"), configWith("Bob"));
  EXPECT_EQ(r.unreadInput, "") << escapeBytes(r.unreadInput);
  std::vector<std::string> styles = styleRequests(r.output);
  ASSERT_FALSE(styles.empty());
  EXPECT_EQ(escapeBytes(styles.back()), escapeBytes("\x1b[6 q"));
  EXPECT_TRUE(r.terminalRestored());
  EXPECT_GE(r.elapsed.count(), 1500);
  EXPECT_LT(r.elapsed.count(), 4000) << "the wait ends when the answer is in";
}

// The restore that a signal sets off puts back the reported style too: when the run ends on
// SIGTERM, and while it is stopped at a prompt. The signal comes at the third question: the
// harness answered the question before it typed the second answer, so the answer is in.
std::vector<TerminalStep> signalAtTheThirdQuestion(int signal) {
  return {TerminalStep::afterOutput(kPrompts[1], "bullet1\r"), TerminalStep::signalAfterOutput(kPrompts[2], signal)};
}

TEST(CursorStyle, SignalAtAPromptPutsBackTheReportedStyle) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  TerminalOptions options;
  options.cursorStyle = 4;
  options.steps = signalAtTheThirdQuestion(SIGTERM);
  TerminalResult r = runInTerminal(board, "\r", options);
  EXPECT_EQ(r.status(), "exit " + std::to_string(128 + SIGTERM)) << r.describe();
  EXPECT_TRUE(r.terminalRestored());

  BoardDir stoppedBoard({{"VEXLOMAR.DAT", taglines()}});
  TerminalOptions stopping;
  stopping.cursorStyle = 4;
  stopping.asForegroundJob = true;
  stopping.steps = signalAtTheThirdQuestion(SIGTSTP);
  stopping.steps.push_back(TerminalStep::signalWhenStopped(SIGCONT));
  stopping.steps.push_back(TerminalStep::atKeyWait("5\rBob\rThe Board\r\r\r"));
  TerminalResult s = runInTerminal(stoppedBoard, "\r", stopping);
  ASSERT_EQ(s.status(), "exit 0") << s.describe();
  ASSERT_EQ(s.snapshots.size(), 5u) << s.describe();
  const CursorState& whileStopped = s.snapshots[3].cursor;
  EXPECT_EQ(whileStopped.shape, 2);  // the steady underline the terminal had
  EXPECT_FALSE(whileStopped.blink);
  EXPECT_TRUE(s.terminalRestored());
  EXPECT_EQ(stoppedBoard.read("vexlomar.cfg"), configWith("Bob"));
}

// An ordinary run and an error stop that waits for a key never show the cursor: they ask
// nothing and leave the style alone.
TEST(CursorStyle, RunThatNeverShowsItsCursorAsksNothingAndSendsNoStyle) {
  const std::string config = crlf({"", "bullet1", "5", "Bob", "The Board", "", ""});
  const std::string missingDirectory = crlf({"C:\\NOWHERE\\", "bullet1", "5", "Bob", "The Board", "", ""});
  for (const std::string& cfg : {config, missingDirectory}) {
    BoardDir board({{"vexlomar.cfg", cfg}, {"VEXLOMAR.DAT", taglines()}});
    TerminalOptions options;
    options.cursorStyle = 4;
    TerminalResult r = runInTerminal(board, "x", options);  // the key, if one is awaited
    EXPECT_EQ(r.status(), cfg == config ? "exit 0" : "exit 255") << r.describe();
    EXPECT_EQ(r.output.find("\x1bP"), std::string::npos) << escapeBytes(r.output);
    EXPECT_TRUE(styleRequests(r.output).empty()) << escapeBytes(r.output);
    EXPECT_TRUE(r.terminalRestored());
    EXPECT_LT(r.elapsed.count(), 2000) << "nothing asked, nothing waited for";
  }
}

// In a 60x20 window, after five refused answers the sixth SysOp prompt stands on row 22 of the
// screen. The window shows rows 3 to 22 while it is typed, with the cursor after the text.
TEST(SmallWindow, LineTypedBelowTheWindowsBottomIsShownWithItsCursor) {
  BoardDir board({{"VEXLOMAR.DAT", taglines()}});
  TerminalOptions options;
  options.rows = 20;
  options.cols = 60;
  std::string refused;
  for (int i = 0; i < 5; ++i) refused += "a,b\r";
  // The Up arrow only rings the bell, which marks in the output the moment "Bob" is typed.
  TerminalResult r = runInTerminal(board, answers(refused + "Bob\x1b[A"), options);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("vexlomar.cfg"), configWith("Bob"));
  EXPECT_EQ(r.bells, bellsShown(1));

  // Wine's console rings no bell: there the run's end alone is looked at.
  if (!windowsProgramUnderWine()) {
    size_t typed = r.output.find('\a');
    ASSERT_NE(typed, std::string::npos);
    TerminalResult whileTyping = replayInTerminal(r.output.substr(0, typed), 20, 60);
    ExpectedScreen expected(20, 60);
    expected.row(2, kPrompts[0], 8).row(3, kPrompts[1] + "bullet1", 8).row(4, kPrompts[2] + "5", 8);
    for (int i = 0; i < 5; ++i) {
      expected.row(5 + 3 * i, kPrompts[3] + "a,b", 8).row(7 + 3 * i, "Redo from start", 8);
    }
    expected.row(20, kPrompts[3] + "Bob", 8).cursorAt(20, 16).cursorVisible(true);
    EXPECT_TRUE(screenMatches(whileTyping, expected)) << escapeBytes(r.output.substr(0, typed));
  }

  // The run ends showing its last rows: the report and the cursor below it.
  EXPECT_EQ(r.screen.rowText(r.cursor.row - 1), "Thank you Bob for using Quorvane Taglines!") << r.describe();
  EXPECT_EQ(r.cursor.col, 1);
  EXPECT_TRUE(r.terminalRestored());
}

}  // namespace
}  // namespace vexlomar::e2e
