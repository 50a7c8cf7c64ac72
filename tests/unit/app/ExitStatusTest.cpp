// The exit status once the run is over: what became of its redirected output can only make
// a success a failure, never the other way round.
#include "app/ExitStatus.h"

#include <gtest/gtest.h>

#include <string>

#include "support/RecordingDisplay.h"

namespace vexlomar {
namespace {

using Kind = SinkOutcome::Kind;

TEST(ExitStatus, ALostReportIsNoSuccessAndAFailureStaysOne) {
  struct Case {
    int runStatus;
    Kind kind;
    const char* cause;
    int status;
    const char* complaint;
  } cases[] = {
      {0, Kind::Written, "", 0, ""},
      {255, Kind::Written, "", 255, ""},
      {0, Kind::Failed, "No space left on device", 1, "vexlomar: write error: No space left on device\n"},
      {255, Kind::Failed, "Bad file descriptor", 255, "vexlomar: write error: Bad file descriptor\n"},
      // A reader that stopped reading ends the run as SIGPIPE ends a writer: quietly.
      {0, Kind::ReaderGone, "", 141, ""},
      {255, Kind::ReaderGone, "", 255, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.runStatus) + " " + c.cause + " " + std::to_string(static_cast<int>(c.kind)));
    StringByteSink output;
    output.outcome = {c.kind, c.cause};
    StringByteSink errors;
    EXPECT_EQ(settleExitStatus(c.runStatus, &output, errors), c.status);
    EXPECT_EQ(output.finishes, 1);
    EXPECT_EQ(errors.text, c.complaint);
    EXPECT_EQ(errors.finishes, 0);
  }
}

TEST(ExitStatus, OutputOnTheScreenLeavesTheRunsStatus) {
  StringByteSink errors;
  EXPECT_EQ(settleExitStatus(0, nullptr, errors), 0);
  EXPECT_EQ(settleExitStatus(255, nullptr, errors), 255);
  EXPECT_EQ(errors.text, "");
}

}  // namespace
}  // namespace vexlomar
