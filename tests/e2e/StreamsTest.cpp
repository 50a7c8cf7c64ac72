// Runs whose standard streams are closed, a full device or a pipe nobody reads: the board's
// files are written as ever, the run never waits for what cannot come, and the exit status
// says whether the report arrived.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "e2e/BoardDir.h"
#include "e2e/BoardFiles.h"
#include "e2e/PtyHarness.h"

namespace vexlomar::e2e {
namespace {

const std::string kList = crlf({"Hello", "World", ""});

struct StreamCase {
  const char* name;
  bool firstRun;  // no configuration yet: the set-up takes its answers from standard input
  StdinFrom in;
  StdoutTo out;
  bool stderrClosed;
  const char* status;
  std::string complaint;  // the whole of standard error
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class Streams : public ::testing::TestWithParam<StreamCase> {
 protected:
  RedirectResult run(const BoardDir& board, StdinFrom in, StdoutTo out, bool stderrClosed) {
    RedirectOptions options;
    options.stdinFrom = in;
    options.stdoutTo = out;
    options.stderrClosed = stderrClosed;
    options.timeout = std::chrono::milliseconds(5000);  // a run that waits for ever fails here
    return runRedirected(board, "", options);
  }
};

TEST_P(Streams, TheBoardIsWrittenAndTheStatusSaysWhetherTheReportArrived) {
  const StreamCase& c = GetParam();
  BoardDir board({{"VEXLOMAR.DAT", kList}});
  if (!c.firstRun) board.write("vexlomar.cfg", kConfig);
  RedirectResult r = run(board, c.in, c.out, c.stderrClosed);
  EXPECT_EQ(r.status(), c.status) << r.describe();
  EXPECT_EQ(r.stderrBytes, c.complaint) << r.describe();
  if (c.firstRun) {
    // Nothing to answer with: the set-up stops as it does on an empty standard input, and
    // what reaches standard output is what such a run writes.
    EXPECT_FALSE(board.exists("vexlomar.cfg"));
    BoardDir reference({{"VEXLOMAR.DAT", kList}});
    RedirectResult expected = run(reference, StdinFrom::devNull, StdoutTo::file, false);
    EXPECT_EQ(expected.status(), "exit 255");
    if (c.out == StdoutTo::file) {
      EXPECT_EQ(escapeBytes(r.stdoutBytes), escapeBytes(expected.stdoutBytes));
    }
  } else {
    EXPECT_EQ(board.read("bullet1.asc"), bulletin("Hello"));
    EXPECT_EQ(board.read("tagpos.dat"), counter(2));
    EXPECT_EQ(board.read("vexlomar.cfg"), kConfig);
  }
}

const std::string kFull = "vexlomar: write error: No space left on device\n";
const std::string kNotOpen = "vexlomar: write error: Bad file descriptor\n";
// The error stop's line of cause and fix, last on standard error.
const std::string kNoTerminal =
    "vexlomar: no vexlomar.cfg here, and no terminal to ask on: run vexlomar once in a terminal in this folder\n";

INSTANTIATE_TEST_SUITE_P(
    Redirected, Streams,
    ::testing::Values(
        StreamCase{"ReportToAFullDevice", false, StdinFrom::devNull, StdoutTo::devFull, false, "exit 1", kFull},
        StreamCase{"StandardOutputClosed", false, StdinFrom::devNull, StdoutTo::closed, false, "exit 1", kNotOpen},
        StreamCase{"PipeWhoseReaderIsGone", false, StdinFrom::devNull, StdoutTo::pipeClosedEarly, false, "exit 141",
                   ""},
        StreamCase{"FullDeviceAndStandardErrorClosed", false, StdinFrom::devNull, StdoutTo::devFull, true, "exit 1",
                   ""},
        StreamCase{"AllThreeClosed", false, StdinFrom::closed, StdoutTo::closed, true, "exit 1", ""},
        StreamCase{"FirstRunWithStandardInputClosed", true, StdinFrom::closed, StdoutTo::file, false, "exit 255",
                   kNoTerminal},
        StreamCase{"FirstRunWithStandardInputAndOutputClosed", true, StdinFrom::closed, StdoutTo::closed, false,
                   "exit 255", kNotOpen + kNoTerminal},
        StreamCase{"FirstRunWithAllThreeClosed", true, StdinFrom::closed, StdoutTo::closed, true, "exit 255", ""},
        StreamCase{"ErrorStopToAFullDevice", true, StdinFrom::devNull, StdoutTo::devFull, false, "exit 255",
                   kFull + kNoTerminal}),
    [](const ::testing::TestParamInfo<StreamCase>& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace vexlomar::e2e
