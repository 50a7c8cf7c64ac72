// The board directory's lock over whole runs: what the run does while it holds it, and what
// it must never do while holding it (wait for keys).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/RunFixture.h"

namespace vexlomar {
namespace {

const std::string kRedirectedBanner = "Quorvane Tags v1.0\xE1\r\nTagline generator for RG BBSs by Grimsparrow\r\n\r\n";

std::string report(int record) {
  return "\r\nWrote record " + std::to_string(record) +
         " to bullet1.asc.\r\n\r\nThank you Bob for using Quorvane Taglines!\r\n";
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Another node finishes just before this run gets the lock, and the next one starts as soon
// as it is let go: this run must use the line the first one left (not create a counter of its
// own because it looked before the other had made one) and report its own record. The report
// has reached standard output by then, so nodes that share a log write it in turn.
TEST(BoardLock, HeldFromTheFirstSearchToTheEndOfTheReport) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "L1\r\nL2\r\nL3\r\nL4\r\nL5\r\nL6\r\nL7\r\nL8\r\n\r\n");
  std::string outputAtRelease;
  board.lock.onChange = [&](bool held) {
    if (held) {
      board.putCounter(7);  // the node before, the first run in this board
    } else {
      outputAtRelease = board.flushedOutput();
      board.putCounter(42);  // the node after
    }
  };
  ASSERT_EQ(board.run(), 0) << board.output();
  EXPECT_EQ(board.lock.takes(), 1);
  EXPECT_EQ(board.lock.releases(), 1);
  EXPECT_EQ(board.lock.waited(), std::chrono::milliseconds(0));
  EXPECT_EQ(outputAtRelease, kRedirectedBanner + report(7));
  EXPECT_NE(board.get("bullet1.asc").find("^5 L7\r\n"), std::string::npos);
}

// The SysOp's answers may take minutes; the other nodes go on meanwhile. The answers are
// stored under the lock, so that no run reads a half-written configuration.
TEST(BoardLock, LetGoWhileTheSetUpDialogWaitsForKeys) {
  RunFixture board;
  board.put("VEXLOMAR.DAT", "A\r\n\r\n");
  for (const char* answer : {"", "bullet1", "5", "Bob", "The Board", "", ""}) board.keys.line(answer);
  struct Moment {
    bool held;
    int keyWaits;
    bool configWritten;
  };
  std::vector<Moment> moments;
  board.lock.onChange = [&](bool held) { moments.push_back({held, board.keys.waits(), board.has("vexlomar.cfg")}); };
  ASSERT_EQ(board.run(), 0) << board.output();
  EXPECT_EQ(board.counter(), 2.0f);
  ASSERT_EQ(moments.size(), 4u);
  // Taken at the restart point, let go before the first question, taken again after the
  // last answer and before the file is written, let go after the report.
  EXPECT_TRUE(moments[0].held && moments[0].keyWaits == 0);
  EXPECT_TRUE(!moments[1].held && moments[1].keyWaits == 0);
  EXPECT_TRUE(moments[2].held && moments[2].keyWaits > 0 && !moments[2].configWritten);
  EXPECT_TRUE(!moments[3].held && moments[3].keyWaits == moments[2].keyWaits && moments[3].configWritten);
}

// Another node keeps the lock past the wait: the run ends with the message of a lock
// conflict and touches nothing, whether it was about to create the counter or to store the
// set-up answers.
TEST(BoardLock, HeldElsewhereEndsTheRunWithPermissionDeniedAndChangesNothing) {
  {
    SCOPED_TRACE("at the restart point, no counter yet");
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", "A\r\n\r\n");
    board.lock.heldForEver();
    EXPECT_EQ(board.run(), 255);
    EXPECT_TRUE(startsWith(board.output(), kRedirectedBanner + "\r\nPermission denied in module VEXLOMAR at address "))
        << board.output();
    EXPECT_EQ(board.host.names("/board"), (std::vector<std::string>{"VEXLOMAR.DAT", "vexlomar.cfg"}));
    EXPECT_EQ(board.lock.takes(), 0);
  }
  {
    SCOPED_TRACE("after the set-up answers");
    RunFixture board;
    board.put("VEXLOMAR.DAT", "A\r\n\r\n");
    for (const char* answer : {"", "bullet1", "5", "Bob", "The Board", "", ""}) board.keys.line(answer);
    board.lock.onChange = [&](bool held) {
      if (!held) board.lock.heldForEver();  // another node starts while the SysOp types
    };
    EXPECT_EQ(board.run(), 255);
    EXPECT_NE(
        board.output().find("Pause string (blank = %PA): \r\n\r\nPermission denied in module VEXLOMAR at address "),
        std::string::npos)
        << board.output();
    EXPECT_EQ(board.host.names("/board"), std::vector<std::string>{"VEXLOMAR.DAT"});
  }
}

// The wait counts one holder that stays, not the queue: runs that each hold the lock a
// moment are waited out however long they take together, one holder that keeps it for the
// whole wait is given up on, even behind a queue.
TEST(BoardLock, GivesUpOnAHolderThatStaysNotOnAQueue) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  {
    SCOPED_TRACE("a queue of forty runs of half a second each");
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", "A\r\n\r\n");
    for (std::uint64_t run = 1; run <= 40; ++run) board.lock.heldBy(run, milliseconds(500));
    EXPECT_EQ(board.run(), 0) << board.output();
    EXPECT_EQ(board.lock.waited(), seconds(20));
    EXPECT_EQ(board.lock.takes(), 1);
  }
  for (milliseconds held : {milliseconds(4900), milliseconds(5300), milliseconds(60000)}) {
    SCOPED_TRACE("a queue, then one holder for " + std::to_string(held.count()) + " ms");
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", "A\r\n\r\n");
    board.lock.heldBy(1, seconds(3));
    board.lock.heldBy(2, seconds(4));
    board.lock.heldBy(3, held);
    bool givesUp = held >= seconds(5);
    EXPECT_EQ(board.run(), givesUp ? 255 : 0) << board.output();
    EXPECT_EQ(board.lock.takes(), givesUp ? 0 : 1);
    if (givesUp) {
      EXPECT_LE(board.lock.waited(), seconds(3 + 4 + 5) + DirectoryHold::kSlice);
    }
  }
}

