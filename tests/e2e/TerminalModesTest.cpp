// A terminal that says how its modes stand (libvterm answers the mode request, as xterm, VTE,
// mlterm and kitty do) gets its cursor's visibility and its auto-wrap back as the first run
// found them, whichever way they stood.
#include <gtest/gtest.h>

#include <string>

#include "e2e/BoardDir.h"
#include "e2e/PtyHarness.h"
#include "support/SetupPrompts.h"

namespace vexlomar::e2e {
namespace {

const std::string kAnswers = "\rbullet1\r5\rBob\rThe Board\r\r\r";

// Whether a terminal that took in `output` wraps a row written past its last column: row 1
// written with 81 characters puts the last one on row 2 only with auto-wrap on.
bool wrapsAfter(const std::string& output, int rows, int cols) {
  TerminalResult probe = replayInTerminal(output + "\x1b[1;1H" + std::string(static_cast<size_t>(cols) + 1, '#'), rows,
                                          cols);
  return probe.screen.at(2, 1).text == "#";
}

TEST(TerminalModes, AFirstRunPutsCursorVisibilityAndAutoWrapBackAsFound) {
  struct Case {
    const char* what;
    std::string found;  // what the terminal was set to before the run
    bool visible;
    bool wraps;
  };
  const Case cases[] = {
      {"cursor hidden, auto-wrap off", "\x1b[?25l\x1b[?7l", false, false},
      {"cursor hidden, auto-wrap on", "\x1b[?25l", false, true},
      {"cursor shown, auto-wrap off", "\x1b[?7l", true, false},
      {"as a terminal starts", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoardDir board({{"VEXLOMAR.DAT", crlf({"Hello", ""})}});
    TerminalOptions options;
    options.preload = c.found;
    options.steps = {TerminalStep::afterOutput(kSetupPrompts[0], kAnswers)};
    TerminalResult r = runInTerminal(board, "", options);
    ASSERT_EQ(r.status(), "exit 0") << r.describe();
    EXPECT_EQ(r.screen.rowText(14), "Thank you Bob for using Quorvane Taglines!") << r.describe();
    EXPECT_EQ(r.cursor.visible, c.visible);
    EXPECT_EQ(wrapsAfter(c.found + r.output, 25, 80), c.wraps) << escapeBytes(r.output);
    // The cell drawn with auto-wrap off came after the question: it found the terminal's own.
    EXPECT_LT(r.output.find("\x1b[?7$p"), r.output.find("\x1b[?7l"));
    EXPECT_TRUE(r.modesRestored());
    EXPECT_EQ(r.unreadInput, "") << escapeBytes(r.unreadInput);
  }
}

}  // namespace
}  // namespace vexlomar::e2e
