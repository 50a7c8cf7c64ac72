// Every key of the line editor as a terminal sends it in its default mode (xterm's sequences,
// which tmux and VTE's terminals send too), each case a first run of its own: the SysOp name
// stored says what the keys did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/BoardDir.h"
#include "e2e/PtyHarness.h"
#include "support/SetupPrompts.h"

namespace vexlomar::e2e {
namespace {

const std::string kLeft = "\x1b[D", kRight = "\x1b[C", kUp = "\x1b[A", kHome = "\x1b[H", kEnd = "\x1b[F";
const std::string kIns = "\x1b[2~", kDel = "\x1b[3~", kCtrlLeft = "\x1b[1;5D", kCtrlRight = "\x1b[1;5C";
const std::string kCtrlEnd = "\x1b[1;5F", kBackspace = "\x7f";

TEST(EditingKeys, EachKeyDoesWhatThePcKeyDid) {
  struct Case {
    const char* what;
    std::string keys;
    std::string stored;
    int bells = 0;
  };
  const Case cases[] = {
      {"Right within the line, and at its end a blank", "abc" + kHome + kRight + "X" + kEnd + kRight + "d", "aXc d"},
      {"Ctrl-Right to the next word, Ctrl-Left to the one before",
       "one two" + kHome + kCtrlRight + "T" + kLeft + kCtrlLeft + "O", "One Two"},
      {"End, then Ctrl-End from the cursor on", "abcdef" + kHome + kEnd + "g" + kHome + kRight + kRight + kCtrlEnd,
       "ab"},
      {"Del, Backspace", "abcd" + kHome + kDel + kEnd + kBackspace, "bc"},
      {"Ins inserts until the cursor moves", "ac" + kLeft + kIns + "b" + kLeft + "X", "aXc"},
      {"Tab to the next multiple of eight", "ab\tc", "ab      c"},
      {"Ctrl-U deletes the line", "junk\x15good", "good"},
      {"Ctrl-J does nothing", "a\nb", "ab"},
      {"Ctrl-K, Ctrl-N, Ctrl-B", "xy zz\x0bX\x0e!\x02Y", "Xy Yz!"},
      {"Ctrl-F, Ctrl-E", "ab cd ef\x0b\x06\x06\x05", "ab cd"},
      {"Up is refused with the bell", "a" + kUp + "b", "ab", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
    TerminalResult r = runInTerminal(board, "\rbullet1\r5\r" + c.keys + "\rThe Board\r\r\r");
    ASSERT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_EQ(board.read("vexlomar.cfg"), crlf({"", "bullet1", "5", c.stored, "The Board", "", ""}));
    EXPECT_EQ(r.screen.rowText(7), kSetupPrompts[3] + c.stored) << r.describe();
    EXPECT_EQ(r.bells, bellsShown(c.bells));
  }
}

// Esc on its own, a moment before the next key: tmux, screen and wine's console would hand the
// two over together as Alt and that key. Wine's console waits for what may follow an Esc on a
// timer of its own, which a busy machine makes late: there the moment is longer.
TEST(EditingKeys, EscDeletesTheLine) {
  BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
  TerminalOptions options;
  const int pause = windowsProgramUnderWine() ? 1000 : 300;
  options.steps = {TerminalStep::afterDelay(pause, "\x1b"), TerminalStep::afterDelay(pause, "good\rThe Board\r\r\r")};
  TerminalResult r = runInTerminal(board, "\rbullet1\r5\rjunk", options);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(board.read("vexlomar.cfg"), crlf({"", "bullet1", "5", "good", "The Board", "", ""}));
  EXPECT_EQ(r.bells, 0);
}

}  // namespace
}  // namespace vexlomar::e2e