// A failure inside the lock: the files the run had open are closed (what they buffered
// written out) before the lock is let go, and the error stop's key prompt comes after.
TEST(BoardLock, LetGoBeforeTheErrorStopWaitsForAKey) {
  RunFixture board(false);
  board.personWatching = true;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "A\r\nB\r\n");  // no ending empty line
  board.putCounter(3);
  board.keys.type("x");
  int keyWaitsAtRelease = -1;
  std::size_t openAtRelease = 99;
  board.lock.onChange = [&](bool held) {
    if (held) return;
    keyWaitsAtRelease = board.keys.waits();
    openAtRelease = board.host.openHandles();
  };
  EXPECT_EQ(board.run(), 255);
  EXPECT_EQ(board.row(5).rfind("Input past end of file in module VEXLOMAR", 0), 0u) << board.row(5);
  EXPECT_EQ(board.row(7), "Hit any key to return to system");
  EXPECT_EQ(keyWaitsAtRelease, 0);
  EXPECT_EQ(openAtRelease, 0u);
  EXPECT_EQ(board.keys.waits(), 1);
  EXPECT_FALSE(board.lock.held());
}

// A file system that cannot lock directories: runs go on as they did before the lock.
TEST(BoardLock, UnavailableLetsTheRunGoOnUnlocked) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "A\r\n\r\n");
  board.lock.setUnavailable();
  ASSERT_EQ(board.run(), 0) << board.output();
  EXPECT_EQ(board.output(), kRedirectedBanner + report(1));
  EXPECT_EQ(board.counter(), 2.0f);
}

}  // namespace
}  // namespace vexlomar
