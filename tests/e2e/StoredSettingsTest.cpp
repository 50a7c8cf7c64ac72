// What the first-run questions store is read back by every later run: no answer may leave a
// configuration that later runs cannot read.
#include <gtest/gtest.h>

#include <string>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

// Ctrl-Z is the end-of-file mark, at which the settings' reader stops: typed in an answer,
// at the terminal or in answers from a file, it rings the bell and is not taken.
TEST(CtrlZ, InAnAnswerIsRefusedAndTheNextRunWorks) {
  const std::string answers = "\rbullet1\r5\x1a\rBob\x1a\rThe Board\r\r\x1a\r";
  BoardDir atTerminal({{"VEXLOMAR.DAT", crlf({"A", "B", ""})}});
  TerminalResult r = runInTerminal(atTerminal, answers);
  ASSERT_EQ(r.status(), "exit 0") << r.describe();
  EXPECT_EQ(r.bells, 3);
  BoardDir fromFile({{"VEXLOMAR.DAT", crlf({"A", "B", ""})}});
  RedirectResult first = runRedirected(fromFile, answers);
  ASSERT_EQ(first.status(), "exit 0") << first.describe();

  for (const BoardDir* board : {&atTerminal, &fromFile}) {
    EXPECT_EQ(escapeBytes(board->read("vexlomar.cfg")), escapeBytes(kConfig));
    EXPECT_EQ(board->read("bullet1.asc"), bulletin("A"));
    RedirectResult second = runRedirected(*board);
    ASSERT_EQ(second.status(), "exit 0") << second.describe();
    EXPECT_EQ(board->read("bullet1.asc"), bulletin("B"));
  }
}

}  // namespace
}  // namespace vexlomar::e2e
