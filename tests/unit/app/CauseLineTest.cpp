// Whole runs that end in the error stop: the line of cause and fix the run leaves for
// standard error, from what it knew when it failed, and the exit status once the bulletin
// and the counter were stored.
#include <gtest/gtest.h>

#include <string>

#include "app/RunDriver.h"
#include "console/RedirectedConsole.h"
#include "support/RunFixture.h"

namespace vexlomar {
namespace {

// The report reads the counter back after both stores: a failure there is said, but the run
// is done, and a retry would move the counter on a second time.
TEST(CauseLine, AFailedReportAfterTheStoresSaysSoAndEndsWithStatusZero) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
  board.putCounter(1);
  // The new counter takes its name with a fault that refuses every later opening of it.
  board.host.setBeforeReplace([&](const std::string& from, const std::string& to) {
    if (to.ends_with("/tagpos.dat")) board.host.setFault(from, HostStatus::AccessDenied);
  });
  EXPECT_EQ(board.run(), 0);
  EXPECT_NE(board.output().find("\r\nPath/File access error in module VEXLOMAR at address "), std::string::npos)
      << board.output();
  EXPECT_EQ(board.output().find("Wrote record"), std::string::npos);
  EXPECT_EQ(board.cause(),
            "the bulletin and tagpos.dat are stored; only the report could not read tagpos.dat back: the run need "
            "not be repeated");
  EXPECT_NE(board.get("bullet1.asc").find("\r\n^5 A\r\n"), std::string::npos);
  board.host.setFault("/board/tagpos.dat", HostStatus::Ok);
  EXPECT_EQ(board.counter(), 2.0f);
}

// Once a file has its name, only its folder's flush can fail. After the counter's, the run's
// work is stored: said, with status 0, so that no retry moves the counter on twice. After the
// bulletin's, the counter has not moved: the run failed, and its retry writes the same line.
TEST(CauseLine, AFolderFlushThatFailsEndsTheRunAsWhatIsInPlaceTells) {
  struct FlushCase {
    const char* file;  // the file whose replacing is followed by the failed flush
    HostStatus answer;
    int status;
    const char* message;
    float counterAfter;
    const char* cause;
  };
  const FlushCase cases[] = {
      {"tagpos.dat", HostStatus::DiskFull, 0, "Disk full", 2,
       "the bulletin and tagpos.dat are in place, but their folder could not be flushed to the disk (a power cut "
       "now may lose them): the run need not be repeated; check the disk (dmesg)"},
      {"tagpos.dat", HostStatus::Other, 0, "Path/File access error", 2, nullptr},
      {"bullet1.asc", HostStatus::Other, 255, "Path/File access error", 1,
       "bullet1.asc is new, but its folder could not be flushed to the disk, so tagpos.dat was not moved on and the "
       "next run writes the same line: check the disk (dmesg)"},
  };
  for (const FlushCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.message);
    RunFixture board;
    board.putConfig();
    board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
    board.putCounter(1);
    board.host.setBeforeReplace([&](const std::string&, const std::string& to) {
      board.host.setFolderFlushFault(to.ends_with(std::string("/") + c.file) ? c.answer : HostStatus::Ok);
    });
    EXPECT_EQ(board.run(), c.status);
    EXPECT_NE(board.output().find(std::string("\r\n") + c.message + " in module VEXLOMAR at address "),
              std::string::npos)
        << board.output();
    EXPECT_EQ(board.output().find("Wrote record"), std::string::npos);
    if (c.cause != nullptr) {
      EXPECT_EQ(board.cause(), c.cause);
    }
    EXPECT_NE(board.get("bullet1.asc").find("\r\n^5 A\r\n"), std::string::npos);
    EXPECT_EQ(board.counter(), c.counterAfter);
  }
}

// The facts a cause names come from the failed step: here the settings' own lines, read
// again on the way to the error stop, hold LFs where their ends should be.
TEST(CauseLine, SettingsSavedWithLineFeedsAreNamedAsSuch) {
  RunFixture board;
  board.put("vexlomar.cfg", "\r\nbullet1\n5\nBob\nThe Board\n\n\n");
  board.put("VEXLOMAR.DAT", "A\r\n\r\n");
  EXPECT_EQ(board.run(), 255);
  EXPECT_EQ(board.cause(), "vexlomar.cfg: no CR LF line ends (saved on Unix? see README)");
  EXPECT_EQ(board.host.openHandles(), 0u);

  board.put("vexlomar.cfg", "\r\nbullet1\r\n5\r\n");
  EXPECT_EQ(board.run(), 255);
  EXPECT_EQ(board.cause().substr(0, 36), "vexlomar.cfg has fewer than seven li");
  board.putConfig();
  EXPECT_EQ(board.run(), 0);
  EXPECT_EQ(board.cause(), "");
}

// A run that went on without the board lock says so when it is over, after a cause of its
// own when there is one.
TEST(CauseLine, WhatTheBoardLockSaysFollowsTheCause) {
  RunFixture board;
  board.putConfig();
  board.put("VEXLOMAR.DAT", "A\r\nB\r\n\r\n");
  board.lock.setNotice("the board directory's file system gives no locks");
  EXPECT_EQ(board.run(), 0);
  EXPECT_EQ(board.cause(), "the board directory's file system gives no locks");

  board.put("vexlomar.cfg", "\r\nbullet1\r\n5\r\n");
  EXPECT_EQ(board.run(), 255);
  EXPECT_EQ(board.cause().substr(0, 36), "vexlomar.cfg has fewer than seven li");
  EXPECT_TRUE(board.cause().ends_with("\nvexlomar: the board directory's file system gives no locks")) << board.cause();
}

// A failure that comes with its own cause (a host's refusal, say) keeps it.
TEST(CauseLine, ACauseTheErrorBringsIsKept) {
  class RefusingKeyboard final : public Keyboard {
   public:
    Key waitKey() override { throw RunError(kPermissionDenied).withCause("the keyboard's own reason"); }
    void flush() override {}
  };
  MemoryFileSystem host;
  host.setCurrentDirectory("/board");
  host.writeFile("/board/VEXLOMAR.DAT", "A\r\n\r\n");
  FileChannels files(host);
  RecordingDisplay display;
  StringByteSink output;
  RedirectedConsole console(display, output);
  MemoryDirectoryLock lock;
  RefusingKeyboard keys;
  RandomGenerator random;
  RunDriver driver(console, files, lock, keys, random, false);
  EXPECT_EQ(driver.run(), 255);
  EXPECT_EQ(driver.cause(), "the keyboard's own reason");
}

}  // namespace
}  // namespace vexlomar
