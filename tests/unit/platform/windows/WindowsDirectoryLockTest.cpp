// The Windows board lock against real directories. A mutex belongs to the thread that took
// it, so a second run is played by a second thread.
#include "platform/windows/WindowsDirectoryLock.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace vexlomar {
namespace {

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using Outcome = DirectoryLock::Outcome;

class WindowsDirectoryLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fsys::current_path();
    scratch_ = fsys::temp_directory_path() / ("vxlock" + std::to_string(GetCurrentProcessId()));
    fsys::create_directories(scratch_ / "board");
    fsys::create_directories(scratch_ / "other");
    fsys::current_path(scratch_ / "board");
  }
  void TearDown() override {
    fsys::current_path(previous_);
    std::error_code ignored;
    fsys::remove_all(scratch_, ignored);
  }

  // What another run in the board would get: a lock of its own, on a thread of its own.
  static Outcome takeElsewhere(std::chrono::milliseconds wait) {
    Outcome outcome = Outcome::Unavailable;
    std::thread other([&] {
      WindowsDirectoryLock lock;
      outcome = lock.take(wait);
    });
    other.join();
    return outcome;
  }

  fsys::path previous_;
  fsys::path scratch_;
};

TEST_F(WindowsDirectoryLockTest, AHeldLockKeepsAnotherRunWaitingUntilItIsLetGo) {
  WindowsDirectoryLock lock;
  ASSERT_EQ(lock.take(0ms), Outcome::Taken);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(takeElsewhere(100ms), Outcome::HeldElsewhere);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 90ms) << "the whole wait";
  lock.release();
  EXPECT_EQ(takeElsewhere(0ms), Outcome::Taken);
}

// A waiting run tells one holder that stays from holders that follow one another.
TEST_F(WindowsDirectoryLockTest, TheHolderSeenChangesWithEachTake) {
  WindowsDirectoryLock first, watcher;
  ASSERT_EQ(first.take(0ms), Outcome::Taken);
  Outcome watched = Outcome::Unavailable;
  std::thread([&] { watched = watcher.take(0ms); }).join();  // a mutex is its taker thread's
  EXPECT_EQ(watched, Outcome::HeldElsewhere);
  std::uint64_t seen = watcher.holder();
  EXPECT_EQ(watcher.holder(), seen) << "the same holder";
  first.release();
  ASSERT_EQ(takeElsewhere(0ms), Outcome::Taken);
  EXPECT_NE(watcher.holder(), seen) << "another run took it meanwhile";
}

TEST_F(WindowsDirectoryLockTest, OtherDirectoriesAndOtherSpellingsOfTheSamePath) {
  WindowsDirectoryLock board;
  ASSERT_EQ(board.take(0ms), Outcome::Taken);
  Outcome other = Outcome::Unavailable;
  Outcome sameInOtherCase = Outcome::Unavailable;
  std::thread run([&] {
    fsys::path here = fsys::current_path();
    fsys::current_path(scratch_ / "other");
    WindowsDirectoryLock inOther;
    other = inOther.take(0ms);
    inOther.release();
    // The board again, named in upper case and through "..".
    std::wstring shouted = (scratch_ / "other" / ".." / "BOARD").wstring();
    fsys::current_path(shouted);
    WindowsDirectoryLock again;
    sameInOtherCase = again.take(0ms);
    fsys::current_path(here);
  });
  run.join();
  EXPECT_EQ(other, Outcome::Taken);
  EXPECT_EQ(sameInOtherCase, Outcome::HeldElsewhere);
}

TEST_F(WindowsDirectoryLockTest, ARunThatEndsWithoutLettingGoLeavesTheLockFree) {
  std::thread ended([] {
    // Never let go: the owner ends holding the mutex, as a killed run would, and Windows
    // hands it on abandoned.
    auto* leaked = new WindowsDirectoryLock();
    EXPECT_EQ(leaked->take(0ms), Outcome::Taken);
  });
  ended.join();
  EXPECT_EQ(takeElsewhere(1000ms), Outcome::Taken);
}

}  // namespace
}  // namespace vexlomar
